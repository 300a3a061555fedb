// The embedded fonts and drawings, and the icon typeface.
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>

namespace
{
namespace res = quen::resources;

// One row per embedded drawing. The width and height serve both as the expected size of the parsed
// drawable and as the size of the image it is rendered into.
struct DrawingCase
{
    const char* name;
    const res::Resource* svg;
    int width;
    int height;
    bool recoloured; // a single-colour icon in opaque black, recoloured by the buttons that show it
};

// Two tests loop over this table, so a drawing without a row here is covered by neither. Only rows
// with the last field true go through the recolouring test.
const DrawingCase drawings[] = {
    {"HeaderWaves", &res::headerWavesSvg, 400, 60, false}, {"CompanyLogo", &res::companyLogoSvg, 400, 176, false},
    {"Undo", &res::undoSvg, 128, 96, true},                {"Redo", &res::redoSvg, 128, 96, true},
    {"Menu", &res::menuSvg, 128, 96, true},                {"Ear", &res::earSvg, 128, 96, true},
    {"Solo", &res::soloSvg, 128, 96, true},                {"Emphasis", &res::emphasisSvg, 96, 64, true},
    {"BundleLogo", &res::bundleLogoSvg, 400, 80, false},
};

// Draws onto a fully transparent image, so any pixel with alpha above zero came from the drawable.
// The centred placement keeps the proportions when the requested size has a different aspect
// ratio.
juce::Image render(const juce::Drawable& drawable, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    drawable.drawWithin(g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    return image;
}

// Compares the four-byte TrueType version tag. The size test comes first and short-circuits, so a
// truncated resource is rejected without reading past its end.
bool isTrueType(const res::Resource& font)
{
    return font.size > 4 && font.data[0] == 0x00 && font.data[1] == 0x01 && font.data[2] == 0x00 && font.data[3] == 0x00;
}
} // namespace

TEST(Resources, FontsAreTheTrueTypeFilesOfTheirPackages)
{
    // Pins the exact file, so swapping in another build of the font means updating this number.
    EXPECT_EQ(res::fontAwesome.size, 165548u); // FontAwesome 4.7.0
    EXPECT_TRUE(isTrueType(res::fontAwesome));
    EXPECT_TRUE(isTrueType(res::robotoRegular));
    EXPECT_TRUE(isTrueType(res::robotoBold));
    // Fails if the same font data is embedded under both names.
    EXPECT_NE(res::robotoRegular.size, res::robotoBold.size);

    const auto regular = juce::Typeface::createSystemTypefaceFor(res::robotoRegular.data, res::robotoRegular.size);
    const auto bold = juce::Typeface::createSystemTypefaceFor(res::robotoBold.data, res::robotoBold.size);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(regular->getName(), "Roboto");
    EXPECT_EQ(regular->getStyle(), "Regular");
    EXPECT_EQ(bold->getStyle(), "Bold");
}

TEST(Resources, IconTypefaceIsMadeOnceAndHasEveryGlyphTheInterfaceDraws)
{
    const juce::Typeface::Ptr first = res::iconTypeface();
    ASSERT_NE(first, nullptr);
    // Compares addresses, not contents. As first still holds a reference, a second typeface could
    // not reuse its address and pass by accident.
    EXPECT_EQ(res::iconTypeface().get(), first.get());
    EXPECT_EQ(first->getName(), "FontAwesome");

    // The list is kept by hand; a new glyph constant is checked only once it is added here.
    const juce::juce_wchar codePoints[] = {
        res::glyphs::caretUp, res::glyphs::caretRight,  res::glyphs::caretDown,    res::glyphs::caretLeft,
        res::glyphs::cross,   res::glyphs::minus,       res::glyphs::emptySquare,  res::glyphs::power,
        res::glyphs::eye,     res::glyphs::search,      res::glyphs::chevronLeft,  res::glyphs::chevronRight,
        res::glyphs::arrowRight, res::glyphs::arrowLeft,
    };
    const juce::Font font = juce::Font(first).withHeight(32.0f);
    for (juce::juce_wchar codePoint : codePoints)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, juce::String::charToString(codePoint), 0.0f, 32.0f);
        juce::Path outline;
        glyphs.createPath(outline);
        // A missing glyph would be drawn as nothing (or as the font's empty default glyph).
        EXPECT_GT(outline.getBounds().getWidth(), 5.0f) << std::hex << static_cast<int>(codePoint);
        EXPECT_GT(outline.getBounds().getHeight(), 5.0f) << std::hex << static_cast<int>(codePoint);
    }
}

TEST(Resources, EveryDrawingParsesWithItsViewBoxSize)
{
    // The sheet must hold the whole column: the nine heights add up to 860, with 20 pixels after
    // each and 10 at the top, so the last drawing ends at 1030. The widest reaches x = 410.
    juce::Image sheet(juce::Image::ARGB, 420, 1100, true);
    {
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(0xffa0a0a0u));
    }
    int y = 10;
    for (const DrawingCase& drawing : drawings)
    {
        SCOPED_TRACE(drawing.name);
        const auto drawable = res::createDrawable(*drawing.svg);
        // A failed ASSERT leaves the whole test, so the remaining drawings go unchecked and no
        // screenshot is saved.
        ASSERT_NE(drawable, nullptr);
        EXPECT_EQ(drawable->getWidth(), drawing.width);
        EXPECT_EQ(drawable->getHeight(), drawing.height);

        juce::Graphics g(sheet);
        drawable->drawAt(g, 10.0f, static_cast<float>(y), 1.0f);
        y += drawing.height + 20;
    }
    uitest::saveScreenshot(sheet, "artwork");
}

TEST(Resources, IconsAreOpaqueBlackAndRecolourCompletely)
{
    for (const DrawingCase& drawing : drawings)
    {
        if (!drawing.recoloured)
            continue;
        SCOPED_TRACE(drawing.name);
        const auto drawable = res::createDrawable(*drawing.svg);
        ASSERT_NE(drawable, nullptr);
        const juce::Image original = render(*drawable, drawing.width, drawing.height);
        const int blackPixels = uitest::countPixels(original, original.getBounds(), juce::Colour(0xff000000u), 0);
        // At least a twentieth of the area must be solid: a 128 x 96 icon needs more than 614 such
        // pixels, a 96 x 64 one more than 307. Antialiased edges are only partly opaque and so are
        // not solid black.
        EXPECT_GT(blackPixels, drawing.width * drawing.height / 20);

        // replaceColour changes the drawable in place, so it works on a copy.
        const auto copy = drawable->createCopy();
        copy->replaceColour(juce::Colour(0xff000000u), juce::Colour(0xffff0000u));
        const juce::Image recoloured = render(*copy, drawing.width, drawing.height);
        EXPECT_EQ(uitest::countPixels(recoloured, recoloured.getBounds(), juce::Colour(0xff000000u), 0), 0);
        // The shapes are unchanged, so each solid black pixel must turn solid red. An equal count
        // shows that nothing was lost or left in a third colour.
        EXPECT_EQ(uitest::countPixels(recoloured, recoloured.getBounds(), juce::Colour(0xffff0000u), 0), blackPixels);
    }
}

TEST(Resources, HeaderWavesUseTheirTwoGreens)
{
    const auto waves = res::createDrawable(res::headerWavesSvg);
    ASSERT_NE(waves, nullptr);
    const juce::Image image = render(*waves, 400, 60);
    EXPECT_GT(uitest::countPixels(image, image.getBounds(), juce::Colour(0xffcde7c8u), 1), 1000);
    EXPECT_GT(uitest::countPixels(image, image.getBounds(), juce::Colour(0xffe0f1e5u), 1), 1000);
    // The waves rise towards the right: the top-left corner is empty, the top-right corner is not.
    EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt(397, 5).getAlpha(), 0);
}

TEST(Resources, SteelTextureIsALightHorizontallyBrushedJpeg)
{
    // Must stop the test on failure, because the next lines index into the data.
    ASSERT_GT(res::steelTextureJpg.size, 3u);
    EXPECT_EQ(res::steelTextureJpg.data[0], 0xff); // JPEG start-of-image marker
    EXPECT_EQ(res::steelTextureJpg.data[1], 0xd8);
    const juce::Image texture = juce::ImageCache::getFromMemory(res::steelTextureJpg.data, static_cast<int>(res::steelTextureJpg.size));
    ASSERT_TRUE(texture.isValid());
    EXPECT_EQ(texture.getWidth(), 350);
    EXPECT_EQ(texture.getHeight(), 350);
    uitest::saveScreenshot(texture, "steel-texture");

    // Light: every pixel between 150 and 255 in brightness. Brushed horizontally: neighbours along
    // a row differ much less than neighbours along a column.
    double alongRows = 0.0, alongColumns = 0.0;
    // Both loops end at 348, which keeps the right and lower neighbours within the last index,
    // 349.
    for (int y = 0; y + 1 < 350; ++y)
        for (int x = 0; x + 1 < 350; ++x)
        {
            const float here = texture.getPixelAt(x, y).getPerceivedBrightness();
            // ASSERT ends the test at the first dark pixel instead of reporting up to 121801
            // failures.
            ASSERT_GT(here, 150.0f / 255.0f);
            alongRows += std::abs(here - texture.getPixelAt(x + 1, y).getPerceivedBrightness());
            alongColumns += std::abs(here - texture.getPixelAt(x, y + 1).getPerceivedBrightness());
        }
    // Both sums cover the same number of pairs, so they compare without averaging: with 100 along
    // the columns, the rows must stay below 50.
    EXPECT_LT(alongRows * 2.0, alongColumns);
}

TEST(Resources, TextThatDoesNotParseGivesNoDrawable)
{
    static const unsigned char notSvg[] = "<svg this is not";
    // Subtracting one leaves out the terminating zero, so the parser gets just the 16 characters
    // of an unclosed tag.
    EXPECT_EQ(res::createDrawable({notSvg, sizeof(notSvg) - 1}), nullptr);
}
