/*
 * Finds a component's theme and gives defaults: no inner shadow, unscaled fonts.
 */
#include "ui/BaseTheme.h"

BaseTheme* BaseTheme::of(juce::Component& component)
{
    return dynamic_cast<BaseTheme*>(&component.getLookAndFeel());
}

juce::Colour BaseTheme::getInnerShadowColour()
{
    return juce::Colour(0x00000000u);
}

float BaseTheme::getFontScale()
{
    return 1.0f;
}
