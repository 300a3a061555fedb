#pragma once

// The AAX stem formats that JUCE's AAX client knows, as our own values: their order, their JUCE
// channel sets and the conversions the description needs.
//
// Threading: pure functions and a table built once (thread-safe). Allocation: the table, once.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <optional>

namespace quen::aax
{
enum class StemFormat
{
    none,   // a side without a bus
    mono,
    stereo,
    lcr,
    lcrs,
    quad,
    surround50,
    surround51,
    surround60,
    surround61,
    surround70Sdds,
    surround71Sdds,
    surround70Dts,
    surround71Dts,
    immersive702,
    immersive712,
    ambisonics1,
    ambisonics2,
    ambisonics3,
};

struct StemFormatInfo
{
    StemFormat format;
    const char* name;
    // The host's stem-format index of the format is 12 or less: a host that gives no stem-format
    // feature information supports it.
    bool basic;
    juce::AudioChannelSet channelSet;
};

inline constexpr int numStemFormats = 18;

// The 18 formats in the order in which JUCE's AAX client tries them, each with the channel set it
// gives the plug-in.
const std::array<StemFormatInfo, numStemFormats>& stemFormats();

// The channel set of a format (disabled for none).
juce::AudioChannelSet channelSetOf(StemFormat format);

// Whether a host without stem-format feature information supports the format (none counts as
// supported).
bool isBasic(StemFormat format);

// The format whose channel set is exactly the set (none for a disabled set); nothing when no
// format has it.
std::optional<StemFormat> stemFormatForChannelSet(const juce::AudioChannelSet& set);

// The format JUCE gives an auxiliary output bus of this many channels, whatever its layout;
// nothing when no format has that count.
std::optional<StemFormat> stemFormatForChannelCount(int numChannels);

const char* nameOf(StemFormat format);
} // namespace quen::aax
