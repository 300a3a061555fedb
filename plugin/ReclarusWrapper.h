#pragma once

// ReclarusWrapper: the plug-in's concrete juce::AudioProcessor: the processor wrapper with the
// product's names, version and buses (one stereo input bus "Input", one stereo output bus
// "Output"), reading the product's older chunk layout too.
//
// createPluginFilter (PluginEntry.cpp) makes one per instance around a new processor.
//
// Threading and allocation: as ProcessorWrapper.

#include "plugin/ProcessorWrapper.h"

namespace quen
{
class ReclarusWrapper final : public ProcessorWrapper
{
public:
    explicit ReclarusWrapper(std::shared_ptr<audio::BaseAudioProcessor> productProcessor);

protected:
    // Chunks of version 0x20002 or lower carry the preset name before the processor state.
    bool readsNameFirstLayout() const override { return true; }
};
} // namespace quen
