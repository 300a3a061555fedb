/*
 * Ties the generic wrapper to one product. Both constructors pass the base the same identity texts
 * and stereo buses, then register the function that makes the editor. The path through create
 * opens the settings before the processor exists and hands both to the second constructor.
 */
#include "plugin/ReclarusWrapper.h"

#include "dereverb/ReclarusProcessor.h"
#include "plugin/PluginIdentity.h"
#include "ui/ReclarusUI.h"

namespace quen
{
namespace
{
ProcessorWrapper::BusesProperties productBuses()
{
    return ProcessorWrapper::BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}
} // namespace

std::unique_ptr<ReclarusWrapper> ReclarusWrapper::create(const PluginEnvironment& environment)
{
    // The product processor reports the product name (identity::productName) as its name.
    auto settings = prepareInstance(identity::productName, identity::productName, identity::versionText, environment);
    // The model is looked up below the common data folder alone, while the preset side gets both
    // the common and the user root.
    auto processor = std::make_shared<audio::ReclarusProcessor>(
        audio::ReclarusProcessor::modelFileBelow(environment.commonDataFolder),
        ProcessorSettingsManager::FolderRoots {environment.commonDataFolder, environment.userDataFolder});
    // Passing the opened settings selects the constructor without an environment, so the base
    // takes over this file object.
    return std::make_unique<ReclarusWrapper>(std::move(settings), std::move(processor));
}

ReclarusWrapper::ReclarusWrapper(std::shared_ptr<audio::BaseAudioProcessor> productProcessor,
                                 const PluginEnvironment& environment)
    : ProcessorWrapper(std::move(productProcessor), identity::productName, identity::productName, identity::versionText,
                       productBuses(), environment)
{
    // Set on the class, not on this processor, and only after the base constructor has finished.
    audio::ReclarusProcessor::setUIFactory(&createReclarusUI);
}

ReclarusWrapper::ReclarusWrapper(std::shared_ptr<SettingsFile> preparedSettings,
                                 std::shared_ptr<audio::BaseAudioProcessor> productProcessor)
    : ProcessorWrapper(std::move(preparedSettings), std::move(productProcessor), identity::productName,
                       identity::productName, identity::versionText, productBuses())
{
    audio::ReclarusProcessor::setUIFactory(&createReclarusUI);
}
} // namespace quen
