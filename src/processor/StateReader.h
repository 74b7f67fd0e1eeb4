#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilven
{
/** The settings element found in saved state bytes. */
struct SavedElement
{
    /** The element's tag name, pointing into the bytes that were read. */
    std::string_view tagName;

    /** For each attribute name asked for, in the same order: the text of its first occurrence
        with character references resolved, or nothing when the element does not carry it. */
    std::vector<std::optional<std::string>> values;
};

/** The largest state that is read at all; the plug-in's own states are a few hundred bytes. */
constexpr std::size_t maxStateSize = 16 * 1024 * 1024;

/** The longest value that is read for an attribute asked for; the plug-in writes numbers of at
    most about twenty characters, so a longer one is damaged data. */
constexpr std::size_t maxValueLength = 1024;

/** Reads state bytes in the framework's binary XML form (the magic "VC2!", the text's length as
    a little-endian 32-bit number, UTF-8 text, a zero byte) without handing them to the
    framework's XML parser, which hangs, overflows its stack or reads past its input on some
    damaged or crafted texts.

    Only the form the plug-in writes is accepted, with the freedom of a hand edit: an optional
    XML declaration, comments and whitespace around one element whose attributes are in double
    or single quotes, in any order, with the five predefined entities and numeric character
    references, and whose content is empty or text, comments and child elements of the same
    form, which are ignored. Anything else (a value asked for longer than maxValueLength,
    invalid UTF-8, a document type, processing instructions, CDATA, an unmatched end tag,
    trailing data, more than maxStateSize bytes) is damaged data and gives nothing.

    Time and memory grow linearly with the size, and no recursion is used. */
std::optional<SavedElement> readSavedElement (const void* data, std::size_t size,
                                              const std::vector<std::string_view>& attributeNames);

/** Reads a number as the framework's string-to-double conversion does (leading blanks skipped,
    the longest numeric prefix used, 0 without a number), except that an exponent written with
    more digits than a value of at most maxValueLength characters can need is held at a value
    with the same result, so that the conversion's integer arithmetic cannot overflow. */
double readStateNumber (std::string_view text);
} // namespace quilven
