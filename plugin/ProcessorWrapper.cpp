/*
 * Presents a framework processor to the host as a JUCE plug-in. Construction opens the settings
 * and language first, then exposes the parameters and loads the stored settings; prepareToPlay
 * agrees formats and sizes the buffers. Each audio callback copies the input buses, runs the
 * processor and writes its result directly or, when it has latency, through a queue that starts
 * with that much silence. The audio thread leaves latency changes in a shared value that a timer
 * passes to the host. State travels as a chunk around the processor's own data, and a restore
 * briefly blocks program changes.
 */
#include "plugin/ProcessorWrapper.h"

#include "framework/MemoryStream.h"
#include "framework/Translation.h"
#include "plugin/ChannelMapping.h"
#include "plugin/HostRules.h"
#include "plugin/Localisation.h"
#include "plugin/ParameterWrapper.h"
#include "plugin/PersistentSettings.h"
#include "plugin/PluginIdentity.h"
#include "plugin/StateChunk.h"
#include "ui/DarkTheme.h"
#include "ui/ProcessorEditorWrapper.h"
#include "ui/ProcessorUI.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace quen
{
namespace
{
// A program change that arrives this soon after a state restore is the host replaying its program
// list over the restored state: it is ignored.
constexpr std::uint32_t programChangeGuardMilliseconds = 200;

// How soon the message thread reports a latency change that the audio callback saw.
constexpr int latencyReportMilliseconds = 50;

// Writes an exception's text to the standard error stream: the plug-in has no log file.
void reportException(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// Call this from inside a catch block only: the bare throw rethrows the exception being handled,
// and with none active it would end the process through std::terminate.
void reportCurrentException()
{
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        reportException(e.what());
    }
    catch (...)
    {
        reportException("Unknown exception in the audio processor");
    }
}
} // namespace

std::shared_ptr<SettingsFile> ProcessorWrapper::prepareInstance(const juce::String& processorName,
                                                               const juce::String& settingsName,
                                                               const juce::String& versionText,
                                                               const PluginEnvironment& environment)
{
    // Only the major version goes into the options, so 3.0.4 and 3.1.0 both give 3 and ask for the
    // same settings.
    const auto options = SettingsFile::makeOptions(settingsName, majorVersionFromText(versionText));
    auto settings = SettingsFile::openShared(SettingsFile::locate(environment.userDataFolder, options), options);
    // Localisation receives the opened settings file, so it has to come after openShared.
    localisation::initialiseLocalisation(processorName, settingsName, *settings, environment);
    return settings;
}

// Delegating makes prepareInstance run while the arguments are evaluated, before the
// AudioProcessor base or any member exists. The parameters created in the other constructor
// therefore find the language already chosen. The owner must not be null, as its name is read
// here.
ProcessorWrapper::ProcessorWrapper(std::shared_ptr<audio::BaseAudioProcessor> owner, const juce::String& settings,
                                   const juce::String& plugin, const juce::String& version,
                                   const BusesProperties& buses, const PluginEnvironment& environment)
    : ProcessorWrapper(prepareInstance(juce::String::fromUTF8(owner->getName().c_str()), settings, version, environment),
                       owner, settings, plugin, version, buses)
{
}

// The initialiser of presets reads processor, so the class must declare processor first. The
// result is a borrowed pointer into the same object, null when the processor manages no presets,
// and valid only as long as processor holds it.
ProcessorWrapper::ProcessorWrapper(std::shared_ptr<SettingsFile> preparedSettings,
                                   std::shared_ptr<audio::BaseAudioProcessor> owner, const juce::String& settings,
                                   const juce::String& plugin, const juce::String& version,
                                   const BusesProperties& buses)
    : juce::AudioProcessor(buses),
      settingsFile(std::move(preparedSettings)),
      pluginName(plugin),
      pluginCode(identity::pluginCode),
      settingsName(settings),
      majorVersion(majorVersionFromText(version)),
      versionText(version),
      maximumChannels(identity::maximumChannels),
      processor(std::move(owner)),
      presets(dynamic_cast<ProcessorSettingsManager*>(processor.get()))
{
    // The settings file is open and the language chosen (prepareInstance).
    SharedDarkTheme::acquire();

    processor->setProperty(6, settingsName.toStdString());   // the name the processor's settings go by
    processor->addListener(this);

    // Indices without a parameter are skipped, so JUCE's numbering can differ from the
    // processor's: if index 1 is absent, processor index 2 becomes JUCE parameter 1. Each
    // ParameterWrapper is given the processor's own index for this reason. JUCE takes ownership of
    // the added objects.
    for (int index = 0; index < processor->getNumParameters(); ++index)
        if (processor->hasParameter(index))
            addParameter(new ParameterWrapper(processor, index));

    settings::loadProcessorSettings(*settingsFile, *processor);
    startTimer(latencyReportMilliseconds);
}

ProcessorWrapper::~ProcessorWrapper()
{
    // Stopped first so that no timer callback runs on a half-dismantled object.
    stopTimer();
    try
    {
        // Saving needs both the file and the processor, so it precedes their release below. An
        // exception must not leave a destructor, hence the try block around it.
        settingsFile->setValue(localisation::languageKey, juce::String(editing::getUILanguageCode()));
        settings::saveProcessorSettings(*settingsFile, *processor);
    }
    catch (...)
    {
        reportCurrentException();   // the settings are not stored; the host goes on
    }
    // The processor is shared and may outlive this wrapper, for instance in the caller that passed
    // it in; a listener left registered would then be called after its destruction.
    processor->removeListener(this);
    SharedDarkTheme::release();
    queue.clear();
    processor.reset();
    settingsFile.reset();   // the last instance's release writes pending changes
}

const juce::String ProcessorWrapper::getName() const
{
    return juce::String(identity::manufacturer) + " " + pluginName;
}

std::int32_t ProcessorWrapper::getVersionNumber() const
{
    return versionNumberFromText(versionText);
}

juce::String ProcessorWrapper::getHostPath() const
{
    return juce::PluginHostType::getHostPath();
}

// ---- buses and preparation ----------------------------------------------------------------------

bool ProcessorWrapper::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() > processor->getNumInputSignals()
        || layouts.outputBuses.size() > processor->getNumOutputSignals())
        return false;

    const juce::String hostPath = getHostPath();
    const int channelLimit = channelLimitForHost(hostPath, maximumChannels);

    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    if (input.isDisabled() || output.isDisabled())
        return false;

    // Hosts that need equal layouts rule out conversions such as mono to stereo even when the
    // processor itself could do them.
    if (input != output && (hostNeedsEqualLayouts(hostPath) || !processor->supportsDifferentFormats()))
        return false;

    // JUCE returns an ambisonic order of -1 for sets that are not ambisonic, so the negative test
    // keeps ordinary speaker layouts. With a limit of 14, 7.1.4 passes with its 12 channels and
    // 9.1.6 fails with 16.
    const auto acceptable = [channelLimit](const juce::AudioChannelSet& set) {
        return !set.isDiscreteLayout() && set.getAmbisonicOrder() < 0 && set.size() >= 1 && set.size() <= channelLimit;
    };
    return acceptable(input) && acceptable(output);
}

void ProcessorWrapper::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The processor learns the block size before it is given any formats.
    processor->setMaximumBlockSize(maximumExpectedSamplesPerBlock);

    auto input = channelFormatFromChannelSet(getChannelLayoutOfBus(true, 0), sampleRate);
    auto output = channelFormatFromChannelSet(getChannelLayoutOfBus(false, 0), sampleRate);

    if (input.getNumChannels() == 0 || output.getNumChannels() == 0)
    {
        // An empty main bus: mono placeholders. The audio callback outputs silence until a real
        // layout arrives, as the processor's input format then matches no buffer.
        for (auto* format : { &input, &output })
        {
            format->speakerTypes.assign(1, audio::speakerMono);
            format->updateSpeakerDescriptions();
        }
        processor->setFormats(input, output);
        formatsRefused = false;
        return;
    }

    // Storage of the audio path for the host's largest block.
    const int block = std::max(maximumExpectedSamplesPerBlock, 1);
    // Allocated here so that the audio callback can resize within existing storage. The lower
    // bounds of 1 keep every block non-empty even if the host announces a block size of 0 or a bus
    // without channels.
    inputBlock = audio::Signal<>(std::max(input.getNumChannels(), 1), block);
    outputBlock = audio::Signal<>(std::max(getTotalNumOutputChannels(), 1), block);
    busInputs.resize(static_cast<std::size_t>(std::max(getBusCount(true), 1)));
    for (int bus = 0; bus < getBusCount(true); ++bus)
        busInputs[static_cast<std::size_t>(bus)] =
            audio::Signal<>(std::max(getChannelCountOfBus(true, bus), 1), block);
    busOutputs.reserve(static_cast<std::size_t>(std::max(processor->getNumOutputSignals(), 1)));

    // setFormats runs only when a format differs from the current one, so preparing again with an
    // unchanged layout does not set it again. If the processor turns the new pair down, the flag
    // makes processAudio return before it touches the buffer.
    formatsRefused = !(input.matches(processor->getInputFormat()) && output.matches(processor->getOutputFormat()))
                     && !processor->setFormats(input, output);
    if (formatsRefused)
    {
        // Processing with the settings of another rate would be wrong: the audio passes through.
        if (sampleRate != refusedRateReported)
        {
            // Remembered so that a host preparing repeatedly at the same refused rate gets one
            // message; a successful preparation sets it back to 0 and a later refusal is reported
            // again.
            refusedRateReported = sampleRate;
            const auto text = getName() + ": the sample rate of " + juce::String(sampleRate) + " Hz with "
                              + juce::String(input.getNumChannels())
                              + " channels is not supported; the audio passes through unchanged\n";
            std::fputs(text.toRawUTF8(), stderr);
            std::fflush(stderr);
        }
        // Audio that passes through unchanged has no delay, so the latency told to the host must
        // drop to 0.
        reportedLatencySeen = 0;
        latencyToReport = 0;
        setLatencySamples(0);
        queue.clear();
        queueSilence = 0;
        return;
    }
    refusedRateReported = 0.0;

    processor->reset();

    const auto latency = processor->getLatencyInfo();
    // The host is told the sum, while the queue is primed with the first part alone: 512 plus an
    // additional 64 reports 576 but queues 512 samples of silence.
    reportedLatencySeen = latency.latency + latency.additionalLatency;
    latencyToReport = reportedLatencySeen;
    setLatencySamples(reportedLatencySeen);

    // Room for the samples the processor may return ahead of the host's blocks.
    queue.prepare(std::max(getTotalNumOutputChannels(), 1), std::max(latency.latency, 0) + 4 * block);
    // Uses the latency the audio callback saw last. If the processor's has changed since, the next
    // processAudio notices, resets the processor and primes the queue again.
    primeQueue(processingLatencySeen);
}

// The leading silence is kept as a count instead of zeros written to the queue, so it needs no
// room there. A negative latency counts as none.
void ProcessorWrapper::primeQueue(int latency)
{
    queue.clear();
    queueSilence = std::max(latency, 0);
}

void ProcessorWrapper::reset()
{
    processor->reset();
}

void ProcessorWrapper::timerCallback()
{
    reportLatencyToHost();
}

void ProcessorWrapper::reportLatencyToHost()
{
    // Written by the audio callback and read here on the timer's thread. Telling the host from the
    // audio callback itself could block it, so a change waits for the next tick, about 50 ms at
    // most when the message thread is free.
    const int latency = latencyToReport.load();
    if (latency != getLatencySamples())
        setLatencySamples(latency);   // JUCE tells the host
}

// ---- audio callback -----------------------------------------------------------------------------

void ProcessorWrapper::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio(buffer, false);
}

void ProcessorWrapper::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio(buffer, true);
}

void ProcessorWrapper::processAudio(juce::AudioBuffer<float>& buffer, bool bypass)
{
    const juce::ScopedNoDenormals noDenormals;   // flush-to-zero and denormals-are-zero, restored on return

    const int length = buffer.getNumSamples();
    if (length == 0 || formatsRefused)
        return;   // refused formats: the buffer already holds the input, which passes unchanged

    // No exception may reach the host from the audio callback. The output may be partly written by
    // then, so the handler silences the whole buffer.
    try
    {
        // Bus buffers refer to the channels of the host's buffer and copy nothing, so input and
        // output can share memory. The processor is therefore fed from copies made in
        // runProcessor.
        const auto input = getBusBuffer(buffer, true, 0);

        const auto latency = processor->getLatencyInfo();
        const int reported = latency.latency + latency.additionalLatency;
        // Two latencies are tracked apart: this sum concerns the host, whereas the test below
        // concerns the queue. A change in the additional part alone updates the report without
        // interrupting the audio.
        if (reported != reportedLatencySeen)
        {
            reportedLatencySeen = reported;
            latencyToReport = reported;   // the message thread tells the host (timerCallback)
        }

        if (latency.latency != processingLatencySeen)
        {
            // What is queued was aligned to the old latency, so processor and queue both start
            // afresh; going from 512 to 1024 drops the queued samples and begins with 1024 of
            // silence.
            processingLatencySeen = latency.latency;
            processor->reset();
            primeQueue(processingLatencySeen);
        }

        // The host's channels can differ from the prepared format, as with the mono placeholders
        // of an empty bus. Silence is the result, because the processor must not receive a channel
        // count it was not set up for.
        if (processor->getInputFormat().getNumChannels() != input.getNumChannels())
        {
            buffer.clear();
            return;
        }

        const audio::Signal<> result = runProcessor(buffer, bypass);
        auto output = getBusBuffer(buffer, false, 0);

        if (processingLatencySeen < 1)
        {
            // The result as it is; a short result is padded with zeros.
            const int available = result.isEmpty() ? 0 : std::min(result.getNumSamples(), length);
            for (int channel = 0; channel < output.getNumChannels(); ++channel)
            {
                float* out = output.getWritePointer(channel);
                if (channel < result.getNumChannels() && available > 0)
                    std::memcpy(out, result.getReadPointer(channel), sizeof(float) * static_cast<std::size_t>(available));
                else
                    output.clear(channel, 0, available);   // not left holding the input
                output.clear(channel, available, length - available);
            }
        }
        else
        {
            // Writing comes before reading, so samples returned in this call can already serve
            // this block. The result may be of any length; the queue evens it out to the host's
            // block size.
            queue.write(result);
            writeFromQueue(output, length);
        }
    }
    catch (...)
    {
        reportCurrentException();
        buffer.clear();
    }
}

// Fills one block with what is left of the initial silence, then with queued samples. With a
// latency of 100 and a processor returning 64 samples per block of 64, the first block is all
// silence, the second has 36 zeros and 28 samples, and from the third on all 64 come from the
// queue, which then holds a steady 100.
void ProcessorWrapper::writeFromQueue(juce::AudioBuffer<float>& output, int length)
{
    // Until the queue holds a whole block the host gets silence, and nothing leaves the queue.
    if (queueSilence + queue.getNumSamples() < length)
    {
        output.clear();
        return;
    }
    const auto zeros = static_cast<int>(std::min<std::int64_t>(queueSilence, length));
    queueSilence -= zeros;
    const int channels = std::max(queue.getNumChannels(), 1);
    // Sized to exactly the samples still needed, which can be 0 when silence fills the block; the
    // read is then skipped.
    outputBlock.resize(channels, length - zeros);   // within the prepared storage
    if (length > zeros)
        queue.read(outputBlock);
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
    {
        float* out = output.getWritePointer(channel);
        std::fill(out, out + zeros, 0.0f);
        if (channel < queue.getNumChannels() && length > zeros)
            std::memcpy(out + zeros, outputBlock.getReadPointer(channel),
                        sizeof(float) * static_cast<std::size_t>(length - zeros));
        else
            std::fill(out + zeros, out + length, 0.0f);   // a channel the result does not have
    }
}

// Takes on the actual size of this block, which may be shorter than the one prepared, and detaches
// the processor's input from the host's buffer.
void ProcessorWrapper::copyBus(const juce::AudioBuffer<float>& bus, audio::Signal<>& block)
{
    block.resize(bus.getNumChannels(), bus.getNumSamples());
    for (int c = 0; c < bus.getNumChannels(); ++c)
        std::copy_n(bus.getReadPointer(c), bus.getNumSamples(), block.getWritePointer(c));
}

// Uses the single-signal call for one input bus and the list call for several, such as a main
// input with a sidechain. Of several output signals only the first is returned, for the main
// output bus.
audio::Signal<> ProcessorWrapper::runProcessor(juce::AudioBuffer<float>& buffer, bool bypass)
{
    const int busCount = getBusCount(true);
    if (busCount < 2)
    {
        copyBus(getBusBuffer(buffer, true, 0), inputBlock);
        return processor->process(inputBlock, bypass);
    }

    busInputs.resize(static_cast<std::size_t>(busCount));
    for (int bus = 0; bus < busCount; ++bus)
        copyBus(getBusBuffer(buffer, true, bus), busInputs[static_cast<std::size_t>(bus)]);
    // Cleared so that the result below cannot be a signal from an earlier block; the capacity
    // reserved in prepareToPlay stays.
    busOutputs.clear();
    processor->process(busInputs, busOutputs, bypass);
    return busOutputs.empty() ? audio::Signal<>() : busOutputs.front();
}

// ---- small overrides ----------------------------------------------------------------------------

juce::Component* ProcessorWrapper::createProcessorUI()
{
    return processor->createUI();
}

juce::AudioProcessorEditor* ProcessorWrapper::createEditor()
{
    // Set before the UI is created, so that its components find the theme as their default from
    // the start.
    juce::Desktop::getInstance().setDefaultLookAndFeel(SharedDarkTheme::get());
    juce::Component* ui = createProcessorUI();
    const juce::String host = hostNameFromPath(getHostPath());
    if (auto* processorUI = dynamic_cast<audio::ProcessorUI*>(ui))
    {
        // The name is captured by value, so this callback does not depend on the wrapper's
        // lifetime.
        processorUI->getServices().hostName = [host] { return host; };
        // The fixed size comes before the saved settings, so a saved size is not applied there.
        if (ProcessorEditorWrapper::hostFixesEditorSize(host))
            processorUI->disableResizing();
    }
    loadUISettings(ui);
    // The save callback captures this wrapper, which must outlive the editor; JUCE requires
    // editors to be deleted before their processor.
    return new ProcessorEditorWrapper(ui, *this, processor, [this](juce::Component* content) { saveUISettings(content); });
}

// Entries go under the processor's own name, not the plug-in's or the settings name, and
// loadUISettings has to use the same one. Content that is not a ProcessorUI, or null, is skipped.
void ProcessorWrapper::saveUISettings(juce::Component* content)
{
    if (auto* ui = dynamic_cast<audio::ProcessorUI*>(content))
    {
        settings::PersistentList list;
        ui->getPersistentSettings(list);
        settings::saveUISettings(*settingsFile, juce::String::fromUTF8(processor->getName().c_str()), *ui, list);
    }
}

void ProcessorWrapper::loadUISettings(juce::Component* content)
{
    if (auto* ui = dynamic_cast<audio::ProcessorUI*>(content))
    {
        settings::PersistentList list;
        ui->getPersistentSettings(list);
        settings::loadUISettings(*settingsFile, juce::String::fromUTF8(processor->getName().c_str()), *ui, list,
                                 ui->getConstrainer(), settings::mainDisplayUserArea());
    }
}

bool ProcessorWrapper::hasEditor() const
{
    return processor->hasUI();
}

// The host's track name goes to property 8 and its colour to property 9 as a 32-bit ARGB number,
// so opaque red arrives as 0xffff0000.
void ProcessorWrapper::updateTrackProperties(const TrackProperties& properties)
{
    processor->setProperty(8, properties.name.toStdString());
    processor->setProperty(9, static_cast<unsigned int>(properties.colour.getARGB()));
}

// Answers a VST2 host's capability question, whose text arrives through ptr. The match is exact,
// and any other text or a null pointer gets 0.
juce::pointer_sized_int ProcessorWrapper::handleVstPluginCanDo(juce::int32, juce::pointer_sized_int, void* ptr, float)
{
    const auto* text = static_cast<const char*>(ptr);
    return text != nullptr && std::strcmp(text, "wantsChannelCountNotifications") == 0 ? 1 : 0;
}

juce::pointer_sized_int ProcessorWrapper::handleVstManufacturerSpecific(juce::int32, juce::pointer_sized_int, void*, float)
{
    return 0;
}

void ProcessorWrapper::handleVstHostCallbackAvailable(std::function<VstHostCallbackType>&&) {}

// ---- programs -----------------------------------------------------------------------------------

int ProcessorWrapper::getNumPrograms()
{
    // A host needs at least one program; without a preset manager that is "Default".
    return presets != nullptr ? presets->getNumPresets() : 1;
}

int ProcessorWrapper::getCurrentProgram()
{
    return presets != nullptr ? presets->getCurrentPresetIndex() : 0;
}

void ProcessorWrapper::setCurrentProgram(int index)
{
    // Hosts replay their program selection right after restoring a state; that must not overwrite
    // the restored settings.
    if (juce::Time::getMillisecondCounter() - restoreTime < programChangeGuardMilliseconds)
        return;
    if (presets != nullptr)
        presets->selectPreset(index);   // an index outside the list is ignored
}

const juce::String ProcessorWrapper::getProgramName(int index)
{
    if (presets != nullptr)
        return presets->getPresetName(index);   // empty outside the list
    return index == 0 ? juce::String("Default") : juce::String();
}

void ProcessorWrapper::changeProgramName(int index, const juce::String& name)
{
    if (presets != nullptr)
        presets->setPresetName(index, name);
}

juce::String ProcessorWrapper::getCurrentPresetName() const
{
    return presets != nullptr ? presets->getCurrentPresetName() : juce::String();
}

void ProcessorWrapper::setCurrentPresetName(const juce::String& name)
{
    if (presets != nullptr)
        presets->setCurrentPresetName(name);
}

// ---- state --------------------------------------------------------------------------------------

void ProcessorWrapper::getStateInformation(juce::MemoryBlock& destination)
{
    getCurrentProgramStateInformation(destination);
}

void ProcessorWrapper::setStateInformation(const void* data, int size)
{
    setCurrentProgramStateInformation(data, size);
}

void ProcessorWrapper::getCurrentProgramStateInformation(juce::MemoryBlock& destination)
{
    try
    {
        destination.reset();
        // The stream trims the block to the bytes written when it is destroyed at the end of the
        // try block. After an exception the host is given an empty block, not a partial state.
        juce::MemoryOutputStream stream(destination, false);
        writeStateChunk(stream);
    }
    catch (...)
    {
        reportCurrentException();
        destination.reset();
    }
}

void ProcessorWrapper::setCurrentProgramStateInformation(const void* data, int size)
{
    // Starts as true so that null data, an empty block and an exception all count as refused; only
    // a chunk that was read completely clears it.
    bool refused = true;
    try
    {
        if (data != nullptr && size > 0)
        {
            juce::MemoryInputStream stream(data, static_cast<std::size_t>(size), false);
            refused = !readStateChunk(stream);
        }
    }
    catch (...)
    {
        reportCurrentException();
    }
    if (refused)
        ++refusedStateCount;
    // Taken after loading, so a slow restore does not use up the guard time. A refused state
    // starts the guard as well.
    restoreTime = juce::Time::getMillisecondCounter();
}

void ProcessorWrapper::writeStateChunk(juce::OutputStream& stream)
{
    auto state = std::make_shared<files::MemoryStream>();
    // The processor's state is collected in memory first, because the chunk is built from its
    // finished data and size.
    processor->saveState(state);
    const auto chunk = StateChunk::write(identity::manufacturerCode, pluginCode, getVersionNumber(), state->getData(),
                                         static_cast<std::size_t>(state->getSize()),
                                         getCurrentPresetName().toStdString());
    stream.write(chunk.data(), chunk.size());
}

// Returns false without touching the processor when the bytes do not parse as a chunk for these
// codes. An exception from loadState passes to the caller, which counts the state as refused.
bool ProcessorWrapper::readStateChunk(juce::InputStream& stream)
{
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock(bytes);

    const StateChunk::Layout layout { identity::manufacturerCode, pluginCode, processor->getCustomDataTypeId(),
                                      readsNameFirstLayout() };
    const auto parsed = StateChunk::parse(bytes.getData(), bytes.getSize(), layout);
    if (!parsed)
        return false;

    const auto* start = static_cast<const char*>(bytes.getData()) + parsed->processorStateOffset;
    processor->loadState(std::make_shared<files::MemoryStream>(start, parsed->processorStateSize));

    // Set after loadState, so the name stored in the chunk has the last word; a chunk without a
    // name leaves the current one alone.
    if (parsed->nameSource != StateChunk::NameSource::none)
        setCurrentPresetName(juce::String::fromUTF8(parsed->presetName.data(), static_cast<int>(parsed->presetName.size())));
    return true;
}
} // namespace quen
