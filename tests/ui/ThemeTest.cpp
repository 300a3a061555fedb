// The theme base: how components find a theme and its palette, and what they read without one.
#include "tests/ui/UiTestSupport.h"
#include "ui/BaseTheme.h"

#include <gtest/gtest.h>

namespace
{
// The ids that the test with a plain look-and-feel walks through; a new palette id is covered
// there only once it is listed here.
const int paletteIds[] = {
    BaseTheme::foregroundColourId,     BaseTheme::contrastColourId, BaseTheme::accentColourId,
    BaseTheme::panelColourId,          BaseTheme::darkBackgroundColourId, BaseTheme::highlightColourId,
    BaseTheme::warningColourId,        BaseTheme::okColourId,
};

// A theme that overrides none of the base's defaults.
class MinimalTheme : public BaseTheme
{
public:
    // These bodies are empty or return fixed values, and no test here looks at them.
    // getInnerShadowColour and getFontScale are left alone, so the last test reads the base's own
    // answers.
    void drawPanelBackground(juce::Graphics&, int, int) override {}
    void drawProcessorHeader(juce::Graphics&, int, int, int, const juce::String&, const juce::String&,
                             juce::Colour) override
    {
    }
    float getHeaderTextWidth(const juce::String&) override { return 0.0f; }
    float getCurveLineThickness() override { return 1.0f; }
    void getCurveFillColours(juce::Colour, juce::Colour&, juce::Colour&) override {}
};
} // namespace

TEST(Theme, ComponentUnderAPlainLookAndFeelFindsNoThemeAndReadsBlackForEveryPaletteId)
{
    juce::LookAndFeel_V4 plain;
    juce::Component component;
    component.setLookAndFeel(&plain);

    EXPECT_EQ(BaseTheme::of(component), nullptr);
    // JUCE answers an id that nobody has set with opaque black, so components still get a usable
    // colour. The id is streamed in hex to tell which one failed.
    for (int id : paletteIds)
        EXPECT_EQ(component.findColour(id), juce::Colour(0xff000000u)) << std::hex << id;
    component.setLookAndFeel(nullptr);
}

TEST(Theme, ChildFindsItsParentsThemeAndItsPalette)
{
    uitest::TestTheme theme;
    juce::Component parent;
    juce::Component child;
    parent.addAndMakeVisible(child);
    // The theme is set on the parent alone, and after the child was added. The child has no
    // look-and-feel of its own, so both lookups have to climb to the parent.
    parent.setLookAndFeel(&theme);

    EXPECT_EQ(BaseTheme::of(child), &theme);
    EXPECT_EQ(child.findColour(BaseTheme::panelColourId), juce::Colour(uitest::TestTheme::panel));
    EXPECT_EQ(child.findColour(BaseTheme::accentColourId), juce::Colour(uitest::TestTheme::accent));
    parent.setLookAndFeel(nullptr);
}

TEST(Theme, ColourSetOnAComponentOverridesTheThemeForThatComponentOnly)
{
    uitest::TestTheme theme;
    juce::Component parent;
    juce::Component overridden;
    juce::Component sibling;
    parent.addAndMakeVisible(overridden);
    parent.addAndMakeVisible(sibling);
    parent.setLookAndFeel(&theme);

    // The colour is stored in the component itself. The checks below read it back there, then show
    // that neither the sibling nor the shared theme has changed.
    overridden.setColour(BaseTheme::accentColourId, juce::Colour(0xff123456u));

    EXPECT_EQ(overridden.findColour(BaseTheme::accentColourId), juce::Colour(0xff123456u));
    EXPECT_EQ(sibling.findColour(BaseTheme::accentColourId), juce::Colour(uitest::TestTheme::accent));
    EXPECT_EQ(theme.findColour(BaseTheme::accentColourId), juce::Colour(uitest::TestTheme::accent));
    parent.setLookAndFeel(nullptr);
}

TEST(Theme, BaseDefaultsAreNoInnerShadowAndUnitFontScale)
{
    MinimalTheme theme;
    // Alpha 0 is what counts as "no shadow"; the colour channels are not checked.
    EXPECT_EQ(theme.getInnerShadowColour().getAlpha(), 0);
    EXPECT_EQ(theme.getFontScale(), 1.0f);
    // JUCE's own defaults stay in force where a theme sets nothing.
    EXPECT_EQ(theme.findColour(juce::TextButton::buttonColourId),
              juce::LookAndFeel_V3().findColour(juce::TextButton::buttonColourId));
}
