#pragma once

// The AAX module's description of itself, as JUCE 7.0.5's AAX client gives it when an AAX host
// registers the module: the effect under its identifier with the manufacturer, package names and
// version; the effect's names, categories, meters and page table; and one component per pair of
// main stem formats that the host supports and the plug-in accepts, each with its codes and
// plug-in ids.
//
//     RecordingCollection host;          // any Collection
//     if (quen::aax::describe(host) != quen::aax::DescribeResult::success) ...
//
// The values come from JUCE's plug-in settings (aax/AaxIdentity.cmake and plugin/CMakeLists.txt),
// the pairs from a temporary instance of the plug-in made through its createPluginFilter, which
// exists only during the description.
//
// Threading: the host's thread; describe() holds JUCE's GUI initialiser while it runs.
// Allocation: the temporary instance and JUCE's layout objects.

#include "aax/DescriptionInterfaces.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace quen::aax
{
enum class DescribeResult
{
    success,
    noDescriptor,   // the host gave no effect descriptor
};

using InstanceFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

// The temporary instance as JUCE's AAX client makes it: createPluginFilter with JUCE's wrapper
// type set to AAX.
std::unique_ptr<juce::AudioProcessor> makeTemporaryInstance();

DescribeResult describe(Collection& collection, const InstanceFactory& makeInstance = makeTemporaryInstance);

// Whether the host supports the format: what its feature information says, or, when it says
// nothing, whether the format is basic.
bool hostSupports(StemFormat format, const StemFormatSupport* support);

// The plug-in's full bus layout for the pair of main layouts, or nothing when the plug-in does
// not accept them. With one bus each way, that is the main layouts themselves when the plug-in
// supports them; side-chain and auxiliary output buses are set as JUCE's AAX client sets them.
std::optional<juce::AudioProcessor::BusesLayout> fullLayoutFromMainLayouts(const juce::AudioProcessor& plugin,
                                                                            const juce::AudioChannelSet& mainInput,
                                                                            const juce::AudioChannelSet& mainOutput);
} // namespace quen::aax
