/*
 * Reads numbers from dotted version text. Parts are added without masking, so the second and third
 * must stay below 256 to keep their own byte.
 */
#include "plugin/PluginIdentity.h"

namespace quen
{
std::int32_t versionNumberFromText(const juce::String& versionText)
{
    const auto parts = juce::StringArray::fromTokens(versionText, ".", "");
    const auto part = [&](int i) { return i < parts.size() ? parts[i].getIntValue() : 0; };
    return (part(0) << 16) + (part(1) << 8) + part(2);
}

int majorVersionFromText(const juce::String& versionText)
{
    return versionText.upToFirstOccurrenceOf(".", false, false).getIntValue();
}
} // namespace quen
