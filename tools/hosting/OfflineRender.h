#pragma once

// Offline rendering through a hosted plug-in: a whole signal in, the processed signal of the same
// length out, with the plug-in's reported latency removed.
//
//   quen::hosting::RenderSettings settings;
//   settings.parameters = { { "Processing mode", "Other" } };
//   auto result = quen::hosting::renderOffline(host, input, 48000.0, settings);
//
// Threading: the main thread (JUCE's message thread), like PluginHost. Allocation: free.

#include "tools/hosting/PluginHost.h"

#include <utility>
#include <vector>

namespace quen::hosting
{

struct RenderSettings
{
    int blockSize = 512;
    // Host parameters by name, each set from its text through the plug-in's own text conversion.
    std::vector<std::pair<juce::String, juce::String>> parameters;
};

struct RenderResult
{
    juce::AudioBuffer<float> output;   // the input's channel and sample counts
    int latency = 0;                   // the samples removed from the start
};

// Sets a host parameter from a text: for a discrete parameter the step whose text it is (case
// ignored), otherwise the plug-in's own reading of a number at the start of the text. Throws
// std::runtime_error, naming the choices, for a text that is neither.
void setParameterFromText(juce::AudioProcessorParameter& parameter, const juce::String& text);

// Throws std::runtime_error when the plug-in cannot be created for the input's channel count, or
// a parameter name is unknown (the text lists the plug-in's parameter names).
RenderResult renderOffline(const PluginHost& host, const juce::AudioBuffer<float>& input, double sampleRate,
                            const RenderSettings& settings);

} // namespace quen::hosting
