#pragma once

// The dereverberation engine: a spectral processor that estimates, frame by frame and bin by bin,
// which share of the magnitude is reverberation, and outputs the dry estimate, the reverb
// estimate, or both at their own levels.
//
//     Dereverberation engine;
//     engine.setFormats(stereo48k, stereo48k);             // prepares every size; 8..384 kHz
//     engine.setParameterValue(Dereverberation::processingModeIndex, 1.0f, nullptr, true); // Other
//     Signal<> out = engine.process(block, false);         // any block length; the output lags
//                                                          // by getLatencyInfo().latency samples
//
// The reverb mask comes from one of two estimates. "Voice" runs the neural network (loadModel),
// whose estimate for a frame may come some frames later (the network's declared delay); "Other"
// follows the reverb time and input reverb level. Without a usable network "Voice" removes
// nothing: every frame passes with a zero reverb mask at the normal latency. A frame never waits
// longer than the delay of the estimate in use, so switching the mode leaves no backlog.
//
// Stereo is processed as mid and side. Non-finite input samples count as 0.
//
// Early reflections (EarlyReflections): while "ER mode" is Estimate every block is analysed and the
// learned magnitudes grow; switching to Estimate starts the learning afresh. While it is Enabled
// the input passes the removal filter before the spectral processing; a change of the mode, the
// filter gain or a cut frequency redesigns the filter one bounded step per block while the previous
// filter keeps running. The editor and the state reach the learned data through the operations
// below, which take the processing lock only for their copies and swaps.
//
// Threading: process, setFormats, reset, flush and loadModel hold the re-entrant processing lock
// for their whole duration; the editor's accessors take it briefly for their copies. Parameter
// values are atomic and may change on any thread; each changed flag is consumed (read and cleared
// in one exchange) where the change is applied. getLatencyInfo takes no lock and may run on any
// thread. Lock order: the processing lock, then the smoothing lock.
// Allocation: setFormats, reset, loadModel, the rebuilds after parameter changes, the editor's
// copies and the first blocks allocate. In steady state process allocates nothing, in either mode
// and with or without a network (work blocks sized by setFormats, pools of blocks, the
// framework's reusable spectra, the network's output blocks kept from frame to frame), provided
// the caller drops each returned block before the next call.

#include "dereverb/EarlyReflections.h"
#include "dereverb/ReclarusDisplayData.h"
#include "dereverb/ReverbTimeEstimator.h"

#include "framework/BaseSpectralProcessor.h"
#include "framework/ChannelFormatConversion.h"
#include "framework/FirFilter.h"
#include "framework/ProcessorParameter.h"
#include "framework/Signal.h"
#include "framework/SampleRing.h"
#include "framework/SignalPool.h"
#include "neural/NeuralModel.h"

#include <atomic>
#include <complex>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quen::neural
{
class ControlLayer;
}

namespace quen::files
{
class InputStream;
}

namespace quen::audio
{
class Dereverberation : public BaseSpectralProcessor, public ReclarusDisplayData
{
public:
    enum class ProcessingMode : std::int32_t
    {
        Voice = 0,
        Other = 1,
    };

    enum class ERCMode : std::int32_t
    {
        Disabled = 0,
        Estimate = 1,
        Enabled = 2,
    };

    // The parameter table's indices.
    enum ParameterIndex : int
    {
        processingModeIndex = 0,
        voiceSensitivityIndex,
        reverbTimeIndex,
        inputReverbLevelIndex,
        erModeIndex,
        enableErCurveIndex,
        erFilterGainIndex,
        erLowCutIndex,
        erHighCutIndex,
        estimateReverbTimeIndex,
        enableDryIndex,
        outputDryLevelIndex,
        enableReverbIndex,
        outputReverbLevelIndex,
        enableEmphasisIndex,
        lowShelfFrequencyIndex,
        lowShelfGainIndex,
        lowShelfSlopeIndex,
        lowMidFrequencyIndex,
        lowMidGainIndex,
        lowMidBandwidthIndex,
        highMidFrequencyIndex,
        highMidGainIndex,
        highMidBandwidthIndex,
        highShelfFrequencyIndex,
        highShelfGainIndex,
        highShelfSlopeIndex,
        spectralSmoothingIndex,
        residualModeIndex,
        numParameters,
    };

    // The longest network delay, in frames, that the engine accepts.
    static constexpr int maximumNetworkLatencyFrames = 64;
    // Sample rates the engine prepares for.
    static constexpr double minimumSampleRate = 8000.0;
    static constexpr double maximumSampleRate = 384000.0;

    Dereverberation();
    ~Dereverberation() override;

    // ---- processor interface ----------------------------------------------------------------

    // Refuses (returns false, changing nothing) different channel counts or sample rates, rates
    // outside 8 kHz .. 384 kHz and layouts without channels.
    bool setFormats(const ChannelFormat& input, const ChannelFormat& output) override;
    // Makes the work storage for host blocks of up to this many samples.
    void setMaximumBlockSize(int size) override;
    LatencyInfo getLatencyInfo() override;
    void reset() override;
    void flush() override;
    Signal<> process(const Signal<>& input, bool bypass) override;
    std::string getName() override;

    // ---- the network ------------------------------------------------------------------------

    // Loads the network of the "Voice" estimate and inserts the control layer after "uconv0",
    // with the bias of the current sensitivity. A file that cannot be read or does not load
    // changes nothing (returns false); one that loads without bins or with a delay outside
    // 0 .. maximumNetworkLatencyFrames leaves the engine without a network (returns false).
    bool loadModel(const std::string& path);
    bool loadModel(std::shared_ptr<files::InputStream> stream);
    bool hasNetwork() const { return networkLatencyFrames.load() >= 0; }

    // ---- editor -----------------------------------------------------------------------------

    // Copies of the display spectra (channels x bins), taken under the processing lock: the
    // magnitude of the last output frame's input, its output magnitude, and the reverb magnitude
    // weighted by the emphasis.
    Signal<> getInputSpectrum() override;
    Signal<> getOutputSpectrum() override;
    Signal<> getReverbSpectrum() override;

    // The emphasis curve (one row) at the given frequencies, from the current band settings.
    Signal<> computeEmphasisResponse(const std::vector<float>& frequencies) const;

    // ---- early reflections ----------------------------------------------------------------------

    bool hasEarlyReflections() const override;
    // A copy of the learned magnitudes (channels x (T/2 + 1)); empty until learned or restored.
    Signal<> getEarlyReflectionMagnitudes();
    // The learned magnitudes become empty (the editor's learn control).
    void clearEarlyReflections() override;
    int getEarlyReflectionBinCount() const override; // T / 2
    // The learned response as a minimum-phase FIR, for the editor's display.
    Signal<> getEarlyReflectionResponse() override;
    // Takes over restored magnitudes and builds their filter with the current curve; false,
    // changing nothing, for magnitudes that are not usable (EarlyReflections::isValid).
    bool setEarlyReflectionMagnitudes(const Signal<>& magnitudes);
    // The removal filter (forFilter) or the learned response, designed from the learned magnitudes.
    Signal<> computeEarlyReflectionFilter(bool forFilter);
    // The early-reflection curve (one row) at the frequencies, from the current gain and cuts.
    Signal<> computeEarlyReflectionCurve(const std::vector<float>& frequencies) const override;
    // The prepared rate, published atomically by setFormats.
    double getDisplaySampleRate() const override { return displaySampleRate.load(std::memory_order_acquire); }

    // The weights and the smoothing kernel length in use, for tests and the editor.
    Signal<> getEmphasisWeights();
    int getSmoothingKernelLength();

protected:
    void processSpectrum(std::list<ComplexSignal>& outputs, const ComplexSignal& spectrum,
                         const Signal<>& windowedFrame, bool bypass) override;
    void updateWindows() override;

    // ---- parameters, in index order -----------------------------------------------------------

    TypedProcessorParameter<ProcessingMode> processingMode;
    TypedProcessorParameter<float> voiceSensitivity;
    TypedProcessorParameter<float> reverbTime;
    TypedProcessorParameter<float> inputReverbLevel;
    TypedProcessorParameter<ERCMode> erMode;
    BoolProcessorParameter enableErCurve;
    TypedProcessorParameter<float> erFilterGain;
    TypedProcessorParameter<float> erLowCutFrequency;
    TypedProcessorParameter<float> erHighCutFrequency;
    BoolProcessorParameter estimateReverbTime;
    BoolProcessorParameter enableDrySignal;
    TypedProcessorParameter<float> outputDryLevel;
    BoolProcessorParameter enableReverbSignal;
    TypedProcessorParameter<float> outputReverbLevel;
    BoolProcessorParameter enableEmphasisFilter;
    TypedProcessorParameter<float> lowShelfFrequency;
    TypedProcessorParameter<float> lowShelfGain;
    TypedProcessorParameter<float> lowShelfSlope;
    TypedProcessorParameter<float> lowMidFrequency;
    TypedProcessorParameter<float> lowMidGain;
    TypedProcessorParameter<float> lowMidBandwidth;
    TypedProcessorParameter<float> highMidFrequency;
    TypedProcessorParameter<float> highMidGain;
    TypedProcessorParameter<float> highMidBandwidth;
    TypedProcessorParameter<float> highShelfFrequency;
    TypedProcessorParameter<float> highShelfGain;
    TypedProcessorParameter<float> highShelfSlope;
    TypedProcessorParameter<float> spectralSmoothing;
    BoolProcessorParameter residualMode;

    // The network and the control layer through which "Voice detection sensitivity" biases it.
    neural::NeuralModel model;
    std::shared_ptr<neural::ControlLayer> controlLayer;

private:
    // Which estimate a frame gets.
    enum class Estimate
    {
        None,         // nothing yet
        Neural,       // the network's
        Conventional, // "Other" mode's
        Passing,      // "Voice" without a network: a zero reverb mask
    };

    // An analysed frame waiting for its estimate.
    struct PendingFrame
    {
        ComplexSignal spectrum; // channels x bins
        Signal<> magnitude;     // channels x bins
        float levelRatio = 0.0f;
    };

    // A ring of pre-made blocks used as a queue: push hands out the slot to fill.
    template <typename Slot>
    struct SlotQueue
    {
        std::vector<Slot> slots;
        int head = 0;
        int count = 0;

        int capacity() const { return static_cast<int>(slots.size()); }
        Slot& front() { return slots[static_cast<std::size_t>(head)]; }
        Slot& push()
        {
            if (count == capacity()) // full: the oldest entry goes
                pop();
            Slot& slot = slots[static_cast<std::size_t>((head + count) % capacity())];
            ++count;
            return slot;
        }
        void pop()
        {
            head = (head + 1) % capacity();
            --count;
        }
        void clear()
        {
            head = 0;
            count = 0;
        }
    };

    void applyParameterChanges();
    void allocateFrameBuffers();
    void publishLatency();
    bool attachLoadedModel(bool loaded);
    Estimate chooseEstimate() const;
    void switchEstimate(Estimate next);

    // Per frame.
    void estimateReverbNeural(const Signal<>& magnitude);
    void estimateReverbConventional(const Signal<>& magnitude, float levelRatio);
    void emitFrame(std::list<ComplexSignal>& outputs, PendingFrame& frame, const Signal<>* mask, float dryGain,
                   float reverbGain);
    void applySpectralSmoothing(Signal<>& mask);

    // Emphasis and smoothing.
    void rebuildEmphasisWeights();
    void rebuildSmoothingKernel();
    // The smoothing kernel's length in taps at this "Spectral smoothing" value (odd, at least 1).
    int smoothingKernelLengthFor(float percent) const;

    // Early reflections.
    void estimateEarlyReflections(const Signal<>& input);
    void rebuildEarlyReflectionFilter();
    EarlyReflections::CurveSettings earlyReflectionCurve() const;

    int numChannels() const { return getInputFormat().getNumChannels(); }
    int numBins() const { return fftSize / 2 + 1; }
    bool isMidSide() const { return getInputFormat().getNumChannels() == 2; }

    // ---- members -------------------------------------------------------------------------------

    float releaseTimeMs = 100.0f;
    SampleRing dryQueue; // the input, in step with the output
    Signal<> maskState;  // the smoothed reverb mask
    bool maskStateValid = false;
    Signal<> conventionalState;
    bool conventionalStateValid = false;
    float previousLevel = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    Signal<> reverbMagnitude;
    Signal<> emphasisWeights;
    std::vector<float> emphasisCurve; // the curve being rebuilt, and one band of it
    std::vector<float> emphasisBand;
    Signal<> smoothingKernel; // the kernel centred in the longest length
    Signal<> smoothingHann;   // its Hann window before normalising
    ChannelFormatConversion channelConverter;
    SlotQueue<PendingFrame> pendingFrames;
    SlotQueue<Signal<>> pendingEstimates;
    Signal<> inputSpectrum;
    Signal<> outputSpectrum;
    bool displayValid = false;
    FirFilter smoothingFilter;
    int smoothingKernelLength = 1;
    Signal<> smoothedMagnitude;
    bool smoothedMagnitudeValid = false;
    std::mutex smoothingLock;
    std::vector<float> binFrequencies;
    ReverbTimeEstimator reverbTimeEstimator;
    // The early-reflection analysis, learned magnitudes and removal filter, under the processing
    // lock.
    EarlyReflections earlyReflections{processingLock};
    std::atomic<double> displaySampleRate{0.0};

    // Work blocks sized by setFormats.
    Signal<> gainMask;       // the mask of the frame being emitted
    Signal<> smoothedMask;   // the mask after the spectral smoothing (guarded by smoothingLock)
    Signal<> networkInput;   // one row: the mean magnitude scaled for the network
    std::vector<Signal<>> networkOutput; // the network's dry masks of a frame, blocks kept for the next
    Signal<> inputCopy;      // the engine's copy of the input block
    SignalPool<float> outputBlocks; // the blocks returned to the caller
    Signal<> dryBlock;       // the delayed input of the residual
    Signal<> midSideBlock;   // the input as mid and side

    Estimate currentEstimate = Estimate::None;

    // What getLatencyInfo reads without the lock: the FFT size and hop (packed), and the network's
    // delay in frames (-1 without a usable network).
    std::atomic<std::uint64_t> latencyShape{0};
    std::atomic<int> networkLatencyFrames{-1};
};
} // namespace quen::audio
