// The product editor through the VST3 module on the virtual display, with audio running as a host
// runs it: switching to the response view and learning early reflections from the audio, back to
// the spectrum view with the learned data kept, the emphasis switched on and a band dragged with
// the mouse, then closed and opened again with everything as it was. The host sees each edit in
// its parameters; the pixels show the views.
#include "tests/host/DesktopEditor.h"
#include "tests/host/HostedPlugin.h"
#include "tools/hosting/DesktopProbe.h"
#include "tools/hosting/LiveAudio.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using quen::hosting::DesktopProbe;
using quen::hosting::PluginHost;

juce::AudioProcessorParameter* parameter(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
            return p;
    return nullptr;
}

juce::String textOf(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    auto* p = parameter(plugin, name);
    return p == nullptr ? juce::String("(no parameter)") : p->getText(p->getValue(), 100);
}

// Writes the editor's pixels to <build>/tests/host/screenshots/<name>.png, for a person to look at.
void save(const juce::Image& image, const juce::String& name)
{
    const juce::File folder(RECLARUS_HOST_SCREENSHOT_DIR);
    folder.createDirectory();
    const juce::File file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

// Pixels of area bright enough to be text (the axes' labels are light grey on the dark panel).
int brightPixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
    return count;
}

// Toggled-on buttons are filled with the theme's amber.
bool looksOn(const juce::Image& image, juce::Point<int> p)
{
    const juce::Colour c = image.getPixelAt(p.x, p.y);
    return c.getRed() > 180 && c.getGreen() > 120 && c.getBlue() < 100;
}

struct EditorWindow
{
    explicit EditorWindow(juce::AudioPluginInstance& plugin)
        : editor(quen::hosting::test::openEditorOnDesktop(plugin, 800))
    {
    }
    juce::Point<int> at(int x, int y) const { return editor->getScreenPosition() + juce::Point<int>(x, y); }
    bool click(int x, int y) const
    {
        const bool clicked = DesktopProbe::click(at(x, y));
        PluginHost::runMessageLoop(500);
        return clicked;
    }
    juce::Image grab(juce::Rectangle<int> local) const
    {
        return DesktopProbe::grab(local + editor->getScreenPosition());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Editor coordinates at 736 x 400.
const juce::Point<int> learnButton{80, 352};
const juce::Point<int> emphasisButton{660, 334};
const juce::Rectangle<int> emphasisAxis{690, 60, 36, 180};
const juce::Rectangle<int> curveEditor{280, 64, 404, 168};

// Runs the message loop until condition holds (true) or 5 s pass (false): a loaded machine may
// take a while to deliver clicks and repaint.
bool waitFor(const std::function<bool()>& condition)
{
    for (int waited = 0; waited < 5000; waited += 50)
    {
        if (condition())
            return true;
        PluginHost::runMessageLoop(50);
    }
    return condition();
}

// The pixel of a frequency (Hz) and a gain (dB, -8 .. 8) in the curve editor at 48 kHz.
juce::Point<int> bandPixel(double hz, double db)
{
    const double x = std::log10(hz / 20.0) / std::log10(24000.0 / 20.0);
    const double y = (db + 8.0) / 16.0;
    return {curveEditor.getX() + juce::roundToInt(x * curveEditor.getWidth()),
            curveEditor.getBottom() - juce::roundToInt(y * curveEditor.getHeight())};
}
} // namespace

TEST(ProductEditorWindow, SwitchesViewsLearnsFromAudioDragsABandAndReopensAsItWas)
{
    // The editor opens at the size its settings file keeps. When the window tests share one process
    // (the sanitizer run), an earlier test has resized an editor and left its size there.
    juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Quen Digital/Reclarus3.prop")
        .deleteFile();
    auto plugin = quen::hosting::test::host().createInstance(48000.0, 512);
    quen::hosting::LiveAudio audio(*plugin, 48000.0, 512);
    {
        EditorWindow window(*plugin);
        ASSERT_NE(window.editor, nullptr);
        ASSERT_EQ(window.editor->getWidth(), 736);
        // The spectrum view: the emphasis axis carries its labels.
        EXPECT_TRUE(waitFor([&] { return brightPixels(window.grab({0, 0, 736, 400}), emphasisAxis) > 50; }));

        // "Learn": the response view, learning from the audio; the emphasis axis goes.
        ASSERT_TRUE(window.click(learnButton.x, learnButton.y));
        EXPECT_TRUE(waitFor([&] { return textOf(*plugin, "ER mode") == "Estimate"; })) << textOf(*plugin, "ER mode");
        EXPECT_TRUE(waitFor([&] { return brightPixels(window.grab({0, 0, 736, 400}), emphasisAxis) == 0; }));
        PluginHost::runMessageLoop(2500); // learning from the audio
        save(window.grab({0, 0, 736, 400}), "product_editor_response_view");

        // "Learn" again: the learned filter is enabled and the spectrum view is back.
        ASSERT_TRUE(window.click(learnButton.x, learnButton.y));
        EXPECT_TRUE(waitFor([&] { return textOf(*plugin, "ER mode") == "Enabled"; })) << textOf(*plugin, "ER mode");
        EXPECT_TRUE(waitFor([&] { return brightPixels(window.grab({0, 0, 736, 400}), emphasisAxis) > 50; }));
        // Learned data: the filter's power button shows on (it is on only with something learned).
        EXPECT_TRUE(waitFor([&] { return looksOn(window.grab({0, 0, 736, 400}), {196, 352}); }));
        save(window.grab({0, 0, 736, 400}), "product_editor_spectrum_view");

        // The emphasis on, and its low-mid band (500 Hz, 0 dB) dragged up and to the right.
        ASSERT_TRUE(window.click(emphasisButton.x, emphasisButton.y));
        ASSERT_TRUE(waitFor([&] { return textOf(*plugin, "Enable emphasis filter") == "On"; }));
        PluginHost::runMessageLoop(300); // the band handles drawn
        const auto from = window.at(bandPixel(500.0, 0.0).x, bandPixel(500.0, 0.0).y);
        ASSERT_TRUE(DesktopProbe::moveMouse(from));
        PluginHost::runMessageLoop(200);
        ASSERT_TRUE(DesktopProbe::setButton(true));
        PluginHost::runMessageLoop(200);
        for (int step = 1; step <= 10; ++step)
        {
            DesktopProbe::moveMouse(from + juce::Point<int>(4 * step, -4 * step));
            PluginHost::runMessageLoop(60);
        }
        DesktopProbe::setButton(false);
        waitFor([&] { return textOf(*plugin, "Low mid gain").getFloatValue() > 2.0f; });
        PluginHost::runMessageLoop(300);
        const float gain = textOf(*plugin, "Low mid gain").getFloatValue();
        const float frequency = textOf(*plugin, "Low mid frequency").getFloatValue();
        EXPECT_GT(gain, 2.0f) << textOf(*plugin, "Low mid gain");
        EXPECT_LT(gain, 6.0f);
        EXPECT_GT(frequency, 600.0f) << textOf(*plugin, "Low mid frequency");
        EXPECT_EQ(textOf(*plugin, "Low shelf gain").getFloatValue(), 0.0f) << "only the dragged band moves";
    }
    PluginHost::runMessageLoop(300);
    {
        EditorWindow again(*plugin);
        ASSERT_NE(again.editor, nullptr);
        EXPECT_EQ(textOf(*plugin, "ER mode"), "Enabled");
        EXPECT_EQ(textOf(*plugin, "Enable emphasis filter"), "On");
        // The spectra are drawn: the display holds many colours with audio running.
        EXPECT_TRUE(waitFor([&] { return DesktopProbe::countColours(again.grab(curveEditor), {0, 0, 404, 168}) > 30; }));
    }
    audio.stop();
    EXPECT_GT(audio.getBlocksProcessed(), 300);
    plugin->releaseResources();
}
