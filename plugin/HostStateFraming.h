#pragma once

// The check that stands between a host's state and JUCE 7.0.5's VST3 client.
//
// Before our own chunk reader (StateChunk) sees a host state, JUCE's VST3 client unwraps it: a
// "VstW" header (its length field says where the bank starts), a "CcnK" bank record (its content
// size says how long our chunk is), or a whole VST3 preset file (its chunk list and "Comp" entries
// give offsets and sizes), and at the end of our chunk JUCE's own private-data tail (a byte count
// and a serialised value tree, framed by "JUCEPrivateData"). The client trusts every one of these
// numbers: a negative content size or a header length beyond the end makes it read through a wild
// pointer, and a tree count of a billion makes it allocate or loop without end.
//
// isSound walks the same framing the same way the client does, checking every size, offset and
// count against the bytes present, and says whether the client may go ahead. The VST3 client calls
// it first for every host state (a small build-time change of Debian's JUCE source, see
// plugin/CMakeLists.txt) and ignores a state that fails: the instance stays as it was.
//
// Only sizes, offsets and counts are checked, and the structure of the private value tree; magic
// numbers that the client merely asserts on are left to it and to our chunk reader, which refuses
// anything that is not ours.
//
//   if (!quen::HostStateFraming::isSound(data, size)) return;   // malformed: change nothing
//
// Threading: a pure function, callable from any thread. Allocation: none.

#include <cstddef>

namespace quen
{
class HostStateFraming
{
public:
    // True when every size, offset and count that JUCE's VST3 client reads from this host state
    // lies within its size bytes.
    static bool isSound(const void* data, std::size_t size);

    // The parts on their own: a "VstW" block, a "CcnK" bank, a VST3 preset file, and a plug-in
    // chunk with or without JUCE's private-data tail (what the client hands to the plug-in).
    static bool isSoundVstWBlock(const unsigned char* data, std::size_t size);
    static bool isSoundBank(const unsigned char* data, std::size_t size);
    static bool isSoundPresetFile(const unsigned char* data, std::size_t size);
    static bool isSoundChunk(const unsigned char* data, std::size_t size);

    // The bytes of JUCE's private data: one serialised value tree.
    static bool isSoundPrivateData(const unsigned char* data, std::size_t size);
};
} // namespace quen
