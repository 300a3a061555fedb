#pragma once

// The plug-in state chunk: the opaque block in which a host saves and restores one plug-in instance.
// Current layout (integers little-endian):
//
//   magic (int32, the manufacturer code 'QUEN': bytes 4E 45 55 51)
//   plug-in code (int32, 'RCL3': bytes 33 4C 43 52)
//   version number (int32, 0x30004 for "3.0.4")
//   processor state (the processor's binary state: parameter records, then optionally the
//                    custom-data section that starts with the processor's custom-data tag)
//   tag (uint64 0x8704af4a0943473f), then the preset name as a length-prefixed UTF-8 string
//
// Older layouts that are still read: with version <= 0x20002 (when the reader is asked to accept
// it) the preset name follows the version and precedes the processor state, and there is no tag;
// with the older tag 0x8704af4a0943473e the name is zero-terminated (or runs to the chunk's end);
// with anything else where the tag should be (or nothing) there is no name.
//
// The chunk comes from outside (a host's project file), so parse validates it completely before
// anyone applies it: magic and codes, every count and length against the bytes present, finite
// parameter values and a valid UTF-8 name. A chunk that fails any check is refused as a whole.
//
//   const auto parsed = quen::StateChunk::parse(bytes, size, layout);
//   if (parsed) { processor.loadState(<stream over parsed->processorState>); ... }
//
// Threading: pure functions, callable from any thread. Allocation: parse copies the preset name;
// write builds a new byte vector.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quen
{
// A four-character code as a 32-bit number, first character in the most significant byte.
constexpr std::int32_t fourCharCode(const char (&code)[5])
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24)
                                     | (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16)
                                     | (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8)
                                     | static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

class StateChunk
{
public:
    static constexpr std::uint64_t currentTag = 0x8704af4a0943473fULL;
    static constexpr std::uint64_t olderTag = 0x8704af4a0943473eULL;
    static constexpr std::int32_t lastVersionWithNameFirst = 0x20002;

    // What a reader expects of a chunk.
    struct Layout
    {
        std::int32_t magic = 0;                  // the manufacturer code
        std::int32_t pluginCode = 0;
        std::uint64_t customDataTypeId = 0;      // tag of the processor state's custom-data section
        bool readsNameFirstLayout = false;       // versions <= 0x20002 carry the name first
    };

    enum class NameSource
    {
        none,           // no name in the chunk: the current preset name stays
        currentTag,     // length-prefixed after the current tag
        olderTag,       // zero-terminated after the older tag
        nameFirst       // length-prefixed before the processor state (versions <= 0x20002)
    };

    struct Parsed
    {
        std::int32_t version = 0;
        std::size_t processorStateOffset = 0;   // the processor state's bytes within the chunk
        std::size_t processorStateSize = 0;
        NameSource nameSource = NameSource::none;
        std::string presetName;                 // valid UTF-8; empty when nameSource is none
    };

    // The chunk's parts, or nothing when the chunk is malformed or not ours.
    static std::optional<Parsed> parse(const void* data, std::size_t size, const Layout& layout);

    // The current layout around the given processor state.
    static std::vector<char> write(std::int32_t magic, std::int32_t pluginCode, std::int32_t version,
                                   const void* processorState, std::size_t processorStateSize,
                                   std::string_view presetName);

    // The end of a processor state record that starts at offset, or nothing when the record does
    // not fit in size bytes or holds a value that is not finite.
    static std::optional<std::size_t> findProcessorStateEnd(const unsigned char* data, std::size_t size,
                                                            std::size_t offset, std::uint64_t customDataTypeId);
};

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUtf8(std::string_view text);
} // namespace quen
