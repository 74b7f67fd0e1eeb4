// libFuzzer target: the saved-state envelope checks in process. Whatever the bytes, what is
// handed on lies within them; a state handed on as something else is a bank from its start,
// and that bank, checked again, is handed on as it is.

#include "vst3/StateEnvelope.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using quilven::vst3::stateForFramework;

    const auto handed = stateForFramework ({ data, size });

    if (! handed)
        return 0;

    if (handed->data < data || handed->size > size || handed->data + handed->size > data + size)
        std::abort();

    if (handed->data == data && handed->size == size)
        return 0;

    const auto again = stateForFramework (*handed);

    if (handed->size < 4 || std::memcmp (handed->data, "CcnK", 4) != 0 || ! again
        || again->data != handed->data || again->size != handed->size)
        std::abort();

    return 0;
}
