#include "ui/ThemeShading.h"

#include "ui/BaseTheme.h"

#include <algorithm>

namespace themeshading
{
void setBasePalette(juce::LookAndFeel& theme, juce::Colour panel)
{
    theme.setColour(BaseTheme::foregroundColourId, juce::Colour(0xffc3c6ccu));
    theme.setColour(BaseTheme::contrastColourId, juce::Colour(0xff000000u));
    theme.setColour(BaseTheme::accentColourId, juce::Colour(0xffeeac18u));
    theme.setColour(BaseTheme::panelColourId, panel);
    theme.setColour(BaseTheme::darkBackgroundColourId, juce::Colour(0xff16161cu));
    theme.setColour(BaseTheme::highlightColourId, juce::Colour(0xffffde6fu));
    theme.setColour(BaseTheme::warningColourId, juce::Colour(0xffcd5c5cu));
    theme.setColour(BaseTheme::okColourId, juce::Colour(0xff40d040u));
}

juce::Colour stateShade(juce::Colour base, bool saturate, bool pressed, bool hovered)
{
    const juce::Colour colour = base.withMultipliedSaturation(saturate ? 1.3f : 0.9f);
    if (pressed)
        return colour.contrasting(0.2f);
    if (hovered)
        return colour.contrasting(0.1f);
    return colour;
}

juce::ColourGradient createVerticalGradient(juce::Colour colour, float y1, float y2)
{
    const float k = std::min(1.0f + y2 / 160.0f, 1.2f);
    return juce::ColourGradient(colour.withMultipliedBrightness(k), 0.0f, y1, colour.withMultipliedBrightness(1.0f / k),
                                0.0f, y2, false);
}

bool hasFocusWithin(const juce::Component& component)
{
    return component.hasKeyboardFocus(true);
}

RotaryRing rotaryRing(int x, int y, int width, int height, float position, float startAngle, float endAngle)
{
    return {x + width / 2.0f, y + height / 2.0f, static_cast<float>(std::min(width / 2, height / 2) - 2),
            startAngle + position * (endAngle - startAngle)};
}

void fillRotaryArcs(juce::Graphics& g, juce::Slider& slider, const RotaryRing& ring, float startAngle, float endAngle,
                    float innerProportion, bool hot, juce::Colour restColour)
{
    const float left = ring.cx - ring.r;
    const float top = ring.cy - ring.r;
    const float size = 2.0f * ring.r;

    juce::Path value;
    value.addPieSegment(left, top, size, size, startAngle, ring.angle, innerProportion);
    g.setColour(!slider.isEnabled()
                    ? juce::Colour(0x80808080u)
                    : slider.findColour(juce::Slider::rotarySliderFillColourId).withAlpha(hot ? 1.0f : 0.7f));
    g.fillPath(value);

    juce::Path rest;
    rest.addPieSegment(left, top, size, size, ring.angle, endAngle, innerProportion);
    g.setColour(restColour);
    g.fillPath(rest);
}
} // namespace themeshading
