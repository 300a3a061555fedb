#pragma once

// Our stand-in for the one VST2 header that JUCE's VST3 client includes when a VST3 plug-in may
// replace its VST2 predecessor (JUCE_VST3_CAN_REPLACE_VST2=1): the bank record with which the
// client frames the plug-in's state chunk, so that hosts which saved the VST2 plug-in's state can
// hand it to the VST3 plug-in. Debian's JUCE does not ship the VST2 headers.
//
// JUCE includes this file inside its own namespace Vst2, so it must include nothing and use only
// built-in types. All fields are stored big-endian by the client (it swaps them itself).
//
// The client writes the first 160 bytes of fxBank as the header of its framing and then the chunk,
// and reads the chunk at content.data.chunk, so the byte offsets below are part of the stored
// format: 0 chunkMagic 'CcnK', 4 byteSize, 8 fxMagic 'FBCh', 12 version, 16 fxID (the plug-in
// code), 20 fxVersion, 24 numPrograms, 28 future[128], 156 content.data.size, 160 the chunk.
//
// Threading: a plain record. Allocation: none.

struct fxBank
{
    int chunkMagic;     // 'CcnK'
    int byteSize;       // bytes that follow this field
    int fxMagic;        // 'FBCh': an opaque chunk follows
    int version;        // 1 or 2
    int fxID;           // the plug-in's unique id
    int fxVersion;      // the plug-in's version number
    int numPrograms;
    char future[128];   // reserved, zero

    union
    {
        struct
        {
            int size;       // bytes in the chunk
            char chunk[8];  // the chunk's first bytes; the rest follows in the same block
        } data;
    } content;
};

static_assert (sizeof (int) == 4, "the bank record stores 32-bit fields");
static_assert (__builtin_offsetof (fxBank, content) == 156, "the bank header is 156 bytes before the chunk size");
static_assert (__builtin_offsetof (fxBank, content.data.chunk) == 160, "the chunk starts 160 bytes into the bank");
