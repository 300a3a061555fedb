#pragma once

// ReclarusWrapper: the plug-in's concrete juce::AudioProcessor: the processor wrapper with the
// product's names, version and buses (one stereo input bus "Input", one stereo output bus
// "Output"), reading the product's older chunk layout too.
//
// create (called by createPluginFilter, PluginEntry.cpp) makes one per instance: it opens the
// settings file and chooses the language with its translations first, then makes the product
// processor, so that the processor's translated texts (parameter choices, preset list) are the
// same for the first instance of a process as for every later one.
//
//     auto plugin = quen::ReclarusWrapper::create(quen::PluginEnvironment::standard());
//
// Threading and allocation: as ProcessorWrapper.

#include "plugin/ProcessorWrapper.h"

#include <memory>

namespace quen
{
class ReclarusWrapper final : public ProcessorWrapper
{
public:
    // A new instance around a new product processor whose model and presets lie below the
    // environment's folders.
    static std::unique_ptr<ReclarusWrapper> create(const PluginEnvironment& environment);

    // Around a processor of the caller's (which chooses the language after it was made).
    explicit ReclarusWrapper(std::shared_ptr<audio::BaseAudioProcessor> productProcessor,
                             const PluginEnvironment& environment = PluginEnvironment::standard());
    ReclarusWrapper(std::shared_ptr<SettingsFile> preparedSettings,
                    std::shared_ptr<audio::BaseAudioProcessor> productProcessor);

    // The product's editor (ReclarusUI).
    juce::Component* createProcessorUI() override;

protected:
    // Chunks of version 0x20002 or lower carry the preset name before the processor state.
    bool readsNameFirstLayout() const override { return true; }
};
} // namespace quen
