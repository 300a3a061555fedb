#include "tools/hosting/OfflineRender.h"

#include <stdexcept>

namespace quen::hosting
{
namespace
{

void setParameters(juce::AudioPluginInstance& plugin, const RenderSettings& settings)
{
    for (const auto& [name, text] : settings.parameters)
    {
        auto* parameter = PluginHost::findParameter(plugin, name);

        if (parameter == nullptr)
        {
            juce::StringArray names;
            for (auto* p : plugin.getParameters())
                names.add("\"" + p->getName(1024) + "\"");
            throw std::runtime_error("Unknown parameter \"" + name.toStdString() + "\"; the plug-in has "
                                      + names.joinIntoString(", ").toStdString());
        }

        setParameterFromText(*parameter, text);
    }
}

// Runs one block through the plug-in: the block's input in, its output left in place.
void processBlock(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    plugin.processBlock(block, midi);
}

} // namespace

void setParameterFromText(juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const juce::String typed = text.trim();
    const int steps = parameter.getNumSteps();
    const bool choices = parameter.isDiscrete() && steps >= 2 && steps <= 1024;
    juce::StringArray choiceTexts;
    if (choices)
        for (int step = 0; step < steps; ++step)
        {
            const float value = static_cast<float>(step) / static_cast<float>(steps - 1);
            const auto choice = parameter.getText(value, 1024).trim();
            if (choice.equalsIgnoreCase(typed))
            {
                parameter.setValueNotifyingHost(value);
                return;
            }
            choiceTexts.add("\"" + choice + "\"");
        }

    // A number (at the start of the text, a unit may follow); anything else is refused rather than
    // read as 0.
    auto p = typed.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    if (!juce::CharacterFunctions::isDigit(*p))
        throw std::runtime_error("\"" + typed.toStdString() + "\" is no value of \"" + parameter.getName(1024).toStdString() + "\": "
                                 + (choices ? "neither one of its choices " + choiceTexts.joinIntoString(", ").toStdString() + " nor a number"
                                            : std::string("not a number")));
    parameter.setValueNotifyingHost(parameter.getValueForText(typed));
}

RenderResult renderOffline(const PluginHost& host, const juce::AudioBuffer<float>& input, double sampleRate,
                            const RenderSettings& settings)
{
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();
    const int blockSize = juce::jmax(1, settings.blockSize);

    auto plugin = host.createInstance(sampleRate, blockSize, channels);
    plugin->setNonRealtime(true);
    setParameters(*plugin, settings);

    // One silent block applies the parameters and lets the plug-in settle its latency; preparing
    // again then starts from silence with the latency of these settings.
    juce::AudioBuffer<float> block(juce::jmax(channels, plugin->getTotalNumOutputChannels()), blockSize);
    block.clear();
    processBlock(*plugin, block);
    PluginHost::runMessageLoop(20);
    plugin->releaseResources();
    plugin->prepareToPlay(sampleRate, blockSize);

    RenderResult result;
    result.latency = juce::jmax(0, plugin->getLatencySamples());
    result.output.setSize(channels, length);
    result.output.clear();

    // Feed the input, then silence, until latency + length output samples have come out.
    for (int produced = 0; produced < result.latency + length; produced += blockSize)
    {
        block.clear();
        const int available = juce::jlimit(0, blockSize, length - produced);
        for (int c = 0; c < channels && available > 0; ++c)
            block.copyFrom(c, 0, input, c, produced, available);

        processBlock(*plugin, block);

        // Block sample i is output sample produced + i - latency.
        const int first = juce::jmax(0, result.latency - produced);
        const int end = juce::jmin(blockSize, result.latency + length - produced);
        for (int c = 0; c < channels && end > first; ++c)
            result.output.copyFrom(c, produced + first - result.latency, block, c, first, end - first);
    }

    plugin->releaseResources();
    return result;
}

} // namespace quen::hosting
