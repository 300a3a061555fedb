// Opens the built plug-in's editor as a host does and writes a PNG of it, for a person to look at.
//
//     reclarus-editor-screenshot <bundle.vst3> <out.png> [width height] [--audio] [Name=value ...]
//
// --audio runs reverberant noise bursts through the plug-in in real time while the editor is open
// (LiveAudio), so that its display shows live data; each Name=value sets a parameter by its text
// before the editor opens ("ER mode=Estimate" shows the response view learning from the audio).
//
// Needs an X display with a window manager (tools/editor_screenshot.sh starts a virtual one). The
// plug-in's settings are read from and written to the caller's HOME, as in any host.
#include "tools/hosting/DesktopProbe.h"
#include "tools/hosting/LiveAudio.h"
#include "tools/hosting/OfflineRender.h"
#include "tools/hosting/PluginHost.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace
{
// Sets the parameter named before the first '=' to the value its text after it stands for.
bool setParameter(juce::AudioPluginInstance& plugin, const juce::String& assignment)
{
    const juce::String name = assignment.upToFirstOccurrenceOf("=", false, false).trim();
    const juce::String text = assignment.fromFirstOccurrenceOf("=", false, false).trim();
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
        {
            quen::hosting::setParameterFromText(*p, text);
            return true;
        }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fputs("usage: reclarus-editor-screenshot <bundle.vst3> <out.png> [width height] [--audio] [Name=value ...]\n",
                   stderr);
        return 2;
    }
    int width = 0;
    int height = 0;
    int next = 3;
    if (argc >= 5 && juce::String(argv[3]).containsOnly("0123456789"))
    {
        width = juce::String(argv[3]).getIntValue();
        height = juce::String(argv[4]).getIntValue();
        next = 5;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        const quen::hosting::PluginHost host(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
        auto plugin = host.createInstance(48000.0, 512);
        std::unique_ptr<quen::hosting::LiveAudio> audio;
        for (int i = next; i < argc; ++i)
        {
            const juce::String argument(argv[i]);
            if (argument == "--audio")
                audio = std::make_unique<quen::hosting::LiveAudio>(*plugin, 48000.0, 512);
            else if (!setParameter(*plugin, argument))
            {
                std::fprintf(stderr, "no parameter in \"%s\"\n", argv[i]);
                return 2;
            }
        }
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
        if (width > 0 && height > 0)
        {
            editor->setSize(width, height);
            quen::hosting::PluginHost::runMessageLoop(800);
        }
        if (audio != nullptr)
            quen::hosting::PluginHost::runMessageLoop(2500); // the display fills with live data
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
        audio.reset();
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
