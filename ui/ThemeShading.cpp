/*
 * Derives state-dependent face colours and vertical sheens from a base colour, keeping no state
 * between calls.
 */
#include "ui/ThemeShading.h"

#include <algorithm>

namespace themeshading
{
juce::Colour stateShade(juce::Colour base, bool saturate, bool pressed, bool hovered)
{
    const juce::Colour colour = base.withMultipliedSaturation(saturate ? 1.3f : 0.9f);
    // Pressed wins when both flags are set.
    if (pressed)
        return colour.contrasting(0.2f);
    if (hovered)
        return colour.contrasting(0.1f);
    return colour;
}

juce::ColourGradient createVerticalGradient(juce::Colour colour, float y1, float y2)
{
    // At y2 = 16 k is 1.1; from 32 the cap holds. Keep y2 above -160, where k reaches zero.
    const float k = std::min(1.0f + y2 / 160.0f, 1.2f);
    return juce::ColourGradient(colour.withMultipliedBrightness(k), 0.0f, y1, colour.withMultipliedBrightness(1.0f / k),
                                0.0f, y2, false);
}

bool hasFocusWithin(const juce::Component& component)
{
    return component.hasKeyboardFocus(true);
}
} // namespace themeshading
