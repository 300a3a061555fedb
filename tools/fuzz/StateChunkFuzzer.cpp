// libFuzzer target for the state chunk reader: any bytes a host may hand back. The reader must not
// crash, read out of bounds or accept a chunk that it cannot write back the same way.
//
//   tools/test.sh builds it with clang (RECLARUS_FUZZ=ON) and runs it for a while on the seeds in
//   tools/fuzz/state_chunk_seeds.

#include "plugin/StateChunk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void check(bool condition)
{
    if (! condition)
        std::abort();
}

void parseAndCheck(const std::uint8_t* data, std::size_t size, bool readsNameFirstLayout)
{
    const quen::StateChunk::Layout layout { quen::fourCharCode("QUEN"), quen::fourCharCode("RCL3"),
                                            0x96a005eb045dd0afULL, readsNameFirstLayout };
    const auto parsed = quen::StateChunk::parse(data, size, layout);
    if (! parsed)
        return;

    check(parsed->processorStateOffset >= 12);
    check(parsed->processorStateOffset + parsed->processorStateSize <= size);
    check(quen::isValidUtf8(parsed->presetName));

    // The accepted parts, written in the current layout, read back as the same parts.
    const auto rewritten = quen::StateChunk::write(layout.magic, layout.pluginCode, 0x30004,
                                                   data + parsed->processorStateOffset,
                                                   parsed->processorStateSize, parsed->presetName);
    const auto again = quen::StateChunk::parse(rewritten.data(), rewritten.size(), layout);
    check(again.has_value());
    check(again->processorStateSize == parsed->processorStateSize);
    check(std::memcmp(rewritten.data() + again->processorStateOffset, data + parsed->processorStateOffset,
                      parsed->processorStateSize) == 0);
    check(again->presetName == parsed->presetName);
    check(again->nameSource == quen::StateChunk::NameSource::currentTag);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    parseAndCheck(data, size, true);
    parseAndCheck(data, size, false);
    return 0;
}
