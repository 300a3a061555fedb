/*
 * Draws a button from an icon, either a drawable or glyphs of the icon font, with optional text
 * beside it. Painting asks computeLayout for the boxes and getIconColour for the state's colour; a
 * drawable takes precedence over glyphs in both layout and painting. Setting either one only
 * stores it and repaints, so sizes are worked out afresh on each paint.
 */
#include "ui/IconButton.h"

#include "ui/Resources.h"

#include <algorithm>
#include <cmath>

namespace
{
// The factor by which a held-down flat button darkens its icon and a hovered one lightens it.
constexpr float pressFactor = 0.71428573f;

// Scales towards 0, truncating: 210 becomes 150. The factor is below 1, so the result stays within
// a byte.
juce::uint8 darkened(juce::uint8 component)
{
    return static_cast<juce::uint8>(static_cast<float>(component) * pressFactor);
}

// Scales the distance to 255 instead, so 0 becomes 72 and 255 stays 255.
juce::uint8 lightened(juce::uint8 component)
{
    return static_cast<juce::uint8>(255.0f - (255.0f - static_cast<float>(component)) * pressFactor);
}
} // namespace

IconButton::IconButton(const juce::String& buttonName, const juce::String& toolTip)
    : juce::TextButton(buttonName, toolTip), iconFont(quen::resources::iconTypeface())
{
    // A starting height; layout and painting use copies at the icon's height and leave this font
    // unchanged.
    iconFont.setHeight(14.0f);
    iconFont.setHorizontalScale(1.0f);
}

IconButton::~IconButton() = default;

// Takes ownership and drops the previous drawable; null brings the glyphs back.
void IconButton::setDrawable(std::unique_ptr<juce::Drawable> newDrawable)
{
    drawable = std::move(newDrawable);
    repaint();
}

void IconButton::setIconText(const juce::String& glyphs)
{
    iconText = glyphs;
    repaint();
}

IconButton::Layout IconButton::computeLayout() const
{
    Layout layout;
    const int width = getWidth();
    const int height = getHeight();
    // Nearest, ties to even (the default rounding mode).
    layout.pad = static_cast<int>(std::nearbyint(static_cast<float>(height) * iconPadding));
    layout.iconHeight = height - 2 * layout.pad;
    const int room = width - 2 * layout.pad;

    const int textWidth = static_cast<int>(std::ceil(textFont.getStringWidthFloat(getButtonText())));

    int naturalWidth = 0;
    if (drawable != nullptr)
    {
        // A drawable without height gets no width, which avoids the division by zero and leaves
        // the icon undrawn. Multiplying first keeps the integer result accurate: 30 x 20 at height
        // 16 gives 24, where dividing first would give 16.
        if (drawable->getHeight() > 0)
            naturalWidth = layout.iconHeight * drawable->getWidth() / drawable->getHeight();
    }
    else if (iconText.isNotEmpty())
    {
        naturalWidth = static_cast<int>(
            std::ceil(iconFont.withHeight(static_cast<float>(layout.iconHeight)).getStringWidthFloat(iconText)));
    }
    layout.iconWidth = std::min(room, naturalWidth);
    // Without an icon, or without room for one, the layout ends here with showText unset, so no
    // text is drawn either.
    if (layout.iconWidth <= 0)
        return layout;

    // The 12 covers the gap of 6 between icon and text plus a little space at the ends; if the
    // text does not fit, the icon is centred alone.
    layout.showText = (style & withText) != 0 && textWidth + layout.iconWidth + 12 < width;
    int freeWidth = width - layout.iconWidth;
    if (layout.showText)
    {
        freeWidth = width - layout.iconWidth - textWidth - 6;
        // Places the text 6 pixels after the icon. Width 100, icon 16 and text 40 leave 38 free:
        // the icon spans 19 .. 35 and the text starts at 41. The height is left 0 because painting
        // supplies it.
        layout.textBox = { (width + layout.iconWidth - textWidth + 6) / 2, (height - layout.iconHeight) / 2, textWidth, 0 };
    }
    layout.iconX = freeWidth / 2;
    return layout;
}

juce::Colour IconButton::getIconColour(bool highlighted, bool down) const
{
    const bool on = getToggleState();
    juce::Colour colour = findColour(on ? textColourOnId : textColourOffId);
    // Comes before the hover and press shades, so a disabled button shows neither. The cast
    // selects the 0 .. 255 alpha overload; a float would be read as 0 .. 1. Alpha 255 becomes 128.
    if (!isEnabled()) // also false when a parent is disabled
        return colour.withAlpha(static_cast<juce::uint8>(std::lround(colour.getAlpha() / 2.0)));
    // Other styles show toggle, hover and press through the drawn background; a flat button has
    // none, so its icon colour carries them.
    if ((style & flat) == 0)
        return colour;
    if (on)
        colour = findColour(buttonOnColourId);
    // Tested before highlighted, as a pressed button is usually hovered too.
    if (down)
        return juce::Colour(darkened(colour.getRed()), darkened(colour.getGreen()), darkened(colour.getBlue()),
                            colour.getAlpha());
    if (highlighted)
        return juce::Colour(lightened(colour.getRed()), lightened(colour.getGreen()), lightened(colour.getBlue()),
                            colour.getAlpha());
    return colour;
}

void IconButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    if ((style & flat) == 0)
        getLookAndFeel().drawButtonBackground(g, *this, findColour(getToggleState() ? buttonOnColourId : buttonColourId),
                                              highlighted, down);

    const Layout layout = computeLayout();
    if (layout.iconWidth <= 0)
        return;

    if (layout.showText)
    {
        juce::Colour textColour = findColour(textColourOnId);
        if (!isEnabled())
            textColour = textColour.withAlpha(static_cast<juce::uint8>(0x80));
        // The text box is as high as the font the context had before the text font was set.
        const int boxHeight = static_cast<int>(g.getCurrentFont().getHeight());
        g.setColour(textColour);
        g.setFont(textFont);
        g.drawText(getButtonText(), layout.textBox.withHeight(boxHeight), juce::Justification::centredLeft, false);
    }

    const juce::Colour iconColour = getIconColour(highlighted, down);
    const juce::Rectangle<int> iconArea(layout.iconX, layout.pad, layout.iconWidth, layout.iconHeight);
    if (drawable != nullptr)
    {
        const juce::Colour black(0xff000000u);
        if (iconColour != black)
        {
            // Recolouring works on a copy because it replaces black for good: on the original, the
            // next paint in another state would find no black left to replace.
            const auto copy = drawable->createCopy();
            copy->replaceColour(black, iconColour);
            copy->drawWithin(g, iconArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        else
        {
            drawable->drawWithin(g, iconArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        return;
    }
    // Glyphs are drawn at the height computeLayout measured them with, so they fill the width it
    // reserved unless that was cut to the room available.
    g.setColour(iconColour);
    g.setFont(iconFont.withHeight(static_cast<float>(layout.iconHeight)));
    g.drawText(iconText, iconArea, juce::Justification::centredTop, true);
}
