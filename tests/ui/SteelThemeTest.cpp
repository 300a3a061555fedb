// The light theme: colours, the kit's operations, its shading routines, the header and panel
// pixels, its controls' edge cases, and which typeface its default-font text really gets.
#include "tests/ui/UiTestSupport.h"
#include "ui/Axis.h"
#include "ui/DarkTheme.h"
#include "ui/SteelTheme.h"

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

int countIf(const juce::Image& image, juce::Rectangle<int> area, const std::function<bool(juce::Colour)>& test)
{
    int count = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}

bool isDark(juce::Colour c)
{
    return c.getAlpha() > 128 && c.getBrightness() < 0.35f;
}

bool isGreenish(juce::Colour c)
{
    return c.getGreen() > c.getRed() + 8 && c.getGreen() > c.getBlue() + 8;
}
} // namespace

TEST(SteelThemeColours, EveryIdHasItsValue)
{
    const struct
    {
        int id;
        juce::uint32 value;
    } table[] = {
        {BaseTheme::foregroundColourId, 0xffc3c6cc}, {BaseTheme::contrastColourId, 0xff000000},
        {BaseTheme::accentColourId, 0xffeeac18},     {BaseTheme::panelColourId, 0xffffffff},
        {BaseTheme::darkBackgroundColourId, 0xff16161c}, {BaseTheme::highlightColourId, 0xffffde6f},
        {BaseTheme::warningColourId, 0xffcd5c5c},    {BaseTheme::okColourId, 0xff40d040},
        {Axis::tickColourId, 0xff000000},            {Axis::textColourId, 0xff000000},
        {0x2001300, 0xffffffff}, {0x2001301, 0xff828282}, {0x2001302, 0x26000000}, {0x2001303, 0xffffffff},
        {0x2001400, 0xff000000}, {0x2001401, 0x00000000},
        {juce::Label::textColourId, 0xff000000},              {juce::Slider::thumbColourId, 0xffd2691e},
        {juce::Slider::rotarySliderFillColourId, 0xffd2691e}, {juce::Slider::textBoxHighlightColourId, 0xffffab64},
        {juce::Slider::textBoxBackgroundColourId, 0x60ffffff}, {juce::Slider::textBoxOutlineColourId, 0x20000000},
        {juce::TextEditor::highlightColourId, 0xfff4a460},    {juce::TextEditor::focusedOutlineColourId, 0xffffab64},
        {juce::TextButton::buttonColourId, 0xffffffff},       {juce::TextButton::buttonOnColourId, 0xffffda73},
        {juce::ComboBox::buttonColourId, 0xffffffff},         {juce::ToggleButton::textColourId, 0xff000000},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xffd2691e},
    };
    SteelTheme theme;
    for (const auto& entry : table)
        EXPECT_EQ(theme.findColour(entry.id).getARGB(), entry.value) << std::hex << "id 0x" << entry.id;

    juce::LookAndFeel_V3 v3;
    for (int id : {static_cast<int>(juce::PopupMenu::backgroundColourId), static_cast<int>(juce::ScrollBar::thumbColourId)})
        EXPECT_EQ(theme.findColour(id), v3.findColour(id)) << std::hex << id;
}

TEST(SteelThemeOperations, KitOperations)
{
    SteelTheme theme;
    EXPECT_EQ(theme.getInnerShadowColour().getAlpha(), 0) << "curve editors draw no shadow";
    EXPECT_EQ(theme.getFontScale(), 1.0f);
    EXPECT_EQ(theme.getCurveLineThickness(), 1.0f);
    juce::Colour line, fill;
    theme.getCurveFillColours(juce::Colour(0x80ff0000u), line, fill);
    EXPECT_EQ(line.getARGB(), 0x80ff0000u);
    EXPECT_EQ(fill.getARGB(), 0x00000000u);
    EXPECT_FLOAT_EQ(theme.getHeaderTextWidth("About"), theme.titleFont.getStringWidthFloat("About"));
    EXPECT_TRUE(theme.titleFont.isBold());
    EXPECT_FLOAT_EQ(theme.titleFont.getHeight(), 24.0f);
    EXPECT_EQ(theme.backgroundTexture.getWidth(), 350);
    EXPECT_EQ(theme.backgroundTexture.getHeight(), 350);
    ASSERT_NE(theme.headerArtwork, nullptr);

    // Every instance shares JUCE's one decoded texture.
    SteelTheme other;
    EXPECT_TRUE(other.backgroundTexture == theme.backgroundTexture);
}

TEST(SteelThemePixels, PanelTilesTheBrushedSteel)
{
    SteelTheme theme;
    const auto panel = render(720, 400, [&](juce::Graphics& g) { theme.drawPanelBackground(g, 720, 400); });
    // Tiled from the origin.
    for (const auto& p : {juce::Point<int>(0, 0), juce::Point<int>(123, 45), juce::Point<int>(349, 349),
                          juce::Point<int>(350, 0), juce::Point<int>(500, 370), juce::Point<int>(719, 399)})
        EXPECT_EQ(panel.getPixelAt(p.x, p.y), theme.backgroundTexture.getPixelAt(p.x % 350, p.y % 350)) << p.toString();
    // Light and nearly grey.
    const juce::Colour sample = panel.getPixelAt(200, 200);
    EXPECT_GT(sample.getBrightness(), 0.6f);
    EXPECT_LT(sample.getSaturation(), 0.15f);
}

TEST(SteelThemePixels, HeaderWavesAndTitle)
{
    SteelTheme theme;
    const auto drawHeader = [&](int width) {
        return render(width, 40, [&](juce::Graphics& g) {
            theme.drawProcessorHeader(g, width, 40, 300, "Title", "ignored", juce::Colours::red);
        });
    };
    auto header = drawHeader(400);
    EXPECT_EQ(header.getPixelAt(5, 5).getARGB(), 0xffffffffu);
    EXPECT_GT(countIf(header, {120, 8, 280, 32}, isGreenish), 500) << "the waves";
    EXPECT_GT(countIf(header, {120, 4, 200, 30}, isDark), 20) << "the title in black";
    EXPECT_EQ(countIf(header, {0, 0, 400, 40}, [](juce::Colour c) { return c.getRed() > c.getGreen() + 40; }), 0)
        << "the marker colour is not used";

    // Narrower than 200 pixels: no room for the title.
    header = drawHeader(190);
    EXPECT_EQ(countIf(header, header.getBounds(), isDark), 0);

    // Without artwork: the white fill and the title only.
    theme.headerArtwork.reset();
    header = drawHeader(400);
    EXPECT_EQ(countIf(header, header.getBounds(), isGreenish), 0);
    EXPECT_GT(countIf(header, {120, 4, 200, 30}, isDark), 20);
}

TEST(SteelThemePixels, ShadingRoutines)
{
    const juce::Colour white(0xffffffffu);
    // Raised: the face is translucent at the top and opaque at the bottom; sunken: the reverse.
    const auto raised = render(40, 40, [&](juce::Graphics& g) { SteelTheme::drawRaisedPanel(g, 0, 10, 40, 20, 3, white, 0.7f); });
    const auto sunken = render(40, 40, [&](juce::Graphics& g) { SteelTheme::drawSunkenPanel(g, 0, 10, 40, 20, 3, white, 0.7f); });
    EXPECT_LT(raised.getPixelAt(10, 13).getAlpha(), raised.getPixelAt(10, 27).getAlpha());
    EXPECT_GT(sunken.getPixelAt(10, 13).getAlpha(), sunken.getPixelAt(30, 27).getAlpha());
    EXPECT_EQ(raised.getPixelAt(10, 5).getAlpha(), 0);

    // The glass rectangle: nothing when the outline is as thick as the box.
    const auto none = render(10, 10, [](juce::Graphics& g) {
        SteelTheme::drawGlassRoundedRectangle(g, 2, 2, 0.2f, 0.2f, 1, juce::Colour(0xffd2691eu), 0.3f);
    });
    EXPECT_EQ(countIf(none, none.getBounds(), [](juce::Colour c) { return c.getAlpha() > 0; }), 0);
    const auto glass = render(20, 20, [](juce::Graphics& g) {
        SteelTheme::drawGlassRoundedRectangle(g, 2, 2, 16, 16, 3, juce::Colour(0xffd2691eu), 0.3f);
    });
    EXPECT_GT(countIf(glass, glass.getBounds(), [](juce::Colour c) { return c.getAlpha() > 200; }), 150);
}

TEST(SteelThemeControls, ToggleWithoutTextStillDrawsItsTickBox)
{
    SteelTheme theme;
    juce::ToggleButton toggle;
    toggle.setLookAndFeel(&theme);
    toggle.setSize(60, 24);
    toggle.setToggleState(true, juce::dontSendNotification);
    const auto image = uitest::snapshot(toggle);
    // Box: s = 16.8 at (4, 3.6), side 0.8 s; the glass tick in chocolate inside it.
    EXPECT_GT(countIf(image, {4, 3, 14, 18}, [](juce::Colour c) { return c.getAlpha() > 0; }), 100);
    EXPECT_GT(countIf(image, {4, 3, 14, 18}, [](juce::Colour c) { return c.getRed() > c.getBlue() + 60; }), 5);
    toggle.setLookAndFeel(nullptr);
}

TEST(SteelThemeControls, RotaryArcAndPointer)
{
    SteelTheme theme;
    juce::Slider slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&theme);
    slider.setSize(80, 80);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.5);
    // r = 38; the ring spans 26.6 .. 38; value at 1.6 pi, rest at 2.4 pi (radius 34).
    auto image = uitest::snapshot(slider);
    EXPECT_LE(std::abs(image.getPixelAt(7, 29).getRed() - 0xd2), 2);
    EXPECT_NEAR(image.getPixelAt(7, 29).getAlpha(), 0xb2, 2);
    EXPECT_NEAR(image.getPixelAt(72, 29).getAlpha(), 0x1a, 2);
    // The pointer, a small glass sphere 0.45 r above the centre, in the thumb colour.
    const juce::Colour pointer = image.getPixelAt(40, 23);
    EXPECT_GT(pointer.getRed(), pointer.getBlue() + 40);

    slider.setEnabled(false);
    image = uitest::snapshot(slider);
    EXPECT_NEAR(image.getPixelAt(7, 29).getRed(), 0x80, 1);
    EXPECT_NEAR(image.getPixelAt(7, 29).getAlpha(), 0x80, 1);
    const juce::Colour greyPointer = image.getPixelAt(40, 23);
    EXPECT_LT(std::abs(greyPointer.getRed() - greyPointer.getBlue()), 12);
    slider.setLookAndFeel(nullptr);
}

TEST(SteelThemeTypefaces, DefaultFontTextFollowsJucesDefaultLookAndFeel)
{
    // JUCE resolves a font's typeface through the default look and feel, not the component's: with
    // the dark theme as the default, default-font text under the light theme is Roboto too.
    // A font keeps the typeface it resolved once (in its shared internals), so each probe is a new
    // label with a new font.
    SteelTheme steel;
    DarkTheme dark;
    const auto typefaceOf = [&] {
        juce::Label label("label", "About");
        label.setLookAndFeel(&steel);
        const juce::String name = steel.getLabelFont(label).getTypefacePtr()->getName();
        label.setLookAndFeel(nullptr);
        return name;
    };

    juce::Typeface::clearTypefaceCache();
    juce::LookAndFeel::setDefaultLookAndFeel(&dark);
    EXPECT_EQ(typefaceOf(), "Roboto");

    juce::Typeface::clearTypefaceCache();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    EXPECT_NE(typefaceOf(), "Roboto");

    // Once resolved, a typeface stays in JUCE's cache: making the dark theme the default later does
    // not change it until the cache is cleared.
    juce::LookAndFeel::setDefaultLookAndFeel(&dark);
    EXPECT_NE(typefaceOf(), "Roboto");
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
}
