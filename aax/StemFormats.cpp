#include "aax/StemFormats.h"

namespace quen::aax
{
using juce::AudioChannelSet;

// The order is that of aaxFormats[] in JUCE 7.0.5's AAX wrapper
// (juce_audio_plugin_client/AAX/juce_AAX_Wrapper.cpp, lines 217-237), the channel sets those of
// its channelSetFromStemFormat (lines 296-320). The basic formats are the first thirteen, from mono
// to 7.1 DTS (the index test of hostSupportsStemFormat, line 2481).
const std::array<StemFormatInfo, numStemFormats>& stemFormats()
{
    static const std::array<StemFormatInfo, numStemFormats> table { {
        { StemFormat::mono, "Mono", true, AudioChannelSet::mono() },
        { StemFormat::stereo, "Stereo", true, AudioChannelSet::stereo() },
        { StemFormat::lcr, "LCR", true, AudioChannelSet::createLCR() },
        { StemFormat::lcrs, "LCRS", true, AudioChannelSet::createLCRS() },
        { StemFormat::quad, "Quad", true, AudioChannelSet::quadraphonic() },
        { StemFormat::surround50, "5.0", true, AudioChannelSet::create5point0() },
        { StemFormat::surround51, "5.1", true, AudioChannelSet::create5point1() },
        { StemFormat::surround60, "6.0", true, AudioChannelSet::create6point0() },
        { StemFormat::surround61, "6.1", true, AudioChannelSet::create6point1() },
        { StemFormat::surround70Sdds, "7.0 SDDS", true, AudioChannelSet::create7point0SDDS() },
        { StemFormat::surround71Sdds, "7.1 SDDS", true, AudioChannelSet::create7point1SDDS() },
        { StemFormat::surround70Dts, "7.0 DTS", true, AudioChannelSet::create7point0() },
        { StemFormat::surround71Dts, "7.1 DTS", true, AudioChannelSet::create7point1() },
        { StemFormat::immersive702, "7.0.2", false, AudioChannelSet::create7point0point2() },
        { StemFormat::immersive712, "7.1.2", false, AudioChannelSet::create7point1point2() },
        { StemFormat::ambisonics1, "Ambisonics 1", false, AudioChannelSet::ambisonic(1) },
        { StemFormat::ambisonics2, "Ambisonics 2", false, AudioChannelSet::ambisonic(2) },
        { StemFormat::ambisonics3, "Ambisonics 3", false, AudioChannelSet::ambisonic(3) },
    } };
    return table;
}

namespace
{
const StemFormatInfo* find(StemFormat format)
{
    for (const auto& info : stemFormats())
        if (info.format == format)
            return &info;
    return nullptr;
}
} // namespace

juce::AudioChannelSet channelSetOf(StemFormat format)
{
    const auto* info = find(format);
    return info != nullptr ? info->channelSet : AudioChannelSet::disabled();
}

bool isBasic(StemFormat format)
{
    const auto* info = find(format);
    return info == nullptr || info->basic;
}

// getFormatForAudioChannelSet with the layout respected (lines 272-293): the sets of the table
// compared for equality, an ambisonic set by its order.
std::optional<StemFormat> stemFormatForChannelSet(const juce::AudioChannelSet& set)
{
    if (set == AudioChannelSet::disabled())
        return StemFormat::none;
    for (const auto& info : stemFormats())
        if (info.channelSet == set)
            return info.format;
    return std::nullopt;
}

// getFormatForAudioChannelSet with the layout ignored (lines 242-269): by channel count, and a
// count of (order + 1) squared for an ambisonic order of 1 to 3.
std::optional<StemFormat> stemFormatForChannelCount(int numChannels)
{
    switch (numChannels)
    {
        case 0: return StemFormat::none;
        case 1: return StemFormat::mono;
        case 2: return StemFormat::stereo;
        case 3: return StemFormat::lcr;
        case 4: return StemFormat::quad;
        case 5: return StemFormat::surround50;
        case 6: return StemFormat::surround51;
        case 7: return StemFormat::surround70Dts;
        case 8: return StemFormat::surround71Dts;
        case 9: return StemFormat::immersive702;
        case 10: return StemFormat::immersive712;
        case 16: return StemFormat::ambisonics3;   // 4 (first order) and 9 (second) are taken above
        default: return std::nullopt;
    }
}

const char* nameOf(StemFormat format)
{
    const auto* info = find(format);
    return info != nullptr ? info->name : "None";
}
} // namespace quen::aax
