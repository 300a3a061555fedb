#pragma once

// The bytes of an untrusted file, read whole but never more than a limit: the size is checked
// before reading and again after it (the file may grow in between), so a huge or endless file
// costs at most maxBytes + 1 bytes of memory.
//
//     if (auto bytes = quen::files::readFileBytes(file, 1 << 20)) parse(bytes->getData(), bytes->getSize());
//
// Threading: any thread. Never throws; std::nullopt when the file is missing, unreadable or larger
// than maxBytes.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace quen::files
{
std::optional<juce::MemoryBlock> readFileBytes(const juce::File& file, std::int64_t maxBytes) noexcept;
} // namespace quen::files
