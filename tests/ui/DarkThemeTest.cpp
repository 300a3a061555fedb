// The dark theme: its colour table, fonts and typefaces, the shared state shading, the kit's
// operations and the pixels of the parts drawn by the theme itself (panel, header, scroll bars,
// menus, title bar), and the shared instance's lifetime.
#include "tests/ui/UiTestSupport.h"
#include "ui/Axis.h"
#include "ui/DarkTheme.h"
#include "ui/IconButton.h"
#include "ui/Resources.h"
#include "ui/ThemeShading.h"

#include <gtest/gtest.h>

namespace
{
juce::Image render(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

// Channel-wise distance of two colours.
int distance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getAlpha() - b.getAlpha()), std::abs(a.getRed() - b.getRed()),
                     std::abs(a.getGreen() - b.getGreen()), std::abs(a.getBlue() - b.getBlue())});
}

#define EXPECT_COLOUR_NEAR(actual, expected, tolerance)                                                        \
    EXPECT_LE(distance((actual), juce::Colour(expected)), tolerance)                                           \
        << (actual).toDisplayString(true) << " vs " << juce::Colour(expected).toDisplayString(true)

// Makes the theme JUCE's default for the scope, with an empty typeface cache before and after.
struct DefaultTheme
{
    explicit DefaultTheme(juce::LookAndFeel& theme)
    {
        juce::Typeface::clearTypefaceCache();
        juce::LookAndFeel::setDefaultLookAndFeel(&theme);
    }
    ~DefaultTheme()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        juce::Typeface::clearTypefaceCache();
    }
};
} // namespace

TEST(DarkThemeColours, EveryIdHasItsValue)
{
    const struct
    {
        int id;
        juce::uint32 value;
    } table[] = {
        // the kit's palette and component ids
        {BaseTheme::foregroundColourId, 0xffc3c6cc}, {BaseTheme::contrastColourId, 0xff000000},
        {BaseTheme::accentColourId, 0xffeeac18},     {BaseTheme::panelColourId, 0xff454954},
        {BaseTheme::darkBackgroundColourId, 0xff16161c}, {BaseTheme::highlightColourId, 0xffffde6f},
        {BaseTheme::warningColourId, 0xffcd5c5c},    {BaseTheme::okColourId, 0xff40d040},
        {Axis::tickColourId, 0xffc3c6cc},            {Axis::textColourId, 0xffc3c6cc},
        {0x2001300, 0xff232429}, {0x2001301, 0xff4c4c4c}, {0x2001302, 0xff4c4c4c}, {0x2001303, 0xffffffff},
        {0x2001400, 0xffffffff}, {0x2001401, 0x26eeac18},
        // JUCE's ids
        {juce::Label::textColourId, 0xffffffff},                      {juce::Label::backgroundWhenEditingColourId, 0xffc3c6cc},
        {juce::Label::textWhenEditingColourId, 0xff000000},           {juce::Slider::thumbColourId, 0xffc3c6cc},
        {juce::Slider::rotarySliderFillColourId, 0xffeeac18},         {juce::Slider::textBoxHighlightColourId, 0xffeeac18},
        {juce::Slider::textBoxBackgroundColourId, 0xffc3c6cc},        {juce::Slider::textBoxOutlineColourId, 0x33c3c6cc},
        {juce::TextButton::buttonColourId, 0xffc3c6cc},               {juce::TextButton::buttonOnColourId, 0xffeeac18},
        {juce::DrawableButton::backgroundColourId, 0x00000000},       {juce::DrawableButton::backgroundOnColourId, 0x1affffff},
        {juce::DrawableButton::textColourId, 0xffffffff},             {juce::DrawableButton::textColourOnId, 0xffffffff},
        {juce::TextEditor::backgroundColourId, 0xffc3c6cc},           {juce::TextEditor::highlightColourId, 0xffeeac18},
        {juce::TextEditor::focusedOutlineColourId, 0xffeeac18},       {juce::ComboBox::buttonColourId, 0xffeeac18},
        {juce::ComboBox::backgroundColourId, 0xffc3c6cc},             {juce::ListBox::backgroundColourId, 0xff16161c},
        {juce::ListBox::textColourId, 0xffffffff},                    {juce::ToggleButton::textColourId, 0xffffffff},
        {juce::GroupComponent::outlineColourId, 0x10ffffff},          {juce::GroupComponent::textColourId, 0xffffffff},
        {juce::PopupMenu::highlightedTextColourId, 0xffffffff},       {juce::PopupMenu::headerTextColourId, 0xffffffff},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xffeeac18}, {juce::PopupMenu::backgroundColourId, 0xff31343c},
        {juce::PopupMenu::textColourId, 0xffffffff},                  {juce::Toolbar::backgroundColourId, 0xffc3c6cc},
        {juce::Toolbar::buttonMouseOverBackgroundColourId, 0x99eeac18},
        {juce::Toolbar::buttonMouseDownBackgroundColourId, 0xffeeac18},
        {juce::AlertWindow::backgroundColourId, 0xff454954},          {juce::AlertWindow::textColourId, 0xffffffff},
        {juce::DocumentWindow::textColourId, 0xffffffff},             {juce::ProgressBar::backgroundColourId, 0xff454954},
        {juce::ProgressBar::foregroundColourId, 0xffeeac18},          {juce::TreeView::backgroundColourId, 0xff16161c},
        {juce::TreeView::linesColourId, 0xffc3c6cc},                  {juce::TreeView::dragAndDropIndicatorColourId, 0xffeeac18},
        {juce::TreeView::selectedItemBackgroundColourId, 0xffeeac18}, {juce::TabbedButtonBar::tabOutlineColourId, 0xff373a43},
        {juce::TabbedButtonBar::tabTextColourId, 0xffffffff},         {juce::TabbedButtonBar::frontOutlineColourId, 0xffeeac18},
        {juce::TabbedButtonBar::frontTextColourId, 0xffeeac18},       {juce::PropertyComponent::backgroundColourId, 0xff454954},
        {juce::PropertyComponent::labelTextColourId, 0xffffffff},     {juce::ScrollBar::backgroundColourId, 0x26ffffff},
        {juce::ScrollBar::thumbColourId, 0xffc3c6cc},                 {juce::ResizableWindow::backgroundColourId, 0xff3e424c},
    };
    DarkTheme theme;
    for (const auto& entry : table)
        EXPECT_EQ(theme.findColour(entry.id).getARGB(), entry.value) << std::hex << "id 0x" << entry.id;

    // Ids the theme does not set keep JUCE's V3 values.
    juce::LookAndFeel_V3 v3;
    for (int id : {static_cast<int>(juce::TextEditor::textColourId), static_cast<int>(juce::ComboBox::textColourId),
                   static_cast<int>(juce::Slider::rotarySliderOutlineColourId),
                   static_cast<int>(juce::ComboBox::outlineColourId)})
        EXPECT_EQ(theme.findColour(id), v3.findColour(id)) << std::hex << id;

    // Copied values do not follow later changes of the palette.
    theme.setColour(BaseTheme::foregroundColourId, juce::Colours::red);
    EXPECT_EQ(theme.findColour(Axis::tickColourId).getARGB(), 0xffc3c6ccu);
}

TEST(DarkThemeOperations, KitOperationsAndFonts)
{
    DarkTheme theme;
    EXPECT_EQ(theme.getInnerShadowColour().getARGB(), 0x32000000u);
    EXPECT_EQ(theme.getFontScale(), 1.0f);
    EXPECT_EQ(theme.getCurveLineThickness(), 1.5f);
    juce::Colour line, fill;
    theme.getCurveFillColours(juce::Colour(0x80ff0000u), line, fill);
    EXPECT_EQ(line.getARGB(), 0x40ff0000u);
    EXPECT_EQ(fill.getARGB(), 0x1aff0000u);
    EXPECT_EQ(theme.getDefaultScrollbarWidth(), 20);
    EXPECT_TRUE(theme.areScrollbarButtonsVisible());
    EXPECT_EQ(theme.getDefaultMenuBarHeight(), 24);

    juce::TextButton button;
    juce::Label label;
    label.setFont(juce::Font(17.0f, juce::Font::italic));
    juce::MenuBarComponent menuBar;
    const struct
    {
        const char* what;
        juce::Font font;
        float height;
        int styleFlags;
    } fonts[] = {
        {"popup menu", theme.getPopupMenuFont(), 15.0f, juce::Font::plain},
        {"menu bar", theme.getMenuBarFont(menuBar, 0, "File"), 15.0f, juce::Font::plain},
        {"text button 20 high", theme.getTextButtonFont(button, 20), 12.0f, juce::Font::plain},
        {"text button 40 high", theme.getTextButtonFont(button, 40), 15.0f, juce::Font::plain},
        {"label", theme.getLabelFont(label), 17.0f, juce::Font::italic},
        {"header title", theme.titleFont, 24.0f, juce::Font::bold},
    };
    for (const auto& f : fonts)
    {
        EXPECT_FLOAT_EQ(f.font.getHeight(), f.height) << f.what;
        EXPECT_EQ(f.font.getStyleFlags(), f.styleFlags) << f.what;
    }
    EXPECT_FLOAT_EQ(theme.getHeaderTextWidth("Reclarus 3"), theme.titleFont.getStringWidthFloat("Reclarus 3"));
    EXPECT_GT(theme.getHeaderTextWidth("Reclarus 3"), 50.0f);
    EXPECT_EQ(theme.logoTabShape.getBounds(), juce::Rectangle<float>(0.0f, 0.0f, 112.0f, 40.0f));
}

TEST(DarkThemeTypefaces, DefaultFontTextIsRobotoWhileTheThemeIsTheDefault)
{
    DarkTheme theme;
    const auto nameOf = [](const juce::Font& font) { return font.getTypefacePtr()->getName(); };
    const auto styleOf = [](const juce::Font& font) { return font.getTypefacePtr()->getStyle(); };
    {
        DefaultTheme asDefault(theme);
        EXPECT_EQ(nameOf(juce::Font(15.0f)), "Roboto");
        EXPECT_EQ(styleOf(juce::Font(15.0f)), "Regular");
        EXPECT_EQ(nameOf(juce::Font(15.0f, juce::Font::bold)), "Roboto");
        EXPECT_EQ(styleOf(juce::Font(15.0f, juce::Font::bold)), "Bold");
        // A named font is left to JUCE.
        EXPECT_NE(nameOf(juce::Font("Segoe UI", 15.0f, juce::Font::plain)), "Roboto");
        // The theme answers directly as well.
        EXPECT_EQ(theme.getTypefaceForFont(juce::Font(15.0f, juce::Font::bold))->getStyle(), "Bold");
    }
    // Under JUCE's own default the same font is the system's.
    juce::Typeface::clearTypefaceCache();
    EXPECT_NE(nameOf(juce::Font(15.0f)), "Roboto");
    juce::Typeface::clearTypefaceCache();
}

TEST(ThemeShading, StateShadingRule)
{
    // Saturation x 1.3 with the focus within, x 0.9 otherwise; then the contrasting colour (black on
    // light colours, white on dark ones) at 0.2 when pressed, else at 0.1 when hovered.
    const struct
    {
        juce::uint32 base;
        bool focus, pressed, hovered;
        juce::uint32 expected;
    } table[] = {
        // grey: saturation 0 is unchanged; light, so black is overlaid
        {0xff808080, false, false, false, 0xff808080},
        {0xff808080, false, false, true, 0xff737373},   // 128 x 0.9
        {0xff808080, false, true, false, 0xff666666},   // 128 x 0.8
        {0xff808080, false, true, true, 0xff666666},    // pressed wins
        // dark grey: white is overlaid
        {0xff202020, false, false, true, 0xff363636},   // 32 + 223 x 0.1
        {0xff202020, false, true, false, 0xff4c4c4c},   // 32 + 223 x 0.2
        // saturation 0.5: the minimum channel is 128 x (1 - s), the middle one keeps the hue
        {0xff806040, false, false, false, 0xff806346},  // s 0.45
        {0xff806040, true, false, false, 0xff80562d},   // s 0.65
    };
    for (const auto& row : table)
    {
        const juce::Colour shaded =
            themeshading::stateShade(juce::Colour(row.base), row.focus, row.pressed, row.hovered);
        EXPECT_COLOUR_NEAR(shaded, row.expected, 1)
            << " base " << std::hex << row.base << " focus " << row.focus << " pressed " << row.pressed
            << " hovered " << row.hovered;
    }

    // The sheen: k = min(1 + y2 / 160, 1.2), brighter at y1, darker at y2.
    const auto sheen = themeshading::createVerticalGradient(juce::Colour(0xff808080u), 0.0f, 16.0f);
    EXPECT_COLOUR_NEAR(sheen.getColour(0), 0xff8c8c8c, 1);  // 128 x 1.1
    EXPECT_COLOUR_NEAR(sheen.getColour(1), 0xff747474, 1);  // 128 / 1.1
    const auto capped = themeshading::createVerticalGradient(juce::Colour(0xff808080u), 0.0f, 80.0f);
    EXPECT_COLOUR_NEAR(capped.getColour(0), 0xff999999, 1); // 128 x 1.2
}

TEST(DarkThemePixels, PanelAndHeader)
{
    DarkTheme theme;
    // Panel: flat upper half, then down to panel x brightness 0.5 at the bottom.
    const auto panel = render(60, 200, [&](juce::Graphics& g) { theme.drawPanelBackground(g, 60, 200); });
    EXPECT_COLOUR_NEAR(panel.getPixelAt(30, 5), 0xff34373f, 1);
    EXPECT_COLOUR_NEAR(panel.getPixelAt(30, 99), 0xff34373f, 1);
    EXPECT_COLOUR_NEAR(panel.getPixelAt(30, 199), 0xff22242a, 1);

    // Header without subtitle: logo tab white to 0xcccccc, bar from the panel colour, bottom line.
    const auto header = render(400, 40, [&](juce::Graphics& g) {
        theme.drawProcessorHeader(g, 400, 40, 300, "Title", {}, juce::Colour(0x00000000u));
    });
    EXPECT_COLOUR_NEAR(header.getPixelAt(10, 0), 0xffffffff, 4);
    EXPECT_COLOUR_NEAR(header.getPixelAt(10, 38), 0xffcccccc, 4);
    EXPECT_COLOUR_NEAR(header.getPixelAt(390, 0), 0xff454954, 2);
    EXPECT_COLOUR_NEAR(header.getPixelAt(390, 38), 0xff292c32, 2);
    for (int x : {0, 100, 399})
        EXPECT_COLOUR_NEAR(header.getPixelAt(x, 39), 0xff3e424c, 0) << x;
    // The tag's tip at (112, 20); past it, the bar.
    EXPECT_COLOUR_NEAR(header.getPixelAt(110, 20), 0xffe6e6e6, 8);
    EXPECT_GT(uitest::countPixels(header, {120, 0, 200, 38}, juce::Colours::white, 0), 20);

    // The marker triangle before the subtitle: the subtitle colour when the marker is transparent,
    // else the marker colour. Its centre is (126, 28).
    const struct
    {
        juce::uint32 marker, expected;
    } markers[] = {{0x00000000, 0xffffde6f}, {0x0000ff00, 0xffffde6f}, {0xff00c000, 0xff00c000}};
    for (const auto& m : markers)
    {
        const auto image = render(400, 40, [&](juce::Graphics& g) {
            theme.drawProcessorHeader(g, 400, 40, 300, "Title", "Subtitle", juce::Colour(m.marker));
        });
        EXPECT_COLOUR_NEAR(image.getPixelAt(126, 28), m.expected, 0) << std::hex << m.marker;
        // Corners (132, 28), (123, 22.8), (123, 33.2): pointing right.
        EXPECT_COLOUR_NEAR(image.getPixelAt(129, 27), m.expected, 0) << "towards the tip";
        EXPECT_COLOUR_NEAR(image.getPixelAt(124, 24), m.expected, 0) << "upper back corner";
        EXPECT_NE(image.getPixelAt(121, 28), juce::Colour(m.expected)) << "left of the triangle";
    }
}

TEST(DarkThemePixels, ScrollBarsAndMenus)
{
    DarkTheme theme;
    juce::ScrollBar bar(true);
    bar.setLookAndFeel(&theme);

    // Every direction draws its face; only 0..3 draw a glyph (in the contrast colour, black).
    for (int direction : {0, 1, 2, 3, 4, -1})
    {
        const auto image = render(20, 20, [&](juce::Graphics& g) {
            theme.drawScrollbarButton(g, bar, 20, 20, direction, true, false, false);
        });
        EXPECT_GT(image.getPixelAt(2, 2).getAlpha(), 200) << direction;
        const int glyphPixels = uitest::countPixels(image, image.getBounds(), juce::Colours::black, 40);
        if (direction >= 0 && direction <= 3)
            EXPECT_GT(glyphPixels, 10) << direction;
        else
            EXPECT_EQ(glyphPixels, 0) << direction;
    }

    // A hovered thumb in the default colours looks like an idle one: the alpha is already 255.
    const auto idle = render(20, 100, [&](juce::Graphics& g) { theme.drawScrollbar(g, bar, 0, 0, 20, 100, true, 10, 40, false, false); });
    const auto hovered = render(20, 100, [&](juce::Graphics& g) { theme.drawScrollbar(g, bar, 0, 0, 20, 100, true, 10, 40, true, false); });
    EXPECT_COLOUR_NEAR(idle.getPixelAt(8, 30), 0xffc3c6cc, 0);
    EXPECT_EQ(idle.getPixelAt(8, 30), hovered.getPixelAt(8, 30));
    EXPECT_COLOUR_NEAR(idle.getPixelAt(1, 30), 0x26ffffff, 1) << "the track beside the thumb";
    EXPECT_COLOUR_NEAR(idle.getPixelAt(8, 12), 0x26ffffff, 1) << "above the thumb (start 10 + 4)";
    bar.setLookAndFeel(nullptr);

    // The popup menu ignores a background colour set on the component itself.
    juce::PopupMenu menu;
    const auto background = render(10, 10, [&](juce::Graphics& g) { theme.drawPopupMenuBackground(g, 10, 10); });
    EXPECT_COLOUR_NEAR(background.getPixelAt(5, 5), 0xff31343c, 0);

    // Menu bar items: highlighted while open or hovered.
    juce::MenuBarComponent menuBar;
    menuBar.setLookAndFeel(&theme);
    const auto open = render(60, 24, [&](juce::Graphics& g) { theme.drawMenuBarItem(g, 60, 24, 0, "File", false, true, true, menuBar); });
    EXPECT_COLOUR_NEAR(open.getPixelAt(1, 1), 0xffeeac18, 0);
    const auto closed = render(60, 24, [&](juce::Graphics& g) { theme.drawMenuBarItem(g, 60, 24, 0, "File", false, false, false, menuBar); });
    EXPECT_EQ(closed.getPixelAt(1, 1).getAlpha(), 0);
    menuBar.setLookAndFeel(nullptr);
}

TEST(DarkThemeWindows, DocumentWindowButtons)
{
    DarkTheme theme;
    const struct
    {
        int type;
        const char* name;
        juce::juce_wchar glyph;
    } table[] = {
        {juce::DocumentWindow::closeButton, "close", quen::resources::glyphs::cross},
        {juce::DocumentWindow::minimiseButton, "minimize", quen::resources::glyphs::minus},
        {juce::DocumentWindow::maximiseButton, "maximize", quen::resources::glyphs::emptySquare},
    };
    for (const auto& row : table)
    {
        std::unique_ptr<juce::Button> button(theme.createDocumentWindowButton(row.type));
        auto* icon = dynamic_cast<IconButton*>(button.get());
        ASSERT_NE(icon, nullptr) << row.name;
        EXPECT_EQ(icon->getName(), row.name);
        EXPECT_EQ(icon->getIconText(), juce::String::charToString(row.glyph));
        EXPECT_EQ(icon->getStyle(), IconButton::flat);
        EXPECT_EQ(icon->findColour(juce::TextButton::textColourOffId).getARGB(), 0xffc3c6ccu);
        EXPECT_EQ(icon->findColour(juce::TextButton::textColourOnId).getARGB(), 0xffeeac18u);
    }
    EXPECT_EQ(theme.createDocumentWindowButton(0), nullptr);
    EXPECT_EQ(theme.createDocumentWindowButton(8), nullptr);
}

TEST(DarkThemeWindows, TitleBarOfAnInactiveWindowIsDimmed)
{
    DarkTheme theme;
    juce::DocumentWindow window("MMMMMMMM", juce::Colour(0xff3e424cu), 0, false);
    window.setLookAndFeel(&theme);
    const auto title = render(300, 30, [&](juce::Graphics& g) {
        theme.drawDocumentWindowTitleBar(window, g, 300, 30, 0, 300, nullptr, true);
    });
    // Not on the desktop, the window is not active: its white title is drawn at alpha 0x99 over
    // the window background 0xff3e424c, so no pixel is brighter than that blend.
    const juce::Colour dimmed = juce::Colour(0xff3e424cu).overlaidWith(juce::Colour(0x99ffffffu));
    int brightest = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            brightest = std::max(brightest, static_cast<int>(title.getPixelAt(x, y).getRed()));
    EXPECT_NEAR(brightest, dimmed.getRed(), 3);
    EXPECT_COLOUR_NEAR(title.getPixelAt(299, 1), 0xff3e424c, 0);
    window.setLookAndFeel(nullptr);
}

TEST(SharedDarkTheme, OneThemeForAllUsersGoneWithTheLast)
{
    ASSERT_EQ(SharedDarkTheme::getUserCount(), 0);
    EXPECT_EQ(SharedDarkTheme::get(), nullptr);

    SharedDarkTheme::acquire();
    DarkTheme* first = SharedDarkTheme::get();
    ASSERT_NE(first, nullptr);
    SharedDarkTheme::acquire();
    EXPECT_EQ(SharedDarkTheme::get(), first);
    EXPECT_EQ(SharedDarkTheme::getUserCount(), 2);

    juce::LookAndFeel::setDefaultLookAndFeel(first);
    SharedDarkTheme::release();
    EXPECT_EQ(SharedDarkTheme::get(), first);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), first);

    // The last user: JUCE's default is reset before the theme goes.
    SharedDarkTheme::release();
    EXPECT_EQ(SharedDarkTheme::get(), nullptr);
    EXPECT_EQ(SharedDarkTheme::getUserCount(), 0);
    EXPECT_NE(dynamic_cast<juce::LookAndFeel_V4*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // A release too many changes nothing.
    SharedDarkTheme::release();
    EXPECT_EQ(SharedDarkTheme::getUserCount(), 0);
}
