#pragma once

// Between JUCE's audio world and the processor's: host buffers to signal blocks, and JUCE channel
// types to the processor's speaker type codes.
//
//     quen::audio::Signal<> in = quen::signalFromAudioBuffer(buffer);
//     int type = quen::speakerTypeForChannel(juce::AudioChannelSet::topSideLeft);   // 20, TSL
//
// JUCE types left (1) to topRearRight (18) are the speaker types 2 to 19 in the same order; the
// rear surrounds count as the surrounds (6, 7); topSideLeft and topSideRight are the top side
// speakers 20 and 21; every other type (LFE2, wide, ambisonic, discrete) is 0, Undefined.
//
// Threading: pure functions. Allocation: both make new values.

#include "framework/ChannelFormat.h"
#include "framework/Signal.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quen
{
int speakerTypeForChannel(juce::AudioChannelSet::ChannelType type);

// The processor's format for a JUCE channel set: the default layout for the set's channel count
// (ChannelFormat::setDefaultLayout), then the mapped speaker type of every channel, and the rate.
audio::ChannelFormat channelFormatFromChannelSet(const juce::AudioChannelSet& set, double sampleRate);

// A new block of the buffer's channel and sample counts holding a copy of every channel.
audio::Signal<> signalFromAudioBuffer(const juce::AudioBuffer<float>& buffer);
} // namespace quen
