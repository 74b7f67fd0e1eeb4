#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace quilven::test
{
/** The processor's state bytes around a text of any bytes, as the framework's binary XML form
    has them: the magic, the text's length, the text and, unless left out, one zero byte. */
inline juce::MemoryBlock stateBytes (const std::string& text, bool terminated = true)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());

    if (terminated)
        out.writeByte (0);

    return block;
}
} // namespace quilven::test
