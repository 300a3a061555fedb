#pragma once

// A processor of the user-interface tests' own with parameters of 0, 1 and 2 decimals, and a
// listener that records what a host would see of them.
//
// Parameters: 0 "Level" dB -24..24, 1 decimal, default 0; 1 "Count" 0..10, 0 decimals, default 5;
// 2 "Time" s 0.1..10, 2 decimals, default 1.

#include "framework/BaseAudioProcessor.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quen::test
{
class UiTestProcessor : public audio::BaseAudioProcessor
{
public:
    UiTestProcessor()
    {
        level.initialise("Level", "dB", {-24.0f, 24.0f}, 0.0f, 1, audio::linearScale);
        count.initialise("Count", "", {0.0f, 10.0f}, 5.0f, 0, audio::linearScale);
        time.initialise("Time", "s", {0.1f, 10.0f}, 1.0f, 2, audio::linearScale);
        registerParameter(0, &level);
        registerParameter(1, &count);
        registerParameter(2, &time);
    }

    // Sets a parameter as the engine does behind the editor's back: no listener hears it.
    void setQuietly(int index, float value) { checkedParameter(index)->setValue(value); }

    audio::TypedProcessorParameter<float> level;
    audio::TypedProcessorParameter<float> count;
    audio::TypedProcessorParameter<float> time;
};

// Records "begin i", "set i v" (v with two decimals) and "end i".
class RecordingListener : public audio::BaseAudioProcessor::Listener
{
public:
    void parameterChanged(int index, float value, const void*) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "set %d %.2f", index, static_cast<double>(value));
        events.emplace_back(text);
    }
    void parameterGestureBegin(int index) override { events.push_back("begin " + std::to_string(index)); }
    void parameterGestureEnd(int index) override { events.push_back("end " + std::to_string(index)); }

    // Every begin has its end, none nested, none without a begin.
    bool gesturesBalanced() const
    {
        int open = 0;
        for (const auto& event : events)
        {
            if (event.rfind("begin", 0) == 0 && ++open > 1)
                return false;
            if (event.rfind("end", 0) == 0 && --open < 0)
                return false;
        }
        return open == 0;
    }

    std::vector<std::string> events;
};
} // namespace quen::test
