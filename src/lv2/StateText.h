#pragma once

// Saved state as the framework's LV2 wrapper stores it: the processor's bytes as the framework's
// own base-64 text, "<byte count>.<characters>", in an atom:String. The wrapper sizes its buffer
// from the count before reading a character, so a damaged count ("-1.", "3000000000.") throws
// out of the host's restore call or claims gigabytes. The check here runs first.

#include <cstddef>

namespace quilven::lv2
{
/** Whether `size` bytes at `text` (an atom:String's body, its terminating zero included) are a
    state the wrapper can decode safely: a decimal count of at most the largest state that is
    read at all, a dot, and exactly the characters of the framework's alphabet that count of
    bytes encodes to. */
bool isStateText (const char* text, std::size_t size);
} // namespace quilven::lv2
