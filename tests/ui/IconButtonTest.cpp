// The icon button: where it puts icon and text, the colours it draws them in, and the pixels.
#include "tests/ui/UiTestSupport.h"
#include "ui/IconButton.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

namespace
{
namespace res = quen::resources;

// A square drawing: a black 10 x 10 square filling its viewBox.
std::unique_ptr<juce::Drawable> squareDrawing()
{
    // The drawing is square and its size is known, so the icon width in the layout must equal the
    // icon height.
    static const char svg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
        <rect x="0" y="0" width="10" height="10" fill="#000000"/></svg>)";
    // The terminating zero of the array is not part of the markup, so it is left out of the size.
    return juce::Drawable::createFromImageData(svg, sizeof(svg) - 1);
}

const juce::Colour white(0xffffffffu);
const juce::Colour black(0xff000000u);

// A button under the test theme with known text colours.
struct ThemedButton
{
    // The colours are set on the theme and not on the button. A test can therefore still override
    // one with setColour on the button, which takes precedence over the look and feel.
    ThemedButton()
    {
        theme.setColour(juce::TextButton::textColourOffId, juce::Colour(uitest::TestTheme::foreground));
        theme.setColour(juce::TextButton::textColourOnId, juce::Colour(uitest::TestTheme::accent));
        theme.setColour(juce::TextButton::buttonColourId, juce::Colour(uitest::TestTheme::panel));
        button.setLookAndFeel(&theme);
    }
    // A component does not own its look and feel, so the button lets go of the theme while both
    // still exist.
    ~ThemedButton() { button.setLookAndFeel(nullptr); }

    // The theme is declared before the button because members are destroyed in reverse order: the
    // button goes first and cannot outlive the theme it points to.
    uitest::TestTheme theme;
    IconButton button { "button", "tip" };
};
} // namespace

TEST(IconButton, SquareDrawingIsPaddedAndCentred)
{
    IconButton button;
    button.setDrawable(squareDrawing());
    button.setSize(100, 24);

    // The padding is a quarter of the height, 24 x 0.25 = 6, and is taken off above and below,
    // which leaves 12 for the icon. Centred in 100 pixels it starts at (100 - 12) / 2 = 44.
    const IconButton::Layout layout = button.computeLayout();
    EXPECT_EQ(layout.pad, 6);
    EXPECT_EQ(layout.iconHeight, 12);
    EXPECT_EQ(layout.iconWidth, 12);
    EXPECT_EQ(layout.iconX, 44);
    EXPECT_FALSE(layout.showText);
}

TEST(IconButton, IconSizeFollowsHeightPaddingAndRoom)
{
    struct Case
    {
        const char* what;
        int width, height;
        const res::Resource* svg;
        int pad, iconWidth, iconHeight, iconX;
    };
    // For the first row, 28 high gives pad 7 and icon height 14; 14 * 128 / 96 = 18.67 is cut to
    // 18, and (100 - 18) / 2 = 41. In the narrow row the padding of 10 on each side uses up all 20
    // pixels, so the width is 0 instead of the natural 26.
    const Case cases[] = {
        // 4:3 drawing: natural width = iconHeight * 128 / 96 (integer arithmetic).
        {"undo 28 high", 100, 28, &res::undoSvg, 7, 18, 14, 41},
        // pad = round(10 x 0.25) = round(2.5) = 2 (ties to even); 30 x 0.25 = 7.5 gives 8.
        {"ties to even, down", 60, 10, &res::undoSvg, 2, 8, 6, 26},
        {"ties to even, up", 60, 30, &res::undoSvg, 8, 18, 14, 21},
        // Too narrow for its natural width: the icon gets the room left beside the padding.
        {"narrow", 20, 40, &res::undoSvg, 10, 0, 20, 10},
        {"wider room", 30, 40, &res::undoSvg, 10, 10, 20, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IconButton button;
        button.setDrawable(res::createDrawable(*c.svg));
        button.setSize(c.width, c.height);
        const IconButton::Layout layout = button.computeLayout();
        EXPECT_EQ(layout.pad, c.pad);
        EXPECT_EQ(layout.iconHeight, c.iconHeight);
        EXPECT_EQ(layout.iconWidth, c.iconWidth);
        // An icon of width 0 has no meaningful position, so the iconX given in the narrow row is
        // not compared.
        if (c.iconWidth > 0)
        {
            EXPECT_EQ(layout.iconX, c.iconX);
        }
    }
}

TEST(IconButton, TextIsShownBesideTheIconOnlyWhileItFits)
{
    IconButton button("name");
    button.setButtonText("Listen");
    button.setDrawable(squareDrawing());
    button.setStyle(1 | IconButton::withText);
    button.setSize(200, 24);

    IconButton::Layout layout = button.computeLayout();
    // The text box is read from here on, and it is only meaningful when the text is shown, so the
    // test stops otherwise.
    ASSERT_TRUE(layout.showText);
    const int textWidth = layout.textBox.getWidth();
    EXPECT_GT(textWidth, 20);
    // Icon, a 6-pixel gap and the text, centred together.
    EXPECT_EQ(layout.iconX, (200 - 12 - textWidth - 6) / 2);
    // The two positions differ by 18, the icon width of 12 plus the gap of 6. The group is
    // textWidth + 18 wide and starts at half of what remains of the 200 pixels.
    EXPECT_EQ(layout.textBox.getX(), (200 + 12 - textWidth + 6) / 2);
    EXPECT_EQ(layout.textBox.getY(), 6);

    // textWidth + iconWidth + 12 must stay below the width.
    const int limit = textWidth + 12 + 12;
    // The comparison is strict: one pixel above the limit the text is shown, exactly at the limit
    // it is dropped.
    button.setSize(limit + 1, 24);
    EXPECT_TRUE(button.computeLayout().showText);
    button.setSize(limit, 24);
    layout = button.computeLayout();
    EXPECT_FALSE(layout.showText);
    // Once the text is gone the icon is centred alone, with no space kept for the text or the gap.
    EXPECT_EQ(layout.iconX, (limit - 12) / 2);

    // Without the text style the text is never shown.
    button.setStyle(1);
    button.setSize(200, 24);
    EXPECT_FALSE(button.computeLayout().showText);
}

TEST(IconButton, IconColourFollowsStateAndStyle)
{
    struct Case
    {
        const char* what;
        int style;
        juce::uint32 offColour;
        bool toggled, enabled, parentEnabled, highlighted, down;
        juce::uint32 expected;
    };
    // The two "on" colours differ so that the rows can tell which one was read: a toggled flat
    // button takes buttonOnColourId, a toggled button of style 1 takes textColourOnId.
    const juce::uint32 on = 0xff102030u, buttonOn = 0xff806040u;
    // When a flat button is both hovered and held down, the pressed shade wins. Half alpha turns
    // ff into 80 and leaves the colour channels alone. In the last row the button is hovered and
    // pressed too, but being disabled suppresses both shades and only the alpha changes.
    const Case cases[] = {
        {"plain", 1, 0xffc3c6ccu, false, true, true, false, false, 0xffc3c6ccu},
        {"plain ignores hover and press", 1, 0xffc3c6ccu, false, true, true, true, true, 0xffc3c6ccu},
        {"toggled on reads the on-text colour", 1, 0xffc3c6ccu, true, true, true, false, false, on},
        {"flat, held down", IconButton::flat, 0xffffffffu, false, true, true, true, true, 0xffb6b6b6u},
        {"flat, hovered", IconButton::flat, 0xff000000u, false, true, true, true, false, 0xff484848u},
        {"flat, hover keeps alpha", IconButton::flat, 0x80000000u, false, true, true, true, false, 0x80484848u},
        {"flat, toggled on", IconButton::flat, 0xffc3c6ccu, true, true, true, false, false, buttonOn},
        {"disabled halves alpha", 1, 0xffc3c6ccu, false, false, true, false, false, 0x80c3c6ccu},
        {"disabled parent halves alpha", IconButton::flat, 0xffc3c6ccu, false, true, false, true, true, 0x80c3c6ccu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The parent is declared first so that the button is destroyed before it. It is needed
        // because a component counts as enabled only while its parents are enabled too.
        juce::Component parent;
        IconButton button;
        parent.addAndMakeVisible(button);
        button.setStyle(c.style);
        button.setColour(juce::TextButton::textColourOffId, juce::Colour(c.offColour));
        button.setColour(juce::TextButton::textColourOnId, juce::Colour(on));
        button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(buttonOn));
        button.setToggleState(c.toggled, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        parent.setEnabled(c.parentEnabled);
        // Hover and press are passed in as arguments, so these states can be tested without a
        // window or mouse events.
        EXPECT_EQ(button.getIconColour(c.highlighted, c.down).getARGB(), c.expected);
    }
}

TEST(IconButton, DrawsItsGlyphInTheThemesColourInsideTheIconArea)
{
    ThemedButton themed;
    IconButton& button = themed.button;
    button.setIconText(juce::String::charToString(res::glyphs::emptySquare));
    button.setSize(60, 40);

    const juce::Image image = uitest::snapshot(button);
    uitest::saveScreenshot(image, "icon-button-glyph");
    const IconButton::Layout layout = button.computeLayout();
    // The area comes from the same layout that painting should follow, so the counts below tie the
    // pixels to the computed position.
    const juce::Rectangle<int> iconArea(layout.iconX, layout.pad, layout.iconWidth, layout.iconHeight);
    const juce::Colour foreground(uitest::TestTheme::foreground);

    // Requiring some pixels inside the area first gives the next comparison its meaning: two equal
    // counts of zero would prove nothing.
    EXPECT_GT(uitest::countPixels(image, iconArea, foreground, 2), 20);
    // Nothing of the glyph's colour outside its area.
    EXPECT_EQ(uitest::countPixels(image, image.getBounds(), foreground, 2), uitest::countPixels(image, iconArea, foreground, 2));

    // Toggled on, the glyph takes the on-text colour.
    button.setToggleState(true, juce::dontSendNotification);
    const juce::Image toggled = uitest::snapshot(button);
    EXPECT_GT(uitest::countPixels(toggled, iconArea, juce::Colour(uitest::TestTheme::accent), 2), 20);
    // The old colour must be gone completely, which shows that the glyph was redrawn and not
    // painted over.
    EXPECT_EQ(uitest::countPixels(toggled, iconArea, foreground, 2), 0);
}

TEST(IconButton, BlackDrawingIsRecolouredToTheIconColour)
{
    ThemedButton themed;
    IconButton& button = themed.button;
    button.setStyle(IconButton::flat);
    button.setDrawable(res::createDrawable(res::menuSvg));
    button.setSize(64, 48);
    // Written out by hand instead of read from computeLayout: 48 x 0.25 = 12, 48 - 24 = 24 high,
    // and (64 - 32) / 2 = 16 from the left.
    const juce::Rectangle<int> iconArea(16, 12, 32, 24); // pad 12, icon 24 high and 32 wide

    button.setColour(juce::TextButton::textColourOffId, white);
    juce::Image image = uitest::snapshot(button);
    // The backdrop is for the saved picture only, where white on transparent would be hard to see.
    // The counts use the plain snapshot.
    uitest::saveScreenshot(uitest::onBackdrop(image, juce::Colour(uitest::TestTheme::panel)), "icon-button-drawing-white");
    EXPECT_GT(uitest::countPixels(image, iconArea, white, 0), 100);
    // The source drawing is black, so any black left over would be a part that missed the
    // recolouring.
    EXPECT_EQ(uitest::countPixels(image, image.getBounds(), black, 40), 0);

    // Black on a black icon colour: drawn as it is.
    button.setColour(juce::TextButton::textColourOffId, black);
    // The same button is drawn white first and black afterwards. A recolouring that stuck to the
    // drawing would show up as white pixels in this second image.
    image = uitest::snapshot(button);
    EXPECT_GT(uitest::countPixels(image, iconArea, black, 0), 100);
    EXPECT_EQ(uitest::countPixels(image, image.getBounds(), white, 40), 0);
}

TEST(IconButton, DrawsIconAndTextSideBySide)
{
    ThemedButton themed;
    IconButton& button = themed.button;
    button.setButtonText("Listen");
    button.setStyle(1 | IconButton::withText);
    button.setDrawable(res::createDrawable(res::earSvg));
    button.setSize(160, 32);

    const juce::Image image = uitest::snapshot(button);
    uitest::saveScreenshot(image, "icon-button-with-text");
    const IconButton::Layout layout = button.computeLayout();
    ASSERT_TRUE(layout.showText);
    const juce::Colour foreground(uitest::TestTheme::foreground);
    const juce::Colour accent(uitest::TestTheme::accent); // the text reads textColourOnId
    // The strips span the full height of the button and take only their horizontal limits from the
    // layout, so they check the order from left to right: icon colour in the first, text colour in
    // the second, and no text colour before the icon.
    EXPECT_GT(uitest::countPixels(image, {layout.iconX, 0, layout.iconWidth, 32}, foreground, 2), 10);
    EXPECT_GT(uitest::countPixels(image, {layout.textBox.getX(), 0, layout.textBox.getWidth(), 32}, accent, 40), 5);
    EXPECT_EQ(uitest::countPixels(image, {0, 0, layout.iconX, 32}, accent, 40), 0);
}

TEST(IconButton, WithoutIconDrawsOnlyItsBackground)
{
    ThemedButton themed;
    IconButton& button = themed.button;
    button.setSize(80, 30);
    const juce::Image image = uitest::snapshot(button);

    // A plain text button of the same size under the same theme serves as the reference for the
    // background.
    juce::TextButton plain;
    plain.setLookAndFeel(&themed.theme);
    plain.setSize(80, 30);
    const juce::Image background = uitest::snapshot(plain);
    // Detached once the snapshot is taken, as the theme belongs to the fixture and not to this
    // button.
    plain.setLookAndFeel(nullptr);

    EXPECT_EQ(button.computeLayout().iconWidth, 0);
    EXPECT_EQ(uitest::countPixels(image, image.getBounds(), juce::Colour(uitest::TestTheme::foreground), 2), 0);
    // Every third pixel in both directions gives 10 x 27 = 270 samples. The assertion stops at the
    // first difference instead of reporting hundreds.
    for (int y = 0; y < 30; y += 3)
        for (int x = 0; x < 80; x += 3)
            ASSERT_EQ(image.getPixelAt(x, y), background.getPixelAt(x, y)) << x << "," << y;
}

TEST(IconButton, EveryButtonDrawsWithTheOneIconTypeface)
{
    // Held through pointers because components can be neither copied nor moved, which a vector of
    // plain buttons would require.
    std::vector<std::unique_ptr<IconButton>> buttons;
    for (int i = 0; i < 5; ++i)
        buttons.push_back(std::make_unique<IconButton>());
    // Compares the addresses of the typeface objects, so equal names are not enough: all five
    // buttons must share the one instance.
    for (const auto& button : buttons)
        EXPECT_EQ(button->getIconFont().getTypefacePtr().get(), res::iconTypeface().get());
    EXPECT_EQ(buttons[0]->getIconFont().getHeight(), 14.0f);
    EXPECT_EQ(buttons[0]->getTextFont().getHeight(), 15.0f);
}

TEST(IconButton, ReplacingTheDrawingRepaintsWithTheNewOne)
{
    IconButton button;
    button.setDrawable(squareDrawing());
    button.setDrawable(res::createDrawable(res::emphasisSvg));
    button.setSize(100, 40);
    ASSERT_NE(button.getDrawable(), nullptr);
    // The width of 96 identifies the second drawing; the square one is 10 wide. It would also have
    // given an icon width of 20 below instead of 30.
    EXPECT_EQ(button.getDrawable()->getWidth(), 96);
    // 3:2 drawing at icon height 20: natural width 30.
    EXPECT_EQ(button.computeLayout().iconWidth, 30);
    // Passing null takes the icon away, and the layout returns to width 0 as for a button that
    // never had one.
    button.setDrawable(nullptr);
    EXPECT_EQ(button.computeLayout().iconWidth, 0);
}
