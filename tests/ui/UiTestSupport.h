#pragma once

// What the UI tests share: a message pump, a processor listener that records what a host would
// see, a small processor with named parameters, a theme with known colours, and offscreen
// snapshots with pixel probes and PNG screenshots.

#include "framework/BaseAudioProcessor.h"
#include "ui/BaseTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace uitest
{
// Delivers every message already posted to the message thread.
void pumpMessages();
// Delivers messages until condition holds or the timeout passes; returns the condition's value.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Delivers messages for a while (timers included).
void pumpFor(std::chrono::milliseconds duration);

// Records every processor notification in order, from any thread.
class RecordingListener : public quen::audio::BaseAudioProcessor::Listener
{
public:
    struct Event
    {
        enum class Kind
        {
            gestureBegin,
            value,
            gestureEnd,
            stateLoaded,
            formatsChanged
        };
        Kind kind = Kind::value;
        int index = -1;
        float value = 0.0f;
        const void* source = nullptr;
        bool operator==(const Event&) const = default;
    };

    void parameterChanged(int index, float value, const void* source) override;
    void parameterGestureBegin(int index) override;
    void parameterGestureEnd(int index) override;
    void stateLoaded() override;
    void formatsChanged(const quen::audio::ChannelFormat&, const quen::audio::ChannelFormat&) override;

    std::vector<Event> events() const;
    void clear();

private:
    void add(const Event& event);
    mutable std::mutex mutex;
    std::vector<Event> recorded;
};

// A processor with four named parameters: 0 "Reverb" (0..1), 1 "Reverb time" (0.1..10 s),
// 2 "Mix" (0..100 %), 3 "Bypass" (on/off). Names chosen so that one begins with another.
class FakeProcessor : public quen::audio::BaseAudioProcessor
{
public:
    FakeProcessor();
    std::string getName() override { return "Fake Processor"; }

    quen::audio::TypedProcessorParameter<float> reverb;
    quen::audio::TypedProcessorParameter<float> reverbTime;
    quen::audio::TypedProcessorParameter<float> mix;
    quen::audio::BoolProcessorParameter bypass;
};

// A concrete theme whose palette and operations are plain, known values.
class TestTheme : public BaseTheme
{
public:
    static constexpr juce::uint32 panel = 0xff454954;
    static constexpr juce::uint32 foreground = 0xffc3c6cc;
    static constexpr juce::uint32 accent = 0xffeeac18;

    TestTheme();
    void drawPanelBackground(juce::Graphics& g, int width, int height) override;
    void drawProcessorHeader(juce::Graphics& g, int width, int height, int titleRight, const juce::String& title,
                             const juce::String& subtitle, juce::Colour markerColour) override;
    float getHeaderTextWidth(const juce::String& text) override;
    float getCurveLineThickness() override { return 1.0f; }
    void getCurveFillColours(juce::Colour base, juce::Colour& first, juce::Colour& second) override;
};

// An offscreen snapshot of the component at scale 1 (no display needed).
juce::Image snapshot(juce::Component& component);
// The image drawn over an opaque backdrop (to look at what a transparent component draws).
juce::Image onBackdrop(const juce::Image& image, juce::Colour backdrop);
// Writes image as <build>/tests/ui/screenshots/<name>.png and returns the file.
juce::File saveScreenshot(const juce::Image& image, const juce::String& name);
// Counts the pixels of image inside area whose colour is within tolerance of colour (per channel).
int countPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8);
} // namespace uitest
