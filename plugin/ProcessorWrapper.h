#pragma once

// ProcessorWrapper: the juce::AudioProcessor that JUCE's plug-in clients drive, around a processor
// of the framework (BaseAudioProcessor) held by a shared pointer. It translates between the host's
// world (buses and channel sets, buffers of any length, latency in samples, programs, state
// chunks) and the processor's (channel formats, signal blocks, latency records, presets), and owns
// nothing of the signal processing.
//
//     auto processor = std::make_shared<MyProcessor>();
//     auto* wrapper = new ProcessorWrapper(processor, "Product", "Product", "1.2.3",
//                                          BusesProperties().withInput(...).withOutput(...));
//
// Audio path: the main input bus becomes a signal block; the processor's result goes through a
// re-blocking queue that starts with L zero samples while the processor has a processing latency
// L >= 1, so the host gets blocks of exactly its length, delayed by the reported latency. Output
// channels the result does not cover are silent. Any exception from the processor (of any type)
// is written to the standard error stream and the block is silent; the next block runs normally.
// When the processor refuses the host's formats (a sample rate outside its range), the audio
// passes through unchanged with no latency, and the standard error stream says so once.
//
// Editor: every instance holds the module's one shared dark theme (the first creates it, the last
// deletes it); createEditor makes it JUCE's default look and feel, makes the processor's editor,
// restores its settings (in a host that fixes the editor's size, without the size) and wraps it in
// a ProcessorEditorWrapper, which saves the settings again when the host closes the editor.
//
// Settings and language: each instance holds the process's one object for its settings file
// (SettingsFile.h, below the environment's user data folder) and chooses the user-interface
// language with its translations for the whole module (Localisation.h) before anything of it is
// translated; the product's entry does that before it makes the processor (prepareInstance). The
// processor's persistent settings are applied at the end of construction; the destructor stores
// the language code and the processor's settings. The editor's settings go through
// saveUISettings and loadUISettings; a language picked in the Preferences is the process-wide
// language, which the next construction reads back from the file.
//
// State: the chunk (StateChunk.h) around the processor's binary state and the preset manager's
// current preset name. A chunk is validated as a whole before anything is applied; a malformed one
// changes nothing.
//
// Latency: preparation reports the processor's latency to JUCE at once. A change that the audio
// callback sees is handed to the message thread, which reports it within a timer period (50 ms):
// JUCE's notification of the host posts a message, which takes the message queue's process-wide
// lock and may allocate, so the audio thread never calls it.
//
// Threading: the audio callback runs on the host's audio thread (JUCE holds its callback lock);
// construction, preparation, state, programs and destruction on the host's other threads, never at
// the same time as the callback's preparation; the latency timer on the message thread. The latency
// fields and the queue belong to prepareToPlay and the audio callback; the latency to report is
// handed over atomically. The wrapper takes no lock of its own.
// Allocation: prepareToPlay makes the input block, the queue and the output block for the host's
// largest block; the audio callback then allocates nothing of its own, also when the processing
// latency changes (the queue's leading zeros are a count, not samples). Blocks longer than the
// host announced, more input buses than at preparation, and the processor's own needs aside.

#include "framework/BaseAudioProcessor.h"
#include "framework/ProcessorSettingsManager.h"
#include "framework/SampleRing.h"
#include "plugin/PluginEnvironment.h"
#include "plugin/SettingsFile.h"
#include "plugin/StateRefusal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace quen
{
class ProcessorWrapper : public juce::AudioProcessor,
                         public audio::BaseAudioProcessor::Listener,
                         public juce::VSTCallbackHandler,
                         public StateRefusal,
                         private juce::Timer
{
public:
    using juce::AudioProcessor::BusesProperties;

    // settingsName names the settings and translation files; pluginName is shown after the
    // manufacturer. Opens the settings file and chooses the language (prepareInstance with the
    // processor's name), then creates one host parameter per processor parameter, in index order.
    ProcessorWrapper(std::shared_ptr<audio::BaseAudioProcessor> processor, const juce::String& settingsName,
                     const juce::String& pluginName, const juce::String& versionText, const BusesProperties& buses,
                     const PluginEnvironment& environment = PluginEnvironment::standard());

    // The same around a settings file that prepareInstance returned before the processor was made.
    ProcessorWrapper(std::shared_ptr<SettingsFile> preparedSettings, std::shared_ptr<audio::BaseAudioProcessor> processor,
                     const juce::String& settingsName, const juce::String& pluginName, const juce::String& versionText,
                     const BusesProperties& buses);

    // What an instance does before its processor exists: opens the shared settings file of
    // settingsName, then chooses the language and loads its translations for processorName (the
    // name the processor will report) and settingsName.
    static std::shared_ptr<SettingsFile> prepareInstance(const juce::String& processorName,
                                                         const juce::String& settingsName,
                                                         const juce::String& versionText,
                                                         const PluginEnvironment& environment);
    ~ProcessorWrapper() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void updateTrackProperties(const TrackProperties& properties) override;

    // Programs are the entries of the processor's preset list (the reset entry first); without a
    // preset manager there is one program, "Default". A program change within 200 ms of a state
    // restore (successful or not) is ignored.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& name) override;

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int size) override;
    void getCurrentProgramStateInformation(juce::MemoryBlock& destination) override;
    void setCurrentProgramStateInformation(const void* data, int size) override;
    std::uint64_t refusedStates() const override { return refusedStateCount; }

    // Own operations.
    virtual juce::String getPluginName() const { return pluginName; }

    // The processor's editor for createEditor: the processor's createUI here; a product whose
    // processor cannot make its editor (the engine sits below the user interface) makes it here.
    virtual juce::Component* createProcessorUI();

    // The state chunk of the processor's current state.
    void writeStateChunk(juce::OutputStream& stream);
    // Validates the chunk and applies it; false, with nothing changed, when it is malformed or not
    // this plug-in's.
    bool readStateChunk(juce::InputStream& stream);

    std::int32_t getVersionNumber() const;

    // Tells JUCE (and so the host) the latency that the audio callback last saw, when it differs
    // from what JUCE has. The wrapper's timer calls it on the message thread.
    void reportLatencyToHost();
    const std::shared_ptr<audio::BaseAudioProcessor>& getProcessor() const { return processor; }
    SettingsFile& getSettingsFile() const { return *settingsFile; }

    // The editor's settings (its persistent settings: size and tooltips) in the settings file, for
    // an editor content that is a ProcessorUI (anything else is left alone). Saved by the editor
    // wrapper when it closes; restored into a new UI before the editor wrapper is made, the size
    // clamped to the UI's constrainer and the main display's user area.
    void saveUISettings(juce::Component* content);
    void loadUISettings(juce::Component* content);

    // juce::VSTCallbackHandler (JUCE's VST2 client only).
    juce::pointer_sized_int handleVstPluginCanDo(juce::int32 index, juce::pointer_sized_int value, void* ptr, float opt) override;
    juce::pointer_sized_int handleVstManufacturerSpecific(juce::int32 index, juce::pointer_sized_int value, void* ptr, float opt) override;
    void handleVstHostCallbackAvailable(std::function<VstHostCallbackType>&& callback) override;

protected:
    // The host application's full path (JUCE's PluginHostType); the editor adapts to some hosts.
    virtual juce::String getHostPath() const;

    // Whether chunks of version 0x20002 or lower carry the preset name before the processor state
    // (the product's older layout); the base reads every version as the current layout.
    virtual bool readsNameFirstLayout() const { return false; }

private:
    // The preset manager's current preset name (empty without one), and setting it after a
    // restore (its listeners hear it; nothing without a preset manager).
    juce::String getCurrentPresetName() const;
    void setCurrentPresetName(const juce::String& name);

    void processAudio(juce::AudioBuffer<float>& buffer, bool bypass);
    audio::Signal<> runProcessor(juce::AudioBuffer<float>& buffer, bool bypass);
    // The bus's part of the buffer copied into block (resized to its channels and length).
    static void copyBus(const juce::AudioBuffer<float>& bus, audio::Signal<>& block);
    void primeQueue(int latency);
    // Reports a latency that the audio callback saw (juce::Timer, on the message thread).
    void timerCallback() override;
    // Fills the output bus with length samples: the queue's leading zeros, then queued samples.
    void writeFromQueue(juce::AudioBuffer<float>& output, int length);

    std::shared_ptr<SettingsFile> settingsFile;   // shared with the other instances of the process
    const juce::String pluginName;
    const std::int32_t pluginCode;
    const juce::String settingsName;
    const int majorVersion;
    const juce::String versionText;
    const int maximumChannels;
    std::uint32_t restoreTime = 0;
    std::uint64_t refusedStateCount = 0;   // states given that were malformed or not this plug-in's
    int processingLatencySeen = 0;
    int reportedLatencySeen = 0;
    std::atomic<int> latencyToReport { 0 };   // for the message thread
    std::shared_ptr<audio::BaseAudioProcessor> processor;
    ProcessorSettingsManager* const presets;   // the processor's preset manager, or null
    // The re-blocking queue: queueSilence zero samples come first, then the samples in queue.
    audio::SampleRing queue;
    std::int64_t queueSilence = 0;
    audio::Signal<> inputBlock;                // the main input bus, as the processor gets it
    std::vector<audio::Signal<>> busInputs;    // every input bus, when there are several
    std::vector<audio::Signal<>> busOutputs;
    audio::Signal<> outputBlock;               // what leaves the queue for the host
    bool formatsRefused = false;               // the processor refused the last preparation's formats
    double refusedRateReported = 0.0;          // the sample rate the standard error stream was told about
};
} // namespace quen
