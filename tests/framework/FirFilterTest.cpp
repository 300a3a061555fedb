// Partitioned FIR filter: agreement with direct convolution for any block sizes, the partition
// layout and head choice, response changes while audio runs, reset, refusals and zero-phase
// filtering of whole curves.

#include "framework/FirFilter.h"
#include "tests/framework/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
using namespace quen::audio;
using quen::audio::testing::noise;

// A decaying noise response, as a room's would be.
Signal<> decayingResponse(int channels, int length, unsigned seed)
{
    Signal<> h = noise(channels, length, seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            h.getWritePointer(c)[i] *= std::exp(-3.0f * static_cast<float>(i) / static_cast<float>(length));
    return h;
}

// y[c][t] = sum_j h[c][j] x[c][t - j], in double precision.
std::vector<std::vector<double>> convolve(const Signal<>& x, const Signal<>& h)
{
    std::vector<std::vector<double>> y(static_cast<std::size_t>(x.getNumChannels()),
                                       std::vector<double>(static_cast<std::size_t>(x.getNumSamples()), 0.0));
    for (int c = 0; c < x.getNumChannels(); ++c)
    {
        const float* xs = x.getReadPointer(c);
        const float* hs = h.getReadPointer(c);
        for (int t = 0; t < x.getNumSamples(); ++t)
        {
            double sum = 0.0;
            for (int j = 0; j <= std::min(t, h.getNumSamples() - 1); ++j)
                sum += static_cast<double>(hs[j]) * xs[t - j];
            y[static_cast<std::size_t>(c)][static_cast<std::size_t>(t)] = sum;
        }
    }
    return y;
}

// The filter's outputs for x cut into blocks of the sizes that nextSize gives, concatenated.
// beforeBlock(start) runs before the block that starts at sample start.
std::vector<Signal<>> filterInBlocks(FirFilter& filter, const Signal<>& x, const std::function<int()>& nextSize,
                                     const std::function<void(int)>& beforeBlock = {})
{
    std::vector<Signal<>> result;
    std::vector<Signal<>> outputs;
    for (int start = 0; start < x.getNumSamples();)
    {
        const int size = std::min(nextSize(), x.getNumSamples() - start);
        if (beforeBlock)
            beforeBlock(start);
        Signal<> block(x.getNumChannels(), size);
        block.copyRangeFrom(0, x, start, start + size);
        filter.processMulti(block, outputs);
        if (result.empty())
            for (std::size_t k = 0; k < outputs.size(); ++k)
                result.emplace_back(outputs[k].getNumChannels(), x.getNumSamples());
        EXPECT_EQ(outputs.size(), result.size());
        for (std::size_t k = 0; k < outputs.size(); ++k)
        {
            EXPECT_EQ(size, outputs[k].getNumSamples());
            result[k].copyRangeFrom(start, outputs[k], 0, size);
        }
        start += size;
    }
    return result;
}

// Largest deviation of y from the reference over samples [from, to), relative to the reference's
// peak over the whole stream.
double relativeError(const Signal<>& y, const std::vector<std::vector<double>>& reference, int from, int to)
{
    double peak = 0.0, error = 0.0;
    for (std::size_t c = 0; c < reference.size(); ++c)
    {
        for (const double v : reference[c])
            peak = std::max(peak, std::abs(v));
        for (int t = from; t < to; ++t)
            error = std::max(error, std::abs(y.getReadPointer(static_cast<int>(c))[t] - reference[c][static_cast<std::size_t>(t)]));
    }
    return peak > 0.0 ? error / peak : error;
}

std::function<int()> fixedSize(int size)
{
    return [size] { return size; };
}

// Block sizes from 1 to 8192, log-uniform (short blocks are as common as long ones), with the
// powers of two that switch the head partition on mixed in.
std::function<int()> randomSizes(unsigned seed)
{
    auto random = std::make_shared<std::mt19937>(seed);
    return [random] {
        std::uniform_real_distribution<double> logSize(0.0, 13.0);
        const int size = static_cast<int>(std::exp2(logSize(*random)));
        return (*random)() % 4 == 0 ? 1 << ((*random)() % 14) : std::clamp(size, 1, 8192);
    };
}

TEST(FirFilter, TailPartitionsDoubleWithTheirOffset)
{
    struct Case
    {
        int length;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {1, {}},
        {128, {}},
        {129, {2}},
        {600, {128, 256, 128}},
        {1000, {128, 256, 512}},
        {4096, {128, 256, 512, 1024, 2048}},
        {5000, {128, 256, 512, 1024, 2048, 1024}},
    };
    for (const Case& c : cases)
    {
        FirFilter filter;
        filter.setImpulseResponse(Signal<>(1, c.length, 0.5f));
        EXPECT_EQ(c.sizes, filter.getPartitionSizes()) << c.length;
    }
}

TEST(FirFilter, AnImpulseGivesTheResponseWhateverTheBlockSize)
{
    const Signal<> h = decayingResponse(2, 1000, 3);
    struct Case
    {
        int blockSize;
        int headSize;
        std::vector<bool> active;
    };
    const Case cases[] = {
        {64, -1, {true, true, true}},
        {500, -1, {true, true, true}},
        {512, 512, {false, false, true}},
        {1024, 1024, {false, false, false}},
        {8192, 8192, {false, false, false}}, // larger than the first ring: it grows
    };
    for (const Case& c : cases)
    {
        FirFilter filter;
        filter.setImpulseResponse(h);
        Signal<> x(2, 3 * 8192, 0.0f);
        x.getWritePointer(0)[0] = 1.0f;
        x.getWritePointer(1)[0] = 1.0f;
        const Signal<> y = filterInBlocks(filter, x, fixedSize(c.blockSize))[0];
        EXPECT_EQ(c.headSize, filter.getHeadPartitionSize()) << c.blockSize;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.active[static_cast<std::size_t>(i)], filter.isTailPartitionActive(i)) << c.blockSize;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < x.getNumSamples(); ++i)
                ASSERT_NEAR(i < 1000 ? h.getReadPointer(ch)[i] : 0.0f, y.getReadPointer(ch)[i], 1e-6f)
                    << "block " << c.blockSize << " channel " << ch << " sample " << i;
        if (c.blockSize > 4096)
        {
            EXPECT_GT(filter.getRingLength(), 2 * 8192);
        }
    }
}

TEST(FirFilter, AUnitResponsePassesTheInputThrough)
{
    const Signal<> x = noise(1, 12000, 5);
    for (int blockSize : {1, 7, 128, 4096, 5000})
    {
        FirFilter filter;
        filter.setImpulseResponse(Signal<>(1, 1, 1.0f));
        EXPECT_TRUE(filter.getPartitionSizes().empty());
        const Signal<> y = filterInBlocks(filter, x, fixedSize(blockSize))[0];
        for (int i = 0; i < x.getNumSamples(); ++i)
            ASSERT_NEAR(x.getReadPointer(0)[i], y.getReadPointer(0)[i], 1e-6f) << blockSize << " " << i;
    }
}

TEST(FirFilter, MatchesDirectConvolutionForRandomBlockSizes)
{
    const int channels = 2;
    const std::vector<Signal<>> irs = {decayingResponse(channels, 3000, 11), decayingResponse(channels, 3000, 12),
                                       decayingResponse(channels, 3000, 13)};
    const Signal<> x = noise(channels, 60000, 14);
    std::vector<std::vector<std::vector<double>>> references;
    for (const Signal<>& h : irs)
        references.push_back(convolve(x, h));
    for (unsigned seed : {1u, 2u, 3u})
    {
        FirFilter filter;
        filter.setImpulseResponses(irs);
        const std::vector<Signal<>> y = filterInBlocks(filter, x, randomSizes(seed));
        ASSERT_EQ(3u, y.size());
        for (std::size_t k = 0; k < irs.size(); ++k)
            EXPECT_LT(relativeError(y[k], references[k], 0, x.getNumSamples()), 1e-5) << "seed " << seed << " output " << k;
    }
}

// The responses change three times while audio runs; the partitions that still fit keep their
// queued results, new ones start from the history. Before a change the output is the old filter's,
// once the old queued results have drained (at most the old length) it is the new filter's applied
// to the whole input history.
TEST(FirFilter, ResponsesChangedMidStreamTakeOverWithinTheOldLength)
{
    const int channels = 2;
    const int segment = 12000;
    const std::vector<Signal<>> responses = {decayingResponse(channels, 200, 21), decayingResponse(channels, 1000, 22),
                                             decayingResponse(channels, 600, 23), decayingResponse(channels, 4100, 24)};
    const Signal<> x = noise(channels, segment * static_cast<int>(responses.size()), 25);
    std::vector<std::vector<std::vector<double>>> references;
    for (const Signal<>& h : responses)
        references.push_back(convolve(x, h));

    const std::pair<const char*, std::function<int()>> blockings[] = {
        {"512 (head partition)", fixedSize(512)},
        {"128 (head partition)", fixedSize(128)},
        {"64 (direct head)", fixedSize(64)},
        {"random", randomSizes(7)},
    };
    for (const auto& [name, sizes] : blockings)
    {
        FirFilter filter;
        filter.setImpulseResponse(responses[0]);
        std::size_t current = 0;
        std::vector<int> changeTimes;
        // Changes land at the first block boundary at or after each segment start.
        const Signal<> y = filterInBlocks(filter, x, sizes, [&](int start) {
            if (current + 1 < responses.size() && start >= segment * static_cast<int>(current + 1))
            {
                filter.setImpulseResponse(responses[++current]);
                changeTimes.push_back(start);
            }
        })[0];
        ASSERT_EQ(responses.size() - 1, changeTimes.size()) << name;

        for (std::size_t r = 0; r < responses.size(); ++r)
        {
            const int settled = r == 0 ? 0 : changeTimes[r - 1] + responses[r - 1].getNumSamples();
            const int end = r + 1 < responses.size() ? changeTimes[r] : x.getNumSamples();
            EXPECT_LT(relativeError(y, references[r], settled, end), 1e-5) << name << ", response " << r;
        }
    }
}

TEST(FirFilter, ANewOutputOrChannelCountStartsAfresh)
{
    // Blocks of 512 keep a head partition, which must follow the new counts too.
    FirFilter filter;
    filter.setImpulseResponse(decayingResponse(2, 1000, 31));
    filterInBlocks(filter, noise(2, 5120, 32), fixedSize(512));
    ASSERT_EQ(512, filter.getHeadPartitionSize());

    const std::vector<Signal<>> twoOutputs = {decayingResponse(2, 1000, 33), decayingResponse(2, 1000, 34)};
    filter.setImpulseResponses(twoOutputs);
    const Signal<> x = noise(2, 6000, 35);
    const std::vector<Signal<>> y = filterInBlocks(filter, x, fixedSize(512));
    ASSERT_EQ(2u, y.size());
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_LT(relativeError(y[k], convolve(x, twoOutputs[k]), 0, x.getNumSamples()), 1e-5) << k;

    const Signal<> mono = decayingResponse(1, 1000, 36);
    filter.setImpulseResponse(mono);
    const Signal<> xm = noise(1, 6000, 37);
    const std::vector<Signal<>> ym = filterInBlocks(filter, xm, fixedSize(512));
    ASSERT_EQ(1u, ym.size());
    EXPECT_LT(relativeError(ym[0], convolve(xm, mono), 0, xm.getNumSamples()), 1e-5);
}

TEST(FirFilter, RefusesUnusableResponsesAndLeavesTheFilterAsItWas)
{
    const Signal<> h = decayingResponse(2, 300, 41);
    const std::pair<const char*, std::vector<Signal<>>> refused[] = {
        {"no response", {}},
        {"empty response", {Signal<>()}},
        {"no taps", {Signal<>(2, 0)}},
        {"no channels", {Signal<>(0, 300)}},
        {"unequal lengths", {h, decayingResponse(2, 299, 42)}},
        {"unequal channel counts", {h, decayingResponse(1, 300, 43)}},
    };
    FirFilter filter;
    EXPECT_THROW(filter.process(noise(2, 64, 1)), std::logic_error);
    filter.setImpulseResponse(h);
    for (const auto& [name, irs] : refused)
        EXPECT_THROW(filter.setImpulseResponses(irs), std::invalid_argument) << name;

    EXPECT_THROW(filter.process(noise(1, 64, 2)), std::invalid_argument);
    EXPECT_THROW(filter.process(noise(3, 64, 2)), std::invalid_argument);

    const Signal<> x = noise(2, 3000, 44);
    const Signal<> y = filterInBlocks(filter, x, fixedSize(100))[0];
    EXPECT_LT(relativeError(y, convolve(x, h), 0, x.getNumSamples()), 1e-5);
}

TEST(FirFilter, ResetSilencesTheHistoryAndTheQueuedResults)
{
    const Signal<> h = decayingResponse(2, 2000, 51);
    for (int blockSize : {64, 100, 512})
    {
        FirFilter filter;
        filter.setImpulseResponse(h);
        filterInBlocks(filter, noise(2, 7000, 52), fixedSize(blockSize));
        filter.reset();

        // Silence, then new input: exactly the new input filtered, nothing of the old (the FFT's
        // rounding spreads a little of the new input over the block it starts in).
        Signal<> x(2, 12000, 0.0f);
        x.copyRangeFrom(3000, noise(2, 9000, 53), 0, 9000);
        const Signal<> y = filterInBlocks(filter, x, fixedSize(blockSize))[0];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 3000; ++i)
                ASSERT_NEAR(0.0f, y.getReadPointer(c)[i], 1e-6f) << blockSize << " " << i;
        EXPECT_LT(relativeError(y, convolve(x, h), 0, x.getNumSamples()), 1e-5) << blockSize;
    }
}

TEST(FirFilter, ProcessCenteredFiltersWithZeroPhase)
{
    FirFilter filter;
    Signal<> h(1, 5);
    const float taps[5] = {0.25f, 0.5f, 1.0f, 0.5f, 0.25f};
    std::copy(taps, taps + 5, h.getWritePointer(0));
    filter.setImpulseResponse(h);

    const Signal<> constant = filter.processCentered(Signal<>(1, 40, 2.0f));
    ASSERT_EQ(40, constant.getNumSamples());
    for (int i = 0; i < 40; ++i)
        EXPECT_FLOAT_EQ(5.0f, constant.getReadPointer(0)[i]) << i;

    Signal<> impulse(1, 41, 0.0f);
    impulse.getWritePointer(0)[20] = 1.0f;
    const Signal<> centred = filter.processCentered(impulse);
    for (int i = 0; i < 41; ++i)
        EXPECT_FLOAT_EQ(i >= 18 && i <= 22 ? taps[i - 18] : 0.0f, centred.getReadPointer(0)[i]) << i;
}

// The form that fills the caller's block gives the same values and keeps the block's storage, so
// that the engine can smooth a mask every frame without allocating.
TEST(FirFilter, ProcessCenteredIntoTheCallersBlock)
{
    FirFilter filter;
    filter.setImpulseResponse(noise(2, 51, 63));
    const Signal<> x = noise(2, 1025, 64);
    const Signal<> expected = filter.processCentered(x);
    Signal<> result(2, 1025);
    const float* storage = result.getReadPointer(0);
    for (int round = 0; round < 2; ++round)
    {
        filter.processCentered(x, result);
        EXPECT_EQ(storage, result.getReadPointer(0));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1025; ++i)
                ASSERT_EQ(expected.getReadPointer(c)[i], result.getReadPointer(c)[i]) << c << ", " << i;
    }
}

TEST(FirFilter, ProcessCenteredEqualsZeroPhaseFilteringOfTheHeldCurve)
{
    // A long symmetric response (with tail partitions) on a whole curve, twice on the same filter.
    const int length = 301, half = 150;
    Signal<> h(2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            h.getWritePointer(c)[i] = std::exp(-std::pow((i - half) / (30.0f + 10.0f * c), 2.0f));
    FirFilter filter;
    filter.setImpulseResponse(h);
    for (unsigned seed : {61u, 62u})
    {
        const Signal<> x = noise(2, 1500, seed);
        const Signal<> y = filter.processCentered(x);
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < x.getNumSamples(); ++i)
            {
                double expected = 0.0;
                for (int u = -half; u <= half; ++u)
                {
                    const int j = std::clamp(i + u, 0, x.getNumSamples() - 1); // ends held
                    expected += static_cast<double>(h.getReadPointer(c)[half + u]) * x.getReadPointer(c)[j];
                }
                worst = std::max(worst, std::abs(expected - y.getReadPointer(c)[i]));
            }
        EXPECT_LT(worst, 1e-4) << seed;
    }
}
} // namespace

namespace
{
// The head that a block size chooses: its own size for powers of two from 128 on, else the direct
// head.
int headFor(int blockSize)
{
    return blockSize >= FirFilter::headTaps && (blockSize & (blockSize - 1)) == 0 ? blockSize : -1;
}

// The segments that every layout must keep: contiguous from the head's end, covering the response,
// block sizes growing, and each segment after the head starting at least two of its blocks in (so
// that its block's work can be spread over the host blocks before its output is due).
void expectUsableLayout(const std::vector<FirFilter::Segment>& segments, int length, int head, const std::string& what)
{
    int reached = head < 0 ? FirFilter::headTaps : 0;
    int previousBlock = 0;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const FirFilter::Segment& s = segments[i];
        EXPECT_EQ(reached, s.tapOffset) << what << ", segment " << i;
        EXPECT_GT(s.count, 0) << what;
        EXPECT_GT(s.blockSize, previousBlock) << what;
        EXPECT_EQ(0, s.blockSize & (s.blockSize - 1)) << what;
        if (i == 0 && head > 0)
        {
            EXPECT_EQ(head, s.blockSize) << what << ": the head partition leads its segment";
        }
        else
        {
            EXPECT_GE(s.tapOffset, 2 * s.blockSize) << what << ", segment " << i;
        }
        reached = s.tapOffset + s.count * s.blockSize;
        previousBlock = s.blockSize;
    }
    EXPECT_GE(reached, length) << what;
    if (!segments.empty())
    {
        EXPECT_LT(reached - length, previousBlock) << what << ": no partition lies wholly past the end";
    }
}
} // namespace

// The layouts chosen for the usual host blocks (direct head below 128 and for other sizes, head
// partitions above): usable, the filter's own once it has seen the block size, and exact against
// direct convolution, also where several segments spread their blocks over many host blocks.
TEST(FirFilter, SegmentsChosenForTheBlockSizeFilterExactly)
{
    const int channels = 2;
    for (const int length : {4096, 9600})
    {
        const Signal<> h = decayingResponse(channels, length, 91);
        // Whole blocks of every size, so that the last block keeps the head.
        const Signal<> x = noise(channels, (length + 6000) / 1024 * 1024, 92);
        const std::vector<std::vector<double>> reference = convolve(x, h);
        for (const int blockSize : {32, 64, 100, 128, 512, 1024})
        {
            const std::string what = std::to_string(length) + " taps, blocks of " + std::to_string(blockSize);
            const int head = headFor(blockSize);
            const std::vector<FirFilter::Segment> chosen = FirFilter::chooseSegments(length, head, channels, 1);
            expectUsableLayout(chosen, length, head, what);

            FirFilter filter;
            filter.setImpulseResponse(h);
            const Signal<> y = filterInBlocks(filter, x, fixedSize(blockSize))[0];
            EXPECT_EQ(chosen, filter.getSegments()) << what;
            EXPECT_EQ(head, filter.getHeadPartitionSize()) << what;
            EXPECT_LT(relativeError(y, reference, 0, x.getNumSamples()), 1e-5) << what;
        }
    }

    // Short blocks on a long response share input spectra: some segment holds many partitions.
    const std::vector<FirFilter::Segment> small = FirFilter::chooseSegments(9600, -1, 2, 1);
    EXPECT_TRUE(std::any_of(small.begin(), small.end(), [](const FirFilter::Segment& s) { return s.count >= 4; }));
    for (const int length : {1, 128, 129, 600, 1000, 5000, 30000})
        for (const int head : {-1, 128, 256, 1024, 4096})
            expectUsableLayout(FirFilter::chooseSegments(length, head, 1, 2), length, head,
                               std::to_string(length) + " taps, head " + std::to_string(head));
}

// Each change between the head classes re-plans the segments; the new ones take their input
// spectra and the results owed to coming samples from the history, so the output stays the
// filtering of the whole input across every change.
TEST(FirFilter, BlockSizeChangesKeepTheFilteringExact)
{
    const int channels = 2;
    const std::vector<Signal<>> irs = {decayingResponse(channels, 5000, 95), decayingResponse(channels, 5000, 96)};
    const Signal<> x = noise(channels, 40000, 97);
    const int pattern[] = {64, 64, 512, 512, 100, 1024, 1024, 32, 32, 32, 256, 4096, 37, 128, 128};
    std::size_t next = 0;
    FirFilter filter;
    filter.setImpulseResponses(irs);
    const std::vector<Signal<>> y = filterInBlocks(filter, x, [&] {
        const int size = pattern[next % std::size(pattern)];
        // Each size for a while, long enough for the long segments' blocks to be under way.
        if ((++next % 7) == 0)
            ++next;
        return size;
    });
    for (std::size_t k = 0; k < irs.size(); ++k)
        EXPECT_LT(relativeError(y[k], convolve(x, irs[k]), 0, x.getNumSamples()), 1e-5) << k;
}

// A staged response takes over at its swap: before it the output is the old filter's, from one old
// length after it the new filter's on the whole history. A re-plan while the spectra are made
// (another block size) makes them again for the new segments.
TEST(FirFilter, AStagedResponseTakesOverAtItsSwap)
{
    const int channels = 3, length = 3000;
    const Signal<> oldResponse = decayingResponse(channels, length, 101);
    const Signal<> newResponse = decayingResponse(channels, length, 102);
    const Signal<> x = noise(channels, 30000, 103);
    const std::vector<std::vector<double>> before = convolve(x, oldResponse);
    const std::vector<std::vector<double>> after = convolve(x, newResponse);

    struct Case
    {
        const char* what;
        bool wholeResponse; // staged at once (spectra made by advance) or channel by channel
        int blockAfterStaging;
    };
    const Case cases[] = {
        {"by channel, blocks of 64", false, 64},
        {"whole, blocks of 64", true, 64},
        {"by channel, re-planned to 512 before the swap", false, 512},
        {"whole, re-planned to 100 before the swap", true, 100},
    };
    for (const Case& c : cases)
    {
        FirFilter filter;
        filter.setImpulseResponse(oldResponse);
        int swapTime = -1, blockIndex = 0;
        const Signal<> y = filterInBlocks(
            filter, x,
            [&] { return blockIndex > 100 ? c.blockAfterStaging : 64; },
            [&](int start) {
                ++blockIndex;
                if (blockIndex == 100)
                {
                    if (c.wholeResponse)
                        ASSERT_TRUE(filter.stageImpulseResponse(newResponse));
                    else
                        ASSERT_TRUE(filter.stageChannel(0, newResponse));
                }
                else if (blockIndex > 100 && blockIndex < 100 + channels && !c.wholeResponse)
                    ASSERT_TRUE(filter.stageChannel(blockIndex - 100, newResponse));
                else if (blockIndex >= 100 + channels && swapTime < 0 && filter.advanceStagedResponse())
                    swapTime = start;
            })[0];
        ASSERT_GT(swapTime, 0) << c.what;
        EXPECT_FALSE(filter.hasStagedResponse()) << c.what;
        EXPECT_LT(relativeError(y, before, 0, swapTime), 1e-5) << c.what;
        EXPECT_LT(relativeError(y, after, swapTime + length, x.getNumSamples()), 1e-5) << c.what;
    }

    // Only responses of the filter's counts, for a filter of one output, are staged.
    FirFilter filter;
    filter.setImpulseResponse(oldResponse);
    EXPECT_FALSE(filter.advanceStagedResponse());
    EXPECT_FALSE(filter.stageImpulseResponse(decayingResponse(channels, length - 1, 104)));
    EXPECT_FALSE(filter.stageImpulseResponse(decayingResponse(channels - 1, length, 105)));
    EXPECT_FALSE(filter.stageChannel(channels, newResponse));
    EXPECT_FALSE(filter.hasStagedResponse());
    ASSERT_TRUE(filter.stageChannel(1, newResponse));
    EXPECT_FALSE(filter.isStagedResponseComplete());
    EXPECT_FALSE(filter.advanceStagedResponse()) << "two channels are not staged";
    FirFilter twoOutputs;
    twoOutputs.setImpulseResponses({oldResponse, newResponse});
    EXPECT_FALSE(twoOutputs.stageImpulseResponse(newResponse));
}
