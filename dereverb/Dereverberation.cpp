/*
 * Runs a spectral dereverberation engine around a neural network: it declares the parameters,
 * sizes the buffers for a format, loads the network and carries each block from input to output. A
 * block is cleaned of non-finite samples, stored in a dry queue, optionally filtered for early
 * reflections and turned to mid/side, then handed to the base class's frame processing. The dry
 * queue gives up as many samples as come out, so bypass and residual stay aligned with the
 * processed signal. processingLock guards formats, buffers and network, while smoothingLock guards
 * the mask filter. Formats must be set before process does more than pass audio through.
 */
#include "dereverb/Dereverberation.h"

#include "framework/EqBandResponses.h"
#include "framework/MathHelpers.h"
#include "framework/Translation.h"
#include "framework/Windows.h"
#include "neural/ControlLayer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quen::audio
{
using editing::translate;

// Registers the addresses of member parameters with the base class, so they are tied to this
// object's own storage. The index, not the order of the calls here, identifies a parameter.
Dereverberation::Dereverberation()
{
    const auto addFloat = [this](int index, TypedProcessorParameter<float>& parameter, const char* name,
                                 const char* unit, float minimum, float maximum, float defaultValue, int decimals,
                                 ParameterScale scale) {
        parameter.initialise(name, unit, {minimum, maximum}, defaultValue, decimals, scale);
        registerParameter(index, &parameter);
    };
    const auto addSwitch = [this](int index, BoolProcessorParameter& parameter, const char* name, bool defaultValue) {
        parameter.initialise(name, "", defaultValue);
        registerParameter(index, &parameter);
    };

    processingMode.initialise("Processing mode", "", {translate("Voice"), translate("Other")});
    registerParameter(processingModeIndex, &processingMode);
    // Becomes the control layer's bias as -0.02 times the value: +100 % gives -2, -100 % gives +2.
    addFloat(voiceSensitivityIndex, voiceSensitivity, "Voice detection sensitivity", "%", -100.0f, 100.0f, 0.0f, 1,
             linearScale);
    addFloat(reverbTimeIndex, reverbTime, "Reverb time", "s", 0.1f, 12.0f, 1.0f, 2, linearScale);
    addFloat(inputReverbLevelIndex, inputReverbLevel, "Input reverb level", "dB", -48.0f, 0.0f, -12.0f, 1,
             linearScale);
    erMode.initialise("ER mode", "", {translate("Disabled"), translate("Estimate"), translate("Enabled")});
    registerParameter(erModeIndex, &erMode);
    addSwitch(enableErCurveIndex, enableErCurve, "Enable ER curve", false);
    addFloat(erFilterGainIndex, erFilterGain, "ER filter gain", "dB", -8.0f, 0.0f, 0.0f, 1, linearScale);
    // The ranges of the two cut frequencies do not overlap (at most 1600 Hz here, at least 2000 Hz
    // below), so the low cut stays under the high cut.
    addFloat(erLowCutIndex, erLowCutFrequency, "ER low cut frequency", "Hz", 20.0f, 1600.0f, 100.0f, 1,
             logarithmicScale);
    addFloat(erHighCutIndex, erHighCutFrequency, "ER high cut frequency", "Hz", 2000.0f, 24000.0f, 20000.0f, 1,
             logarithmicScale);
    addSwitch(estimateReverbTimeIndex, estimateReverbTime, "Estimate reverb time", false);
    addSwitch(enableDryIndex, enableDrySignal, "Enable dry signal", true);
    addFloat(outputDryLevelIndex, outputDryLevel, "Output dry level", "dB", -48.0f, 12.0f, 0.0f, 1, linearScale);
    addSwitch(enableReverbIndex, enableReverbSignal, "Enable reverb signal", false);
    addFloat(outputReverbLevelIndex, outputReverbLevel, "Output reverb level", "dB", -48.0f, 12.0f, 0.0f, 1,
             linearScale);
    addSwitch(enableEmphasisIndex, enableEmphasisFilter, "Enable emphasis filter", false);
    addFloat(lowShelfFrequencyIndex, lowShelfFrequency, "Low shelf frequency", "Hz", 20.0f, 20000.0f, 100.0f, 1,
             logarithmicScale);
    addFloat(lowShelfGainIndex, lowShelfGain, "Low shelf gain", "dB", -8.0f, 8.0f, 0.0f, 1, linearScale);
    addFloat(lowShelfSlopeIndex, lowShelfSlope, "Low shelf slope", "dB/oct.", 3.0f, 96.0f, 12.0f, 1, linearScale);
    addFloat(lowMidFrequencyIndex, lowMidFrequency, "Low mid frequency", "Hz", 20.0f, 20000.0f, 500.0f, 1,
             logarithmicScale);
    addFloat(lowMidGainIndex, lowMidGain, "Low mid gain", "dB", -8.0f, 8.0f, 0.0f, 1, linearScale);
    addFloat(lowMidBandwidthIndex, lowMidBandwidth, "Low mid bandwidth", "Oct.", 0.1f, 3.0f, 1.0f, 2, linearScale);
    addFloat(highMidFrequencyIndex, highMidFrequency, "High mid frequency", "Hz", 20.0f, 20000.0f, 2000.0f, 1,
             logarithmicScale);
    addFloat(highMidGainIndex, highMidGain, "High mid gain", "dB", -8.0f, 8.0f, 0.0f, 1, linearScale);
    addFloat(highMidBandwidthIndex, highMidBandwidth, "High mid bandwidth", "Oct.", 0.1f, 3.0f, 1.0f, 2,
             linearScale);
    addFloat(highShelfFrequencyIndex, highShelfFrequency, "High shelf frequency", "Hz", 20.0f, 20000.0f, 8000.0f, 1,
             logarithmicScale);
    addFloat(highShelfGainIndex, highShelfGain, "High shelf gain", "dB", -8.0f, 8.0f, 0.0f, 1, linearScale);
    addFloat(highShelfSlopeIndex, highShelfSlope, "High shelf slope", "dB/oct.", 3.0f, 96.0f, 12.0f, 1, linearScale);
    addFloat(spectralSmoothingIndex, spectralSmoothing, "Spectral smoothing", "%", 0.0f, 100.0f, 0.0f, 1,
             linearScale);
    addSwitch(residualModeIndex, residualMode, "Residual mode", false);
}

Dereverberation::~Dereverberation() = default;

std::string Dereverberation::getName()
{
    return "Reclarus 3";
}

// ---- formats and latency ----------------------------------------------------------------------

bool Dereverberation::setFormats(const ChannelFormat& input, const ChannelFormat& output)
{
    // The mutex is recursive because this method, while holding it, reaches reset and flush, which
    // lock it again.
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    if (input.matches(getInputFormat()) && output.matches(getOutputFormat()))
        return true;
    // Everything that refuses the formats is checked before anything is stored.
    const double rate = input.sampleRate;
    // The range test is written as a negation so that a NaN rate is refused too.
    if (input.getNumChannels() != output.getNumChannels() || input.getNumChannels() < 1 || rate != output.sampleRate ||
        !(rate >= minimumSampleRate && rate <= maximumSampleRate))
        return false;
    if (!BaseAudioProcessor::setFormats(input, output))
        return false;

    // Frames last about 40 ms: 48000 / 25 = 1920 gives n = 2048, with 512 as its quarter; 44100 /
    // 25 = 1764 gives 2048 as well. This has to come before the buffers below, which are sized
    // from the frame size and from what reset leaves behind.
    const int n = nearestPowerOfTwo(static_cast<int>(rate / 25.0));
    setFrameSize(n, n / 4); // updateWindows and reset through their virtual slots

    const int bins = n / 2 + 1;
    binFrequencies.resize(static_cast<std::size_t>(bins));
    emphasisCurve.assign(static_cast<std::size_t>(bins), 1.0f);
    emphasisBand.assign(static_cast<std::size_t>(bins), 1.0f);
    emphasisWeights = Signal<>(input.getNumChannels(), bins, 1.0f);
    // The longest kernel, at 100 %.
    smoothingKernel = Signal<>(input.getNumChannels(), n * 100 / 4000 + 1);
    // One more than n * 100 / 4000 leaves room for rounding up to an odd length: n = 4096 gives
    // 102, and the kernel has 103 points. For n = 2048 the kernel needs 51 of the 52.
    smoothingHann = Signal<>(input.getNumChannels(), n * 100 / 4000 + 1);
    // Bin centres in Hz: at 48 kHz and n = 2048 they lie 23.4375 Hz apart, and the last, bin 1024,
    // is at 24000 Hz.
    for (int k = 0; k < bins; ++k)
        binFrequencies[static_cast<std::size_t>(k)] = static_cast<float>(k * rate / n);

    // The early-reflection analysis (frame, window, bins, smoother, empty queue); the learned
    // magnitudes move onto its grid and channel count, and the filter goes.
    earlyReflections.prepare(rate, input.getNumChannels());
    // Stored atomically, so it can be read without taking processingLock.
    displaySampleRate.store(rate, std::memory_order_release);

    // Both rebuilds depend on what came before: the kernel length on fftSize, the weights on
    // binFrequencies and on the channel count of reverbMagnitude, which reset has sized by now.
    rebuildSmoothingKernel();
    rebuildEmphasisWeights();
    reverbTimeEstimator.prepare(getInputFormat(), bins, n / overlapFactor);

    // Built here in one go, ready for the first block; process would delete it in the other modes.
    if (erMode.getTypedValue() == ERCMode::Enabled)
        earlyReflections.designFilterNow(earlyReflectionCurve());

    dryQueue.clear();
    if (isMidSide())
    {
        channelConverter.setFormats(getInputFormat(), getOutputFormat());
        channelConverter.setMidSideMatrix();
    }
    // Has to precede the smoothing passes below, since it gives gainMask the new channel and bin
    // counts.
    allocateFrameBuffers();
    // The smoothing filter's work for a whole mask, made once here rather than by the first frames.
    {
        std::lock_guard<std::mutex> smoothing(smoothingLock);
        for (int i = 0; i < 3; ++i)
            smoothingFilter.processCentered(gainMask, smoothedMask);
    }
    // Published only once the buffers for the new frame size exist, and before listeners are told,
    // so a listener that asks for the latency gets the new one.
    publishLatency();
    notifyFormatsChanged();
    return true;
}

// Packs frame size and hop into one atomic word, so that getLatencyInfo reads a matching pair
// without a lock, even while setFormats runs on another thread. The frame size takes the upper 32
// bits and the hop the lower.
void Dereverberation::publishLatency()
{
    const int hop = fftSize / (overlapFactor >= 2 ? overlapFactor : 1);
    latencyShape.store((static_cast<std::uint64_t>(static_cast<std::uint32_t>(fftSize)) << 32) |
                       static_cast<std::uint32_t>(hop));
}

// Adds one frame, one hop and, in Voice mode, the network's delay in hops. With n = 2048 and hop
// 512, a network delay of 2 frames gives 2048 + 3 * 512 = 3584 samples, and the other mode 2560.
// Switching the mode therefore changes the reported latency. Without a usable network the stored
// -1 counts as 0.
LatencyInfo Dereverberation::getLatencyInfo()
{
    const std::uint64_t shape = latencyShape.load();
    const auto n = static_cast<int>(shape >> 32);
    const auto hop = static_cast<int>(shape & 0xffffffffu);
    const int frames = processingMode.getTypedValue() == ProcessingMode::Voice ? std::max(0, networkLatencyFrames.load()) : 0;
    LatencyInfo info;
    info.latency = n + (frames + 1) * hop;
    return info;
}

// Makes a window pair whose product, over the middle 2n / overlap samples, is a short Hann window
// divided by n. The division by n makes up for an unnormalised forward and inverse FFT. Changing
// the analysis window alone is harmless to that product, because the synthesis window is derived
// from it.
void Dereverberation::updateWindows()
{
    const int n = fftSize;
    if (n < 1)
        return;
    const int overlap = std::max(1, overlapFactor);
    // For n = 2048 and an overlap factor of 4 the short Hann window has 1024 samples, two hops,
    // and starts at offset 512. Neighbouring frames thus overlap by half of it.
    const int length = 2 * n / overlap;
    Signal<> analysis = makeHannWindow(1, n);
    analysis *= 2.0f / static_cast<float>(n);
    const Signal<> hann = makeHannWindow(1, length);
    Signal<> synthesis(1, n, 0.0f);
    const int offset = (n - length) / 2;
    float* s = synthesis.getWritePointer(0);
    const float* a = analysis.getReadPointer(0);
    for (int i = 0; i < length; ++i)
        s[offset + i] = hann.getReadPointer(0)[i];
    for (int i = 0; i < n; ++i)
        s[i] = s[i] / (a[i] * static_cast<float>(n));
    // One copy per channel: the analysis window follows the input format, the synthesis window the
    // output format.
    analysisWindow = analysis.replicateFirstChannel(getInputFormat().getNumChannels());
    synthesisWindow = synthesis.replicateFirstChannel(getOutputFormat().getNumChannels());
}

// Reallocates the frame buffers, which drops frames and masks still waiting, so this belongs to
// preparation and not between blocks of a running stream.
void Dereverberation::setMaximumBlockSize(int size)
{
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    BaseSpectralProcessor::setMaximumBlockSize(size);
    earlyReflections.setMaximumBlockSize(size);
    allocateFrameBuffers();
}

// Sizes all storage that depends on format, frame size, largest block or network delay, so it is
// called whenever one of these changes. Before a format is set it does nothing; a network loaded
// that early gets its buffers when setFormats calls this again, since networkLatencyFrames is
// kept.
void Dereverberation::allocateFrameBuffers()
{
    const int ch = numChannels();
    const int bins = numBins();
    if (ch < 1 || fftSize < 1)
        return;
    // A frame waits at most the network's delay; one more slot holds the frame being added.
    const int capacity = std::max(0, networkLatencyFrames.load()) + 2;

    // A change of estimate may release every waiting frame at once: the framework's storage
    // takes that backlog, and the blocks of one call hold the output of all of its frames.
    reserveFramesPerCall(capacity);
    const int hop = fftSize / overlapFactor;
    // A block size not yet set counts as 1, so the sizes below stay positive.
    const int block = std::max(getMaximumBlockSize(), 1);
    // An upper bound in whole hops. With block = hop = 512, an overlap factor of 4 and capacity 4
    // it is (1 + 4 + 1) * 5 * 512 = 15360 samples.
    const int longestOutput = (block / hop + overlapFactor + 1) * (capacity + 1) * hop;
    inputCopy.resize(ch, block);
    midSideBlock.resize(ch, block);
    dryBlock.resize(ch, longestOutput);
    outputBlocks.reserve(3, ch, longestOutput);
    // The dry signal waits as long as the longest latency and the frames in flight.
    dryQueue.prepare(ch, fftSize + (maximumNetworkLatencyFrames + 3) * hop + block);

    // Slots are filled with storage now, so that queuing a frame later can reuse it.
    pendingFrames.slots.resize(static_cast<std::size_t>(capacity));
    for (PendingFrame& frame : pendingFrames.slots)
    {
        frame.spectrum = ComplexSignal(ch, bins);
        frame.magnitude = Signal<>(ch, bins);
    }
    // The slots start empty and the loop gives each a mask of its own, instead of copying one mask
    // into all of them.
    pendingEstimates.slots.assign(static_cast<std::size_t>(capacity), Signal<>());
    for (Signal<>& mask : pendingEstimates.slots)
        mask = Signal<>(ch, bins);
    pendingFrames.clear();
    pendingEstimates.clear();
    gainMask = Signal<>(ch, bins, 0.0f);
    // The network gets a single channel, whatever the channel count of the format.
    networkInput = Signal<>(1, bins, 0.0f);
    networkOutput.assign(1, Signal<>(1, bins)); // one dry mask per frame; more grow the vector
    inputSpectrum = Signal<>(ch, bins, 0.0f);
    outputSpectrum = Signal<>(ch, bins, 0.0f);
    maskState = Signal<>(ch, bins, 0.0f);
    conventionalState = Signal<>(ch, bins, 0.0f);
    smoothedMagnitude = Signal<>(ch, bins, 0.0f);
    // The state buffers hold zeros, not a real previous frame; the flags record that until a frame
    // has been processed.
    maskStateValid = conventionalStateValid = smoothedMagnitudeValid = displayValid = false;
}

// ---- reset and flush --------------------------------------------------------------------------

void Dereverberation::reset()
{
    // Goes further than flush: besides the queued audio it forgets the smoothing states, the
    // reverb magnitude and the estimator's progress. flush comes last and finishes the job.
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    BaseSpectralProcessor::reset();
    maskStateValid = false;
    smoothedMagnitudeValid = false;
    conventionalStateValid = false;
    const int ch = numChannels();
    // Before the first setFormats there is no frame size, so the magnitude is given 0 bins.
    const int bins = fftSize > 0 ? numBins() : 0;
    // Storage is replaced only when the shape differs; otherwise it is cleared in place without an
    // allocation.
    if (reverbMagnitude.getNumChannels() != ch || reverbMagnitude.getNumSamples() != bins)
        reverbMagnitude = Signal<>(ch, bins, 0.0f);
    else
        reverbMagnitude.fill(0.0f);
    previousLevel = 0.0f;
    attackCoefficient = 0.0f;
    releaseCoefficient = 0.0f;
    earlyReflections.reset();
    reverbTimeEstimator.reset();
    flush();
}

// Drops audio in flight (queues, waiting frames and masks, the network's state) but leaves the
// reverb magnitude, the reverb time estimator and the early reflections alone. reset calls this
// after clearing those itself.
void Dereverberation::flush()
{
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    BaseSpectralProcessor::reset(); // the framework's queues (its flush would call this reset)
    dryQueue.clear();
    pendingFrames.clear();
    pendingEstimates.clear();
    model.reset();
    displayValid = false;
    currentEstimate = Estimate::None;
}

// ---- the network ------------------------------------------------------------------------------

bool Dereverberation::loadModel(const std::string& path)
{
    // Held across both loading and attaching, so process cannot run a network that is half set up.
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    return attachLoadedModel(model.loadFile(path));
}

bool Dereverberation::loadModel(std::shared_ptr<files::InputStream> stream)
{
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    return attachLoadedModel(model.load(std::move(stream)));
}

// Fits the engine to a network that has just been loaded. It returns false both for a failed load,
// which changes nothing here, and for a network without bins or with a delay outside 0 to
// maximumNetworkLatencyFrames. In the second case the old control layer and delay are gone
// already, and the engine goes on as having no network.
bool Dereverberation::attachLoadedModel(bool loaded)
{
    if (!loaded) // the model is as it was, and so is the engine
        return false;
    // -1 stands for no usable network until the checks below have passed.
    networkLatencyFrames.store(-1);
    controlLayer.reset();
    const int frames = model.getLatencyFrames();
    const bool usable = model.getNumBins() > 0 && frames >= 0 && frames <= maximumNetworkLatencyFrames;
    if (usable)
    {
        controlLayer = std::make_shared<neural::ControlLayer>();
        model.insertLayerAfter("uconv0", "control", controlLayer);
        // The new layer has to be given the current sensitivity here, because the parameter's
        // change flag may have been consumed long ago. The formula must match the one in
        // applyParameterChanges.
        controlLayer->setBias(-voiceSensitivity.getTypedValue() * 0.02f);
        networkLatencyFrames.store(frames);
    }
    // The number of waiting slots follows the network's delay, so buffers are remade even when the
    // network is refused and the delay falls back to none.
    allocateFrameBuffers();
    if (usable)
    {
        // A few silent frames fill the network's queues once, so that its first frames on the
        // audio thread find their storage made; flush resets the network afterwards.
        const Signal<> silence(1, model.getNumBins(), 0.0f);
        // Runs eight frames more than the network's delay, so that outputs have begun to appear by
        // the end.
        for (int i = 0; i < frames + 8; ++i)
            model.process(silence, networkOutput);
    }
    flush();
    return usable;
}

// ---- one block --------------------------------------------------------------------------------

void Dereverberation::applyParameterChanges()
{
    // Each flag is consumed where its change is applied, so that a change arriving while the block
    // runs stays flagged for the next one. Every flag is consumed before the value is read.
    const bool erModeChanged = erMode.consumeChange();
    // Entering Estimate starts learning; a change to either other mode ends it. The order matters:
    // learning is finished before the filter is rebuilt from its result.
    if (erModeChanged && erMode.getTypedValue() == ERCMode::Estimate)
        earlyReflections.startLearning();
    else if (erModeChanged)
        earlyReflections.finishLearning(); // the last frame learned counts before a filter is built
    bool erCurveChanged = erModeChanged;
    // The |= form evaluates its right side every time, so each flag is consumed. A chain of ||
    // would stop at the first change and leave the rest flagged for later blocks.
    erCurveChanged |= erFilterGain.consumeChange();
    erCurveChanged |= erLowCutFrequency.consumeChange();
    erCurveChanged |= erHighCutFrequency.consumeChange();
    if (erCurveChanged)
        rebuildEarlyReflectionFilter();

    // consumeChange stands first, so the flag is cleared even without a control layer. Nothing is
    // lost, because attachLoadedModel reads the current value when it makes the layer.
    if (voiceSensitivity.consumeChange() && controlLayer != nullptr)
        controlLayer->setBias(-voiceSensitivity.getTypedValue() * 0.02f);

    if (spectralSmoothing.consumeChange())
        rebuildSmoothingKernel();

    // Switching the estimate on or off both restart the estimator, so no old measurement carries
    // over.
    if (estimateReverbTime.consumeChange())
        reverbTimeEstimator.reset();

    bool emphasisChanged = inputReverbLevel.consumeChange();
    for (TypedProcessorParameter<float>* band :
         {&lowShelfFrequency, &lowShelfGain, &lowShelfSlope, &lowMidFrequency, &lowMidGain, &lowMidBandwidth,
          &highMidFrequency, &highMidGain, &highMidBandwidth, &highShelfFrequency, &highShelfGain, &highShelfSlope})
        emphasisChanged |= band->consumeChange();
    emphasisChanged |= enableEmphasisFilter.consumeChange();
    if (emphasisChanged)
        rebuildEmphasisWeights();

    // The parameters read directly, frame by frame, need no rebuild; their flags are dropped.
    processingMode.consumeChange();
    reverbTime.consumeChange();
    enableErCurve.consumeChange();
    enableDrySignal.consumeChange();
    outputDryLevel.consumeChange();
    enableReverbSignal.consumeChange();
    outputReverbLevel.consumeChange();
    residualMode.consumeChange();
}

// Returns as many samples as the framework produced for this block, which may differ from the
// number passed in. Each path after the framework call takes exactly that many samples from the
// dry queue, and this keeps dry and processed signal in step. A bypassed block goes through the
// whole path too, so switching bypass changes neither latency nor state.
Signal<> Dereverberation::process(const Signal<>& input, bool bypass)
{
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    applyParameterChanges();

    const int ch = input.getNumChannels();
    const int n = input.isEmpty() ? 0 : input.getNumSamples();
    if (fftSize < 1) // not prepared: the framework passes blocks through unchanged
    {
        // Passing the input through removes nothing, so the residual is silence of the same size.
        // Bypass takes precedence over residual mode.
        if (bypass || !residualMode.getTypedValue())
            return input;
        return Signal<>(ch, n, 0.0f);
    }
    // An empty block still gets its parameter changes applied above, but moves no audio.
    if (n == 0)
        return Signal<>();
    if (ch != numChannels())
        throw std::invalid_argument("Dereverberation::process: the block's channel count is not the format's");

    // The engine's own copy of the input, with non-finite samples replaced by 0: it feeds the
    // analysis and waits in the dry queue as the delayed input.
    Signal<>& clean = inputCopy;
    // Blocks up to the maximum size fit the storage made by allocateFrameBuffers.
    clean.resize(ch, n);
    for (int c = 0; c < ch; ++c)
    {
        const float* source = input.getReadPointer(c);
        float* destination = clean.getWritePointer(c);
        for (int i = 0; i < n; ++i)
        {
            const float v = source[i];
            // v - v is 0 for a finite value and NaN for an infinity or a NaN, and NaN compares
            // unequal to 0. This relies on strict floating-point rules; a fast-math build could
            // fold the test away.
            destination[i] = v - v == 0.0f ? v : 0.0f;
        }
    }
    const Signal<>& x = clean;

    switch (erMode.getTypedValue())
    {
    case ERCMode::Estimate:
        // Learns from the input before any filtering, and no filter is in place while learning
        // goes on.
        estimateEarlyReflections(x);
        earlyReflections.removeFilter();
        break;
    case ERCMode::Enabled:
        // Builds the filter when there is none; one step of a redesign under way.
        earlyReflections.maintainFilter(earlyReflectionCurve());
        break;
    case ERCMode::Disabled:
        earlyReflections.removeFilter();
        break;
    }

    // Stored ahead of the early-reflection filter and the mid/side conversion, so bypass returns
    // the plain left/right input and the residual counts what the filter removed as well.
    dryQueue.write(x);
    Signal<> analysed = earlyReflections.process(x); // x itself without a filter
    if (isMidSide())
    {
        channelConverter.processInto(analysed, midSideBlock); // the framework copies what it keeps
        analysed = midSideBlock;
    }
    // Bypass is passed as false on purpose: the frames are processed in any case, and the dry
    // queue supplies the bypassed output below.
    const Signal<> processed = BaseSpectralProcessor::process(analysed, false);
    analysed = Signal<>(); // midSideBlock is private again
    const int produced = processed.isEmpty() ? 0 : processed.getNumSamples();

    Signal<>& result = outputBlocks.acquire(ch, produced);
    if (bypass)
    {
        dryQueue.read(result); // the input, delayed exactly as the processed signal
        return result;
    }
    if (isMidSide())
        channelConverter.processInto(processed, result); // the mid/side matrix is its own inverse
    else if (produced > 0)
    {
        result.copyFrom(0, processed);
    }
    if (residualMode.getTypedValue())
    {
        dryBlock.resize(ch, produced);
        dryQueue.read(dryBlock);
        // The difference is output minus input: a sample of 1.0 reduced to 0.7 gives -0.3.
        result -= dryBlock; // what was removed, with inverted polarity
    }
    else
    {
        // The unused input has to be dropped in step with the output. Otherwise the queue would
        // grow and a later switch to bypass or residual would read samples that are too old.
        dryQueue.discard(produced);
    }
    return result;
}

// ---- editor -----------------------------------------------------------------------------------

Signal<> Dereverberation::getInputSpectrum()
{
    // Copies the samples under the lock, so the caller's signal is not overwritten by later
    // frames. It is empty until a frame has been processed after a flush.
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    if (!displayValid)
        return {};
    Signal<> copy(inputSpectrum.getNumChannels(), inputSpectrum.getNumSamples());
    copy.copyFrom(0, inputSpectrum);
    return copy;
}

Signal<> Dereverberation::getOutputSpectrum()
{
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    if (!displayValid)
        return {};
    Signal<> copy(outputSpectrum.getNumChannels(), outputSpectrum.getNumSamples());
    copy.copyFrom(0, outputSpectrum);
    return copy;
}

Signal<> Dereverberation::getReverbSpectrum()
{
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    // The product needs a weight for each channel and bin, so the result is empty while the
    // weights are smaller than the magnitude.
    if (emphasisWeights.getNumChannels() < reverbMagnitude.getNumChannels() ||
        emphasisWeights.getNumSamples() < reverbMagnitude.getNumSamples())
        return {};
    return emphasisWeights * reverbMagnitude;
}

Signal<> Dereverberation::getEmphasisWeights()
{
    std::lock_guard<std::recursive_mutex> lock(processingLock);
    Signal<> copy(emphasisWeights.getNumChannels(), emphasisWeights.getNumSamples());
    copy.copyFrom(0, emphasisWeights);
    return copy;
}

int Dereverberation::getSmoothingKernelLength()
{
    // Takes smoothingLock instead of processingLock, so it waits only while a mask is filtered or
    // the kernel is exchanged, not for a whole block.
    std::lock_guard<std::mutex> lock(smoothingLock);
    return smoothingKernelLength;
}

// ---- emphasis curve and spectral smoothing ----------------------------------------------------

Signal<> Dereverberation::computeEmphasisResponse(const std::vector<float>& frequencies) const
{
    // Multiplies the four band responses at the given frequencies. It ignores the enable switch,
    // and its settings must stay the same as those in rebuildEmphasisWeights, or the curve would
    // differ from the weights applied. The shelf slopes are passed in units of 6 dB per octave: 12
    // becomes 2.
    Signal<> curve = lowShelfResponse(frequencies, lowShelfGain.getTypedValue(), lowShelfFrequency.getTypedValue(),
                                      lowShelfSlope.getTypedValue() / 6.0f, 0.0f);
    curve *= peakResponse(frequencies, lowMidGain.getTypedValue(), lowMidFrequency.getTypedValue(),
                          lowMidBandwidth.getTypedValue(), 2.0f);
    curve *= peakResponse(frequencies, highMidGain.getTypedValue(), highMidFrequency.getTypedValue(),
                          highMidBandwidth.getTypedValue(), 2.0f);
    curve *= highShelfResponse(frequencies, highShelfGain.getTypedValue(), highShelfFrequency.getTypedValue(),
                               highShelfSlope.getTypedValue() / 6.0f, 0.0f);
    return curve;
}

// Evaluates the bands at the bin centres and gives every channel the same curve. The channel count
// comes from reverbMagnitude, so without a format there is nothing to fill.
void Dereverberation::rebuildEmphasisWeights()
{
    // In place into storage made by setFormats: automation rebuilds the weights on the audio thread.
    const int rows = reverbMagnitude.getNumChannels();
    const int bins = static_cast<int>(binFrequencies.size());
    emphasisWeights.resize(rows, bins);
    if (rows < 1 || bins < 1)
        return;
    // A disabled filter is stored as weights of 1, so users of the weights need no separate case.
    if (!enableEmphasisFilter.getTypedValue())
    {
        emphasisWeights.fill(1.0f);
        return;
    }
    emphasisCurve.resize(static_cast<std::size_t>(bins));
    emphasisBand.resize(static_cast<std::size_t>(bins));
    float* curve = emphasisCurve.data();
    float* band = emphasisBand.data();
    const auto multiply = [&] {
        for (int k = 0; k < bins; ++k)
            curve[k] *= band[k];
    };
    const float* f = binFrequencies.data();
    // The first band is written straight into curve, which replaces the old contents. The others
    // go to band and are multiplied in, so this call must stay first.
    lowShelfResponse(f, bins, lowShelfGain.getTypedValue(), lowShelfFrequency.getTypedValue(),
                     lowShelfSlope.getTypedValue() / 6.0f, 0.0f, curve);
    peakResponse(f, bins, lowMidGain.getTypedValue(), lowMidFrequency.getTypedValue(), lowMidBandwidth.getTypedValue(),
                 2.0f, band);
    multiply();
    peakResponse(f, bins, highMidGain.getTypedValue(), highMidFrequency.getTypedValue(),
                 highMidBandwidth.getTypedValue(), 2.0f, band);
    multiply();
    highShelfResponse(f, bins, highShelfGain.getTypedValue(), highShelfFrequency.getTypedValue(),
                      highShelfSlope.getTypedValue() / 6.0f, 0.0f, band);
    multiply();
    for (int c = 0; c < rows; ++c)
        std::copy_n(curve, bins, emphasisWeights.getWritePointer(c));
}

// Builds the kernel outside smoothingLock and takes the lock only to hand it to the filter.
void Dereverberation::rebuildSmoothingKernel()
{
    const int ch = numChannels();
    if (ch < 1)
        return;
    const int length = smoothingKernelLengthFor(spectralSmoothing.getTypedValue());
    // The normalised Hann kernel of that length, centred in a kernel of the longest length with
    // zeros around it: the filter keeps one layout, so that a change of the smoothing on the audio
    // thread stages the new kernel into storage it has, and the centred filtering is the same.
    const int longest = smoothingKernelLengthFor(100.0f);
    smoothingHann.resize(ch, length);
    writeHannWindow(smoothingHann);
    float sum = 0.0f;
    for (int row = 0; row < ch; ++row)
    {
        const float* h = smoothingHann.getReadPointer(row);
        float rowSum = 0.0f;
        for (int i = 0; i < length; ++i)
            rowSum += h[i];
        sum += rowSum;
    }
    // sum covers ch equal rows, so ch / sum is the inverse of one row's sum. Each row then adds up
    // to 1, and a constant mask keeps its level.
    const float scale = static_cast<float>(ch) / sum;
    smoothingKernel.resize(ch, longest);
    smoothingKernel.fill(0.0f);
    for (int row = 0; row < ch; ++row)
    {
        const float* h = smoothingHann.getReadPointer(row);
        // Both lengths are odd, so the centres coincide. For n = 2048 and 50 % a kernel of 25
        // points starts at (51 - 25) / 2 = 13, and its middle lands on index 25, the middle of the
        // 51.
        float* k = smoothingKernel.getWritePointer(row) + (longest - length) / 2;
        for (int i = 0; i < length; ++i)
            k[i] = h[i] * scale;
    }

    std::lock_guard<std::mutex> lock(smoothingLock);
    if (smoothingFilter.getNumChannels() == ch && smoothingFilter.getLength() == longest
        && smoothingFilter.stageImpulseResponse(smoothingKernel))
    {
        // Completes the staged change at once while the lock is held, so no mask is filtered
        // halfway between two kernels.
        while (!smoothingFilter.advanceStagedResponse())
        {
        }
    }
    else
    {
        // A new layout (preparation): the filter gets a copy of its own, which the staged kernels
        // later overwrite in place.
        Signal<> own(ch, longest);
        own.copyFrom(0, smoothingKernel);
        smoothingFilter.setImpulseResponse(own);
    }
    // Keeps the length of the Hann part, not the padded length that the filter reports.
    smoothingKernelLength = length;
}

// Turns a percentage into an odd number of bins by adding 1 to an even result. For n = 2048, 40 %
// gives 81920 / 4000 = 20 and so 21, 30 % gives 15, and 0 % gives 1. An odd length has a middle
// point to centre on.
int Dereverberation::smoothingKernelLengthFor(float percent) const
{
    const int c = static_cast<int>(static_cast<float>(fftSize) * percent) / 4000;
    return c % 2 != 0 ? c : c + 1;
}

// Filters into smoothedMask and copies back, so the caller's mask is replaced while the filter
// reads and writes separate buffers.
void Dereverberation::applySpectralSmoothing(Signal<>& mask)
{
    std::lock_guard<std::mutex> lock(smoothingLock);
    smoothingFilter.processCentered(mask, smoothedMask);
    mask.copyFrom(0, smoothedMask);
}

// ---- early reflections ------------------------------------------------------------------------

EarlyReflections::CurveSettings Dereverberation::earlyReflectionCurve() const
{
    // Takes the current values of the three parameters, so each call that uses this curve sees the
    // latest settings, even if their change flags are still pending.
    return {erFilterGain.getTypedValue(), erLowCutFrequency.getTypedValue(), erHighCutFrequency.getTypedValue()};
}

void Dereverberation::estimateEarlyReflections(const Signal<>& input)
{
    earlyReflections.estimate(input);
}

void Dereverberation::rebuildEarlyReflectionFilter()
{
    earlyReflections.rebuildFilter(earlyReflectionCurve());
}

// Like the other early-reflection calls here, this forwards without taking processingLock.
bool Dereverberation::hasEarlyReflections() const
{
    return earlyReflections.hasMagnitudes();
}

Signal<> Dereverberation::getEarlyReflectionMagnitudes()
{
    return earlyReflections.getMagnitudes();
}

void Dereverberation::clearEarlyReflections()
{
    earlyReflections.clear();
}

int Dereverberation::getEarlyReflectionBinCount() const
{
    return earlyReflections.getBinCount();
}

Signal<> Dereverberation::getEarlyReflectionResponse()
{
    return earlyReflections.getResponse();
}

// The current curve goes along with the magnitudes, so a filter designed from them reflects the
// present gain and cut settings. The result says whether they were accepted.
bool Dereverberation::setEarlyReflectionMagnitudes(const Signal<>& magnitudes)
{
    return earlyReflections.setMagnitudes(magnitudes, earlyReflectionCurve());
}

Signal<> Dereverberation::computeEarlyReflectionFilter(bool forFilter)
{
    return earlyReflections.computeFilter(forFilter, earlyReflectionCurve());
}

// Depends only on the parameter values and the given frequencies, not on what has been learned.
Signal<> Dereverberation::computeEarlyReflectionCurve(const std::vector<float>& frequencies) const
{
    return EarlyReflections::computeCurve(frequencies, earlyReflectionCurve());
}
} // namespace quen::audio
