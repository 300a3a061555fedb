// The plug-in's editor opened through the built VST3 module on a real (virtual) display, as a host
// opens it: its size, that it paints, resizing, closing and opening again with the size kept, and
// the endings a host may choose: the instance deleted right after its open editor, and the module
// unloaded while the About window is open.
//
// ctest starts the display (tests/ui/xvfb.sh) and names the file holding its name in
// RECLARUS_DISPLAY_FILE; HOME points at a scratch folder, so the plug-in's settings file is the
// test's own. RECLARUS_EDITOR_TEST_BUNDLE names another bundle to load instead of the build's (the
// sanitizer run loads a module built with AddressSanitizer into this host, its run-time library
// preloaded).
#include "tests/host/DesktopEditor.h"
#include "tests/host/HostedPlugin.h"
#include "tests/support/TestMain.h"
#include "tools/hosting/DesktopProbe.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using quen::hosting::DesktopProbe;
using quen::hosting::PluginHost;

const juce::File& bundle()
{
    static const juce::File file = [] {
        const char* other = std::getenv("RECLARUS_EDITOR_TEST_BUNDLE");
        return other != nullptr && *other != '\0' ? juce::File(other) : quen::hosting::test::bundle();
    }();
    return file;
}

const PluginHost& host()
{
    static const PluginHost instance(bundle());
    return instance;
}

// Runs the message loop until condition holds or five seconds have passed (a loaded machine may be
// slow to map and paint windows); returns the condition's value.
template <typename Condition>
bool waitFor(Condition condition)
{
    for (int i = 0; i < 50 && !condition(); ++i)
        PluginHost::runMessageLoop(100);
    return condition();
}

// Whether the editor's pixels on the screen hold the header's drawing (logo, title, buttons: many
// colours in its band) over the dark panel, which reaches the editor's bottom edge.
bool looksPainted(const juce::Rectangle<int>& bounds)
{
    const juce::Image pixels = DesktopProbe::grab(bounds);
    if (!pixels.isValid())
        return false;
    const juce::Colour panel = pixels.getPixelAt(bounds.getWidth() / 2, bounds.getHeight() - 2);
    return DesktopProbe::countColours(pixels, {0, 0, bounds.getWidth(), 40}) > 20 && panel.getBrightness() < 0.5f
           && panel.getBrightness() > 0.05f
           && pixels.getPixelAt(bounds.getWidth() - 12, 12).getBrightness() - panel.getBrightness() > 0.4f;
}

// The host's editor window: the editor on the desktop at a fixed place.
struct OpenEditor
{
    explicit OpenEditor(juce::AudioPluginInstance& plugin)
        : editor(quen::hosting::test::openEditorOnDesktop(plugin, 600))
    {
    }
    // The editor is deleted with its window (as a host closes it): the embedded plug-in window goes
    // first, then the host's.
    juce::Rectangle<int> screenBounds() const { return editor->getScreenBounds(); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void expectPainted(const juce::Rectangle<int>& bounds)
{
    EXPECT_TRUE(waitFor([&] { return looksPainted(bounds); })) << "the editor at " << bounds.toString() << " is not painted";
}

TEST(EditorWindow, OpensPaintsResizesClosesAndReopensAtTheSavedSize)
{
    auto plugin = host().createInstance(48000.0, 512);
    ASSERT_TRUE(plugin->hasEditor());
    {
        OpenEditor window(*plugin);
        ASSERT_NE(window.editor, nullptr);
        EXPECT_EQ(window.editor->getWidth(), 736);
        EXPECT_EQ(window.editor->getHeight(), 400);
        expectPainted(window.screenBounds());

        window.editor->setSize(900, 520);
        waitFor([&] { return window.editor->getWidth() == 900 && window.editor->getHeight() == 520; });
        EXPECT_EQ(window.editor->getWidth(), 900);
        EXPECT_EQ(window.editor->getHeight(), 520);
        expectPainted(window.screenBounds());

        // Smaller than the editor's first size: the plug-in keeps its smallest size.
        window.editor->setSize(500, 300);
        PluginHost::runMessageLoop(600);
        EXPECT_GE(window.editor->getWidth(), 736);
        EXPECT_GE(window.editor->getHeight(), 400);
        window.editor->setSize(900, 520);
        PluginHost::runMessageLoop(400);
    }
    PluginHost::runMessageLoop(200);
    {
        OpenEditor again(*plugin);
        ASSERT_NE(again.editor, nullptr);
        EXPECT_EQ(again.editor->getWidth(), 900);
        EXPECT_EQ(again.editor->getHeight(), 520);
        expectPainted(again.screenBounds());
    }
    plugin->releaseResources();
}

TEST(EditorWindow, InstanceDeletedRightAfterItsOpenEditor)
{
    for (int round = 0; round < 2; ++round)
    {
        auto plugin = host().createInstance(48000.0, 512);
        auto window = std::make_unique<OpenEditor>(*plugin);
        ASSERT_NE(window->editor, nullptr);
        plugin->setCurrentProgram(1); // the header hears of it asynchronously
        window.reset();
        plugin.reset(); // no message loop in between: whatever the editor left queued must not run on freed memory
        PluginHost::runMessageLoop(300);
    }
}

TEST(EditorWindow, ModuleUnloadedWithTheAboutWindowOpen)
{
    {
        // A host of its own, so that the module is unloaded at its end.
        PluginHost ownHost(bundle());
        auto plugin = ownHost.createInstance(48000.0, 512);
        auto window = std::make_unique<OpenEditor>(*plugin);
        ASSERT_NE(window->editor, nullptr);
        const auto bounds = window->screenBounds();

        // The settings menu, then its last item (About) by keyboard.
        ASSERT_TRUE(waitFor([&] { return looksPainted(bounds); }));
        ASSERT_TRUE(DesktopProbe::click({bounds.getRight() - 24, bounds.getY() + 20}));
        PluginHost::runMessageLoop(600);
        ASSERT_TRUE(DesktopProbe::pressKey("Up"));
        PluginHost::runMessageLoop(200);
        ASSERT_TRUE(DesktopProbe::pressKey("Return"));
        PluginHost::runMessageLoop(800);

        // The About window is on the screen: a white dialog centred on the editor.
        const auto centre = bounds.getCentre();
        EXPECT_TRUE(waitFor([&] {
            const juce::Image pixels = DesktopProbe::grab({centre.x - 100, centre.y - 40, 200, 80});
            return pixels.isValid() && pixels.getPixelAt(100, 40).getBrightness() > 0.9f;
        })) << "no About window";

        window.reset();
        plugin.reset();
    }
    PluginHost::runMessageLoop(300);
    SUCCEED(); // no crash at unload
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    quen::testsupport::useTestDisplay();
    const quen::testsupport::ScratchHome home("reclarus-editor-test-");
    if (!home.isReady() || !quen::hosting::test::writeUserPreset())
        return 1;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
