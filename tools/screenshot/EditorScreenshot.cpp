// Opens the built plug-in's editor as a host does and writes a PNG of it, for a person to look at.
//
//     reclarus-editor-screenshot <bundle.vst3> <out.png> [width height]
//
// Needs an X display with a window manager (tools/editor_screenshot.sh starts a virtual one). The
// plug-in's settings are read from and written to the caller's HOME, as in any host.
#include "tools/hosting/DesktopProbe.h"
#include "tools/hosting/PluginHost.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
    {
        std::fputs("usage: reclarus-editor-screenshot <bundle.vst3> <out.png> [width height]\n", stderr);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        const quen::hosting::PluginHost host(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
        auto plugin = host.createInstance(48000.0, 512);
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        if (editor == nullptr)
        {
            std::fputs("the plug-in made no editor\n", stderr);
            return 1;
        }
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(0);
        editor->setVisible(true);
        quen::hosting::PluginHost::runMessageLoop(800);
        if (argc == 5)
        {
            editor->setSize(juce::String(argv[3]).getIntValue(), juce::String(argv[4]).getIntValue());
            quen::hosting::PluginHost::runMessageLoop(800);
        }
        const juce::Image image = quen::hosting::DesktopProbe::grab(editor->getScreenBounds());
        const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
        out.deleteFile();
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat png;
        if (!image.isValid() || !stream.openedOk() || !png.writeImageToStream(image, stream))
        {
            std::fputs("could not grab or write the screenshot\n", stderr);
            return 1;
        }
        std::printf("%s (%d x %d)\n", out.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
        editor.reset();
        plugin.reset();
        quen::hosting::PluginHost::runMessageLoop(200);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
