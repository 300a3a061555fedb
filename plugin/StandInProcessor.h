#pragma once

// StandInProcessor: STAND-IN for the product processor until the dereverberation engine exists.
// The plug-in factory wraps it so that the VST3 module builds, loads and runs with the plug-in's
// identity; it passes its input through (the framework's process) with no parameters and no
// latency. The product processor replaces it in createPluginFilter.
//
// Threading and allocation: as BaseAudioProcessor.

#include "framework/BaseAudioProcessor.h"

namespace quen::audio
{
class StandInProcessor final : public BaseAudioProcessor
{
public:
    std::string getName() override { return "Reclarus 3"; }
};
} // namespace quen::audio
