#include "dereverb/EarlyReflections.h"

#include "framework/EqBandResponses.h"
#include "framework/FirDesigner.h"
#include "framework/IppCalls.h"
#include "framework/MathHelpers.h"
#include "framework/Windows.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace quen::audio
{
namespace
{
// The smallest frame with a hop of at least one sample.
constexpr int minimumFrameSize = 8;
constexpr float curveOrder = 12.0f;

// 10^(gain / 20), the power in double.
float curveGain(const EarlyReflections::CurveSettings& curve)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(curve.filterGainDb) / 20.0));
}

bool allFinite(const Signal<>& s)
{
    for (int c = 0; c < s.getNumChannels(); ++c)
    {
        const float* x = s.getReadPointer(c);
        for (int k = 0; k < s.getNumSamples(); ++k)
            if (!std::isfinite(x[k]))
                return false;
    }
    return true;
}

// clamp(J / S, 0.3, 5) of one channel, and 1 (no reflection) where the envelope S is not positive:
// a channel of digital silence has J = S = 0 there.
void fluxRatio(const float* j, const float* s, float* d, int bins)
{
    for (int k = 0; k < bins; ++k)
        d[k] = s[k] > 0.0f && std::isfinite(s[k]) ? std::clamp(j[k] / s[k], 0.3f, 5.0f) : 1.0f;
}

// estimateFrame for one channel, with aligned as its work row.
void estimateChannel(const float* d, const float* kept, const float* p, float* o, int bins, float* aligned)
{
    std::copy_n(d, bins, o);
    if (bins < 3)
        return;

    // The phase of a frame whose time origin is its centre: odd bins turn by pi.
    const float pi = std::numbers::pi_v<float>;
    for (int k = 0; k < bins; ++k)
        aligned[k] = (k & 1) != 0 ? wrapPhase(p[k] - pi) : p[k];

    for (int k = 1; k + 1 < bins; ++k)
    {
        const float here = aligned[k];
        const float spread = std::abs(wrapPhase(here - aligned[k - 1])) + std::abs(wrapPhase(here - aligned[k + 1]));
        if (spread < 0.3f)
            std::copy_n(kept + k - 1, 3, o + k - 1);
    }
}
} // namespace

// What a design needs of the preparation, copied under the lock.
struct EarlyReflections::Grid
{
    double sampleRate = 0.0;
    int numChannels = 0;
    int frameSize = 0;
    std::shared_ptr<const std::vector<float>> binFrequencies;
    std::uint64_t formatGeneration = 0;

    bool isPrepared() const { return frameSize >= minimumFrameSize && numChannels >= 1; }
    int numBins() const { return frameSize / 2 + 1; }
    double spacing() const { return sampleRate / frameSize; }
};

// A filter design cut into bounded steps: the curve for up to curveBinsPerStep bins per step, then
// each channel's minimum-phase design in two steps (its phase, then its taps). Run to completion it gives the same taps whether its
// steps come one per block or all at once. Its storage is made once for a grid and reused by every
// design that start() begins, so that designs on the audio thread allocate nothing.
class EarlyReflections::Design
{
public:
    // Storage for designs of the grid's size with channels channels.
    Design(const Grid& grid, int channels)
        : taps(channels, grid.frameSize / 2), curveRow(1, grid.numBins(), 1.0f), lowPass(1, curveBinsPerStep),
          clamped(channels, grid.numBins()), response(1, grid.numBins(), 1.0f)
    {
        // The designer keeps its work blocks from its first design.
        designer.designMinimumPhase(taps.getNumSamples(), response.getReadPointer(0), grid.numBins(),
                                    taps.getWritePointer(0));
    }

    // A design of its own (the message thread's): storage and start in one.
    Design(const Grid& grid, const Signal<>& magnitudes, bool forFilter, const CurveSettings& settings,
           std::uint64_t magnitudesGeneration)
        : Design(grid, magnitudes.getNumChannels())
    {
        start(grid, magnitudes, forFilter, settings, magnitudesGeneration);
    }

    // Begins a design of magnitudes (the grid's bin count, the storage's channel count).
    void start(const Grid& grid, const Signal<>& magnitudes, bool forFilter, const CurveSettings& settings,
               std::uint64_t magnitudesGeneration)
    {
        curve = settings;
        generation = magnitudesGeneration;
        formatGeneration = grid.formatGeneration;
        frequencies = grid.binFrequencies;
        removal = forFilter;
        curveRow.fill(1.0f);
        const float low = static_cast<float>(std::pow(10.0, -0.8));
        const float high = static_cast<float>(std::pow(10.0, 0.8));
        for (int c = 0; c < clamped.getNumChannels(); ++c)
            ipp::check(ippsThreshold_LTValGTVal_32f(magnitudes.getReadPointer(c), clamped.getWritePointer(c),
                                                    clamped.getNumSamples(), low, low, high, high));
        nextBin = 0;
        nextChannel = 0;
        channelBegun = false;
        stagingFailed = false;
    }

    bool isComplete() const { return nextChannel == clamped.getNumChannels(); }
    // Channels whose taps are designed.
    int channelsDone() const { return nextChannel; }

    void step()
    {
        const int bins = clamped.getNumSamples();
        if (removal && nextBin < bins)
        {
            // computeCurve on these bins, in place.
            const int count = std::min(bins - nextBin, curveBinsPerStep);
            const float* f = frequencies->data() + nextBin;
            float* q = curveRow.getWritePointer(0) + nextBin;
            float* lp = lowPass.getWritePointer(0);
            highPassResponse(f, count, curve.lowCutFrequency, curveOrder, 0.0f, q);
            lowPassResponse(f, count, curve.highCutFrequency, curveOrder, 0.0f, lp);
            ipp::check(ippsMulC_32f(q, curveGain(curve), q, count));
            ipp::check(ippsMul_32f(q, lp, q, count));
            nextBin += count;
            return;
        }
        if (isComplete())
            return;

        if (!channelBegun)
        {
            // (1 / s) x q + (1 - q): full removal where the curve is 1, none where it is 0.
            const float* s = clamped.getReadPointer(nextChannel);
            const float* q = curveRow.getReadPointer(0);
            float* r = response.getWritePointer(0);
            for (int k = 0; k < bins; ++k)
                r[k] = removal ? (1.0f / s[k]) * q[k] + (1.0f - q[k]) : s[k];
            designer.beginMinimumPhase(taps.getNumSamples(), r, bins);
            channelBegun = true;
            return;
        }
        designer.finishMinimumPhase(taps.getWritePointer(nextChannel));
        channelBegun = false;
        ++nextChannel;
    }

    void runToCompletion()
    {
        while (!isComplete())
            step();
    }

    CurveSettings curve;
    std::uint64_t generation = 0;
    std::uint64_t formatGeneration = 0;
    Signal<> taps;
    bool stagingFailed = false; // the filter refused a channel: the taps are installed whole

private:
    std::shared_ptr<const std::vector<float>> frequencies;
    bool removal = true;
    Signal<> curveRow;
    Signal<> lowPass;
    Signal<> clamped;
    Signal<> response;
    FirDesigner designer;
    int nextBin = 0;
    int nextChannel = 0;
    bool channelBegun = false; // the first half of channel nextChannel's design is done
};

EarlyReflections::EarlyReflections(std::recursive_mutex& processingLock) : lock(processingLock)
{
}

EarlyReflections::~EarlyReflections() = default;

EarlyReflections::Grid EarlyReflections::currentGrid() const
{
    return Grid{sampleRate, numChannels, frameSize, binFrequencies, formatGeneration};
}

// ---- preparation ----------------------------------------------------------------------------------

void EarlyReflections::prepare(double rate, int channels)
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    // The frame under way was complete before the new format: it is learned on the grid it was
    // taken on, and then moves onto the new one with the rest.
    finishFrame();
    stageBudget = 0;
    stagesInLastEstimate = 0;
    designUnderWay = false;
    waitingCurve.reset();
    deleteFilter();
    queue.clear();
    hasPreviousMagnitude = false;
    ++formatGeneration;

    const int size = rate > 0.0 && channels >= 1 && rate / 6.25 < 1 << 30
                         ? nearestPowerOfTwo(static_cast<int>(std::trunc(rate / 6.25)))
                         : 0;
    if (size < minimumFrameSize)
    {
        filter.reset();
        design.reset();
        sampleRate = 0.0;
        numChannels = 0;
        frameSize = 0;
        hop = 0;
        stagesPerFrame = 0;
        binFrequencies.reset();
        return;
    }

    sampleRate = rate;
    numChannels = channels;
    frameSize = size;
    hop = size / 8;
    // Per channel: Transform, Smooth, Estimate and Phase twice; once: Flux and Average.
    stagesPerFrame = 5 * channels + 2;
    const int bins = size / 2 + 1;
    auto frequencies = std::make_shared<std::vector<float>>(static_cast<std::size_t>(bins));
    for (int k = 0; k < bins; ++k)
        (*frequencies)[static_cast<std::size_t>(k)] = static_cast<float>(k * rate / size);
    binFrequencies = std::move(frequencies);

    window = makeHannWindow(channels, size);
    frame = Signal<>(channels, size);
    spectrum = ComplexSignal(channels, bins);
    ones = Signal<>(channels, bins, 1.0f);
    fft.init(size);
    queue.prepare(channels, size + maximumBlockSize);
    filterOutputs.assign(1, Signal<>(channels, maximumBlockSize));
    for (Signal<>* work : {&previousMagnitude, &magnitude, &flux, &ratio, &phase, &estimated})
        *work = Signal<>(channels, bins);
    fluxRow = Signal<>(1, bins, 1.0f);
    envelopeRow = Signal<>(1, bins);
    alignedPhase.assign(static_cast<std::size_t>(bins), 0.0f);

    // A Hann kernel summing to 1.
    Signal<> kernel = makeHannWindow(1, smootherLength);
    const float sum = kernel.getChannelSums()[0];
    for (int i = 0; i < smootherLength; ++i)
        kernel.getWritePointer(0)[i] /= sum;
    // A whole magnitude row, extended by the kernel, goes through the smoother in one call.
    smoother.reserveBlockSize(bins + smootherLength - 1);
    smoother.setImpulseResponse(kernel);

    // The removal filter's object, its layouts and storage are made here, so that a new filter
    // on the audio thread is a swap of spectra made in the design's steps.
    filter = std::make_unique<FirFilter>();
    filter->setImpulseResponse(Signal<>(channels, size / 2, 0.0f));
    design = std::make_unique<Design>(currentGrid(), channels);
    filterTaps = Signal<>(channels, size / 2, 0.0f);

    if (!magnitudes.isEmpty())
    {
        magnitudes = conformToGrid(magnitudes, magnitudesSpacing, currentGrid());
        magnitudesSpacing = currentGrid().spacing();
        ++generation;
    }
    else
    {
        // Storage for learning from the first frame on; no magnitudes until then.
        magnitudes = Signal<>(channels, bins);
        magnitudes.resize(channels, 0);
    }
    // The smoother's work for a whole spectrum, so that the first analysed frame makes nothing.
    for (int i = 0; i < 3; ++i)
        smoother.processCentered(fluxRow, envelopeRow);
}

void EarlyReflections::setMaximumBlockSize(int size)
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    maximumBlockSize = std::max(size, 1);
    if (frameSize >= minimumFrameSize)
    {
        queue.prepare(numChannels, frameSize + maximumBlockSize);
        filterOutputs.assign(1, Signal<>(numChannels, maximumBlockSize));
    }
}

void EarlyReflections::designFilterNow(const CurveSettings& curve)
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    designUnderWay = false;
    waitingCurve.reset();
    const Grid grid = currentGrid();
    if (magnitudes.isEmpty() || !grid.isPrepared())
    {
        deleteFilter();
        return;
    }
    Design now(grid, magnitudes, true, curve, generation);
    now.runToCompletion();
    install(now.taps, curve, generation);
}

void EarlyReflections::reset()
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    // A frame under way was complete before the reset: it still measures its flux against the
    // frame before it, and the frame after it starts afresh.
    if (stage == Stage::Idle)
        hasPreviousMagnitude = false;
    else
        forgetPreviousAfterFrame = true;
}

// ---- learning -------------------------------------------------------------------------------------

void EarlyReflections::startLearning()
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    magnitudes.resize(magnitudes.getNumChannels(), 0); // empty; the storage stays for the learning
    magnitudesSpacing = 0.0;
    weightSum = 0.0;
    queue.clear();
    endFrame(); // what the frame under way would learn is cleared with the rest
    stageBudget = 0;
    hasPreviousMagnitude = false;
    ++generation;
}

void EarlyReflections::finishLearning()
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    stagesInLastEstimate = 0;
    finishFrame();
}

void EarlyReflections::estimate(const Signal<>& input)
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    stagesInLastEstimate = 0;
    // Unprepared (T = 0) nothing is queued: no frame could ever leave the queue.
    if (frameSize < minimumFrameSize || input.isEmpty() || input.getNumChannels() != numChannels)
        return;
    queue.write(input);
    stageBudget += static_cast<std::int64_t>(stagesPerFrame) * input.getNumSamples();
    while (queue.getNumSamples() >= frameSize)
    {
        // The next frame is complete: the one under way runs to its end first, whatever the budget.
        finishFrame();
        queue.peek(frame);
        queue.discard(hop);
        beginFrame();
    }
    for (; stage != Stage::Idle && stageBudget >= hop; stageBudget -= hop)
        runStage();
    if (stage == Stage::Idle)
        stageBudget = 0; // samples before a frame is complete pay for nothing
}

void EarlyReflections::beginFrame()
{
    stage = Stage::Transform;
    stageStep = 0;
    frameLevel = 0.0;
    frameStartsLearning = magnitudes.isEmpty();
    frameSuperseded = false;
}

void EarlyReflections::runStage()
{
    const int bins = frameSize / 2 + 1;
    // A stage of several steps moves to its next step, after the last one to the stage after it.
    const auto nextStepOr = [this](Stage next, int steps) {
        if (++stageStep == steps)
        {
            stageStep = 0;
            stage = next;
        }
    };
    const int c = stageStep;
    ++stagesInLastEstimate;

    switch (stage)
    {
    case Stage::Idle:
        return;

    case Stage::Transform:
        if (c == 0)
            magnitude.resize(numChannels, bins);
        ipp::check(ippsMul_32f(frame.getReadPointer(c), window.getReadPointer(c), frame.getWritePointer(c), frameSize));
        fft.forward(frame.getReadPointer(c), spectrum.getWritePointer(c));
        ipp::check(ippsMagnitude_32fc(reinterpret_cast<const Ipp32fc*>(spectrum.getReadPointer(c)),
                                      magnitude.getWritePointer(c), bins));
        nextStepOr(Stage::Flux, numChannels);
        return;

    case Stage::Flux:
    {
        if (!allFinite(magnitude))
        {
            // Skipped; the next frame starts afresh rather than measuring its flux against this one.
            hasPreviousMagnitude = false;
            endFrame();
            return;
        }
        // The spectral flux J: the change since the previous frame, or the magnitude itself.
        flux.resize(numChannels, bins);
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const float* m = magnitude.getReadPointer(channel);
            const float* p = previousMagnitude.getReadPointer(channel);
            float* j = flux.getWritePointer(channel);
            for (int k = 0; k < bins; ++k)
                j[k] = hasPreviousMagnitude ? std::abs(m[k] - p[k]) : m[k];
        }
        previousMagnitude.copyFrom(0, magnitude);
        hasPreviousMagnitude = true;

        frameLevel = static_cast<double>(flux.getRms());
        if (!std::isfinite(frameLevel) || !(frameLevel > 0.0))
        {
            endFrame(); // no level, no weight: nothing to learn
            return;
        }
        stage = Stage::Smooth;
        return;
    }

    case Stage::Smooth:
        // One channel at a time through the one-channel smoother: the values all channels in one
        // pass of a smoother of as many channels would give.
        if (c == 0)
            ratio.resize(numChannels, bins);
        std::copy_n(flux.getReadPointer(c), bins, fluxRow.getWritePointer(0));
        smoother.processCentered(fluxRow, envelopeRow);
        fluxRatio(flux.getReadPointer(c), envelopeRow.getReadPointer(0), ratio.getWritePointer(c), bins);
        nextStepOr(Stage::Phase, numChannels);
        return;

    case Stage::Phase:
    {
        // The costliest part of a frame, so half a channel's bins per step.
        const int channel = c / 2;
        const int first = c % 2 == 0 ? 0 : bins / 2;
        const int end = c % 2 == 0 ? bins / 2 : bins;
        if (c == 0)
            phase.resize(numChannels, bins);
        ipp::check(ippsPhase_32fc(reinterpret_cast<const Ipp32fc*>(spectrum.getReadPointer(channel)) + first,
                                  phase.getWritePointer(channel) + first, end - first));
        nextStepOr(Stage::Estimate, 2 * numChannels);
        return;
    }

    case Stage::Estimate:
    {
        // Magnitudes replaced while the frame was under way are not estimated from.
        if (frameSuperseded)
        {
            stageStep = 0;
            stage = Stage::Average;
            return;
        }
        if (c == 0)
        {
            if (!frameStartsLearning
                && (magnitudes.getNumChannels() != numChannels || magnitudes.getNumSamples() != bins))
                magnitudes = conformToGrid(magnitudes, magnitudesSpacing, currentGrid());
            estimated.resize(numChannels, bins);
        }
        // The first frame keeps 1 where the phase runs flat, the others what was learned.
        const Signal<>& kept = frameStartsLearning ? ones : magnitudes;
        estimateChannel(ratio.getReadPointer(c), kept.getReadPointer(c), phase.getReadPointer(c),
                        estimated.getWritePointer(c), bins, alignedPhase.data());
        nextStepOr(Stage::Average, numChannels);
        return;
    }

    case Stage::Average:
        if (frameSuperseded)
        {
            // The magnitudes it would have changed were replaced after it; its weight stays.
            weightSum = frameStartsLearning ? frameLevel : frameLevel + weightSum;
            endFrame();
            return;
        }
        if (frameStartsLearning)
        {
            magnitudes.resize(numChannels, bins);
            magnitudes.copyFrom(0, estimated);
            weightSum = frameLevel;
        }
        else
        {
            const double newSum = frameLevel + weightSum;
            const auto newWeight = static_cast<float>(frameLevel);
            const auto oldWeight = static_cast<float>(weightSum);
            const auto total = static_cast<float>(newSum);
            for (int channel = 0; channel < numChannels; ++channel)
            {
                const float* e = estimated.getReadPointer(channel);
                float* m = magnitudes.getWritePointer(channel);
                for (int k = 0; k < bins; ++k)
                    m[k] = (e[k] * newWeight + m[k] * oldWeight) / total;
            }
            weightSum = newSum;
        }
        magnitudesSpacing = currentGrid().spacing();
        ++generation;
        endFrame();
        return;
    }
}

void EarlyReflections::finishFrame()
{
    while (stage != Stage::Idle)
        runStage();
}

void EarlyReflections::endFrame()
{
    stage = Stage::Idle;
    stageStep = 0;
    if (forgetPreviousAfterFrame)
        hasPreviousMagnitude = false;
    forgetPreviousAfterFrame = false;
}

// ---- the filter -----------------------------------------------------------------------------------

void EarlyReflections::rebuildFilter(const CurveSettings& curve)
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    if (magnitudes.isEmpty() || !currentGrid().isPrepared())
    {
        removeFilter();
        return;
    }
    if (designUnderWay)
    {
        if (design->curve == curve && design->generation == generation)
            waitingCurve.reset();
        else
            waitingCurve = curve;
        return;
    }
    if (filterInUse && filterCurve == curve && filterGeneration == generation)
        return;
    startDesign(curve);
}

void EarlyReflections::maintainFilter(const CurveSettings& curve)
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    if (!filterInUse && !designUnderWay)
        rebuildFilter(curve);
    if (!designUnderWay)
        return;
    if (design->isComplete())
    {
        finishDesign();
        return;
    }
    // A channel's design step also makes that channel's filter spectra (staged beside the ones in
    // use), so that the swap needs no transform.
    const int channel = design->channelsDone();
    design->step();
    if (design->channelsDone() > channel && !design->stagingFailed)
        design->stagingFailed = !filter->stageChannel(channel, design->taps);
}

void EarlyReflections::startDesign(const CurveSettings& curve)
{
    filter->discardStagedResponse();
    design->start(currentGrid(), magnitudes, true, curve, generation);
    designUnderWay = true;
}

void EarlyReflections::finishDesign()
{
    const bool current = design->generation == generation && design->formatGeneration == formatGeneration;
    if (current && !design->stagingFailed && filter->isStagedResponseComplete())
    {
        // The swap; after a re-plan of the filter (a new block size) its spectra are made again
        // first, one channel per block.
        if (!filter->advanceStagedResponse())
            return;
        if (!filterInUse)
            filter->reset(); // its history is stale since it was last used
        filterInUse = true;
        // The taps change places with the design's storage: nothing is copied or allocated.
        std::swap(filterTaps, design->taps);
        filterCurve = design->curve;
        filterGeneration = design->generation;
    }
    else if (current)
    {
        install(design->taps, design->curve, design->generation);
    }
    else
    {
        filter->discardStagedResponse();
    }

    designUnderWay = false;
    // The latest request waits no longer; a design of replaced magnitudes starts again.
    const std::optional<CurveSettings> next = waitingCurve.has_value() ? waitingCurve
                                              : current               ? std::nullopt
                                                                      : std::optional(design->curve);
    waitingCurve.reset();
    if (next.has_value())
        rebuildFilter(*next);
}

void EarlyReflections::install(const Signal<>& taps, const CurveSettings& curve, std::uint64_t designedGeneration)
{
    if (taps.isEmpty())
    {
        deleteFilter();
        return;
    }
    if (filter == nullptr)
        filter = std::make_unique<FirFilter>();
    filter->setImpulseResponse(taps);
    if (!filterInUse)
        filter->reset();
    filterInUse = true;
    // A copy of its own, whose storage later designs take turns with.
    if (filterTaps.getNumChannels() != taps.getNumChannels() || filterTaps.getNumSamples() != taps.getNumSamples())
        filterTaps = Signal<>(taps.getNumChannels(), taps.getNumSamples());
    filterTaps.copyFrom(0, taps);
    filterCurve = curve;
    filterGeneration = designedGeneration;
}

void EarlyReflections::deleteFilter()
{
    // The filter object and its taps' storage stay for the next design: only their use ends.
    filterInUse = false;
    if (filter != nullptr)
        filter->discardStagedResponse();
}

void EarlyReflections::removeFilter()
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    designUnderWay = false;
    waitingCurve.reset();
    deleteFilter();
}

bool EarlyReflections::hasFilter() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return filterInUse;
}

Signal<> EarlyReflections::process(const Signal<>& input)
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    if (!filterInUse || input.isEmpty() || input.getNumChannels() != filter->getNumChannels())
        return input;
    filter->processMulti(input, filterOutputs);
    return filterOutputs[0];
}

Signal<> EarlyReflections::computeFilter(bool forFilter, const CurveSettings& curve)
{
    Grid grid;
    Signal<> learned;
    double spacing = 0.0;
    {
        const std::lock_guard<std::recursive_mutex> guard(lock);
        grid = currentGrid();
        learned = copyOfMagnitudes();
        spacing = magnitudesSpacing;
    }
    if (learned.isEmpty() || !grid.isPrepared())
        return {};
    Design now(grid, conformToGrid(learned, spacing, grid), forFilter, curve, 0);
    now.runToCompletion();
    return now.taps;
}

Signal<> EarlyReflections::getResponse()
{
    return computeFilter(false, CurveSettings{});
}

// ---- editor and state -----------------------------------------------------------------------------

void EarlyReflections::clear()
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    magnitudes.resize(magnitudes.getNumChannels(), 0); // empty; the storage stays for the learning
    magnitudesSpacing = 0.0;
    frameSuperseded |= stage != Stage::Idle;
    ++generation;
}

bool EarlyReflections::hasMagnitudes() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return !magnitudes.isEmpty() && magnitudes.getNumChannels() > 0;
}

int EarlyReflections::getBinCount() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return frameSize / 2;
}

Signal<> EarlyReflections::getMagnitudes()
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return copyOfMagnitudes();
}

bool EarlyReflections::setMagnitudes(const Signal<>& restored, const CurveSettings& curve)
{
    if (!isValid(restored))
        return false;
    const Signal<> incoming = restored.getNumChannels() == 0 ? Signal<>() : restored;

    for (int attempt = 0;; ++attempt)
    {
        std::unique_lock<std::recursive_mutex> guard(lock);
        const Grid grid = currentGrid();
        // Should the format change under every attempt, the last one designs under the lock.
        const bool designUnderLock = attempt >= 2;
        if (!designUnderLock)
            guard.unlock();

        // A private copy: learning later writes into the magnitudes in place.
        Signal<> conformed = conformToGrid(incoming, 0.0, grid);
        if (conformed.sharesStorageWith(incoming))
        {
            Signal<> own(conformed.getNumChannels(), conformed.getNumSamples());
            own.copyFrom(0, conformed);
            conformed = own;
        }
        Signal<> taps;
        if (!conformed.isEmpty() && grid.isPrepared())
        {
            Design now(grid, conformed, true, curve, 0);
            now.runToCompletion();
            taps = now.taps;
        }

        if (!designUnderLock)
            guard.lock();
        if (formatGeneration != grid.formatGeneration)
            continue;

        magnitudes = conformed;
        magnitudesSpacing = !conformed.isEmpty() && grid.isPrepared() ? grid.spacing() : 0.0;
        frameSuperseded |= stage != Stage::Idle;
        ++generation;

        // A design that the audio thread had under way, or waiting, was for the old magnitudes; its
        // curve may be newer than the one given here, so it is asked for again.
        const std::optional<CurveSettings> pending =
            waitingCurve.has_value() ? waitingCurve
                                     : (designUnderWay ? std::optional(design->curve) : std::nullopt);
        designUnderWay = false;
        waitingCurve.reset();
        install(taps, curve, generation);
        if (pending.has_value() && *pending != curve)
            rebuildFilter(*pending);
        return true;
    }
}

void EarlyReflections::adaptChannels()
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    if (!currentGrid().isPrepared() || magnitudes.isEmpty() || magnitudes.getNumChannels() == numChannels)
        return;
    magnitudes = averageChannels(magnitudes, numChannels);
    ++generation;
}

Signal<> EarlyReflections::copyOfMagnitudes() const
{
    // The learning writes into the magnitudes in place, on the audio thread and in the stages of a
    // frame: a share of them read outside the lock would race with that.
    if (magnitudes.isEmpty())
        return {};
    Signal<> copy(magnitudes.getNumChannels(), magnitudes.getNumSamples());
    copy.copyFrom(0, magnitudes);
    return copy;
}

Signal<> EarlyReflections::conformToGrid(const Signal<>& learned, double spacing, const Grid& grid) const
{
    if (learned.isEmpty() || !grid.isPrepared())
        return learned;
    const double target = grid.spacing();
    return resample(averageChannels(learned, grid.numChannels), spacing > 0.0 ? spacing : target, grid.numBins(),
                    target);
}

// ---- inspection -----------------------------------------------------------------------------------

int EarlyReflections::getFrameSize() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return frameSize;
}

int EarlyReflections::getHop() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return hop;
}

std::vector<float> EarlyReflections::getBinFrequencies() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return binFrequencies != nullptr ? *binFrequencies : std::vector<float>();
}

Signal<> EarlyReflections::getFilterTaps() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    // A copy of its own: the taps' storage goes back to the designs on the audio thread.
    if (!filterInUse)
        return {};
    Signal<> copy(filterTaps.getNumChannels(), filterTaps.getNumSamples());
    copy.copyFrom(0, filterTaps);
    return copy;
}

bool EarlyReflections::isDesignUnderWay() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return designUnderWay;
}

int EarlyReflections::getStagesPerFrame() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return stagesPerFrame;
}

int EarlyReflections::getStagesInLastEstimate() const
{
    const std::lock_guard<std::recursive_mutex> guard(lock);
    return stagesInLastEstimate;
}

// ---- algorithms -----------------------------------------------------------------------------------

Signal<> EarlyReflections::computeCurve(const std::vector<float>& frequencies, const CurveSettings& curve)
{
    return highPassResponse(frequencies, curve.lowCutFrequency, curveOrder, 0.0f) * curveGain(curve)
           * lowPassResponse(frequencies, curve.highCutFrequency, curveOrder, 0.0f);
}

Signal<> EarlyReflections::estimateFrame(const Signal<>& d, const Signal<>& previous, const Signal<>& phase)
{
    const int bins = d.getNumSamples();
    Signal<> out(d.getNumChannels(), bins);
    std::vector<float> aligned(static_cast<std::size_t>(std::max(bins, 0)));
    for (int c = 0; c < d.getNumChannels(); ++c)
        estimateChannel(d.getReadPointer(c), previous.getReadPointer(c), phase.getReadPointer(c), out.getWritePointer(c),
                        bins, aligned.data());
    return out;
}

Signal<> EarlyReflections::resample(const Signal<>& source, double sourceSpacing, int bins, double targetSpacing)
{
    const int length = source.getNumSamples();
    if (length == bins && sourceSpacing == targetSpacing)
        return source;

    Signal<> result(source.getNumChannels(), bins);
    const double step = targetSpacing / sourceSpacing;
    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        const float* s = source.getReadPointer(c);
        float* r = result.getWritePointer(c);
        for (int k = 0; k < bins; ++k)
        {
            const double position = k * step;
            if (length < 2 || position > length - 1)
            {
                r[k] = length == 1 && position == 0.0 ? s[0] : 1.0f;
                continue;
            }
            const int i = std::min(static_cast<int>(position), length - 2);
            const double fraction = position - i;
            r[k] = static_cast<float>(s[i] + fraction * (static_cast<double>(s[i + 1]) - s[i]));
        }
    }
    return result;
}

Signal<> EarlyReflections::averageChannels(const Signal<>& source, int channels)
{
    if (source.getNumChannels() == channels || source.getNumChannels() == 0)
        return source;
    return (sumChannels(source) * (1.0f / static_cast<float>(source.getNumChannels()))).replicateFirstChannel(channels);
}

bool EarlyReflections::isValid(const Signal<>& candidate)
{
    const int rows = candidate.getNumChannels();
    const int length = candidate.getNumSamples();
    if (rows == 0 && length == 0)
        return true;
    if (rows < 1 || rows > maxChannels || length < 2)
        return false;
    for (int c = 0; c < rows; ++c)
    {
        const float* x = candidate.getReadPointer(c);
        for (int k = 0; k < length; ++k)
            if (!(std::isfinite(x[k]) && x[k] > 0.0f))
                return false;
    }
    return true;
}

bool EarlyReflections::readItem(const CustomDataItem& item, Signal<>& result)
{
    Signal<> decoded;
    if (!item.readSignal(decoded) || !isValid(decoded))
        return false;
    result = decoded;
    return true;
}
} // namespace quen::audio
