#pragma once

// Shading rules shared by the themes.
//
// State shading: a face colour derived from a base colour -- saturation x 1.3 when the component
// has the focus within it (x 0.9 otherwise), then the contrasting colour overlaid at 0.2 when
// pressed, or else at 0.1 when hovered.
//
// Vertical sheen: a gradient from (0, y1) in the colour brightened by k to (0, y2) in the colour
// darkened by 1 / k, with k = min(1 + y2 / 160, 1.2) (k follows y2 itself, not the height).

#include <juce_gui_basics/juce_gui_basics.h>

namespace themeshading
{
// Sets the kit's eight palette colours, which both themes share except for the panel colour.
void setBasePalette(juce::LookAndFeel& theme, juce::Colour panel);

juce::Colour stateShade(juce::Colour base, bool saturate, bool pressed, bool hovered);
juce::ColourGradient createVerticalGradient(juce::Colour colour, float y1, float y2);
// The keyboard focus is on the component or one of its descendants.
bool hasFocusWithin(const juce::Component& component);

// A rotary slider's ring: radius min(width / 2, height / 2) - 2 (integer halves) about the centre
// of (x, y, width, height), and the angle of the value.
struct RotaryRing
{
    float cx = 0.0f, cy = 0.0f, r = 0.0f, angle = 0.0f;
};
RotaryRing rotaryRing(int x, int y, int width, int height, float position, float startAngle, float endAngle);

// The ring's two arcs with the given inner proportion: the value arc (start to the value) in
// 0x80808080 when the slider is disabled, else in its rotarySliderFillColourId at alpha 1 when hot
// and 0.7 otherwise; the rest (the value to the end) in restColour.
void fillRotaryArcs(juce::Graphics& g, juce::Slider& slider, const RotaryRing& ring, float startAngle, float endAngle,
                    float innerProportion, bool hot, juce::Colour restColour);
} // namespace themeshading
