/*
 * Puts a processor's editor inside the one the host sees and keeps both the same size from either
 * side. A host resize goes through resized to the content, and a content resize comes back through
 * componentMovedOrResized; the exchange ends because JUCE reports no resize for unchanged bounds.
 * An editor of another type is just held until destruction, and the calls meant for the content
 * are skipped.
 */
#include "ui/ProcessorEditorWrapper.h"

namespace quen
{
ProcessorEditorWrapper::ProcessorEditorWrapper(juce::Component* component, juce::AudioProcessor& owner,
                                               std::shared_ptr<audio::BaseAudioProcessor> shared, SaveSettings save)
    : juce::AudioProcessorEditor(owner),
      content(dynamic_cast<audio::ProcessorUI*>(component)),
      processor(std::move(shared)),
      saveSettings(std::move(save))
{
    if (content == nullptr)
    {
        foreignContent.reset(component);
        return;
    }
    content->prepareForEditor();
    addAndMakeVisible(*content);

    const juce::String host = content->getServices().hostName ? content->getServices().hostName() : juce::String();
    const bool edius = hostFixesEditorSize(host);
    if (edius)
        content->disableResizing();
    if (edius || host.containsIgnoreCase("resolve"))
        setScaleFactor(static_cast<float>(content->getServices().displayScale ? content->getServices().displayScale() : 1.0));

    content->addComponentListener(this);
    setSize(content->getWidth(), content->getHeight());

    if (content->isResizable())
    {
        const auto& limits = content->getConstrainer();
        setResizable(true, false);
        // A maximum below the minimum is raised to it, so a minimum of 400 with a maximum of 0
        // becomes 400 to 400.
        setResizeLimits(limits.getMinimumWidth(), limits.getMinimumHeight(), std::max(limits.getMaximumWidth(), limits.getMinimumWidth()),
                        std::max(limits.getMaximumHeight(), limits.getMinimumHeight()));
    }
}

ProcessorEditorWrapper::~ProcessorEditorWrapper()
{
    if (content != nullptr)
    {
        // The callback receives the live content, so it has to run before the delete below.
        if (saveSettings)
            saveSettings(content);
        content->removeComponentListener(this);
        delete content;
        content = nullptr;
    }
    foreignContent.reset();
    // Released last, so that the wrapper's share keeps the processor alive until its editor is
    // gone.
    processor.reset();
}

bool ProcessorEditorWrapper::hostFixesEditorSize(const juce::String& hostName)
{
    return hostName.containsIgnoreCase("edius");
}

void ProcessorEditorWrapper::resized()
{
    if (content != nullptr)
        content->setBounds(content->getX(), content->getY(), getWidth(), getHeight());
}

void ProcessorEditorWrapper::setControlHighlight(juce::AudioProcessorEditor::ParameterControlHighlightInfo info)
{
    if (content != nullptr)
        content->setControlHighlight(info.parameterIndex, info.isHighlighted, info.suggestedColour);
}

int ProcessorEditorWrapper::getControlParameterIndex(juce::Component& component)
{
    return content != nullptr ? content->getControlParameterIndex(component) : -1;
}

void ProcessorEditorWrapper::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    if (wasResized && &component == content)
        setSize(content->getWidth(), content->getHeight());
}
} // namespace quen
