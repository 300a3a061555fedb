#pragma once

// A text button that shows an icon: a vector drawing, or glyphs of the icon font when there is no
// drawing, optionally followed by the button's text when it fits. Clicking, toggling and tooltips
// are those of juce::TextButton; only the painting differs.
//
//     IconButton undo("undoButton", juce::translate("Undo"));
//     undo.setDrawable(quen::resources::createDrawable(quen::resources::undoSvg));
//     IconButton power;
//     power.setIconText(juce::String::charToString(quen::resources::glyphs::power));
//     power.setStyle(IconButton::flat);
//
// Colours: the icon takes TextButton::textColourOnId when toggled on, else textColourOffId; in the
// flat style a toggled-on button uses buttonOnColourId, a held-down one is darkened and a hovered
// one lightened; disabled halves the alpha. A drawing in opaque black is recoloured to the icon
// colour (black on black is drawn as it is).
//
// Threading: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class IconButton : public juce::TextButton
{
public:
    // Style flags.
    enum Style
    {
        withText = 2, // the button's text beside the icon when it fits
        flat = 4,     // no background; the icon colour shows the state
    };

    // Where paintButton puts the icon and the text.
    struct Layout
    {
        int pad = 0;         // free above and below the icon
        int iconX = 0;       // left edge of the icon's rectangle
        int iconWidth = 0;   // 0 or less: no icon is drawn
        int iconHeight = 0;
        bool showText = false;
        juce::Rectangle<int> textBox; // when showText: x, y and width (paintButton gives it the height of the
                                      // font the graphics context had before the text font was set)
    };

    explicit IconButton(const juce::String& buttonName = {}, const juce::String& toolTip = {});
    ~IconButton() override;

    // Replaces (and deletes) the drawing; null removes it.
    void setDrawable(std::unique_ptr<juce::Drawable> newDrawable);
    const juce::Drawable* getDrawable() const { return drawable.get(); }

    // The glyphs drawn when there is no drawing.
    void setIconText(const juce::String& glyphs);
    const juce::String& getIconText() const { return iconText; }

    void setStyle(int newStyle) { style = newStyle; }
    int getStyle() const { return style; }

    juce::Font& getIconFont() { return iconFont; }
    juce::Font& getTextFont() { return textFont; }
    void setIconPadding(float fraction) { iconPadding = fraction; }

    Layout computeLayout() const;
    // The colour the icon is drawn in for the given hover and press states.
    juce::Colour getIconColour(bool highlighted, bool down) const;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Font iconFont;
    juce::Font textFont { 15.0f };
    float iconPadding = 0.25f;
    std::unique_ptr<juce::Drawable> drawable;
    juce::String iconText;
    int style = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IconButton)
};
