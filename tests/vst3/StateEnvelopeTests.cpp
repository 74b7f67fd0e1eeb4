// The saved-state envelope checks, in process: which of the wrapper's envelopes are handed on,
// as what, and which are refused. The built bundle's tests cover the same states end to end.

#include "vst3/StateEnvelope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;
using quilven::vst3::stateForFramework;

void append (Bytes& to, const Bytes& more) { to.insert (to.end(), more.begin(), more.end()); }
Bytes text (const char* s) { return Bytes (s, s + std::strlen (s)); }

// Writes the value as four bytes, most significant first, so 0x00000045 becomes 00 00 00 45.
void appendBig32 (Bytes& to, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        to.push_back ((unsigned char) (value >> shift));
}

// Writes the low `bytes` bytes of the value, least significant first: 18 with 8 bytes gives one
// byte of 18 and then seven zeros.
void appendLittle (Bytes& to, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        to.push_back ((unsigned char) (value >> (8 * i)));
}

/** Stand-in for the processor's bytes followed by the wrapper's private trailer. */
Bytes chunk()
{
    // The processor part is 20 bytes. The trailer after it is 8 zero bytes, the 18-byte tree, the
    // tree's size as 8 little-endian bytes, and the 15-byte name last. That makes 69 bytes in all,
    // so the size field starts 23 bytes before the end.
    auto bytes = text ("VC2! processor bytes");
    const Bytes tree { 'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a', 0, 0, 0 };
    append (bytes, Bytes (8, 0));
    append (bytes, tree);
    appendLittle (bytes, tree.size(), 8);
    append (bytes, text ("JUCEPrivateData"));
    return bytes;
}

// The tags and size make a 12-byte head, followed by zeros up to offset 156, a big-endian chunk
// size there, and the chunk from offset 160. The default -2 writes the chunk's real size; any
// other value is written as given, so -1 becomes FF FF FF FF.
Bytes bank (std::int32_t chunkSize = -2)
{
    Bytes b = text ("CcnK");
    appendBig32 (b, 0);
    append (b, text ("FBCh"));
    append (b, Bytes (156 - 12, 0));
    appendBig32 (b, (std::uint32_t) (chunkSize == -2 ? (std::int32_t) chunk().size() : chunkSize));
    append (b, chunk());
    return b;
}

// The bank starts at 8 + headerLength, which is offset 16 for 8, 17 for 9 and 70 for 62.
// headerLength must be at least 8.
Bytes vstW (std::uint32_t headerLength, const Bytes& inside = bank())
{
    Bytes b = text ("VstW");
    appendBig32 (b, headerLength);
    appendBig32 (b, 1);
    appendBig32 (b, 0);
    append (b, Bytes (headerLength - 8, 0));
    append (b, inside);
    return b;
}

/** A .vstpreset file with `block` at offset 48 + padding and one chunk list entry per id. */
Bytes presetFile (const Bytes& block, size_t padding, std::vector<const char*> ids)
{
    // The fixed header is 48 bytes: the tag, version 1, 32 filler characters, and the 8-byte
    // offset of the chunk list, which follows the block.
    Bytes file = text ("VST3");
    appendLittle (file, 1, 4);
    append (file, Bytes (32, '0'));
    appendLittle (file, 48 + padding + block.size(), 8);
    append (file, Bytes (padding, 0));
    append (file, block);
    append (file, text ("List"));
    appendLittle (file, ids.size(), 4);

    // Each 20-byte entry is a 4-character id, the block's offset and its size, so repeated ids all
    // point at the same block.
    for (const auto* id : ids)
    {
        append (file, text (id));
        appendLittle (file, 48 + padding, 8);
        appendLittle (file, block.size(), 8);
    }

    return file;
}

TEST (StateEnvelope, EveryEnvelopeIsHandedOnAsTheBankItHoldsFromTheStart)
{
    const struct
    {
        const char* what;
        Bytes state;
        Bytes handed;
    } cases[] = {
        { "the wrapper's own form", vstW (8), bank() },
        { "a header of 62 bytes", vstW (62), bank() },
        { "a header of 9 bytes", vstW (9), bank() },
        { "a bare bank", bank(), bank() },
        { "a bare chunk", chunk(), chunk() },
        { "a preset file", presetFile (vstW (8), 0, { "Info", "Comp" }), bank() },
        { "a preset file with its chunk at an odd offset", presetFile (vstW (8), 3, { "Comp" }), bank() },
        { "a preset file without a component chunk", presetFile (vstW (8), 0, { "Info" }), presetFile (vstW (8), 0, { "Info" }) },
        { "a short preset header", text ("VST3 and no more"), text ("VST3 and no more") },
    };

    for (const auto& c : cases)
    {
        // The range checks require the result to be a view inside the input rather than a copy,
        // and the last check compares its bytes.
        const auto handed = stateForFramework ({ c.state.data(), c.state.size() });
        ASSERT_TRUE (handed.has_value()) << c.what;
        EXPECT_GE (handed->data, c.state.data()) << c.what;
        EXPECT_LE (handed->data + handed->size, c.state.data() + c.state.size()) << c.what;
        EXPECT_EQ (Bytes (handed->data, handed->data + handed->size), c.handed) << c.what;
    }
}

TEST (StateEnvelope, WhatTheWrapperCouldNotReadSafelyIsRefused)
{
    // Cutting to 16 bytes keeps the whole VstW header of length 8 and nothing after it.
    auto shortHeader = vstW (8);
    shortHeader.resize (16);

    // Byte 4 is the top byte of the big-endian header length, which now reads at least 0x7f000000.
    auto headerBeyond = vstW (8);
    headerBeyond[4] = 0x7f;

    // This index is the seventh of the eight tree-size bytes, which adds 0x10 shifted left by 48
    // to the size of 18.
    auto treeTooLarge = vstW (8);
    treeTooLarge[treeTooLarge.size() - 15 - 2] = 0x10;

    const struct
    {
        const char* what;
        Bytes state;
    } cases[] = {
        { "a VstW header without a bank", shortHeader },
        { "a header length beyond the data", headerBeyond },
        { "a negative chunk size", vstW (8, bank (-1)) },
        { "a private tree larger than its chunk", treeTooLarge },
        { "a preset file with two component chunks", presetFile (vstW (8), 0, { "Comp", "Comp" }) },
        { "a preset file whose chunk is no VstW block", presetFile (bank(), 0, { "Comp" }) },
        { "more than 16 MiB", [] { auto big = chunk(); big.insert (big.begin(), (16u << 20), ' '); return big; }() },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (stateForFramework ({ c.state.data(), c.state.size() }).has_value()) << c.what;
}
} // namespace
