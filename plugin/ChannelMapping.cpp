/*
 * Translates JUCE channel sets and buffers into the processor's own values. The format conversion
 * asks the type mapping for each channel's code, while the buffer conversion stands alone and
 * copies samples channel by channel.
 */
#include "plugin/ChannelMapping.h"

#include <algorithm>

namespace quen
{
int speakerTypeForChannel(juce::AudioChannelSet::ChannelType type)
{
    using Channel = juce::AudioChannelSet;
    // Codes in this range are JUCE's value plus one, so centre (3) becomes 4. The rear surrounds
    // lie outside it and share codes with the plain surrounds.
    if (type >= Channel::left && type <= Channel::topRearRight)
        return static_cast<int>(type) + 1;

    switch (type)
    {
        case Channel::leftSurroundRear: return 6;    // LS
        case Channel::rightSurroundRear: return 7;   // RS
        case Channel::topSideLeft: return 20;        // TSL
        case Channel::topSideRight: return 21;       // TSR
        default: return 0;
    }
}

audio::ChannelFormat channelFormatFromChannelSet(const juce::AudioChannelSet& set, double sampleRate)
{
    audio::ChannelFormat format;
    // The default layout goes first so that the mapped types have the last word.
    format.setDefaultLayout(set.size());
    format.sampleRate = sampleRate;
    const auto types = set.getChannelTypes();
    for (int i = 0; i < types.size(); ++i)
        format.setSpeakerType(i, speakerTypeForChannel(types[i]));
    return format;
}

audio::Signal<> signalFromAudioBuffer(const juce::AudioBuffer<float>& buffer)
{
    audio::Signal<> signal(buffer.getNumChannels(), buffer.getNumSamples());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        std::copy_n(buffer.getReadPointer(c), buffer.getNumSamples(), signal.getWritePointer(c));
    return signal;
}
} // namespace quen
