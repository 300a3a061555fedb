#pragma once

// The plug-in editor's look: a slate-grey panel, light-grey controls, an amber accent and white
// text, Roboto for all default text and icon-font glyphs for scroll-bar arrows, title-bar buttons
// and text-less toggle buttons.
//
// The module keeps one instance, shared by every editor of every plug-in instance (SharedDarkTheme
// below): the processor wrapper acquires it with each plug-in instance, releases it with each, and
// makes it JUCE's default look and feel before it builds an editor.
//
//     SharedDarkTheme::acquire();                                   // with each plug-in instance
//     juce::Desktop::getInstance().setDefaultLookAndFeel(SharedDarkTheme::get());
//     ...
//     SharedDarkTheme::release();   // the last one resets JUCE's default first, then deletes it
//
// Typefaces: JUCE's typeface cache asks the *default* look and feel for every font, so while this
// theme is the default, default-font text is Roboto under any look and feel (the About dialog's
// light theme included), and a typeface once resolved stays in JUCE's cache until it is cleared.
//
// The colours are set in the constructor and never change, so sharing needs no lock. Message
// thread only.

#include "ui/BaseTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DarkTheme : public BaseTheme
{
public:
    DarkTheme();
    ~DarkTheme() override;

    const float baseFontHeight = 14.0f;   // toggle-button and group texts
    const float fontScale = 1.0f;         // multiplied into every font height the theme chooses
    const juce::Font titleFont;           // the header title
    const juce::Path logoTabShape;        // the 112 x 40 tag behind the header logo

    // ---- BaseTheme ----
    void drawPanelBackground(juce::Graphics& g, int width, int height) override;
    void drawProcessorHeader(juce::Graphics& g, int width, int height, int titleRight, const juce::String& title,
                             const juce::String& subtitle, juce::Colour markerColour) override;
    juce::Colour getInnerShadowColour() override;
    float getHeaderTextWidth(const juce::String& text) override;
    float getFontScale() override;
    float getCurveLineThickness() override;
    void getCurveFillColours(juce::Colour base, juce::Colour& first, juce::Colour& second) override;

    // ---- typefaces ----
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    // ---- scroll bars ----
    bool areScrollbarButtonsVisible() override;
    void drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height, int direction,
                             bool vertical, bool hovered, bool pressed) override;
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                       int thumbStart, int thumbSize, bool hovered, bool pressed) override;
    int getDefaultScrollbarWidth() override;

    // ---- menus ----
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool hovered,
                               juce::MenuBarComponent& bar) override;
    int getDefaultMenuBarHeight() override;
    juce::Font getMenuBarFont(juce::MenuBarComponent& bar, int itemIndex, const juce::String& itemText) override;
    void drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                         bool hoveredItem, bool menuOpen, bool hoveredBar, juce::MenuBarComponent& bar) override;

    // ---- windows ----
    void drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int width, int height,
                                    int titleSpaceX, int titleSpaceWidth, const juce::Image* icon,
                                    bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;

    // ---- labels ----
    juce::Font getLabelFont(juce::Label& label) override;

    // ---- controls (DarkThemeControls.cpp) ----
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& background, bool hovered,
                              bool pressed) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool hovered, bool pressed) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                     bool enabled, bool hovered, bool pressed) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool pressed, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox& box) override;
    int getSliderThumbRadius(juce::Slider& slider) override;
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
    void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name,
                               int columnId, int width, int height, bool hovered, bool pressed, int flags) override;
    void paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar& toolbar) override;
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& text) override;

private:
    juce::Typeface::Ptr robotoRegular;   // made on first use
    juce::Typeface::Ptr robotoBold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DarkTheme)
};

// The module's one DarkTheme and the count of its users (plug-in instances). Touched only on the
// thread that creates and destroys plug-in instances (the host's main thread, which is JUCE's
// message thread).
class SharedDarkTheme
{
public:
    // Creates the theme for the first user.
    static void acquire();
    // Deletes the theme with the last user. When it is JUCE's default look and feel at that moment,
    // the default is reset first, so that no window is left drawing with a deleted theme.
    static void release();
    // The theme, or null while there is no user.
    static DarkTheme* get();
    static int getUserCount();
};
