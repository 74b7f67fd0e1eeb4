#pragma once

// Saved states as the framework's VST3 wrapper reads them: the checks that decide whether the
// wrapper can read a state a host hands over without leaving its buffer, looping on nothing or
// reading a structure from a misaligned address, and the bytes it is then handed.

#include <cstddef>
#include <optional>

namespace quilven::vst3
{
/** A run of bytes inside a state the host handed over. */
struct StateBytes
{
    const unsigned char* data;
    std::size_t size;

    StateBytes from (std::size_t offset) const { return { data + offset, size - offset }; }
    StateBytes first (std::size_t count) const { return { data, count }; }
};

/** What to hand the framework's wrapper for `state`: the state itself, or, when it wraps a
    VST2-compatible bank (in a "VstW" block or a .vstpreset file), the bank alone, which the
    wrapper reads exactly as it would have read it inside its envelope but now from the start of
    its own buffer, so that the bank's header is read from an aligned address. Nothing when the
    wrapper could not read the state safely: the state is then refused as damaged data. */
std::optional<StateBytes> stateForFramework (StateBytes state);
} // namespace quilven::vst3
