#pragma once

// The juce::AudioProcessorEditor a plug-in gives its host: it hosts the processor's own editor (a
// ProcessorUI), keeps the two sizes in step, adapts to hosts that need it, forwards the host's
// control-highlight questions, and has the editor's settings saved when it closes.
//
//     auto* ui = processor->createUI();
//     return new quen::ProcessorEditorWrapper(ui, *this, processor, [this](juce::Component* c) { saveUISettings(c); });
//
// Hosts: in one whose executable's name holds "edius" (any case) the editor keeps its size (no
// resize corner, no size saved); there and in one whose name holds "resolve" the editor is scaled by
// the main display's dots per inch / 96. Elsewhere the host may resize the editor within the UI's
// limits, and the UI's resize corner resizes the editor.
//
// Threading: message thread only. The wrapper keeps the processor alive while it exists.

#include "ui/ProcessorUI.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace quen
{
class ProcessorEditorWrapper : public juce::AudioProcessorEditor, public juce::ComponentListener
{
public:
    using SaveSettings = std::function<void(juce::Component*)>;

    // content: the processor's editor, owned (null when the processor's editor is no ProcessorUI).
    ProcessorEditorWrapper(juce::Component* content, juce::AudioProcessor& owner,
                           std::shared_ptr<audio::BaseAudioProcessor> processor, SaveSettings saveSettings);
    ~ProcessorEditorWrapper() override;

    // Whether the host named hostName keeps the editor at a fixed size.
    static bool hostFixesEditorSize(const juce::String& hostName);

    void paint(juce::Graphics&) override {}
    void resized() override;
    void setControlHighlight(juce::AudioProcessorEditor::ParameterControlHighlightInfo info) override;
    int getControlParameterIndex(juce::Component& component) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

    audio::ProcessorUI* getContent() const { return content; }

private:
    audio::ProcessorUI* content;
    std::shared_ptr<audio::BaseAudioProcessor> processor;
    SaveSettings saveSettings;
    std::unique_ptr<juce::Component> foreignContent; // an editor that is no ProcessorUI, owned too

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProcessorEditorWrapper)
};
} // namespace quen
