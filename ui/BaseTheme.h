#pragma once

// The abstract theme of the user-interface kit: JUCE's V3 look and feel plus a palette of eight
// colour ids and the drawing and sizing operations that only the kit's own components call.
//
//     if (BaseTheme* theme = BaseTheme::of(*this))   // the component's look and feel, if a theme
//         theme->drawPanelBackground(g, getWidth(), getHeight());
//     auto text = findColour(BaseTheme::foregroundColourId);
//
// A concrete theme sets all eight palette colours (and the ids its components declare) in its
// constructor and never changes them afterwards. An id that was never set reads opaque black, as
// everywhere in JUCE. Callers that find no BaseTheme skip these operations and use their own
// fallback (no panel background, no inner shadow, ...).
//
// Threading: message thread only. A theme is not changed after construction, so one instance may
// be shared by every editor in the process.

#include <juce_gui_basics/juce_gui_basics.h>

class BaseTheme : public juce::LookAndFeel_V3
{
public:
    enum ColourIds
    {
        foregroundColourId = 0x2001000,     // text, tick marks and control faces
        contrastColourId = 0x2001001,       // glyphs drawn on foreground-coloured faces
        accentColourId = 0x2001002,         // pressed, selected and switched-on states
        panelColourId = 0x2001003,          // panel, header and window backgrounds
        darkBackgroundColourId = 0x2001004, // recessed backgrounds
        highlightColourId = 0x2001005,
        warningColourId = 0x2001006,
        okColourId = 0x2001007,
    };

    BaseTheme() = default;
    ~BaseTheme() override = default;

    // The theme of a component's look and feel (its own, a parent's or JUCE's default), or null when
    // that look and feel is no BaseTheme.
    static BaseTheme* of(juce::Component& component);

    // Fills (0, 0, width, height) with the panel background.
    virtual void drawPanelBackground(juce::Graphics& g, int width, int height) = 0;

    // Paints the editor's header bar. The title and subtitle end at titleRight; the subtitle may be
    // empty; a fully transparent markerColour means the theme's own marker colour.
    virtual void drawProcessorHeader(juce::Graphics& g, int width, int height, int titleRight, const juce::String& title,
                                     const juce::String& subtitle, juce::Colour markerColour) = 0;

    // The inner shadow of curve editors; alpha 0 means none. The base has none.
    virtual juce::Colour getInnerShadowColour();

    // The width of text in the header's title font.
    virtual float getHeaderTextWidth(const juce::String& text) = 0;

    // The factor applied to font heights. The base returns 1.
    virtual float getFontScale();

    // The line thickness of the equalizer display's sum curves.
    virtual float getCurveLineThickness() = 0;

    // The line (first) and fill (second) colours of the selected band's curve, from its colour.
    virtual void getCurveFillColours(juce::Colour base, juce::Colour& first, juce::Colour& second) = 0;
};
