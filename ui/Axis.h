#pragma once

// The scale beside a plot: tick marks, numeric labels chosen to fit the space, and a title, on one
// of the four sides of a display. A value mapping gives the coordinate in which the scale is
// linear (levels and times: identity; frequencies: logarithmic).
//
//     Axis axis;
//     axis.setPosition(Axis::bottom);
//     axis.setValueMapping(std::make_shared<quen::LogarithmicValueMapping>());
//     axis.setRange(20.0, 24000.0);
//     axis.setBounds(0, 0, 600, 42);      // resized computes the ticks
//     auto grid = axis.getTickPositions(); // fractions along the axis, for a grid
//
// Stepped labels start near the minimum and step by 1, 2 or 5 times a power of ten, the step chosen
// again at each label so that a logarithmic scale keeps its labels apart. The tick walk ends for
// every range, step and mapping: it stops when the next value would not grow (a step below the
// floating-point spacing of the values) and after at most maxTickIterations values.
//
// Fraction 0 is the minimum's end: the bottom of a vertical axis, the left of a horizontal one.
// The axis never takes mouse input (clicks reach what lies behind it). Message thread only.

#include "ui/ValueMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

class Axis : public juce::Component
{
public:
    enum ColourIds
    {
        tickColourId = 0x2001100,
        textColourId = 0x2001101,
    };

    enum Position
    {
        left = 0,
        top = 1,
        right = 2,
        bottom = 3,
    };

    enum class LabelMode
    {
        stepped,
        custom,
    };

    struct Tick
    {
        juce::String text;
        float fraction = 0.0f;
    };

    static constexpr int maxTickIterations = 10000;

    explicit Axis(const juce::String& name = {});

    void setPosition(int newPosition);
    int getPosition() const { return position; }
    void setRange(double newMinimum, double newMaximum);
    std::pair<double, double> getRange() const { return {minimum, maximum}; }
    // An empty pointer clears the mapping (identity).
    void setValueMapping(std::shared_ptr<quen::BaseValueMapping> newMapping);
    const std::shared_ptr<quen::BaseValueMapping>& getValueMapping() const { return mapping; }
    void setTitle(const juce::String& newTitle);
    const juce::String& getTitle() const { return title; }
    // Switches to custom labels: the owner's texts at its fractions, thinned to fit.
    void setCustomLabels(std::vector<Tick> labels);
    LabelMode getLabelMode() const { return labelMode; }

    const std::vector<Tick>& getTicks() const { return ticks; }
    std::vector<float> getTickPositions() const;
    const juce::Font& getFont() const { return font; }
    // The pixel coordinate along the axis of a fraction (x for horizontal axes, y for vertical ones).
    float fractionToPixel(float fraction) const;

    void updateTicks();

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool hitTest(int x, int y) override;

    // ---- the scale's arithmetic, free of any component ----

    // The step (1, 2 or 5 times a power of ten) at value whose span on the axis is at least
    // minFraction of the mapped range [map(minimum), map(maximum)].
    static double findStep(const quen::BaseValueMapping& mapping, double minimum, double maximum, double value,
                           double minFraction);
    // The value with the decimals the step needs, or rounded (half away from zero) to an integer.
    static juce::String formatTickLabel(double value, double step);
    // The stepped labels of [minimum, maximum] at least minFraction apart.
    static std::vector<Tick> computeSteppedTicks(const quen::BaseValueMapping& mapping, double minimum,
                                                 double maximum, double minFraction);
    // The custom labels, in order, each more than minFraction from the last one taken.
    static std::vector<Tick> selectCustomTicks(const std::vector<Tick>& labels, double minFraction);

private:
    bool isVertical() const { return position == left || position == right; }
    double minimumSpacing(const juce::StringArray& labels) const;
    void updateSteppedTicks();
    void updateCustomTicks();

    LabelMode labelMode = LabelMode::stepped;
    int position = left;
    double minimum = 0.0;
    double maximum = 100.0;
    std::vector<Tick> ticks;
    std::vector<Tick> customLabels;
    int margin = 17;
    int textHeight = 12;
    juce::String title;
    std::shared_ptr<quen::BaseValueMapping> mapping;
    juce::Font font{12.0f};
    int tickLength = 6;
    int labelGap = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Axis)
};
