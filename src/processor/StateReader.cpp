/*
 * Reads a saved state without the framework's XML parser. readSavedElement checks the binary
 * header, cuts the text to its stored length or its first zero byte, and rejects invalid UTF-8. It
 * then runs a Reader, one forward pass over the text whose helpers all share and advance the
 * single position pos, returning false or Tag::damaged as soon as anything is off. readDocument
 * reads the root's attributes through readAttributes and its content through readContent, and both
 * take values through readText and readReference. readStateNumber then turns a value that was read
 * into a double.
 */
#include "processor/StateReader.h"

#include "processor/StoredIntegers.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace quilven
{
namespace
{
constexpr char magic[] = { 'V', 'C', '2', '!' };
// The four magic bytes, then the text length as a little-endian 32-bit number.
constexpr std::size_t headerSize = 8;

/** True when the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing
    above U+10FFFF. */
bool isValidUtf8 (std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text.data());
    const auto* const end = p + text.size();

    while (p != end)
    {
        // Eight ASCII bytes at a time, the common case.
        if (end - p >= 8)
        {
            std::uint64_t eight;
            // memcpy reads the eight bytes at any alignment; the mask is zero only when no byte
            // has its top bit set, that is when all eight are ASCII.
            std::memcpy (&eight, p, 8);

            if ((eight & 0x8080808080808080u) == 0)
            {
                p += 8;
                continue;
            }
        }

        // Reached byte by byte when fewer than eight bytes remain or the next eight hold a
        // non-ASCII byte.
        const unsigned c = *p++;

        if (c < 0x80)
            continue;

        int continuationBytes = 0;
        std::uint32_t lowest = 0, codePoint = 0;

        // A stray continuation byte (0x80 to 0xbf) or a lead byte of 0xf8 or above matches no
        // branch and fails.
        if ((c & 0xe0) == 0xc0)      { continuationBytes = 1; lowest = 0x80;    codePoint = c & 0x1f; }
        else if ((c & 0xf0) == 0xe0) { continuationBytes = 2; lowest = 0x800;   codePoint = c & 0x0f; }
        else if ((c & 0xf8) == 0xf0) { continuationBytes = 3; lowest = 0x10000; codePoint = c & 0x07; }
        else return false;

        // A sequence cut off by the end of the text.
        if (end - p < continuationBytes)
            return false;

        for (int i = 0; i < continuationBytes; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (p[i] & 0x3fu);
        }

        // lowest rejects overlong forms: C0 AF decodes to 0x2f, which is below 0x80 and fails.
        if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        p += continuationBytes;
    }

    return true;
}

// Only called with code points from 1 to 0x10ffff outside the surrogates, so four bytes always
// suffice; for example U+00E9 becomes C3 A9.
void appendUtf8 (std::string& out, std::uint32_t codePoint)
{
    if (codePoint < 0x80)
    {
        out += static_cast<char> (codePoint);
    }
    else if (codePoint < 0x800)
    {
        out += static_cast<char> (0xc0 | (codePoint >> 6));
        out += static_cast<char> (0x80 | (codePoint & 0x3f));
    }
    else if (codePoint < 0x10000)
    {
        out += static_cast<char> (0xe0 | (codePoint >> 12));
        out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (codePoint & 0x3f));
    }
    else
    {
        out += static_cast<char> (0xf0 | (codePoint >> 18));
        out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
        out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (codePoint & 0x3f));
    }
}

/** Whitespace as the framework's parser skips it between the parts of a tag. */
bool isSpace (char c)
{
    // The range '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/** The length of the UTF-8 sequence that starts with this (valid, non-ASCII) lead byte. */
std::size_t sequenceLength (unsigned char lead)
{
    // The text is valid UTF-8 and this is only called at the start of a sequence, so lead is a
    // real lead byte.
    return lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

/** The characters the framework's parser takes into tag and attribute names: letters and digits
    of any script, and _ - : . */
bool isNameChar (unsigned char ascii)
{
    return (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') || (ascii >= '0' && ascii <= '9')
        || ascii == '_' || ascii == '-' || ascii == ':' || ascii == '.';
}

bool isNameChar (std::string_view character)
{
    // Dereferencing decodes the one code point at the start of the sequence.
    return juce::CharacterFunctions::isLetterOrDigit (juce::CharPointer_UTF8 (character.data()).operator*());
}

int digitValue (char c, int base)
{
    // 99 is not below any base, so a non-digit gives -1; so does a digit too large for the base,
    // as 'a' (10) in base 10.
    int value = 99;

    if (c >= '0' && c <= '9')      value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;

    return value < base ? value : -1;
}

/** A single forward pass over the text; every step moves on or fails. */
class Reader
{
public:
    explicit Reader (std::string_view textToRead) : text (textToRead) {}

    std::optional<SavedElement> readDocument (const std::vector<std::string_view>& attributeNames)
    {
        SavedElement element;
        element.values.resize (attributeNames.size());

        skipSpace();

        // The declaration counts only as "<?xml" followed by whitespace or "?>"; any other "<?"
        // reaches readName as an empty name and fails.
        if (startsWith ("<?xml") && (isSpaceAt (5) || startsWith ("<?xml?>")))
            if (! skipPast ("?>"))
                return {};

        if (! skipMisc() || ! take ('<'))
            return {};

        element.tagName = readName();

        if (element.tagName.empty())
            return {};

        const auto tag = readAttributes (&element, attributeNames);

        if (tag == Tag::damaged || (tag == Tag::opened && ! readContent (element.tagName)))
            return {};

        // Anything after the root element other than whitespace and comments leaves pos short of
        // the end.
        if (! skipMisc() || pos != text.size())
            return {};

        return element;
    }

private:
    enum class Tag { selfClosed, opened, damaged };

    /** The attributes of an element and the end of its start tag. The values of the names asked
        for go into element's values, when an element is given. */
    Tag readAttributes (SavedElement* element, const std::vector<std::string_view>& attributeNames)
    {
        for (;;)
        {
            skipSpace();

            if (startsWith ("/>"))
            {
                pos += 2;
                return Tag::selfClosed;
            }

            if (take ('>'))
                return Tag::opened;

            const auto name = readName();
            skipSpace();

            if (name.empty() || ! take ('='))
                return Tag::damaged;

            skipSpace();

            // Unquoted values are damage.
            if (pos == text.size() || (text[pos] != '"' && text[pos] != '\''))
                return Tag::damaged;

            const char quote = text[pos++];
            std::string* out = nullptr;

            if (element != nullptr)
            {
                // Only the first occurrence of a wanted name is kept; a repeat leaves out null, so
                // its text is checked but discarded.
                const auto wanted = std::find (attributeNames.begin(), attributeNames.end(), name);

                if (wanted != attributeNames.end())
                    if (auto& value = element->values[(std::size_t) (wanted - attributeNames.begin())]; ! value.has_value())
                        out = &value.emplace();
            }

            // readText stops on the quote without taking it; take then steps past it.
            if (! readText (quote, out) || ! take (quote))
                return Tag::damaged;
        }
    }

    /** Text, comments and child elements up to the element's end tag. Child elements are
        ignored; they are followed with a list of open tags rather than by recursion, so that no
        depth of nesting can exhaust the stack. */
    bool readContent (std::string_view tagName)
    {
        // The open tags are views into text, and the innermost one is last.
        std::vector<std::string_view> open { tagName };

        while (! open.empty())
        {
            // Character data between tags is checked but kept nowhere; with no '<' left, an
            // unclosed element fails here.
            if (! readText ('<', nullptr))
                return false;

            if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (startsWith ("</"))
            {
                pos += 2;

                // End tags must close the innermost open element; "<a><b></a>" fails.
                if (readName() != open.back())
                    return false;

                skipSpace();

                if (! take ('>'))
                    return false;

                open.pop_back();
            }
            else
            {
                // Past the '<'. A doctype or CDATA section starts with '!', which gives an empty
                // name and fails.
                ++pos;
                const auto child = readName();

                if (child.empty())
                    return false;

                // A child's attributes are checked with no element, so nothing of them is kept.
                const auto tag = readAttributes (nullptr, {});

                if (tag == Tag::damaged)
                    return false;

                if (tag == Tag::opened)
                    open.push_back (child);
            }
        }

        return true;
    }

    /** Characters up to (not including) the terminator, references resolved into out if given. */
    bool readText (char terminator, std::string* out)
    {
        for (;;)
        {
            auto stop = pos;

            while (stop < text.size() && text[stop] != terminator && text[stop] != '&')
                ++stop;

            if (stop == text.size())
                return false;

            if (out != nullptr)
                out->append (text, pos, stop - pos);

            pos = stop;

            // The length limit only applies to values being kept; skipped text may be of any
            // length.
            if (out != nullptr && out->size() > maxValueLength)
                return false;

            if (text[pos] == terminator)
                return true;

            if (! readReference (out))
                return false;
        }
    }

    /** One reference after an ampersand: a predefined entity or a numeric character reference,
        always closed by a semicolon. */
    bool readReference (std::string* out)
    {
        ++pos;
        return take ('#') ? readCharacterReference (out) : readPredefinedEntity (out);
    }

    bool readPredefinedEntity (std::string* out)
    {
        // The framework's parser reads the entity names without regard to case.
        for (auto [name, character] : { std::pair { std::string_view ("amp;"), '&' }, std::pair { std::string_view ("quot;"), '"' },
                                        std::pair { std::string_view ("apos;"), '\'' }, std::pair { std::string_view ("lt;"), '<' },
                                        std::pair { std::string_view ("gt;"), '>' } })
        {
            const auto candidate = text.substr (pos, name.size());

            if (std::equal (candidate.begin(), candidate.end(), name.begin(), name.end(),
                            [] (char a, char b) { return std::tolower ((unsigned char) a) == b; }))
            {
                pos += name.size();

                if (out != nullptr)
                    *out += character;

                return true;
            }
        }

        return false;
    }

    bool readCharacterReference (std::string* out)
    {
        // An 'x' or 'X' right after "&#" selects hexadecimal.
        const int base = take ('x') || take ('X') ? 16 : 10;
        const auto firstDigit = pos;
        std::uint32_t codePoint = 0;

        for (int digit; pos < text.size() && (digit = digitValue (text[pos], base)) >= 0; ++pos)
        {
            // Checked after every digit, so the value never exceeds 0x10ffff * 16 + 15 and cannot
            // wrap; "&#1114112;" (0x110000) fails here.
            codePoint = codePoint * (std::uint32_t) base + (std::uint32_t) digit;

            if (codePoint > 0x10ffff)
                return false;
        }

        // Fails on no digits, a missing semicolon, a zero character, or a surrogate.
        if (pos == firstDigit || ! take (';') || codePoint == 0 || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        if (out != nullptr)
            appendUtf8 (*out, codePoint);

        return true;
    }

    std::string_view readName()
    {
        // Stops at the first character that is not a name character, so an empty result means no
        // name; every caller treats that as damage.
        const auto start = pos;

        while (pos < text.size())
        {
            const auto lead = (unsigned char) text[pos];

            if (lead < 0x80)
            {
                if (! isNameChar (lead))
                    break;

                ++pos;
                continue;
            }

            const auto character = text.substr (pos, sequenceLength (lead));

            if (! isNameChar (character))
                break;

            pos += character.size();
        }

        return text.substr (start, pos - start);
    }

    /** Whitespace and comments. */
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();

            if (! startsWith ("<!--"))
                return true;

            if (! skipComment())
                return false;
        }
    }

    bool skipComment()
    {
        // Steps over "<!--"; anything up to the next "-->" is skipped.
        pos += 4;
        return skipPast ("-->");
    }

    bool skipPast (std::string_view terminator)
    {
        const auto found = text.find (terminator, pos);

        if (found == std::string_view::npos)
            return false;

        pos = found + terminator.size();
        return true;
    }

    void skipSpace()
    {
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
    }

    bool isSpaceAt (std::size_t offset) const { return pos + offset < text.size() && isSpace (text[pos + offset]); }

    bool startsWith (std::string_view prefix) const { return text.substr (pos, prefix.size()) == prefix; }

    bool take (char c)
    {
        if (pos < text.size() && text[pos] == c)
        {
            ++pos;
            return true;
        }

        return false;
    }

    std::string_view text;
    std::size_t pos = 0;
};
} // namespace

std::optional<SavedElement> readSavedElement (const void* data, std::size_t size,
                                              const std::vector<std::string_view>& attributeNames)
{
    // A null pointer, a header with no text after it, an oversized state and a wrong magic all
    // give nothing.
    if (data == nullptr || size <= headerSize || size > maxStateSize || std::memcmp (data, magic, sizeof (magic)) != 0)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    // The four length bytes follow the magic; read as signed, so values with the top bit set come
    // out negative.
    const auto storedLength = static_cast<std::int32_t> (littleEndian32 (reinterpret_cast<const unsigned char*> (bytes) + 4));

    // A zero or negative stored length is rejected.
    if (storedLength <= 0)
        return {};

    // A stored length beyond the data is cut to the data; the text ends early at a zero byte.
    std::string_view text (bytes + headerSize, std::min (size - headerSize, (std::size_t) storedLength));
    // With no zero byte, find gives npos and substr keeps the whole text.
    text = text.substr (0, text.find ('\0'));

    if (! isValidUtf8 (text))
        return {};

    return Reader (text).readDocument (attributeNames);
}

double readStateNumber (std::string_view text)
{
    // Exponents of up to eight digits cannot overflow the conversion, and with no more than
    // maxValueLength digits in front of them, larger ones give the same zero or infinity.
    constexpr std::size_t maxExponentDigits = 8;
    static_assert (maxValueLength < 99999999 - 400, "an exponent of eight nines must still saturate");

    std::string bounded;
    bounded.reserve (text.size());

    for (std::size_t i = 0; i < text.size();)
    {
        const char c = text[i++];
        bounded += c;

        // Everything but an exponent marker is copied unchanged.
        if (c != 'e' && c != 'E')
            continue;

        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            bounded += text[i++];

        const auto digitsStart = i;

        // Leading zeros of the exponent are dropped, so they never count towards its length.
        while (i < text.size() && text[i] == '0')
            ++i;

        const auto significantStart = i;

        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;

        const auto significant = text.substr (significantStart, i - significantStart);

        // "1e0000000000123456789" keeps nine significant digits, over eight, and becomes
        // "1e99999999"; "1e000" has only zeros and becomes "1e0"; a bare "1e" stays as it is.
        if (significant.size() > maxExponentDigits)
            bounded.append (maxExponentDigits, '9');
        else if (! significant.empty())
            bounded += significant;
        else if (i > digitsStart)
            bounded += '0';
    }

    return juce::String::fromUTF8 (bounded.data(), (int) bounded.size()).getDoubleValue();
}
} // namespace quilven
