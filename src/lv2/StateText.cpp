/*
 * Checks an atom:String body against the wrapper's "<count>.<characters>" form before the wrapper
 * decodes it. The count must be bounded, followed by a dot, and then exactly the number of
 * alphabet characters that count encodes to.
 */
#include "lv2/StateText.h"

#include "processor/StateReader.h"

namespace quilven::lv2
{
namespace
{
/** The framework's base-64 alphabet (MemoryBlock::toBase64Encoding): letters, digits, '.' and '+'. */
bool isInAlphabet (char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
}

/** Digits enough for any count up to maxStateSize. */
constexpr std::size_t maxCountDigits = 8;
} // namespace

bool isStateText (const char* text, std::size_t size)
{
    if (text == nullptr || size == 0 || text[size - 1] != 0)
        return false;

    const std::size_t length = size - 1;
    std::size_t count = 0, digits = 0;

    // The loop stops after maxCountDigits + 1 digits, so count cannot overflow; a ninth digit
    // fails the check below.
    for (; digits < length && digits <= maxCountDigits && text[digits] >= '0' && text[digits] <= '9'; ++digits)
        count = count * 10 + (std::size_t) (text[digits] - '0');

    if (digits == 0 || digits > maxCountDigits || digits == length || text[digits] != '.' || count > maxStateSize)
        return false;

    const std::size_t characters = length - digits - 1;

    // Six bits per character, rounded up: a count of 4 is 32 bits, (32 + 5) / 6 = 6 characters.
    if (characters != (count * 8 + 5) / 6)
        return false;

    for (std::size_t i = digits + 1; i < length; ++i)
        if (! isInAlphabet (text[i]))
            return false;

    return true;
}
} // namespace quilven::lv2
