#include "framework/FirFilter.h"

#include "framework/ConvolutionKernels.h"
#include "framework/IppCalls.h"
#include "framework/MathHelpers.h"
#include "framework/RealFft.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace quen::audio
{
namespace
{
// x modulo length, in [0, length), for any x.
int wrap(long long x, int length)
{
    const long long r = x % length;
    return static_cast<int>(r < 0 ? r + length : r);
}

bool isPowerOfTwo(int x) { return x > 0 && (x & (x - 1)) == 0; }

// Block sizes of the tail ranges for a response of length taps, and the taps that the head and
// these ranges cover together.
std::vector<int> tailPartitionSizes(int length, int& covered)
{
    std::vector<int> sizes;
    covered = FirFilter::headTaps;
    int size = FirFilter::headTaps;
    while (covered < length)
    {
        if (covered + size > length)
        {
            // The last range: the power of two P' with P'/2 <= remaining < P'.
            const int remaining = length - covered;
            while (remaining < size / 2)
                size /= 2;
            sizes.push_back(size);
            covered = length;
            break;
        }
        sizes.push_back(size);
        covered += size;
        size *= 2;
    }
    return sizes;
}

// Floats of one planar half-spectrum of a block of P taps: P + 1 bins, padded to whole 64 bytes.
int strideFor(int blockSize) { return (blockSize + 1 + 15) / 16 * 16; }

// ---- segment choice ---------------------------------------------------------------------------------
//
// Garcia's optimisation of a non-uniform partition: the response is covered by segments of equal
// partitions, each with its own frequency-domain delay line, and the layout of least cost per
// output sample is searched among the segment sizes (powers of two, growing) and counts. The cost
// model was measured with this project's FFT (FFTW underneath) and multiply-add kernel on x86-64:
// a 2P-point real transform costs about 0.08 (forward) or 0.10 (inverse) ns x 2P log2 2P, plus
// 0.25 ns per point for moving the window and the planar spectrum, plus 35 ns per call; one
// partition's complex multiply-add 0.3 ns per bin.

constexpr int smallestSegmentBlock = 32;
constexpr int largestSegmentBlock = 1 << 16;

double transformCost(int points, double perPointLog)
{
    return perPointLog * points * floorLog2(points) + 0.25 * points + 35.0;
}

// Nanoseconds per sample of one segment of count partitions of blockSize taps.
double segmentCost(int blockSize, int count, int channels, int outputs)
{
    const int points = 2 * blockSize;
    const double transforms =
        channels * transformCost(points, 0.08) + static_cast<double>(channels) * outputs * transformCost(points, 0.10);
    const double products = static_cast<double>(channels) * outputs * count * 0.3 * (blockSize + 1);
    return (transforms + products) / blockSize;
}

// Partitions whose multiply-add costs about as much as one forward transform of their block size.
int partitionsPerUnit(int blockSize)
{
    return std::max(1, static_cast<int>(transformCost(2 * blockSize, 0.08) / (0.3 * (blockSize + 1)) + 0.5));
}

class SegmentSearch
{
public:
    SegmentSearch(int responseLength, int channelCount, int outputCount)
        : length(responseLength), channels(channelCount), outputs(outputCount)
    {
    }

    // The cheapest segments covering [offset, length), each of a block size of at least minBlock
    // and starting at least two block sizes in; infinite cost when there is no such layout.
    double best(int offset, int minBlock, std::vector<FirFilter::Segment>* layout)
    {
        if (offset >= length)
            return 0.0;
        const auto key = std::make_pair(offset, minBlock);
        auto found = memo.find(key);
        if (found == memo.end())
        {
            Choice choice;
            for (int block = minBlock; block <= offset / 2 && block <= largestSegmentBlock; block *= 2)
                for (const int count : counts(offset, block))
                {
                    const double cost = segmentCost(block, count, channels, outputs)
                                      + best(offset + count * block, 2 * block, nullptr);
                    if (cost < choice.cost)
                        choice = Choice{cost, block, count};
                }
            found = memo.emplace(key, choice).first;
        }
        const Choice choice = found->second;
        if (layout != nullptr && choice.block > 0)
        {
            layout->push_back({choice.block, offset, choice.count});
            best(offset + choice.count * choice.block, 2 * choice.block, layout);
        }
        return choice.cost;
    }

    // The counts worth trying for a segment at offset: up to 64 partitions, and the count that
    // reaches the end.
    std::vector<int> counts(int offset, int block) const
    {
        const int reach = (length - offset + block - 1) / block;
        std::vector<int> result;
        for (int n = 1; n <= std::min(reach, 64); ++n)
            result.push_back(n);
        if (reach > 64)
            result.push_back(reach);
        return result;
    }

private:
    struct Choice
    {
        double cost = std::numeric_limits<double>::infinity();
        int block = 0;
        int count = 0;
    };

    const int length;
    const int channels;
    const int outputs;
    std::map<std::pair<int, int>, Choice> memo;
};
} // namespace

std::vector<FirFilter::Segment> FirFilter::chooseSegments(int length, int headSize, int channels, int outputs)
{
    std::vector<Segment> layout;
    SegmentSearch search(length, std::max(channels, 1), std::max(outputs, 1));
    if (headSize < 0)
    {
        search.best(headTaps, smallestSegmentBlock, &layout);
        return layout;
    }

    // The head partition and its companions of the same size, then the rest.
    double bestCost = std::numeric_limits<double>::infinity();
    int bestCount = (length + headSize - 1) / headSize;
    for (const int count : search.counts(0, headSize))
    {
        const double cost = segmentCost(headSize, count, channels, outputs)
                          + search.best(count * headSize, 2 * headSize, nullptr);
        if (cost < bestCost)
        {
            bestCost = cost;
            bestCount = count;
        }
    }
    layout.push_back({headSize, 0, bestCount});
    search.best(bestCount * headSize, 2 * headSize, &layout);
    return layout;
}

// ---- a segment at work ------------------------------------------------------------------------------
//
// A segment of P-tap partitions from tap T on works in blocks of P samples. Block j's input window
// is the 2P samples that end at its ready position r (a multiple of P, or for the head segment the
// end of the call); its spectrum enters the delay line, and the sum over partitions m of the
// spectrum of the window m blocks earlier times partition m's response spectrum gives, after the
// inverse transform, P output samples from r + T - P on (overlap-save: the second half of the
// circular convolution). A block's work is cut into units of about one transform's cost: one
// forward transform per channel, then per output and channel the product sum in chunks of
// partitions and the inverse transform. Units are done in step with the
// input: by the call that ends at e, ceil(U x (e - r + B) / S) of the U units are done, S being the
// time to spare (min(P, T - P)); a segment at T >= 2P thus spreads its block over the P / B calls
// before the next block is ready, and every block is complete before its first output sample is
// due.

struct FirFilter::Level
{
    Segment segment;
    bool immediate = false; // the head segment: one block per call, ready at the call's end
    const RealFft* fft = nullptr;
    int stride = 0;                // floats of one planar half-spectrum
    std::size_t responseStart = 0; // [output][channel][partition] spectra in the response pool
    std::size_t historyStart = 0;  // [channel][slot] spectra in the delay-line pool
    std::size_t sumStart = 0;      // [output][channel] product sums of the block in progress
    int chunk = 1;                 // partitions per multiply-add unit
    int chunks = 1;                // multiply-add units per output and channel
    int newest = 0;                // slot of the latest complete input spectrum
    int current = 0;               // slot that the block in progress writes
    long long nextReady = 0;       // ready position of the next block
    long long pendingReady = -1;   // ready position of the block in progress; -1 when none
    int unitsDone = 0;

    int blockSize() const { return segment.blockSize; }
    int spectrumFloats() const { return 2 * stride; }
    // Units of one block: the forward transforms, then per output and channel the multiply-add
    // chunks and the inverse transform.
    int units(int channels, int outputs) const { return channels * (1 + outputs * (chunks + 1)); }
};

FirFilter::FirFilter() = default;
FirFilter::~FirFilter() = default;

bool FirFilter::isTailPartitionActive(int index) const
{
    if (index < 0 || index >= static_cast<int>(partitionSizes.size()))
        return false;
    int offset = headTaps;
    for (int i = 0; i < index; ++i)
        offset += partitionSizes[static_cast<std::size_t>(i)];
    return headPartitionSize < 0 || offset >= headPartitionSize;
}

std::vector<FirFilter::Segment> FirFilter::getSegments() const
{
    std::vector<Segment> result;
    for (const Level& level : levels)
        result.push_back(level.segment);
    return result;
}

void FirFilter::setImpulseResponse(const Signal<>& ir)
{
    setImpulseResponses({ir});
}

void FirFilter::setImpulseResponses(const std::vector<Signal<>>& irs)
{
    if (irs.empty())
        throw std::invalid_argument("FirFilter: no impulse response");
    const int channels = irs[0].getNumChannels();
    const int length = irs[0].getNumSamples();
    if (channels < 1 || length < 1 || irs[0].isEmpty())
        throw std::invalid_argument("FirFilter: empty impulse response");
    for (const Signal<>& ir : irs)
        if (ir.getNumChannels() != channels || ir.getNumSamples() != length || ir.isEmpty())
            throw std::invalid_argument("FirFilter: the impulse responses differ in channel count or length");

    const int outputs = static_cast<int>(irs.size());
    const bool sameCounts = outputs == numOutputs && channels == irChannels;
    const bool sameLayout = sameCounts && length == getLength();
    if (!sameCounts)
        forgetHistory();
    numOutputs = outputs;
    irChannels = channels;
    stagedCopied.assign(static_cast<std::size_t>(channels), 0);
    stagedMade.assign(static_cast<std::size_t>(channels), 0);

    // Private copies, so that a staged response can later be written over them in place.
    impulseResponses.resize(irs.size());
    for (std::size_t k = 0; k < irs.size(); ++k)
    {
        impulseResponses[k] = Signal<>(channels, length);
        impulseResponses[k].copyFrom(0, irs[k]);
    }
    stagedResponse = Signal<>(channels, length);
    reversedHeads.resize(irs.size());
    for (Signal<>& head : reversedHeads)
        head = Signal<>(channels, std::min(length, headTaps));
    updateReversedHeads();
    partitionSizes = tailPartitionSizes(length, coveredTaps);

    if (sameLayout && !levels.empty())
    {
        // The segments stay: new response spectra, the delay lines and the results already made
        // for coming samples (with the old response) stay too.
        for (const Level& level : levels)
            for (int k = 0; k < numOutputs; ++k)
                for (int c = 0; c < irChannels; ++c)
                    computeResponseSpectra(level, k, c, impulseResponses[static_cast<std::size_t>(k)],
                                           responseSpectra.getWritePointer(0));
        return;
    }
    preparePlans();
    rebuild();
}

// ---- layouts and their storage ----------------------------------------------------------------------

int FirFilter::planIndex(int headSize) const
{
    return headSize < 0 ? 0 : floorLog2(headSize) - floorLog2(headTaps) + 1;
}

void FirFilter::preparePlans()
{
    const int length = getLength();
    plans.clear();
    plans.push_back(chooseSegments(length, -1, irChannels, numOutputs));
    for (int head = headTaps; head <= maxBlockSize; head *= 2)
        plans.push_back(chooseSegments(length, head, irChannels, numOutputs));

    std::size_t responseFloats = 1, historyFloats = 1, sumFloats = 1;
    std::size_t mostLevels = 0;
    int mostPartitions = 1, largestBlock = headTaps, outputReach = 0, inputReach = headTaps;
    std::vector<bool> orders(32, false);
    for (const std::vector<Segment>& plan : plans)
    {
        std::size_t response = 0, history = 0, sums = 0;
        for (const Segment& s : plan)
        {
            const std::size_t spectrum = 2 * static_cast<std::size_t>(strideFor(s.blockSize));
            const std::size_t spectra = static_cast<std::size_t>(s.count) * spectrum;
            response += spectra * static_cast<std::size_t>(numOutputs * irChannels);
            history += spectra * static_cast<std::size_t>(irChannels);
            sums += spectrum * static_cast<std::size_t>(numOutputs * irChannels);
            mostPartitions = std::max(mostPartitions, s.count);
            largestBlock = std::max(largestBlock, s.blockSize);
            outputReach = std::max(outputReach, s.tapOffset + s.blockSize);
            inputReach = std::max(inputReach, s.tapOffset + (s.count + 2) * s.blockSize);
            orders[static_cast<std::size_t>(floorLog2(2 * s.blockSize))] = true;
        }
        responseFloats = std::max(responseFloats, response);
        historyFloats = std::max(historyFloats, history);
        sumFloats = std::max(sumFloats, sums);
        mostLevels = std::max(mostLevels, plan.size());
    }

    ffts.resize(orders.size());
    for (std::size_t order = 0; order < orders.size(); ++order)
        if (orders[order] && ffts[order] == nullptr)
        {
            ffts[order] = std::make_unique<RealFft>();
            ffts[order]->init(1 << order);
        }

    levels.reserve(mostLevels);
    responseSpectra = Signal<>(1, static_cast<int>(responseFloats), 0.0f);
    stagedSpectra = Signal<>(1, static_cast<int>(responseFloats), 0.0f);
    inputSpectra = Signal<>(1, static_cast<int>(historyFloats), 0.0f);
    const int ringSize = nextPowerOfTwo(outputReach + maxBlockSize + 1);
    outputRing = Signal<>(numOutputs * irChannels, ringSize, 0.0f);
    outputRingMask = ringSize - 1;
    timeScratch = Signal<>(1, 2 * largestBlock);
    spectrumScratch = ComplexSignal(1, largestBlock + 1);
    productSums = Signal<>(1, static_cast<int>(sumFloats), 0.0f);
    slotOrder.assign(static_cast<std::size_t>(mostPartitions), 0);
    headScratch = Signal<>(irChannels, maxBlockSize + headTaps);

    // The input history reaches back over every segment's windows and the direct head.
    growRing(inputReach + maxBlockSize + headTaps);
    if (inputRing.isEmpty())
    {
        numChannels = irChannels;
        inputRing = Signal<>(irChannels, ringLength, 0.0f);
    }
}

// Makes the levels of the current head's layout: their response spectra from the kept responses,
// their delay lines from the input history, and the results that the history owes to coming
// samples. Allocation-free once preparePlans has run.
void FirFilter::rebuild()
{
    const std::vector<Segment>& plan = plans[static_cast<std::size_t>(planIndex(headPartitionSize))];
    levels.clear();
    std::size_t response = 0, history = 0, sums = 0;
    for (const Segment& s : plan)
    {
        Level level;
        level.segment = s;
        level.immediate = s.tapOffset < s.blockSize;
        level.fft = ffts[static_cast<std::size_t>(floorLog2(2 * s.blockSize))].get();
        level.stride = strideFor(s.blockSize);
        level.responseStart = response;
        level.historyStart = history;
        level.sumStart = sums;
        level.chunk = partitionsPerUnit(s.blockSize);
        level.chunks = (s.count + level.chunk - 1) / level.chunk;
        const std::size_t spectra = static_cast<std::size_t>(s.count) * static_cast<std::size_t>(level.spectrumFloats());
        response += spectra * static_cast<std::size_t>(numOutputs * irChannels);
        history += spectra * static_cast<std::size_t>(irChannels);
        sums += static_cast<std::size_t>(numOutputs * irChannels) * static_cast<std::size_t>(level.spectrumFloats());
        levels.push_back(level);
    }
    // A staged response's spectra are made again for these segments.
    std::fill(stagedMade.begin(), stagedMade.end(), 0);

    outputRing.clear();
    for (const Level& level : levels)
        for (int k = 0; k < numOutputs; ++k)
            for (int c = 0; c < irChannels; ++c)
                computeResponseSpectra(level, k, c, impulseResponses[static_cast<std::size_t>(k)],
                                       responseSpectra.getWritePointer(0));
    for (Level& level : levels)
        bootstrap(level);
}

void FirFilter::bootstrap(Level& level)
{
    const int block = level.blockSize();
    const int count = level.segment.count;
    const long long now = inputCount;
    // The head segment's windows end with the calls, the others' at multiples of their block.
    const long long lastReady = level.immediate ? now : now / block * block;
    // The blocks ready by now whose outputs reach past now (ready > now - T) are computed again;
    // the delay line is filled from count - 1 windows before the first of them.
    const long long bound = now - level.segment.tapOffset;
    const long long firstOwing =
        level.immediate ? lastReady + block : (bound >= 0 ? bound / block : -((-bound + block - 1) / block)) * block + block;
    float* delayLine = inputSpectra.getWritePointer(0) + level.historyStart;
    std::fill(delayLine, delayLine + static_cast<std::size_t>(irChannels * count) * static_cast<std::size_t>(level.spectrumFloats()),
              0.0f);
    level.newest = 0;
    for (long long ready = std::min(firstOwing, lastReady) - static_cast<long long>(count - 1) * block; ready <= lastReady;
         ready += block)
    {
        level.current = (level.newest + 1) % count;
        if (ready > 0) // earlier windows are silence, as the cleared delay line is
            for (int c = 0; c < irChannels; ++c)
                runUnit(level, c, ready, now);
        if (ready >= firstOwing)
            for (int unit = irChannels; unit < level.units(irChannels, numOutputs); ++unit)
                runUnit(level, unit, ready, now);
        level.newest = level.current;
    }
    level.nextReady = lastReady + block;
    level.pendingReady = -1;
    level.unitsDone = 0;
}

void FirFilter::computeResponseSpectra(const Level& level, int output, int channel, const Signal<>& ir, float* pool)
{
    const int block = level.blockSize();
    const int length = ir.getNumSamples();
    const float scale = 1.0f / static_cast<float>(2 * block); // the round trip is unscaled
    float* window = timeScratch.getWritePointer(0);
    std::complex<float>* spectrum = spectrumScratch.getWritePointer(0);
    float* destination = pool + level.responseStart
                       + static_cast<std::size_t>((output * irChannels + channel) * level.segment.count)
                             * static_cast<std::size_t>(level.spectrumFloats());
    for (int m = 0; m < level.segment.count; ++m, destination += level.spectrumFloats())
    {
        const int first = level.segment.tapOffset + m * block;
        const int taps = std::clamp(length - first, 0, block);
        std::fill(window, window + 2 * block, 0.0f);
        if (taps > 0)
            std::copy_n(ir.getReadPointer(channel) + first, taps, window);
        level.fft->forward(window, spectrum);
        for (int i = 0; i <= block; ++i)
        {
            destination[i] = spectrum[i].real() * scale;
            destination[level.stride + i] = spectrum[i].imag() * scale;
        }
    }
}

// ---- processing -------------------------------------------------------------------------------------

std::vector<Signal<>> FirFilter::processMulti(const Signal<>& input)
{
    std::vector<Signal<>> outputs;
    processMulti(input, outputs);
    return outputs;
}

Signal<> FirFilter::process(const Signal<>& input)
{
    std::vector<Signal<>> outputs;
    processMulti(input, outputs);
    return outputs[0];
}

void FirFilter::processMulti(const Signal<>& input, std::vector<Signal<>>& outputs)
{
    if (impulseResponses.empty())
        throw std::logic_error("FirFilter: no impulse response set");
    if (input.getNumChannels() != irChannels)
        throw std::invalid_argument("FirFilter: the input has " + std::to_string(input.getNumChannels())
                                    + " channels, the impulse responses " + std::to_string(irChannels));

    const int blockSize = input.getNumSamples();
    outputs.resize(static_cast<std::size_t>(numOutputs));
    for (Signal<>& output : outputs)
        output.resize(irChannels, blockSize);
    if (blockSize == 0)
        return;

    if (blockSize > maxBlockSize)
    {
        // Longer than any block before: room (and layouts) for it, made once.
        maxBlockSize = std::max(2 * maxBlockSize, blockSize);
        lastBlockSize = -1;
        preparePlans();
        headPartitionSize = -2; // forces the head choice below to re-plan
    }
    chooseHead(blockSize);
    writeToRing(input);
    runLevels(blockSize);

    const long long start = inputCount - blockSize;
    if (headPartitionSize < 0)
        processDirectHead(outputs);
    else
        for (Signal<>& output : outputs)
            output.clear();

    // Everything the segments made for this call's samples, taken out of the result ring.
    const int ringSize = outputRingMask + 1;
    const int first = wrap(start, ringSize);
    const int before = std::min(blockSize, ringSize - first);
    for (int k = 0; k < numOutputs; ++k)
        for (int c = 0; c < irChannels; ++c)
        {
            float* ring = outputRing.getWritePointer(k * irChannels + c);
            float* y = outputs[static_cast<std::size_t>(k)].getWritePointer(c);
            ipp::add(y, ring + first, y, before);
            std::fill(ring + first, ring + first + before, 0.0f);
            if (before < blockSize)
            {
                ipp::add(y + before, ring, y + before, blockSize - before);
                std::fill(ring, ring + blockSize - before, 0.0f);
            }
        }
}

void FirFilter::runLevels(int blockSize)
{
    const long long end = inputCount;
    const long long notBefore = end - blockSize;
    for (Level& level : levels)
    {
        const int units = level.units(irChannels, numOutputs);
        const int block = level.blockSize();
        if (level.immediate)
        {
            // The head segment's block is this call's: its windows end with the call.
            level.current = (level.newest + 1) % level.segment.count;
            for (int unit = 0; unit < units; ++unit)
                runUnit(level, unit, end, notBefore);
            level.newest = level.current;
            level.nextReady = end + block;
            continue;
        }
        const long long spare = std::min<long long>(block, level.segment.tapOffset - block);
        for (;;)
        {
            if (level.pendingReady < 0)
            {
                if (level.nextReady > end)
                    break;
                level.pendingReady = level.nextReady;
                level.nextReady += block;
                level.unitsDone = 0;
                level.current = (level.newest + 1) % level.segment.count;
            }
            const long long ready = level.pendingReady;
            const long long elapsed = end - ready + blockSize;
            const int target = spare <= 0 || elapsed >= spare
                                   ? units
                                   : static_cast<int>((static_cast<long long>(units) * elapsed + spare - 1) / spare);
            while (level.unitsDone < target)
                runUnit(level, level.unitsDone++, ready, notBefore);
            if (level.unitsDone < units)
                break;
            level.newest = level.current;
            level.pendingReady = -1;
        }
    }
}

void FirFilter::runUnit(Level& level, int unit, long long ready, long long notBefore)
{
    if (unit < irChannels)
    {
        float* slot = inputSpectra.getWritePointer(0) + level.historyStart
                    + static_cast<std::size_t>(unit * level.segment.count + level.current)
                          * static_cast<std::size_t>(level.spectrumFloats());
        transformWindow(level, unit, ready, slot);
        return;
    }
    const int pair = (unit - irChannels) / (level.chunks + 1);
    const int step = (unit - irChannels) % (level.chunks + 1);
    const int output = pair / irChannels, channel = pair % irChannels;
    if (step < level.chunks)
        accumulateChunk(level, output, channel, step);
    else
        finishBlock(level, output, channel, ready, notBefore);
}

void FirFilter::transformWindow(const Level& level, int channel, long long end, float* destination)
{
    const int block = level.blockSize();
    float* window = timeScratch.getWritePointer(0);
    std::complex<float>* spectrum = spectrumScratch.getWritePointer(0);
    readInput(end - 2 * block, 2 * block, channel, window);
    level.fft->forward(window, spectrum);
    for (int i = 0; i <= block; ++i)
    {
        destination[i] = spectrum[i].real();
        destination[level.stride + i] = spectrum[i].imag();
    }
}

float* FirFilter::productSum(const Level& level, int output, int channel)
{
    return productSums.getWritePointer(0) + level.sumStart
         + static_cast<std::size_t>(output * irChannels + channel) * static_cast<std::size_t>(level.spectrumFloats());
}

void FirFilter::accumulateChunk(const Level& level, int output, int channel, int step)
{
    const int count = level.segment.count;
    const int first = step * level.chunk;
    const int partitions = std::min(level.chunk, count - first);
    for (int m = first; m < first + partitions; ++m)
        slotOrder[static_cast<std::size_t>(m)] = (level.current - m + count) % count;

    float* sum = productSum(level, output, channel);
    if (step == 0)
        std::fill(sum, sum + level.spectrumFloats(), 0.0f);
    const float* delayLine = inputSpectra.getReadPointer(0) + level.historyStart
                           + static_cast<std::size_t>(channel * count) * static_cast<std::size_t>(level.spectrumFloats());
    const float* responses = responseSpectra.getReadPointer(0) + level.responseStart
                           + static_cast<std::size_t>((output * irChannels + channel) * count + first)
                                 * static_cast<std::size_t>(level.spectrumFloats());
    kernels::multiplyAccumulate(delayLine, level.spectrumFloats(), slotOrder.data() + first, responses,
                                level.spectrumFloats(), partitions, level.stride, sum, sum + level.stride,
                                level.blockSize() + 1);
}

void FirFilter::finishBlock(const Level& level, int output, int channel, long long ready, long long notBefore)
{
    const int block = level.blockSize();
    const float* sum = productSum(level, output, channel);
    std::complex<float>* spectrum = spectrumScratch.getWritePointer(0);
    for (int i = 0; i <= block; ++i)
        spectrum[i] = {sum[i], sum[level.stride + i]};
    float* product = timeScratch.getWritePointer(0);
    level.fft->inverse(spectrum, product);

    // The second half of the circular convolution is free of wrap-around: P samples from
    // ready + T - P on.
    const long long first = ready + level.segment.tapOffset - block;
    const int skip = static_cast<int>(std::clamp<long long>(notBefore - first, 0, block));
    float* ring = outputRing.getWritePointer(output * irChannels + channel);
    const int ringSize = outputRingMask + 1;
    int index = wrap(first + skip, ringSize);
    for (int i = block + skip; i < 2 * block;)
    {
        const int run = std::min(2 * block - i, ringSize - index);
        ipp::add(ring + index, product + i, ring + index, run);
        i += run;
        index = 0;
    }
}

void FirFilter::processDirectHead(std::vector<Signal<>>& outputs)
{
    const int blockSize = outputs[0].getNumSamples();
    const int taps = reversedHeads[0].getNumSamples();
    // Input from taps - 1 samples before the block to its last sample.
    const long long start = inputCount - blockSize - taps + 1;
    for (int c = 0; c < irChannels; ++c)
    {
        float* x = headScratch.getWritePointer(c);
        readInput(start, blockSize + taps - 1, c, x);
        for (std::size_t k = 0; k < outputs.size(); ++k)
            kernels::directConvolve(x, reversedHeads[k].getReadPointer(c), taps, outputs[k].getWritePointer(c), blockSize);
    }
}

void FirFilter::updateReversedHeads()
{
    for (std::size_t k = 0; k < impulseResponses.size(); ++k)
    {
        const int taps = reversedHeads[k].getNumSamples();
        for (int c = 0; c < irChannels; ++c)
            ipp::check(ippsFlip_32f(impulseResponses[k].getReadPointer(c), reversedHeads[k].getWritePointer(c), taps));
    }
}

// ---- staged responses -------------------------------------------------------------------------------

bool FirFilter::stageChannel(int channel, const Signal<>& ir)
{
    if (numOutputs != 1 || channel < 0 || channel >= irChannels || ir.isEmpty() || ir.getNumChannels() <= channel
        || ir.getNumSamples() != getLength())
        return false;
    std::copy_n(ir.getReadPointer(channel), getLength(), stagedResponse.getWritePointer(channel));
    for (const Level& level : levels)
        computeResponseSpectra(level, 0, channel, stagedResponse, stagedSpectra.getWritePointer(0));
    stagedCopied[static_cast<std::size_t>(channel)] = 1;
    stagedMade[static_cast<std::size_t>(channel)] = 1;
    return true;
}

bool FirFilter::stageImpulseResponse(const Signal<>& ir)
{
    if (numOutputs != 1 || ir.isEmpty() || ir.getNumChannels() != irChannels || ir.getNumSamples() != getLength())
        return false;
    stagedResponse.copyFrom(0, ir);
    std::fill(stagedCopied.begin(), stagedCopied.end(), 1);
    std::fill(stagedMade.begin(), stagedMade.end(), 0);
    return true;
}

bool FirFilter::advanceStagedResponse()
{
    if (!isStagedResponseComplete())
        return false;
    for (int c = 0; c < irChannels; ++c)
        if (stagedMade[static_cast<std::size_t>(c)] == 0)
        {
            for (const Level& level : levels)
                computeResponseSpectra(level, 0, c, stagedResponse, stagedSpectra.getWritePointer(0));
            stagedMade[static_cast<std::size_t>(c)] = 1;
            return false;
        }
    // Every channel is made: the swap. Results already made for coming samples stay.
    std::swap(responseSpectra, stagedSpectra);
    impulseResponses[0].copyFrom(0, stagedResponse);
    updateReversedHeads();
    discardStagedResponse();
    return true;
}

bool FirFilter::hasStagedResponse() const
{
    return std::find(stagedCopied.begin(), stagedCopied.end(), 1) != stagedCopied.end();
}

bool FirFilter::isStagedResponseComplete() const
{
    return !stagedCopied.empty() && std::find(stagedCopied.begin(), stagedCopied.end(), 0) == stagedCopied.end();
}

void FirFilter::discardStagedResponse()
{
    std::fill(stagedCopied.begin(), stagedCopied.end(), 0);
    std::fill(stagedMade.begin(), stagedMade.end(), 0);
}

// ---- whole signals and reset ------------------------------------------------------------------------

Signal<> FirFilter::processCentered(const Signal<>& x)
{
    Signal<> result;
    processCentered(x, result);
    return result;
}

void FirFilter::processCentered(const Signal<>& x, Signal<>& result)
{
    if (impulseResponses.empty())
        throw std::logic_error("FirFilter: no impulse response set");
    if (x.getNumChannels() != irChannels)
        throw std::invalid_argument("FirFilter: the input has " + std::to_string(x.getNumChannels())
                                    + " channels, the impulse responses " + std::to_string(irChannels));
    const int n = x.getNumSamples();
    result.resize(x.getNumChannels(), n);
    if (n == 0)
        return;

    reset();
    const int length = getLength();
    const int delay = (length - 1) / 2;
    centeredInput.resize(x.getNumChannels(), n + length - 1);
    for (int c = 0; c < x.getNumChannels(); ++c)
    {
        centeredInput.fill(x.getReadPointer(c)[0], 0, delay, c);
        centeredInput.fill(x.getReadPointer(c)[n - 1], delay + n, n + length - 1, c);
    }
    centeredInput.copyFrom(delay, x);

    processMulti(centeredInput, centeredOutputs);
    result.copyRangeFrom(0, centeredOutputs[0], length - 1, length - 1 + n);
}

void FirFilter::reset()
{
    if (!inputRing.isEmpty())
        inputRing.clear();
    if (!inputSpectra.isEmpty())
        inputSpectra.clear();
    if (!outputRing.isEmpty())
        outputRing.clear();
    if (!productSums.isEmpty())
        productSums.clear();
}

// ---- head choice and input history ------------------------------------------------------------------

void FirFilter::chooseHead(int blockSize)
{
    if (blockSize == lastBlockSize)
        return;
    lastBlockSize = blockSize;
    const int size = blockSize >= headTaps && isPowerOfTwo(blockSize) ? blockSize : -1;
    if (size == headPartitionSize)
        return;
    headPartitionSize = size;
    rebuild();
}

void FirFilter::forgetHistory()
{
    inputRing = Signal<>();
    writePosition = 0;
    inputCount = 0;
    numChannels = -1;
    levels.clear();
}

void FirFilter::growRing(int newLength)
{
    if (newLength <= ringLength)
        return;
    if (numChannels > 0 && !inputRing.isEmpty())
    {
        // The older history moves to the end, the gap at the write position is silence.
        const int gap = newLength - ringLength;
        Signal<> grown(numChannels, newLength);
        grown.copyRangeFrom(0, inputRing, 0, writePosition);
        grown.fill(0.0f, writePosition, writePosition + gap);
        grown.copyRangeFrom(writePosition + gap, inputRing, writePosition, ringLength);
        inputRing = std::move(grown);
    }
    writePosition %= newLength;
    ringLength = newLength;
}

void FirFilter::writeToRing(const Signal<>& input)
{
    const int blockSize = input.getNumSamples();
    const int first = std::min(blockSize, ringLength - writePosition);
    inputRing.copyRangeFrom(writePosition, input, 0, first);
    inputRing.copyRangeFrom(0, input, first, blockSize);
    writePosition = (writePosition + blockSize) % ringLength;
    inputCount += blockSize;
}

void FirFilter::readInput(long long start, int count, int channel, float* destination) const
{
    // Before the first input the history is silence.
    const int silent = static_cast<int>(std::clamp<long long>(-start, 0, count));
    std::fill(destination, destination + silent, 0.0f);
    const float* ring = inputRing.getReadPointer(channel);
    int index = wrap(writePosition - (inputCount - (start + silent)), ringLength);
    for (int i = silent; i < count;)
    {
        const int run = std::min(count - i, ringLength - index);
        std::copy_n(ring + index, run, destination + i);
        i += run;
        index = 0;
    }
}
} // namespace quen::audio
