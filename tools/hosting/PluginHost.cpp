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
    auto instance = const_cast<juce::VST3PluginFormat&>(format).createInstanceFromDescription(getDescription(), sampleRate, blockSize, error);

    if (instance == nullptr)
        throw std::runtime_error("Cannot create the plug-in: " + error.toStdString());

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
    for (auto* parameter : processor.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;

    return nullptr;
}

} // namespace quen::hosting
