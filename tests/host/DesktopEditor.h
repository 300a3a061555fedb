#pragma once

// The plug-in's editor in a host's window, shared by the tests that open it on the virtual display.

#include "tools/hosting/PluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quen::hosting::test
{

// Opens the plug-in's editor on the desktop at a fixed place (40, 40), as a host's window shows it,
// and runs the message loop for settleMs so the window is mapped and painted. Null when the
// plug-in gives no editor.
inline std::unique_ptr<juce::AudioProcessorEditor> openEditorOnDesktop(juce::AudioPluginInstance& plugin,
                                                                         int settleMs)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return editor;
    editor->setTopLeftPosition(40, 40);
    editor->addToDesktop(0);
    editor->setVisible(true);
    PluginHost::runMessageLoop(settleMs);
    return editor;
}

} // namespace quen::hosting::test
