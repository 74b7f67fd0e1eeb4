// The framework's wrapper reads a saved state step by step (juce_VST3_Wrapper.cpp, loadStateData
// and the functions it calls): a "VstW" block, a "CcnK" bank or a "VST3" preset file is unwrapped
// to the chunk inside it; anything else is a chunk itself. A chunk may end in the private trailer
// (a 64-bit zero, a value tree, the tree's 64-bit size and "JUCEPrivateData"); what precedes the
// trailer is the processor's own bytes, which the processor checks itself.
//
// The wrapper reads every field through byte-wise or memcpy-based reads but one: the bank's
// header, which it reads through a pointer to the bank structure. Inside a "VstW" block or a
// preset file the bank sits wherever the block's header length and the file's chunk offset put
// it, which need not be a multiple of four; handing the wrapper the bank alone puts it at the
// start of the wrapper's own (aligned) buffer and changes nothing it reads.

#include "vst3/StateEnvelope.h"

#include "processor/StateReader.h"
#include "processor/StoredIntegers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace quilven::vst3
{
namespace
{
using std::size_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using int32 = std::int32_t;

constexpr size_t bankHeaderSize = 160; // an fxBank up to its chunk
constexpr size_t presetHeaderSize = 48;
constexpr size_t presetEntrySize = 20;
constexpr char trailerId[] = "JUCEPrivateData";
constexpr size_t trailerIdSize = sizeof (trailerId) - 1;

// The framework writes a private tree of one property; these bounds leave room for far more
// while keeping the framework's quadratic property lookup and its recursion small.
constexpr int largestTreeEntryCount = 256;
constexpr int deepestTreeNesting = 16;

constexpr uint32 fourCC (const char (&text)[5])
{
    return (uint32) (unsigned char) text[0] << 24 | (uint32) (unsigned char) text[1] << 16
         | (uint32) (unsigned char) text[2] << 8 | (uint32) (unsigned char) text[3];
}

/** Walks a value tree in the framework's binary form as ValueTree::readFromStream reads it, and
    accepts it only when every count, size and string lies within the bytes. Past the end the
    framework reads zeros, so an oversized count loops on nothing for minutes; a child count
    reserves storage unchecked; nesting recurses without limit. */
class PrivateTreeCheck
{
public:
    explicit PrivateTreeCheck (StateBytes bytesToCheck) : bytes (bytesToCheck) {}

    bool treeIsReadable() { return tree (0); }

private:
    bool tree (int depth)
    {
        bool typeIsEmpty = true;

        if (! string (typeIsEmpty))
            return false;

        if (typeIsEmpty)
            return depth == 0; // the framework stops at once; an empty child is damage

        int propertyCount = 0;

        if (! count (propertyCount))
            return false;

        for (int i = 0; i < propertyCount; ++i)
        {
            bool nameIsEmpty = true;

            if (! string (nameIsEmpty) || nameIsEmpty || ! value (depth))
                return false;
        }

        int childCount = 0;

        if (! count (childCount))
            return false;

        for (int i = 0; i < childCount; ++i)
            if (depth + 1 > deepestTreeNesting || ! tree (depth + 1))
                return false;

        return true;
    }

    /** A var as var::readFromStream reads it: its size, a type marker and what that type reads. */
    bool value (int depth)
    {
        int size = 0;

        if (! compressedInt (size))
            return false;

        if (size <= 0)
            return true; // the framework reads a void var and nothing more

        unsigned char marker = 0;

        if (! byte (marker))
            return false;

        enum Marker { intMarker = 1, boolTrue, boolFalse, doubleMarker, stringMarker, int64Marker, arrayMarker };

        switch (marker)
        {
            case intMarker:    return skip (4);
            case boolTrue:
            case boolFalse:    return true;
            case doubleMarker:
            case int64Marker:  return skip (8);
            case arrayMarker:
            {
                int elementCount = 0;

                if (! count (elementCount) || depth + 1 > deepestTreeNesting)
                    return false;

                for (int i = 0; i < elementCount; ++i)
                    if (! value (depth + 1))
                        return false;

                return true;
            }
            default:           return skip ((size_t) size - 1); // strings, binary data, unknown types
        }
    }

    /** A count of entries that follow; every entry takes at least one byte. */
    bool count (int& result)
    {
        if (! compressedInt (result) || result < 0 || (size_t) result > bytes.size - position)
            return false;

        entries += result;
        return entries <= largestTreeEntryCount;
    }

    /** The framework's compressed int: a length byte (sign in the top bit) and up to four
        little-endian bytes. A magnitude beyond int's range overflows the framework's negation. */
    bool compressedInt (int& result)
    {
        unsigned char head = 0;

        if (! byte (head))
            return false;

        const size_t length = head & 0x7f;

        if (length > 4 || length > bytes.size - position)
            return false;

        uint32 magnitude = 0;

        for (size_t i = 0; i < length; ++i)
            magnitude |= (uint32) bytes.data[position + i] << (8 * i);

        position += length;

        if (magnitude > (uint32) std::numeric_limits<int>::max())
            return false;

        result = (head & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
        return true;
    }

    bool string (bool& isEmpty)
    {
        const auto* start = bytes.data + position;
        const auto* end = static_cast<const unsigned char*> (std::memchr (start, 0, bytes.size - position));

        if (end == nullptr)
            return false;

        isEmpty = end == start;
        position += (size_t) (end - start) + 1;
        return true;
    }

    bool byte (unsigned char& result)
    {
        if (position >= bytes.size)
            return false;

        result = bytes.data[position++];
        return true;
    }

    bool skip (size_t count)
    {
        if (count > bytes.size - position)
            return false;

        position += count;
        return true;
    }

    StateBytes bytes;
    size_t position = 0;
    int entries = 0;
};

/** A chunk as the wrapper's setStateInformation reads it: it looks for the private trailer at
    the end, takes the tree's size from in front of the identifier, reads the tree and hands the
    rest to the processor. A size that leaves no room for the tree and the leading zero makes the
    wrapper read before the chunk and hand the processor a length beyond it. */
bool chunkIsReadable (StateBytes chunk)
{
    constexpr size_t sizeField = 8, leadingZero = 8;

    if (chunk.size < trailerIdSize + sizeField
        || std::memcmp (chunk.data + chunk.size - trailerIdSize, trailerId, trailerIdSize) != 0)
        return true;

    const size_t fixedPart = trailerIdSize + sizeField + leadingZero;
    const uint64 treeSize = littleEndian64 (chunk.data + chunk.size - trailerIdSize - sizeField);

    if (chunk.size < fixedPart || treeSize > chunk.size - fixedPart)
        return false;

    const size_t treeStart = chunk.size - trailerIdSize - sizeField - (size_t) treeSize;
    return treeSize == 0 || PrivateTreeCheck (chunk.from (treeStart).first ((size_t) treeSize)).treeIsReadable();
}

/** A "CcnK" / "FBCh" bank: the wrapper reads the 160-byte header and takes the chunk size from
    it, cut to the bytes there are; a negative size passes the cut and becomes a huge length. */
bool bankIsReadable (StateBytes bank)
{
    if (bank.size < bankHeaderSize
        || bigEndian32 (bank.data) != fourCC ("CcnK")
        || bigEndian32 (bank.data + 8) != fourCC ("FBCh"))
        return false;

    const auto chunkSize = (int32) bigEndian32 (bank.data + bankHeaderSize - 4);

    if (chunkSize < 0)
        return false;

    return chunkIsReadable (bank.from (bankHeaderSize).first (std::min (bank.size - bankHeaderSize, (size_t) chunkSize)));
}

std::optional<StateBytes> handedOverIf (bool readable, StateBytes bytes)
{
    return readable ? std::optional<StateBytes> (bytes) : std::nullopt;
}

/** A "VstW" block: magic, header length, version and bypass flag, then the bank at the offset
    the header length gives, which the wrapper does not check against the data. The wrapper reads
    nothing of the block but the header length, so the bank alone reads the same. */
std::optional<StateBytes> bankInVstWBlock (StateBytes block)
{
    constexpr size_t magicAndLength = 8;

    if (block.size < magicAndLength + 4 || bigEndian32 (block.data) != fourCC ("VstW"))
        return std::nullopt;

    const uint32 headerLength = bigEndian32 (block.data + 4);

    if (headerLength > block.size - magicAndLength)
        return std::nullopt;

    const auto bank = block.from (magicAndLength + headerLength);
    return handedOverIf (bankIsReadable (bank), bank);
}

/** A whole .vstpreset file (some hosts hand one over): the wrapper follows the chunk list's
    offset and every "Comp" entry's offset and size, and loads each "Comp" chunk as a "VstW"
    block. Offsets outside the file, a list running past it and repeated "Comp" entries (each one
    a full restore: thousands fit in a few megabytes) are refused. The one "Comp" chunk's bank is
    what the wrapper then loads; a file without one loads nothing and is handed over as it is. */
std::optional<StateBytes> presetFileForFramework (StateBytes file)
{
    if (file.size < presetHeaderSize)
        return handedOverIf (chunkIsReadable (file), file);

    const uint32 listOffset = littleEndian32 (file.data + 40);

    if (listOffset > file.size - 8 || std::memcmp (file.data + listOffset, "List", 4) != 0)
        return std::nullopt;

    const auto entryCount = (int32) littleEndian32 (file.data + listOffset + 4);
    std::optional<StateBytes> bank;

    for (int32 i = 0; i < entryCount; ++i)
    {
        const size_t entry = listOffset + 8 + presetEntrySize * (size_t) i;

        if (entry + presetEntrySize > file.size)
            return std::nullopt;

        if (std::memcmp (file.data + entry, "Comp", 4) != 0)
            continue;

        const uint64 offset = littleEndian64 (file.data + entry + 4);
        const uint64 size = littleEndian64 (file.data + entry + 12);

        if (offset > file.size || size > file.size - offset || bank)
            return std::nullopt;

        bank = bankInVstWBlock (file.from ((size_t) offset).first ((size_t) size));

        if (! bank)
            return std::nullopt;
    }

    return bank ? bank : handedOverIf (true, file);
}
} // namespace

std::optional<StateBytes> stateForFramework (StateBytes state)
{
    if (state.size > maxStateSize)
        return std::nullopt;

    if (state.size < 4)
        return handedOverIf (chunkIsReadable (state), state);

    if (std::memcmp (state.data, "VST3", 4) == 0)
        return presetFileForFramework (state);

    switch (bigEndian32 (state.data))
    {
        case fourCC ("VstW"): return bankInVstWBlock (state);
        case fourCC ("CcnK"): return handedOverIf (bankIsReadable (state), state);
        default:              return handedOverIf (chunkIsReadable (state), state);
    }
}
} // namespace quilven::vst3
