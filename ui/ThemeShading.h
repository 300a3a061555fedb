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
juce::Colour stateShade(juce::Colour base, bool saturate, bool pressed, bool hovered);
juce::ColourGradient createVerticalGradient(juce::Colour colour, float y1, float y2);
// The keyboard focus is on the component or one of its descendants.
bool hasFocusWithin(const juce::Component& component);
} // namespace themeshading
