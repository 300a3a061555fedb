#pragma once

// PluginHost: loads a built VST3 bundle in this process through JUCE's VST3 hosting, headless, for
// the hosting test and the offline renderer.
//
//   juce::ScopedJuceInitialiser_GUI juce;                 // on the main thread, for the whole run
//   quen::hosting::PluginHost host(bundleFile);
//   auto plugin = host.createInstance(48000.0, 512);   // prepared, ready for processBlock
//   quen::hosting::PluginHost::runMessageLoop(100);    // let asynchronous notifications arrive
//
// Threading: construct, create instances and run the message loop on the main thread (JUCE's
// message thread). Allocation: free; nothing here runs on an audio thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quen::hosting
{

class PluginHost
{
public:
    // Scans the bundle's factory. Throws std::runtime_error when it holds no VST3 class.
    explicit PluginHost(const juce::File& bundle);

    // The description of the bundle's first (and in our case only) class.
    const juce::PluginDescription& getDescription() const { return *descriptions.getFirst(); }
    const juce::OwnedArray<juce::PluginDescription>& getDescriptions() const { return descriptions; }

    // A new instance, prepared for the sample rate and block size. With channels > 0 both main
    // buses get that many channels (JUCE's default set for the count: mono, stereo, ...) first;
    // with 0 they keep the plug-in's default layout. Throws std::runtime_error with JUCE's
    // message when the instance cannot be made, or the plug-in refuses the layout.
    std::unique_ptr<juce::AudioPluginInstance> createInstance(double sampleRate, int blockSize, int channels = 0) const;

    // Runs the message loop for the given time, so that the plug-in's asynchronous messages
    // (latency and parameter changes) reach the host side.
    static void runMessageLoop(int milliseconds);

    // The host parameter with exactly this name, or null.
    static juce::AudioProcessorParameter* findParameter(juce::AudioProcessor& processor, const juce::String& name);

    // The plug-in component's own state (what IComponent::getState writes, the VST2 framing
    // included), and a state handed to IComponent::setState as it is. JUCE's host keeps both
    // inside its own state record; these go through that record, so every byte given reaches the
    // module unchanged.
    static juce::MemoryBlock getComponentState(juce::AudioPluginInstance& plugin);
    static void setComponentState(juce::AudioPluginInstance& plugin, const void* data, std::size_t size);

private:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

} // namespace quen::hosting
