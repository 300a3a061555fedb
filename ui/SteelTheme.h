#pragma once

// The About dialog's light look: a brushed-steel panel, white faces with bevelled, translucent
// shading, dark text and a chocolate accent for slider thumbs and menu highlights. Fonts are
// JUCE's; note that JUCE resolves default-font typefaces through the default look and feel, so
// while the dark theme is the default, default-font text under this theme is Roboto as well.
//
// The About dialog creates one for itself and deletes it with the dialog. Message thread only.

#include "ui/BaseTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SteelTheme : public BaseTheme
{
public:
    SteelTheme();
    ~SteelTheme() override;

    const float baseFontHeight = 14.0f;   // toggle-button and group texts
    const juce::Font titleFont;           // the header title
    juce::Image backgroundTexture;        // shared through JUCE's image cache
    std::unique_ptr<juce::Drawable> headerArtwork;   // null when the artwork does not parse

    // Bevelled shading of a rounded rectangle in colour c with an outline of thickness t.
    static void drawRaisedPanel(juce::Graphics& g, float x, float y, float w, float h, float cornerSize, juce::Colour c,
                                float t);
    static void drawSunkenPanel(juce::Graphics& g, float x, float y, float w, float h, float cornerSize, juce::Colour c,
                                float t);
    // JUCE's glass sphere, as a rounded rectangle; nothing when t >= min(w, h).
    static void drawGlassRoundedRectangle(juce::Graphics& g, float x, float y, float w, float h, float cornerSize,
                                          juce::Colour c, float t);

    // ---- BaseTheme ----
    void drawPanelBackground(juce::Graphics& g, int width, int height) override;
    void drawProcessorHeader(juce::Graphics& g, int width, int height, int titleRight, const juce::String& title,
                             const juce::String& subtitle, juce::Colour markerColour) override;
    float getHeaderTextWidth(const juce::String& text) override;
    float getCurveLineThickness() override;
    void getCurveFillColours(juce::Colour base, juce::Colour& first, juce::Colour& second) override;

    // ---- controls ----
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& background, bool hovered,
                              bool pressed) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool hovered, bool pressed) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                     bool enabled, bool hovered, bool pressed) override;
    void drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float minPosition, float maxPosition, juce::Slider::SliderStyle style,
                                    juce::Slider& slider) override;
    void drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float position,
                               float minPosition, float maxPosition, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                          float endAngle, juce::Slider& slider) override;
    void drawGroupComponentOutline(juce::Graphics& g, int width, int height, const juce::String& text,
                                   const juce::Justification& position, juce::GroupComponent& group) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SteelTheme)
};
