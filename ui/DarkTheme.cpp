/*
 * Sets up a dark palette and draws panels, headers, scroll bars, menus, title bars and window
 * buttons with it. The constructor stores the palette first, then works out the widget colours
 * from it; the drawing methods later look colours up by id, some on the component, which may
 * override them, and some on the theme itself. Fonts and the logo outline are built once and
 * reused. One theme instance is shared through a use count: the first acquire creates it, the last
 * release deletes it, and a theme left over at module unload is deleted by the static state that
 * holds it.
 */
#include "ui/DarkTheme.h"

#include "ui/Axis.h"
#include "ui/IconButton.h"
#include "ui/Resources.h"
#include "ui/ThemeShading.h"

#include <algorithm>
#include <cmath>
#include <memory>

using themeshading::createVerticalGradient;
using themeshading::stateShade;

namespace
{
// The curve editors' colour ids (declared by those classes).
enum CurveEditorColourIds
{
    // These four values repeat CurveEditor::ColourIds. Change both places together, or the colours
    // set here no longer reach the editor.
    curveBackgroundColourId = 0x2001300,
    curveOutlineColourId = 0x2001301,
    curveGridColourId = 0x2001302,
    curveLabelTextColourId = 0x2001303,
    sumCurveColourId = 0x2001400,
    sumCurveFillColourId = 0x2001401,
};

// Same value as the highlight colour set in the constructor, but held apart: setting another
// highlight colour on the theme does not change the subtitle.
const juce::Colour subtitleColour(0xffffde6fu);

// An arrow-like tab 112 pixels wide and 40 high, with its tip at (112, 20). The header fills it
// without scaling, so the size is fixed whatever the header's height.
juce::Path makeLogoTabShape()
{
    juce::Path shape;
    shape.startNewSubPath(0.0f, 40.0f);
    shape.lineTo(96.0f, 40.0f);
    shape.lineTo(112.0f, 20.0f);
    shape.lineTo(96.0f, 0.0f);
    shape.lineTo(0.0f, 0.0f);
    shape.closeSubPath();
    return shape;
}
} // namespace

DarkTheme::DarkTheme() : titleFont(24.0f * fontScale, juce::Font::bold), logoTabShape(makeLogoTabShape())
{
    const juce::Colour white(0xffffffffu);
    const juce::Colour black(0xff000000u);

    // The palette has to be stored before the findColour calls below, which read it back to derive
    // the widget colours.
    setColour(foregroundColourId, juce::Colour(0xffc3c6ccu));
    setColour(contrastColourId, black);
    setColour(accentColourId, juce::Colour(0xffeeac18u));
    setColour(panelColourId, juce::Colour(0xff454954u));
    setColour(darkBackgroundColourId, juce::Colour(0xff16161cu));
    setColour(highlightColourId, juce::Colour(0xffffde6fu));
    setColour(warningColourId, juce::Colour(0xffcd5c5cu));
    setColour(okColourId, juce::Colour(0xff40d040u));

    // Derived values are taken now: later changes of the palette do not follow.
    const juce::Colour fg = findColour(foregroundColourId);
    const juce::Colour accent = findColour(accentColourId);
    const juce::Colour panel = findColour(panelColourId);
    const juce::Colour dark = findColour(darkBackgroundColourId);
    // White has no saturation, so lowering its brightness gives a neutral grey of about 30%.
    const juce::Colour grid = white.withBrightness(0.3f);

    setColour(Axis::tickColourId, fg);
    setColour(Axis::textColourId, fg);
    setColour(curveBackgroundColourId, juce::Colour(0xff232429u));
    setColour(curveOutlineColourId, grid);
    setColour(curveGridColourId, grid);
    setColour(curveLabelTextColourId, white);
    setColour(sumCurveColourId, white);
    // 0x26 is 38 of 255, about 15% opacity. The cast selects the withAlpha overload that takes 0
    // to 255; a plain int would be ambiguous between it and the overload taking a float from 0 to
    // 1.
    setColour(sumCurveFillColourId, accent.withAlpha(static_cast<juce::uint8>(0x26)));

    setColour(juce::Label::textColourId, white);
    setColour(juce::Label::backgroundWhenEditingColourId, fg);
    setColour(juce::Label::textWhenEditingColourId, black);
    setColour(juce::Slider::thumbColourId, fg);
    setColour(juce::Slider::rotarySliderFillColourId, accent);
    setColour(juce::Slider::textBoxHighlightColourId, accent);
    setColour(juce::Slider::textBoxBackgroundColourId, fg);
    setColour(juce::Slider::textBoxOutlineColourId, fg.withMultipliedAlpha(0.2f));
    setColour(juce::TextButton::buttonColourId, fg);
    setColour(juce::TextButton::buttonOnColourId, accent);
    // Fully transparent when off, so the parent shows through; when on, a white veil of 26/255,
    // about 10%.
    setColour(juce::DrawableButton::backgroundColourId, juce::Colour(0x00000000u));
    setColour(juce::DrawableButton::backgroundOnColourId, white.withAlpha(static_cast<juce::uint8>(0x1a)));
    setColour(juce::DrawableButton::textColourId, white);
    setColour(juce::DrawableButton::textColourOnId, white);
    setColour(juce::TextEditor::backgroundColourId, fg);
    setColour(juce::TextEditor::highlightColourId, accent);
    setColour(juce::TextEditor::focusedOutlineColourId, accent);
    setColour(juce::ComboBox::buttonColourId, accent);
    setColour(juce::ComboBox::backgroundColourId, fg);
    setColour(juce::ListBox::backgroundColourId, dark);
    setColour(juce::ListBox::textColourId, white);
    setColour(juce::ToggleButton::textColourId, white);
    setColour(juce::GroupComponent::outlineColourId, white.withAlpha(static_cast<juce::uint8>(0x10)));
    setColour(juce::GroupComponent::textColourId, white);
    setColour(juce::PopupMenu::highlightedTextColourId, white);
    setColour(juce::PopupMenu::headerTextColourId, white);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, accent);
    // darker(0.4f) divides the colour channels by 1.4, so the panel's red of 69 becomes about 49.
    // Both popup menus and the menu bar are filled with this colour.
    setColour(juce::PopupMenu::backgroundColourId, panel.darker(0.4f));
    setColour(juce::PopupMenu::textColourId, white);
    setColour(juce::Toolbar::backgroundColourId, fg);
    // Hovering shows the accent at 60% (153/255) and pressing shows it in full, so the two states
    // differ in strength and not in hue.
    setColour(juce::Toolbar::buttonMouseOverBackgroundColourId, accent.withAlpha(static_cast<juce::uint8>(0x99)));
    setColour(juce::Toolbar::buttonMouseDownBackgroundColourId, accent);
    setColour(juce::AlertWindow::backgroundColourId, panel);
    setColour(juce::AlertWindow::textColourId, white);
    setColour(juce::DocumentWindow::textColourId, white);
    setColour(juce::ProgressBar::backgroundColourId, panel);
    setColour(juce::ProgressBar::foregroundColourId, accent);
    setColour(juce::TreeView::backgroundColourId, dark);
    setColour(juce::TreeView::linesColourId, fg);
    setColour(juce::TreeView::dragAndDropIndicatorColourId, accent);
    setColour(juce::TreeView::selectedItemBackgroundColourId, accent);
    setColour(juce::TabbedButtonBar::tabOutlineColourId, panel.withMultipliedBrightness(0.8f));
    setColour(juce::TabbedButtonBar::tabTextColourId, white);
    setColour(juce::TabbedButtonBar::frontOutlineColourId, accent);
    setColour(juce::TabbedButtonBar::frontTextColourId, accent);
    setColour(juce::PropertyComponent::backgroundColourId, panel);
    setColour(juce::PropertyComponent::labelTextColourId, white);
    setColour(juce::ScrollBar::backgroundColourId, white.withAlpha(static_cast<juce::uint8>(0x26)));
    setColour(juce::ScrollBar::thumbColourId, fg);
    setColour(juce::ResizableWindow::backgroundColourId, panel.darker(0.1f));
}

DarkTheme::~DarkTheme() = default;

// ---- BaseTheme -----------------------------------------------------------------------------------

void DarkTheme::drawPanelBackground(juce::Graphics& g, int width, int height)
{
    const juce::Colour panel = findColour(panelColourId);
    // The gradient starts at half height, and a gradient holds its first colour before its start
    // point. The upper half is therefore flat at 75% brightness, and the lower half falls to 50%
    // at the bottom edge.
    g.setGradientFill(juce::ColourGradient(panel.withMultipliedBrightness(0.75f), 0.0f, height / 2.0f,
                                           panel.withMultipliedBrightness(0.5f), 0.0f, static_cast<float>(height),
                                           false));
    g.fillRect(0, 0, width, height);
}

// Paints back to front: bar, logo tab, texts, bottom line. With a subtitle, title and subtitle
// share the area up to titleRight; without one, titleRight is not used and the larger title may
// run to the full width.
void DarkTheme::drawProcessorHeader(juce::Graphics& g, int width, int height, int titleRight,
                                    const juce::String& title, const juce::String& subtitle,
                                    juce::Colour markerColour)
{
    const juce::Colour panel = findColour(panelColourId);
    const auto h = static_cast<float>(height);

    g.setGradientFill(juce::ColourGradient(panel, 0.0f, 0.0f, panel.withMultipliedBrightness(0.6f), 0.0f, h, false));
    // Starts at 96, where the straight part of the logo tab ends; the tab's tip, from 96 to 112,
    // is painted over this fill afterwards. The last pixel row is left for the separator line.
    g.fillRect(96, 0, width - 96, height - 1);

    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0.0f, 0.0f, juce::Colours::white.withBrightness(0.8f),
                                           0.0f, h, false));
    g.fillPath(logoTabShape);

    g.setColour(juce::Colours::white);
    if (subtitle.isEmpty())
    {
        g.setFont(titleFont);
        // Text starts at 120, which leaves 8 pixels after the tab's tip at 112.
        g.drawText(title, 120, 0, width - 120, height - 2, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setFont(juce::Font(20.0f * fontScale, juce::Font::bold));
        // Title and subtitle use the same vertical box, one aligned to its top and the other to
        // its bottom, so the header must be high enough for both lines.
        g.drawText(title, 120, 2, titleRight - 120, height - 6, juce::Justification::topLeft, true);

        // The indent makes room for the marker left of the subtitle. It shrinks when space is
        // short so that the text width does not go below zero: titleRight 200 gives an indent of
        // 16 and a width of 64, titleRight 130 gives 10 and 0.
        const int m = std::min(16, titleRight - 120);
        g.setColour(subtitleColour);
        g.setFont(juce::Font(17.0f * fontScale));
        g.drawText(subtitle, 120 + m, 2, titleRight - 120 - m, height - 6, juce::Justification::bottomLeft, true);

        juce::Path marker;
        const float corner = juce::MathConstants<float>::halfPi;
        const float third = juce::MathConstants<float>::twoPi / 3.0f;
        // A point on a circle of radius 6 around (126, h - 12), with t running clockwise from the
        // top. Starting at a quarter turn puts the first corner at (132, h - 12), so the triangle
        // points right; the other two corners lie at x = 123.
        const auto point = [h](float t) { return juce::Point<float>(126.0f + 6.0f * std::sin(t), h - 12.0f - 6.0f * std::cos(t)); };
        marker.addTriangle(point(corner), point(corner + third), point(corner + 2.0f * third));
        // A fully transparent markerColour means that no colour was chosen, and the marker then
        // matches the subtitle.
        g.setColour(markerColour.getAlpha() != 0 ? markerColour : subtitleColour);
        g.fillPath(marker);
    }

    // Drawn last so that the line also runs across the logo tab, which may reach down to this row.
    g.setColour(panel.withMultipliedBrightness(0.9f));
    g.fillRect(0, height - 1, width, 1);
}

juce::Colour DarkTheme::getInnerShadowColour()
{
    return juce::Colour(0x32000000u);
}

// Measures with the 24-unit title font, the one used for headers without a subtitle. A title above
// a subtitle is drawn with the 20-unit font and needs less room.
float DarkTheme::getHeaderTextWidth(const juce::String& text)
{
    return titleFont.getStringWidthFloat(text);
}

float DarkTheme::getFontScale()
{
    return fontScale;
}

float DarkTheme::getCurveLineThickness()
{
    return 1.5f;
}

// Both opacities are relative to the alpha of base: an opaque base gives 50% and 20%, a half
// transparent one about 25% and 10%.
void DarkTheme::getCurveFillColours(juce::Colour base, juce::Colour& first, juce::Colour& second)
{
    first = base.withMultipliedAlpha(0.5f);
    second = base.withMultipliedAlpha(0.2f);
}

// ---- typefaces -----------------------------------------------------------------------------------

juce::Typeface::Ptr DarkTheme::getTypefaceForFont(const juce::Font& font)
{
    // Only fonts that ask for the default sans-serif name get the embedded typefaces; a font that
    // names its own typeface goes to JUCE's lookup.
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return juce::LookAndFeel::getTypefaceForFont(font);

    // Only the weight is told apart: a "Bold Italic" style gets the bold face and a plain italic
    // the regular one.
    const bool bold = font.getTypefaceStyle().contains("Bold");
    // A reference, so that the assignment below fills the cache for this weight. The font data is
    // then parsed on first use and not at each text layout; a failed load leaves null and is tried
    // again on the next call.
    auto& typeface = bold ? robotoBold : robotoRegular;
    if (typeface == nullptr)
    {
        const auto& resource = bold ? quen::resources::robotoBold : quen::resources::robotoRegular;
        typeface = juce::Typeface::createSystemTypefaceFor(resource.data, resource.size);
    }
    return typeface;
}

// ---- scroll bars ---------------------------------------------------------------------------------

bool DarkTheme::areScrollbarButtonsVisible()
{
    return true;
}

void DarkTheme::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height, int direction,
                                    bool, bool hovered, bool pressed)
{
    // The face is inset by half of m on all sides, so a hovered or pressed button has a slightly
    // wider gap: 0.6 pixels instead of 0.35.
    const float m = pressed || hovered ? 1.2f : 0.7f;
    const juce::Colour face = stateShade(bar.findColour(foregroundColourId), false, pressed, hovered);
    g.setGradientFill(createVerticalGradient(face, static_cast<float>(static_cast<int>(m / 2.0f)),
                                             static_cast<float>(static_cast<int>(height - m))));
    g.fillRect(m / 2.0f, m / 2.0f, width - m, height - m);

    // Indexed by JUCE's button direction: 0 up, 1 right, 2 down, 3 left. Keep this order.
    static constexpr juce::juce_wchar glyphs[] = {quen::resources::glyphs::caretUp, quen::resources::glyphs::caretRight,
                                                  quen::resources::glyphs::caretDown,
                                                  quen::resources::glyphs::caretLeft};
    // Guards the array access. The face is already painted by now, so an unknown direction gives a
    // button without an arrow.
    if (direction < 0 || direction > 3)
        return;

    // The limits keep the height valid for a font even when the button has no height; a 20 pixel
    // button gets a glyph height of 15.2.
    g.setFont(juce::Font(quen::resources::iconTypeface()).withHeight(juce::jlimit(0.1f, 10000.0f, 0.76f * height)));
    g.setColour(bar.findColour(contrastColourId));
    g.drawText(juce::String::charToString(glyphs[direction]), 0, 0, width, height, juce::Justification::centred, false);
}

void DarkTheme::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                              bool vertical, int thumbStart, int thumbSize, bool hovered, bool pressed)
{
    g.setColour(bar.findColour(juce::ScrollBar::backgroundColourId));
    g.fillRect(x, y, width, height);

    juce::Colour thumb = bar.findColour(juce::ScrollBar::thumbColourId);
    if (hovered || pressed)
        thumb = thumb.withMultipliedAlpha(2.0f);
    g.setColour(thumb);
    // The thumb is inset by 4 pixels at both ends and by 4 and 5 across, so a 20 pixel wide bar
    // has an 11 pixel wide thumb. The minimum length of 2 keeps it visible: a thumbSize of 6 would
    // otherwise give -2.
    if (vertical)
        g.fillRect(x + 4, thumbStart + 4, width - 9, std::max(2, thumbSize - 8));
    else
        g.fillRect(thumbStart + 4, y + 4, std::max(2, thumbSize - 8), height - 9);
}

int DarkTheme::getDefaultScrollbarWidth()
{
    return 20;
}

// ---- menus ---------------------------------------------------------------------------------------

void DarkTheme::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    // The theme's own colour: a colour set on the menu component does not apply.
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

juce::Font DarkTheme::getPopupMenuFont()
{
    return juce::Font(15.0f * fontScale);
}

void DarkTheme::drawMenuBarBackground(juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

int DarkTheme::getDefaultMenuBarHeight()
{
    return 24;
}

juce::Font DarkTheme::getMenuBarFont(juce::MenuBarComponent&, int, const juce::String&)
{
    return juce::Font(15.0f * fontScale);
}

void DarkTheme::drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                                bool hoveredItem, bool menuOpen, bool, juce::MenuBarComponent& bar)
{
    juce::Colour text = bar.findColour(juce::PopupMenu::textColourId);
    // The disabled state is tested first, so a disabled bar shows no highlight even under the
    // mouse.
    if (!bar.isEnabled())
    {
        text = text.withMultipliedAlpha(0.5f);
    }
    else if (menuOpen || hoveredItem)
    {
        g.fillAll(bar.findColour(juce::PopupMenu::highlightedBackgroundColourId));
        text = bar.findColour(juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour(text);
    g.setFont(getMenuBarFont(bar, itemIndex, itemText));
    g.drawText(itemText, 0, 0, width, height, juce::Justification::centred, true);
}

// ---- windows -------------------------------------------------------------------------------------

void DarkTheme::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int width, int height,
                                           int titleSpaceX, int titleSpaceWidth, const juce::Image* icon,
                                           bool drawTitleTextOnLeft)
{
    g.fillAll(window.findColour(juce::ResizableWindow::backgroundColourId));

    const bool active = window.isActiveWindow();
    const juce::Font font(height * 0.6f);
    int titleWidth = font.getStringWidth(window.getName());
    int iconWidth = 0;
    int iconHeight = 0;
    // The height test also prevents a division by zero below. The icon is scaled to the text
    // height with its proportions kept, plus 4 pixels: a 32 x 32 icon at text height 18 takes 22.
    // From here on titleWidth covers icon and text together.
    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconHeight = static_cast<int>(font.getHeight());
        iconWidth = icon->getWidth() * iconHeight / icon->getHeight() + 4;
        titleWidth = std::min(titleSpaceWidth, titleWidth + iconWidth);
    }

    // Centres on the whole window and not on the title space, then moves left if the end would
    // pass that space. With width 400, title 100 and a space from 10 to 210, the centred x of 150
    // becomes 110.
    int titleX = drawTitleTextOnLeft ? titleSpaceX : std::max(titleSpaceX, (width - titleWidth) / 2);
    if (titleX + titleWidth > titleSpaceX + titleSpaceWidth)
        titleX = titleSpaceX + titleSpaceWidth - titleWidth;

    if (icon != nullptr && icon->getHeight() > 0)
    {
        g.setOpacity(active ? 1.0f : 0.6f);
        g.drawImageWithin(*icon, titleX, (height - iconHeight) / 2, iconWidth, iconHeight,
                          juce::RectanglePlacement::centred, false);
        titleX += iconWidth + 4;
        titleWidth -= iconWidth;
    }

    juce::Colour text = window.findColour(juce::DocumentWindow::textColourId);
    // 0x99 is 60%, matching the opacity of the icon in an inactive window.
    if (!active)
        text = text.withAlpha(static_cast<juce::uint8>(0x99));
    g.setColour(text);
    g.setFont(font);
    g.drawText(window.getName(), titleX, 0, titleWidth, height, juce::Justification::centredLeft, true);
}

// Builds a flat icon button for one of the three window button types and returns null for other
// values. The caller takes ownership. The colours are copied from the theme now, so a button that
// already exists does not follow later palette changes.
juce::Button* DarkTheme::createDocumentWindowButton(int buttonType)
{
    const char* name = nullptr;
    juce::juce_wchar glyph = 0;
    switch (buttonType)
    {
        case juce::DocumentWindow::closeButton:
            name = "close";
            glyph = quen::resources::glyphs::cross;
            break;
        case juce::DocumentWindow::minimiseButton:
            name = "minimize";
            glyph = quen::resources::glyphs::minus;
            break;
        case juce::DocumentWindow::maximiseButton:
            name = "maximize";
            glyph = quen::resources::glyphs::emptySquare;
            break;
        default:
            return nullptr;
    }

    auto button = std::make_unique<IconButton>(name);
    button->setIconText(juce::String::charToString(glyph));
    button->setColour(juce::TextButton::textColourOffId, findColour(foregroundColourId));
    button->setColour(juce::TextButton::textColourOnId, findColour(accentColourId));
    button->setStyle(IconButton::flat);
    return button.release();
}

// ---- labels --------------------------------------------------------------------------------------

juce::Font DarkTheme::getLabelFont(juce::Label& label)
{
    // Scales a copy, and the label keeps its unscaled font. Do not store the result back in the
    // label, or the scale is applied again on the next call.
    const juce::Font font = label.getFont();
    return font.withHeight(font.getHeight() * fontScale);
}

// ---- the shared instance -------------------------------------------------------------------------

namespace
{
// The theme and the number of its users. The theme exists while users is above zero. Neither field
// is locked, so acquire and release belong on one thread.
struct SharedState
{
    std::unique_ptr<DarkTheme> theme;
    int users = 0;

    // At module unload a theme that still exists goes too.
    ~SharedState() { deleteTheme(); }

    void deleteTheme()
    {
        if (theme == nullptr)
            return;
        // At module unload JUCE may already be shut down, so the default look and feel is queried
        // only while a message manager exists, and the check itself does not create one. Resetting
        // the default before the theme is deleted keeps JUCE from holding a dangling pointer.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && &juce::LookAndFeel::getDefaultLookAndFeel() == theme.get())
            juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        theme.reset();
    }
};

SharedState& sharedState()
{
    // Built on first use, so it does not depend on the initialisation order of other statics; its
    // destructor runs at module unload.
    static SharedState state;
    return state;
}
} // namespace

// Counts the user after the theme is built, so a constructor that throws leaves the count
// unchanged. It does not install the theme as the default; that is left to the caller. Pair each
// call with one release.
void SharedDarkTheme::acquire()
{
    auto& state = sharedState();
    if (state.theme == nullptr)
        state.theme = std::make_unique<DarkTheme>();
    ++state.users;
}

// Surplus calls are ignored, so the count cannot go negative. After two acquires the first release
// goes from 2 to 1 and keeps the theme, and the second deletes it. Components must stop using the
// theme before the last release; a later acquire builds a new one, at a possibly different
// address.
void SharedDarkTheme::release()
{
    auto& state = sharedState();
    if (state.users > 0 && --state.users == 0)
        state.deleteTheme();
}

// Null before the first acquire and after the last release. The pointer is not counted as a use,
// so hold an acquire for as long as it is kept.
DarkTheme* SharedDarkTheme::get()
{
    return sharedState().theme.get();
}

int SharedDarkTheme::getUserCount()
{
    return sharedState().users;
}
