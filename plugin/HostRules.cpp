/*
 * Derives per-host limits by searching for product words in the executable's name, which both
 * rules get from the same path helper.
 */
#include "plugin/HostRules.h"

namespace quen
{
juce::String hostNameFromPath(const juce::String& hostPath)
{
    // Without a separator both searches give -1, so the substring starts at 0 and keeps the whole
    // text.
    const int separator = juce::jmax(hostPath.lastIndexOfChar('\\'), hostPath.lastIndexOfChar('/'));
    const juce::String file = hostPath.substring(separator + 1);
    const int dot = file.lastIndexOfChar('.');
    return dot > 0 ? file.substring(0, dot) : file;
}

int channelLimitForHost(const juce::String& hostPath, int maximumChannels)
{
    const juce::String name = hostNameFromPath(hostPath);
    if (name.containsIgnoreCase("edius"))
        return 2;
    // "cs" is sought in the whole path, folders included.
    if (name.containsIgnoreCase("adobe premiere") && hostPath.containsIgnoreCase("cs"))
        return 2;
    return maximumChannels;
}

bool hostNeedsEqualLayouts(const juce::String& hostPath)
{
    return hostNameFromPath(hostPath).containsIgnoreCase("live");
}
} // namespace quen
