// The dark theme's control drawing, probed in pixels: rotary and linear sliders, toggle buttons
// with and without text, combo boxes, button edges, table headers and the thumb radius.
#include "tests/ui/UiTestSupport.h"
#include "ui/DarkTheme.h"
#include "ui/ThemeShading.h"

#include <gtest/gtest.h>

namespace
{
int distance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getAlpha() - b.getAlpha()), std::abs(a.getRed() - b.getRed()),
                     std::abs(a.getGreen() - b.getGreen()), std::abs(a.getBlue() - b.getBlue())});
}

#define EXPECT_COLOUR_NEAR(actual, expected, tolerance)                                                        \
    EXPECT_LE(distance((actual), juce::Colour(expected)), tolerance)                                           \
        << (actual).toDisplayString(true) << " vs " << juce::Colour(expected).toDisplayString(true)

// A component drawn by the dark theme, offscreen.
template <typename ComponentType>
struct Themed
{
    template <typename... Args>
    explicit Themed(int width, int height, Args&&... args) : component(std::forward<Args>(args)...)
    {
        component.setLookAndFeel(&theme);
        component.setSize(width, height);
    }
    ~Themed() { component.setLookAndFeel(nullptr); }
    juce::Image snapshot() { return uitest::snapshot(component); }

    DarkTheme theme;
    ComponentType component;
};

juce::Image render(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

bool isBlack(juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() < 40 && c.getGreen() < 40 && c.getBlue() < 40;
}
} // namespace

TEST(DarkThemeSliders, ThumbRadiusFollowsTheSmallerHalfUpTo12)
{
    const struct
    {
        int width, height, radius;
    } table[] = {{10, 100, 7}, {300, 40, 14}, {100, 100, 14}, {21, 21, 12}, {0, 0, 2}};
    DarkTheme theme;
    for (const auto& row : table)
    {
        juce::Slider slider;
        slider.setSize(row.width, row.height);
        EXPECT_EQ(theme.getSliderThumbRadius(slider), row.radius) << row.width << "x" << row.height;
    }
}

TEST(DarkThemeSliders, RotaryArcKnobAndPointer)
{
    // 80 x 80 at value 0.5: r = 38 about (40, 40); JUCE's default angles 1.2 pi .. 2.8 pi put the
    // value at 2 pi (straight up). The arc ring spans radii 30.4 .. 38.
    Themed<juce::Slider> s(80, 80, juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    s.component.setRange(0.0, 1.0);
    s.component.setValue(0.5);
    const auto at = [](float angle, float radius) {
        return juce::Point<int>(juce::roundToInt(40.0f + radius * std::sin(angle) - 0.5f),
                                juce::roundToInt(40.0f - radius * std::cos(angle) - 0.5f));
    };
    const float pi = juce::MathConstants<float>::pi;

    auto image = s.snapshot();
    const auto value = at(1.6f * pi, 34.0f);
    const auto rest = at(2.4f * pi, 34.0f);
    EXPECT_COLOUR_NEAR(image.getPixelAt(value.x, value.y), 0xb2eeac18, 2) << "value arc: accent at 0.7";
    EXPECT_COLOUR_NEAR(image.getPixelAt(rest.x, rest.y), 0x20000000, 1) << "rest of the arc";
    EXPECT_EQ(image.getPixelAt(40, 40 - 39).getAlpha(), 0) << "outside the ring";
    // Knob: a light, opaque disc of diameter 1.44 r = 54.7; the pointer is black, halfway up.
    const juce::Colour knob = image.getPixelAt(40, 52);
    EXPECT_EQ(knob.getAlpha(), 255);
    EXPECT_GT(knob.getBrightness(), 0.6f);
    EXPECT_TRUE(isBlack(image.getPixelAt(40, 21)));
    EXPECT_FALSE(isBlack(image.getPixelAt(40, 59)));

    // Disabled: grey arc, no pointer.
    s.component.setEnabled(false);
    image = s.snapshot();
    EXPECT_COLOUR_NEAR(image.getPixelAt(value.x, value.y), 0x80808080, 2);
    EXPECT_FALSE(isBlack(image.getPixelAt(40, 21)));
}

TEST(DarkThemeSliders, LinearTrackAndThumb)
{
    DarkTheme theme;
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&theme);
    slider.setSize(300, 40);   // thumb radius 14: knob u = 8, 16 x 22.4 turned on its side

    const auto track = render(300, 40, [&](juce::Graphics& g) {
        theme.drawLinearSliderBackground(g, 0, 0, 300, 40, 150.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    });
    // The track spans y 13 .. 27, the filled part y 16 .. 24 up to the position.
    EXPECT_EQ(track.getPixelAt(75, 11).getAlpha(), 0);
    EXPECT_GT(track.getPixelAt(225, 20).getAlpha(), 0x26 - 2);
    EXPECT_LT(track.getPixelAt(225, 20).getAlpha(), 0x40 + 2);
    const juce::Colour filled = track.getPixelAt(75, 20);
    EXPECT_GT(filled.getRed(), 200);
    EXPECT_GT(filled.getRed(), filled.getBlue() + 100) << "amber";

    const auto thumb = render(300, 40, [&](juce::Graphics& g) {
        theme.drawLinearSliderThumb(g, 0, 0, 300, 40, 150.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    });
    // x 138.8 .. 161.2, y 12 .. 28
    EXPECT_EQ(thumb.getPixelAt(140, 20).getAlpha(), 255);
    EXPECT_EQ(thumb.getPixelAt(137, 20).getAlpha(), 0);
    EXPECT_EQ(thumb.getPixelAt(150, 13).getAlpha(), 255);
    EXPECT_EQ(thumb.getPixelAt(150, 10).getAlpha(), 0);
    // The centre line is darker than the face beside it.
    EXPECT_LT(thumb.getPixelAt(150, 20).getBrightness(), thumb.getPixelAt(153, 20).getBrightness() - 0.1f);
    slider.setLookAndFeel(nullptr);
}

TEST(DarkThemeToggles, PowerGlyphWithoutTextTickBoxWithText)
{
    // 60 x 24: f = 14, tick size s = 16.8 at (4, 3.6).
    const juce::Colour accent(0xffeeac18u);
    const juce::Colour fgDim = juce::Colour(0xffc3c6ccu).withMultipliedBrightness(0.5f);
    const auto shade = [](juce::Colour c) { return themeshading::stateShade(c, false, false, false); };
    const struct
    {
        const char* what;
        bool on, enabled;
        juce::Colour glyph;
    } table[] = {
        {"on", true, true, shade(accent)},
        {"off", false, true, shade(fgDim)},
        {"on, disabled", true, false, shade(accent).withMultipliedAlpha(0.5f)},
        {"off, disabled", false, false, shade(fgDim).withMultipliedAlpha(0.5f)},
    };
    const juce::Rectangle<int> glyphBox(4, 3, 17, 18);
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.what);
        Themed<juce::ToggleButton> t(60, 24);
        t.component.setToggleState(row.on, juce::dontSendNotification);
        t.component.setEnabled(row.enabled);
        const auto image = t.snapshot();
        EXPECT_GT(uitest::countPixels(image, glyphBox, row.glyph, 2), 15);
        // The other states' colours do not appear.
        for (const auto& other : table)
        {
            if (other.glyph != row.glyph)
            {
                EXPECT_LT(uitest::countPixels(image, glyphBox, other.glyph, 2), 6) << other.what;
            }
        }
    }

    // With text: the tick box (black at 0x33) and the white text beside it.
    Themed<juce::ToggleButton> t(60, 24, "On");
    t.component.setToggleState(true, juce::dontSendNotification);
    auto image = t.snapshot();
    EXPECT_COLOUR_NEAR(image.getPixelAt(6, 8), 0x33000000, 2) << "inside the box, beside the tick";
    EXPECT_GT(uitest::countPixels(image, glyphBox, shade(accent), 2), 30) << "the tick";
    EXPECT_GT(uitest::countPixels(image, {23, 0, 37, 24}, juce::Colours::white, 10), 5) << "the text";

    // Too narrow for its text (width at most s + 9): the box only.
    t.component.setSize(25, 24);
    image = t.snapshot();
    EXPECT_EQ(uitest::countPixels(image, {23, 0, 2, 24}, juce::Colours::white, 60), 0);
}

TEST(DarkThemeButtons, ConnectedEdgesAreSquare)
{
    const struct
    {
        int edges;
        bool topLeftSquare, topRightSquare;
    } table[] = {
        {0, false, false},
        {juce::Button::ConnectedOnLeft, true, false},
        {juce::Button::ConnectedOnRight, false, true},
        {juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, true, true},
    };
    for (const auto& row : table)
    {
        Themed<juce::TextButton> b(60, 24);
        b.component.setConnectedEdges(row.edges);
        const auto image = b.snapshot();
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha() > 100, row.topLeftSquare) << row.edges;
        EXPECT_EQ(image.getPixelAt(59, 0).getAlpha() > 100, row.topRightSquare) << row.edges;
        // The face itself: the foreground colour, lighter at the top than at the bottom.
        EXPECT_GT(image.getPixelAt(30, 3).getBrightness(), image.getPixelAt(30, 21).getBrightness());
    }
}

TEST(DarkThemeComboBox, BackgroundOutlineAndArrows)
{
    // 120 x 24: the arrow button is x 100 .. 120; the arrows fill y 6 .. 10.8 and 13.2 .. 18.
    Themed<juce::ComboBox> c(120, 24);
    const juce::Colour outline = c.theme.findColour(juce::ComboBox::outlineColourId);
    auto image = c.snapshot();
    EXPECT_COLOUR_NEAR(image.getPixelAt(0, 12), image.getPixelAt(1, 12).overlaidWith(outline).getARGB(), 1)
        << "1-pixel outline";
    EXPECT_NE(image.getPixelAt(1, 12), image.getPixelAt(0, 12));
    // Background: the face colour's sheen, brighter at the top.
    EXPECT_GT(image.getPixelAt(50, 2).getBrightness(), image.getPixelAt(50, 21).getBrightness());
    const float gap = image.getPixelAt(110, 12).getBrightness();
    EXPECT_LT(image.getPixelAt(110, 9).getBrightness(), gap - 0.2f) << "upper arrow";
    EXPECT_LT(image.getPixelAt(110, 15).getBrightness(), gap - 0.2f) << "lower arrow";

    // Disabled: the arrows fade to 0.3 of their alpha.
    c.component.setEnabled(false);
    image = c.snapshot();
    const float fadedGap = image.getPixelAt(110, 12).getBrightness();
    EXPECT_GT(image.getPixelAt(110, 9).getBrightness(), fadedGap - 0.2f);
    EXPECT_LT(image.getPixelAt(110, 9).getBrightness(), fadedGap);
}

TEST(DarkThemeTableHeader, SeparatorsAndSortArrow)
{
    Themed<juce::TableHeaderComponent> h(200, 20);
    h.component.addColumn("One", 1, 50, 0);
    h.component.addColumn("", 2, 0, 0);
    h.component.addColumn("", 3, 50, 0);
    h.component.setSortColumnId(1, true);
    const auto image = h.snapshot();

    EXPECT_COLOUR_NEAR(image.getPixelAt(49, 10), 0xff393c46, 0) << "right edge of the first column";
    EXPECT_COLOUR_NEAR(image.getPixelAt(50, 10), 0xff454954, 0) << "the empty column draws no line";
    EXPECT_COLOUR_NEAR(image.getPixelAt(99, 10), 0xff393c46, 0) << "right edge of the third column";
    EXPECT_COLOUR_NEAR(image.getPixelAt(120, 19), 0x80000000, 0) << "bottom line";
    // The sort arrow sits in the last 10 pixels of the first column's text area (x 36 .. 46).
    int dark = 0;
    for (int y = 2; y < 18; ++y)
        for (int x = 36; x < 46; ++x)
            dark += image.getPixelAt(x, y).getBrightness() < 0.2f ? 1 : 0;
    EXPECT_GT(dark, 5);
}
