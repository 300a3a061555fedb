#include "plugin/ReclarusWrapper.h"

#include "plugin/PluginIdentity.h"

namespace quen
{
ReclarusWrapper::ReclarusWrapper(std::shared_ptr<audio::BaseAudioProcessor> productProcessor)
    : ProcessorWrapper(std::move(productProcessor), identity::productName, identity::productName, identity::versionText,
                       BusesProperties()
                           .withInput("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}
} // namespace quen
