// The About dialog offscreen: its fixed layout and texts, translations, the OK button, and the
// pixels of its artwork.
#include "tests/ui/UiTestSupport.h"
#include "ui/AboutDialog.h"

#include <gtest/gtest.h>

namespace
{
// Builds the dialog without a desktop window and checks it through its accessors, its child order
// and a rendered image. Each test makes its own dialog, but the translation mappings are shared by
// the whole process, so the struct here installs them for one scope and clears them at its end. It
// has to be declared before the dialog, which is then made with the mappings in place and
// destroyed before they go. Button clicks arrive as messages, so a test must pump the message loop
// before it looks at their effect.
struct ScopedTranslations
{
    explicit ScopedTranslations(const juce::String& text)
    {
        // JUCE takes ownership of the object, so nothing here deletes it. The false keeps the keys
        // case-sensitive.
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(text, false));
    }
    // Null deletes the current mappings and leaves texts untranslated; mappings set before this
    // object are not brought back.
    ~ScopedTranslations() { juce::LocalisedStrings::setCurrentMappings(nullptr); }
};
} // namespace

TEST(AboutDialog, FixedLayoutAndTexts)
{
    AboutDialog dialog;
    EXPECT_EQ(dialog.getBounds(), juce::Rectangle<int>(0, 0, 400, 240));
    EXPECT_NE(dynamic_cast<SteelTheme*>(&dialog.getLookAndFeel()), nullptr);

    // Listed in child order, since the loop pairs entry i with child i. Two children share the
    // name "quenLabel", so only order and bounds tell them apart.
    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds;
    } children[] = {
        {"okButton", {288, 200, 94, 24}},   {"versionLabel", {16, 112, 368, 24}}, {"copyrightLabel", {16, 192, 256, 40}},
        {"quenLabel", {16, 32, 368, 32}},   {"quenLabel", {13, 64, 371, 48}},
    };
    // Must be an assertion that stops the test: with fewer children, getChildComponent would
    // return null and the loop would dereference it.
    ASSERT_EQ(dialog.getNumChildComponents(), 5);
    for (int i = 0; i < 5; ++i)
    {
        auto* child = dialog.getChildComponent(i);
        EXPECT_EQ(child->getName(), children[i].name) << i;
        EXPECT_EQ(child->getBounds(), children[i].bounds) << i;
        EXPECT_TRUE(child->isVisible()) << i;
    }

    EXPECT_EQ(dialog.getOkButton().getButtonText(), "OK");
    EXPECT_EQ(dialog.getVersionLabel().getText(), "Version 3.0.4");
    EXPECT_EQ(dialog.getMakerLabel().getText(), "Quen Digital");
    EXPECT_EQ(dialog.getNameLabel().getText(), "#NAME");
    EXPECT_EQ(dialog.getCopyrightLabel().getText(),
              juce::String(juce::CharPointer_UTF8("Copyright \xc2\xa9 2026 Quen Digital. All rights reserved.")));
    dialog.setProductName("Reclarus 3");
    EXPECT_EQ(dialog.getNameLabel().getText(), "Reclarus 3");

    const struct
    {
        juce::Label* label;
        // Compared with the name the font asks for, so "Segoe UI" need not be installed.
        const char* typeface;
        float height;
        const char* style;
        juce::Justification justification;
    } labels[] = {
        {&dialog.getVersionLabel(), "<Sans-Serif>", 15.0f, "Regular", juce::Justification::centredLeft},
        {&dialog.getCopyrightLabel(), "<Sans-Serif>", 14.0f, "Regular", juce::Justification::topLeft},
        {&dialog.getMakerLabel(), "Segoe UI", 26.0f, "Bold", juce::Justification::bottomLeft},
        {&dialog.getNameLabel(), "Segoe UI", 48.0f, "Regular", juce::Justification::centredLeft},
    };
    for (const auto& l : labels)
    {
        // The style separates the traces of the two labels that share a name.
        SCOPED_TRACE(l.label->getName() + " " + l.style);
        EXPECT_EQ(l.label->getFont().getTypefaceName(), l.typeface);
        EXPECT_FLOAT_EQ(l.label->getFont().getHeight(), l.height);
        EXPECT_EQ(l.label->getFont().getTypefaceStyle(), l.style);
        EXPECT_EQ(l.label->getJustificationType(), l.justification);
        EXPECT_FALSE(l.label->isEditableOnSingleClick());
        EXPECT_FALSE(l.label->isEditableOnDoubleClick());
        EXPECT_EQ(l.label->findColour(juce::TextEditor::textColourId).getARGB(), 0xff000000u);
        EXPECT_EQ(l.label->findColour(juce::TextEditor::backgroundColourId).getARGB(), 0x00000000u);
    }
    EXPECT_EQ(dialog.getOkButton().findColour(juce::TextButton::buttonColourId).getARGB(), 0xffffda73u);
    EXPECT_EQ(dialog.getOkButton().findColour(juce::TextButton::buttonOnColourId).getARGB(), 0xffffda73u);

    // Resizing rearranges nothing.
    dialog.setSize(800, 600);
    EXPECT_EQ(dialog.getOkButton().getBounds(), juce::Rectangle<int>(288, 200, 94, 24));
}

TEST(AboutDialog, TextsAreTranslated)
{
    // The key is "Version" alone, so the number has to be joined on after the lookup.
    ScopedTranslations german("language: German\n"
                              "\"Version\" = \"Fassung\"\n"
                              "\"OK\" = \"Gut\"\n"
                              "\"#NAME\" = \"#NAME\"\n");
    AboutDialog dialog;
    EXPECT_EQ(dialog.getVersionLabel().getText(), "Fassung 3.0.4");
    EXPECT_EQ(dialog.getOkButton().getButtonText(), "Gut");
}

TEST(AboutDialog, OkHidesTheWindowThatHoldsIt)
{
    juce::Component window;
    window.setVisible(true);
    auto dialog = std::make_unique<AboutDialog>();
    window.addAndMakeVisible(*dialog);

    dialog->getOkButton().triggerClick();
    EXPECT_TRUE(uitest::pumpUntil([&] { return !window.isVisible(); }));
    // Only detaches the dialog; the unique_ptr still owns it.
    window.removeChildComponent(dialog.get());

    // Standing alone, OK does nothing (there is no window to hide).
    dialog->getOkButton().triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ(dialog->getParentComponent(), nullptr);
}

TEST(AboutDialog, PaintsTheArtworkOnWhite)
{
    AboutDialog dialog;
    dialog.setProductName("Reclarus 3");
    const auto image = uitest::snapshot(dialog);
    // Both sampled points lie outside the artwork and the label texts.
    EXPECT_EQ(image.getPixelAt(2, 2).getARGB(), 0xffffffffu);
    EXPECT_EQ(image.getPixelAt(30, 150).getARGB(), 0xffffffffu);
    // The light-green waves fill the artwork's rectangle (48, 20, 352, 100).
    int green = 0;
    for (int y = 20; y < 120; ++y)
        for (int x = 48; x < 400; ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // White and grey fail the margin of 8 over red: 255 > 263 is false. A pixel of (200,
            // 230, 190) counts, as 230 > 208 and 230 > 190.
            green += c.getGreen() > c.getRed() + 8 && c.getGreen() > c.getBlue() ? 1 : 0;
        }
    EXPECT_GT(green, 2000);
    uitest::saveScreenshot(image, "about_dialog");
}
