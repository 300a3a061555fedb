#pragma once

// The engine's early reflections: learns a magnitude response of a room's early reflections from
// the input, and removes it with a minimum-phase FIR filter whose depth and band follow the
// early-reflection curve (filter gain, low cut and high cut).
//
//     EarlyReflections er(processingLock);
//     er.prepare(48000.0, 2);                  // T = 8192-sample frames, hop 1024, 4097 bins
//     er.estimate(block);                      // "Estimate": every block is analysed
//     er.maintainFilter(curve);                // "Enabled": builds the filter step by step
//     Signal<> y = er.process(block);          // filtered, or block itself without a filter
//
// Learning: every hop of T / 8 samples a Hann-windowed frame of T samples is transformed; the
// spectral flux J (the change of the magnitude since the previous frame) is divided by its
// 256-bin smoothed envelope, clamped to 0.3 .. 5, and averaged into the learned magnitudes with the
// flux level as weight. Where the phase of the frame (taken about its centre) runs flat across
// three bins, the frame keeps the average there. A channel of digital silence learns 1 (no
// reflection); frames with non-finite magnitudes are skipped.
//
// A frame's analysis is cut into stages (per channel: the transform, the smoothing and ratio, the
// phase in two halves, the estimate; once: the flux and the average) that the blocks after the
// frame completes pay for: each sample buys stages per frame / hop stages, so that at host blocks
// smaller than a hop no block does a whole frame. The frame works on its own copy of the input; a
// frame still under way when the next one completes is finished first, so at most one is ever
// under way and its values show at most a hop late. The learned magnitudes change only when a
// frame's last stage is done, to the very values the whole frame at once would give: what happens
// meanwhile is ordered after the frame (reset forgets the previous magnitude once it is done,
// clear and setMagnitudes keep it from writing the magnitudes they replace, prepare finishes it
// first) except startLearning, which drops it with the rest. finishLearning runs what is left of
// it at once, for when learning stops.
//
// The learned magnitudes always lie on the current analysis grid (T / 2 + 1 bins, k x fs / T Hz)
// once prepared: magnitudes from another sample rate, or restored ones of another length, are
// resampled over frequency (linear interpolation, 1 above the highest frequency they cover), and
// their rows are averaged to the input channel count when it differs. Restored magnitudes whose
// sample rate is not known are taken to share the current bin spacing, which the frame-size rule
// keeps near 6.25 Hz at every sample rate.
//
// The removal filter has T / 2 taps and the response (1 / s) x q + (1 - q), where s is the learned
// magnitude clamped to +-16 dB and q the curve. On the audio thread a redesign never runs in one
// block: rebuildFilter queues it and maintainFilter does one bounded step per block (the curve for
// up to 2048 bins, or the first half of one channel's design, or its second half together with
// that channel's filter spectra, staged beside the ones in use, or the swap of the spectra), while
// the previous filter keeps running;
// changes that arrive during a design are taken up, the latest one only, when it completes. The
// message thread (setMagnitudes, getResponse, computeFilter) designs outside the processing lock
// and takes the lock only to copy what it needs and to swap the result in.
//
// Custom data: the item "EarlyReflectionMagnitudes" holds int32 rows, int32 length and rows x
// length float32 values (CustomDataItem's standard encoding); readItem accepts rows 1 .. 14 with at
// least 2 finite positive values each, or rows and length both 0 (nothing learned).
//
// Errors: the IPP exception of the signal arithmetic; nothing else throws.
//
// Threading: every operation takes the processing lock given at construction (re-entrant; the
// engine already holds it in process and setFormats); the designs of setMagnitudes, computeFilter
// and getResponse run outside it, on copies of their own of the learned magnitudes (the learning
// writes into them in place). computeCurve is a pure function.
// Allocation: prepare, setMaximumBlockSize, designFilterNow, setMagnitudes, computeFilter,
// getResponse and getMagnitudes allocate; on the audio thread the analysis works in blocks made by
// prepare, and filtering in steady state, the filter's spectra and their swap do not (the filter
// object is made by prepare and kept while the filter is out of use; see process). Copies of
// blocks otherwise share storage.

#include "framework/CustomData.h"
#include "framework/FirFilter.h"
#include "framework/RealFft.h"
#include "framework/Signal.h"
#include "framework/SampleRing.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quen::audio
{
class EarlyReflections
{
public:
    // The parameters that shape the removal curve.
    struct CurveSettings
    {
        float filterGainDb = 0.0f;          // "ER filter gain": -8 .. 0 dB
        float lowCutFrequency = 100.0f;     // "ER low cut frequency", Hz
        float highCutFrequency = 20000.0f;  // "ER high cut frequency", Hz

        bool operator==(const CurveSettings&) const = default;
    };

    static constexpr const char* itemName = "EarlyReflectionMagnitudes";
    static constexpr int maxChannels = 14;
    static constexpr int smootherLength = 256;
    // Bins of the curve that one design step evaluates.
    static constexpr int curveBinsPerStep = 2048;

    explicit EarlyReflections(std::recursive_mutex& processingLock);
    ~EarlyReflections();
    EarlyReflections(const EarlyReflections&) = delete;
    EarlyReflections& operator=(const EarlyReflections&) = delete;

    // ---- preparation (the engine's setFormats and reset) ------------------------------------------

    // Sets the analysis for the rate and channel count: T = the power of two nearest to
    // trunc(fs / 6.25), the window, the bin frequencies and the smoother; empties the queue and the
    // previous magnitude; brings the learned magnitudes onto the new grid and channel count; deletes
    // the filter and drops any design under way. A rate <= 0 or no channels leave it unprepared
    // (T = 0: nothing is analysed and no filter can be built).
    void prepare(double sampleRate, int numChannels);

    // Builds the filter from the learned magnitudes in one go (for preparation, not for the audio
    // thread while it runs); deletes it when there is nothing to build.
    void designFilterNow(const CurveSettings& curve);

    // Forgets the previous frame's magnitude (the engine's reset; with a frame under way, once that
    // frame is done); the learned data stays.
    void reset();

    // Room for host blocks of up to this many samples in the analysis queue (empties the queue).
    void setMaximumBlockSize(int size);

    // ---- audio thread (the engine's process) ------------------------------------------------------

    // Learning starts again: the learned magnitudes, the queued input, the frame under way and the
    // previous magnitude are cleared.
    void startLearning();

    // Queues the block (the prepared channel count; other blocks are ignored) and runs the stages of
    // frame analysis its samples pay for, finishing the frame under way whenever the next one is
    // complete. Does nothing before prepare.
    void estimate(const Signal<>& input);

    // Runs what is left of the frame under way at once (when learning stops), so that the learned
    // magnitudes hold every frame the input completed.
    void finishLearning();

    // Asks for the filter to be rebuilt with the curve: deletes it at once when there is nothing to
    // build, does nothing when the filter or the design under way already has this curve and these
    // magnitudes, and otherwise queues the design (maintainFilter carries it out).
    void rebuildFilter(const CurveSettings& curve);

    // While "ER mode" is Enabled, once per block: queues a build when there is no filter and none
    // is under way, then does one step of the design under way.
    void maintainFilter(const CurveSettings& curve);

    // Deletes the filter and drops any design under way ("ER mode" Disabled or Estimate).
    void removeFilter();

    bool hasFilter() const;

    // The input through the filter, or the input itself without a filter (or for a block of
    // another channel count). The result shares a block that the next call refills: a caller that
    // drops it before then keeps the filtering free of allocation.
    Signal<> process(const Signal<>& input);

    // ---- editor, state and any thread -------------------------------------------------------------

    // The minimum-phase FIR (channels x T / 2) of the learned magnitudes: with forFilter the
    // removal response of the curve, otherwise the learned response itself. Empty when nothing is
    // learned or T / 2 < 1. Copies the magnitudes under the lock and designs outside it.
    Signal<> computeFilter(bool forFilter, const CurveSettings& curve);

    // The learned response for the editor: computeFilter(false).
    Signal<> getResponse();

    // The learned magnitudes become empty (the filter stays until it is rebuilt).
    void clear();

    bool hasMagnitudes() const;
    int getBinCount() const; // T / 2
    Signal<> getMagnitudes(); // a copy of its own

    // Takes over restored magnitudes: false, changing nothing, when they are not valid (isValid).
    // Otherwise they are brought onto the current grid and channel count and the filter is
    // designed with the curve outside the lock, then both are swapped in; an empty block clears the
    // magnitudes and deletes the filter.
    bool setMagnitudes(const Signal<>& magnitudes, const CurveSettings& curve);

    // Brings the learned magnitudes to the prepared channel count (the mean of their rows, once per
    // channel) when it differs. Does nothing before prepare.
    void adaptChannels();

    // ---- inspection -------------------------------------------------------------------------------

    int getFrameSize() const;
    int getHop() const;
    std::vector<float> getBinFrequencies() const;
    // The impulse response of the filter in use (empty without a filter).
    Signal<> getFilterTaps() const;
    bool isDesignUnderWay() const;
    // The stages of one frame's analysis at the prepared channel count (0 unprepared), and how many
    // of them the last call of estimate or finishLearning ran.
    int getStagesPerFrame() const;
    int getStagesInLastEstimate() const;

    // ---- algorithms -------------------------------------------------------------------------------

    // The curve at the frequencies (one row): high pass at the low cut (order 12) x 10^(gain / 20)
    // x low pass at the high cut (order 12).
    static Signal<> computeCurve(const std::vector<float>& frequencies, const CurveSettings& curve);

    // One frame's estimate: a copy of d in which, wherever the frame's phase P (aligned to the
    // frame's centre by subtracting pi from odd bins) changes by less than 0.3 in total across
    // three neighbouring bins, those three bins take the values of previous.
    static Signal<> estimateFrame(const Signal<>& d, const Signal<>& previous, const Signal<>& phase);

    // Each row read as values at k x sourceSpacing Hz and sampled at k x targetSpacing Hz for
    // k < bins by linear interpolation, 1 above the highest source frequency.
    static Signal<> resample(const Signal<>& magnitudes, double sourceSpacing, int bins, double targetSpacing);

    // The mean of the rows, numChannels times; the block itself when it has that many rows.
    static Signal<> averageChannels(const Signal<>& magnitudes, int numChannels);

    // Restored magnitudes this component accepts: empty (0 x 0), or 1 .. 14 rows of at least 2
    // values, every one finite and positive.
    static bool isValid(const Signal<>& magnitudes);

    // The magnitudes of an item: false, with magnitudes unchanged, when its counts are negative,
    // claim more values than its bytes hold, or describe magnitudes that are not valid.
    static bool readItem(const CustomDataItem& item, Signal<>& magnitudes);

private:
    struct Grid; // what a design needs of the preparation
    class Design;

    Grid currentGrid() const;
    Signal<> conformToGrid(const Signal<>& magnitudes, double spacing, const Grid& grid) const;
    Signal<> copyOfMagnitudes() const; // a copy of its own (empty when nothing is learned)
    // The stages of one frame's analysis, in their order.
    enum class Stage
    {
        Idle,      // no frame under way
        Transform, // per channel: window, FFT and magnitude
        Flux,      // the check for non-finite magnitudes, the flux and its level
        Smooth,    // per channel: the flux's envelope and the clamped ratio
        Phase,     // per half of a channel's bins: the phase
        Estimate,  // per channel: the frame's estimate with the phase rule
        Average    // the weighted average into the learned magnitudes
    };

    void beginFrame();
    void runStage();
    void finishFrame();
    void endFrame();
    void startDesign(const CurveSettings& curve);
    void finishDesign();
    void install(const Signal<>& taps, const CurveSettings& curve, std::uint64_t designedGeneration);
    void deleteFilter();

    std::recursive_mutex& lock;

    // The analysis.
    double sampleRate = 0.0;
    int numChannels = 0;
    std::int32_t frameSize = 0; // T
    std::int32_t hop = 0;       // T / 8
    std::shared_ptr<const std::vector<float>> binFrequencies; // shared with the designs under way
    SampleRing queue;
    int maximumBlockSize = 4096;
    RealFft fft;
    Signal<> window;
    Signal<> frame;
    ComplexSignal spectrum;
    Signal<> ones;
    FirFilter smoother; // one channel: the channels take turns
    std::uint64_t formatGeneration = 0;

    // The learned magnitudes, their bin spacing in Hz (0: not known) and the previous frame.
    Signal<> magnitudes;
    double magnitudesSpacing = 0.0;
    Signal<> previousMagnitude;
    bool hasPreviousMagnitude = false;
    // The frame under way: its next stage and step (a channel; half a channel in Phase), its flux
    // level, whether nothing was learned when it was taken, whether the learned magnitudes were
    // replaced since (it then adds only its weight), and whether reset came meanwhile (the previous
    // magnitude is forgotten after it).
    Stage stage = Stage::Idle;
    int stageStep = 0;
    double frameLevel = 0.0;
    bool frameStartsLearning = false;
    bool frameSuperseded = false;
    bool forgetPreviousAfterFrame = false;
    // The stages the samples paid for and did not yet run, in samples: a stage costs hop, a
    // sample pays stagesPerFrame.
    std::int64_t stageBudget = 0;
    int stagesPerFrame = 0;
    int stagesInLastEstimate = 0;
    // Work blocks of the analysis, made by prepare.
    Signal<> magnitude;
    Signal<> flux;
    Signal<> fluxRow;
    Signal<> envelopeRow;
    Signal<> ratio;
    Signal<> phase;
    Signal<> estimated;
    std::vector<float> alignedPhase;
    double weightSum = 0.0;
    std::uint64_t generation = 0; // counts changes of the magnitudes

    // The filter and what it was designed from.
    std::unique_ptr<FirFilter> filter; // made by prepare; filters only while filterInUse
    bool filterInUse = false;
    std::vector<Signal<>> filterOutputs;
    Signal<> filterTaps;
    CurveSettings filterCurve;
    std::uint64_t filterGeneration = 0;

    // The storage of the designs on the audio thread (made by prepare), whether one is under way,
    // and the request that waits for it.
    std::unique_ptr<Design> design;
    bool designUnderWay = false;
    std::optional<CurveSettings> waitingCurve;
};
} // namespace quen::audio
