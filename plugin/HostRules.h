#pragma once

// What the adapter adapts to particular hosts: the host's name from its executable's path, and the
// channel and layout limits that follow from it. Comparisons ignore case and look for the words
// anywhere in the name: "edius", "adobe premiere", "live", "resolve".
//
//     quen::hostNameFromPath("C:\\Program Files\\Ableton\\Live 11\\Ableton Live 11 Suite.exe")
//         // "Ableton Live 11 Suite"
//
// Threading: pure functions, callable from any thread. Allocation: they build JUCE strings.

#include <juce_core/juce_core.h>

namespace quen
{
// The executable's file name without its extension: the text after the last path separator ("\"
// or "/") up to the last dot, or all of it when there is no dot or the dot comes first.
juce::String hostNameFromPath(const juce::String& hostPath);

// The most channels a main bus may have in this host: 2 in EDIUS, and in Adobe Premiere when the
// host's path holds "cs" (the CS releases); otherwise maximumChannels.
int channelLimitForHost(const juce::String& hostPath, int maximumChannels);

// Whether the host needs the main input and output layouts to be equal (Live).
bool hostNeedsEqualLayouts(const juce::String& hostPath);
} // namespace quen
