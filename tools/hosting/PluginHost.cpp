/*
 * Finds the VST3 classes in a bundle and turns the first of them into prepared plug-in instances.
 * The constructor fills the descriptions that createInstance later reads, and throws if there are
 * none, so a constructed host has a first description. The static helpers work on an instance the
 * caller already owns; the two state functions mirror each other by unpacking and packing the same
 * XML element.
 */
#include "tools/hosting/PluginHost.h"

#include <stdexcept>

namespace quen::hosting
{

PluginHost::PluginHost(const juce::File& bundle)
{
    format.findAllTypesForFile(descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
        throw std::runtime_error("No VST3 plug-in found in " + bundle.getFullPathName().toStdString());
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance(double sampleRate, int blockSize, int channels) const
{
    juce::String error;
    // The cast is needed because JUCE's creation call is not const, while this method is.
    auto instance = const_cast<juce::VST3PluginFormat&>(format).createInstanceFromDescription(getDescription(), sampleRate, blockSize, error);

    if (instance == nullptr)
        throw std::runtime_error("Cannot create the plug-in: " + error.toStdString());

    // The buses are enabled and the layout chosen before prepareToPlay, since a layout is
    // negotiated while the plug-in is not yet prepared. If the layout is refused, the unique_ptr
    // destroys the instance as the exception leaves.
    instance->enableAllBuses();

    if (channels > 0)
    {
        auto layout = instance->getBusesLayout();
        const auto set = juce::AudioChannelSet::canonicalChannelSet(channels);
        layout.getMainInputChannelSet() = set;
        layout.getMainOutputChannelSet() = set;

        if (!instance->setBusesLayout(layout))
            throw std::runtime_error("The plug-in does not accept " + std::to_string(channels) + " channels");
    }
    instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    instance->prepareToPlay(sampleRate, blockSize);
    return instance;
}

void PluginHost::runMessageLoop(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

juce::AudioProcessorParameter* PluginHost::findParameter(juce::AudioProcessor& processor, const juce::String& name)
{
    // If several parameters share the name, the first in the plug-in's order wins.
    for (auto* parameter : processor.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;

    return nullptr;
}

namespace
{
// The element of JUCE's host state record that holds the component's state in base 64.
constexpr const char* componentStateTag = "IComponent";
} // namespace

juce::MemoryBlock PluginHost::getComponentState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock record;
    plugin.getStateInformation(record);
    juce::MemoryBlock state;
    // A record that is not JUCE's binary XML, or that lacks the element, yields an empty block
    // rather than an error.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary(record.getData(), static_cast<int>(record.getSize())))
        if (const auto* element = xml->getChildByName(componentStateTag))
            state.fromBase64Encoding(element->getAllSubText());
    return state;
}

void PluginHost::setComponentState(juce::AudioPluginInstance& plugin, const void* data, std::size_t size)
{
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement(componentStateTag)->addTextElement(juce::MemoryBlock(data, size).toBase64Encoding());
    juce::MemoryBlock record;
    juce::AudioProcessor::copyXmlToBinary(xml, record);
    plugin.setStateInformation(record.getData(), static_cast<int>(record.getSize()));
}

} // namespace quen::hosting
