// The VST2 bank ("fxb") chunk header, as stored in front of the plug-in's own bytes when the
// VST3 build replaces a VST2 build. All integers are big-endian on disk.
//
// The framework includes this file inside a namespace of its own, so it declares types only
// and includes nothing.

#pragma once

/** Header of an opaque-chunk bank: 156 bytes of fixed fields, then the chunk size at offset
    156 and the chunk bytes from offset 160 on. */
struct fxBank
{
    int chunkMagic;      // 'CcnK'
    int byteSize;        // size of this bank, not counting chunkMagic and byteSize
    int fxMagic;         // 'FBCh' for an opaque chunk
    int version;         // format version, 1 or 2
    int fxID;            // the plug-in's unique ID
    int fxVersion;       // the plug-in's version code
    int numPrograms;
    char future[128];    // reserved, zero

    union
    {
        struct
        {
            int size;        // byte size of the chunk that follows
            char chunk[8];   // the chunk's first bytes; the rest follows in memory
        } data;
    } content;
};

static_assert (sizeof (int) == 4, "the bank layout needs 32-bit integers");
static_assert (offsetof (fxBank, content) == 156, "chunk size lives at offset 156");
