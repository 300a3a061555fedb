/*
 * Loads a whole file into memory through JUCE and turns failed checks, failed opens and exceptions
 * into the same empty result.
 */
#include "framework/FileBytes.h"

namespace quen::files
{
std::optional<juce::MemoryBlock> readFileBytes(const juce::File& file, std::int64_t maxBytes) noexcept
{
    try
    {
        if (maxBytes < 0 || !file.existsAsFile() || file.getSize() > maxBytes)
            return std::nullopt;
        juce::FileInputStream in(file);
        if (!in.openedOk())
            return std::nullopt;
        juce::MemoryBlock data;
        // With a limit of 10, a 12-byte file yields 11 bytes and is refused.
        in.readIntoMemoryBlock(data, static_cast<::ssize_t>(maxBytes + 1)); // the file may have grown
        if (static_cast<std::int64_t>(data.getSize()) > maxBytes)
            return std::nullopt;
        return data;
    }
    catch (...)
    {
        return std::nullopt;
    }
}
} // namespace quen::files
