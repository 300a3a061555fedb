#pragma once

// A processor with parameters of 0, 1 and 2 decimals, for the parameter slider's steps and texts:
// 0 "Level" dB -24..24, 1 decimal, default 0; 1 "Count" 0..10, 0 decimals, default 5;
// 2 "Time" s 0.1..10, 2 decimals, default 1.

#include "framework/BaseAudioProcessor.h"

namespace uitest
{
class DecimalsProcessor : public quen::audio::BaseAudioProcessor
{
public:
    DecimalsProcessor()
    {
        level.initialise("Level", "dB", {-24.0f, 24.0f}, 0.0f, 1, quen::audio::linearScale);
        count.initialise("Count", "", {0.0f, 10.0f}, 5.0f, 0, quen::audio::linearScale);
        time.initialise("Time", "s", {0.1f, 10.0f}, 1.0f, 2, quen::audio::linearScale);
        registerParameter(0, &level);
        registerParameter(1, &count);
        registerParameter(2, &time);
    }

    // Sets a parameter as the engine does behind the editor's back: no listener hears it.
    void setQuietly(int index, float value) { checkedParameter(index)->setValue(value); }

    quen::audio::TypedProcessorParameter<float> level;
    quen::audio::TypedProcessorParameter<float> count;
    quen::audio::TypedProcessorParameter<float> time;
};
} // namespace uitest
