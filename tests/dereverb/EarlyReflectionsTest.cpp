// Early reflections: the analysis grid per sample rate, the learning against a double-precision
// reference (direct DFT, direct smoothing), the phase rule, silence and non-finite input, the queue
// on restarts, a frame's analysis spread over the blocks of its hop (the same magnitudes at every
// block size and across changes while a frame is under way, a share of its stages per block), the
// curve and the removal filter, the grid and channel changes of learned data, the custom-data item,
// the step-by-step redesign on the audio thread, and a room of known discrete reflections learned
// and removed. The threads meet in EarlyReflectionsConcurrencyTest.cpp.

#include "dereverb/EarlyReflections.h"

#include "framework/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace
{
using namespace quen::audio;
using Curve = EarlyReflections::CurveSettings;

constexpr double pi = std::numbers::pi;

Signal<> noise(int channels, int samples, unsigned seed, float sigma = 0.1f)
{
    std::mt19937 generator(seed);
    std::normal_distribution<float> distribution(0.0f, sigma);
    Signal<> s(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            s.getWritePointer(c)[i] = distribution(generator);
    return s;
}

Signal<> slice(const Signal<>& x, int start, int count)
{
    Signal<> part(x.getNumChannels(), count);
    part.copyRangeFrom(0, x, start, start + count);
    return part;
}

// Feeds x to the learning in blocks of blockSize (the last one shorter).
void learn(EarlyReflections& er, const Signal<>& x, int blockSize = 512)
{
    for (int start = 0; start < x.getNumSamples(); start += blockSize)
        er.estimate(slice(x, start, std::min(blockSize, x.getNumSamples() - start)));
}

// Every value in [low, high], one row per channel, smooth over the bins.
Signal<> smoothMagnitudes(int channels, int bins, double period = 700.0)
{
    Signal<> m(channels, bins);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < bins; ++k)
            m.getWritePointer(c)[k] = static_cast<float>(1.0 + 0.4 * std::sin(2.0 * pi * k / period + c));
    return m;
}

// The analysis frame of a sample rate, as the component chooses it.
int frameSizeFor(double sampleRate)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(sampleRate, 1);
    return er.getFrameSize();
}

bool sameValues(const Signal<>& a, const Signal<>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (!std::equal(a.getReadPointer(c), a.getReadPointer(c) + a.getNumSamples(), b.getReadPointer(c)))
            return false;
    return true;
}

// |sum h[n] e^(-j 2 pi f n / fs)| of row 0 of taps.
double responseAt(const Signal<>& taps, double frequency, double sampleRate)
{
    std::complex<double> sum = 0.0;
    for (int n = 0; n < taps.getNumSamples(); ++n)
        sum += static_cast<double>(taps.getReadPointer(0)[n]) * std::polar(1.0, -2.0 * pi * frequency * n / sampleRate);
    return std::abs(sum);
}

// The 256-tap Hann kernel, each row summing to 1, applied across bins with the ends held: the
// smoothing the learning divides by, in double precision.
std::vector<double> smoothAcrossBins(const std::vector<double>& x)
{
    constexpr int length = EarlyReflections::smootherLength;
    std::vector<double> kernel(length);
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += kernel[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * pi * (i + 0.5) / length);
    const int n = static_cast<int>(x.size());
    std::vector<double> y(x.size(), 0.0);
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < length; ++i)
            y[static_cast<std::size_t>(k)] +=
                kernel[static_cast<std::size_t>(i)] / sum * x[static_cast<std::size_t>(std::clamp(k + 128 - i, 0, n - 1))];
    return y;
}

double wrap(double x)
{
    return x - 2.0 * pi * std::nearbyint(x / (2.0 * pi));
}

// The learning of one channel written out directly: Hann frames, a direct DFT, the flux, its level,
// the smoothed envelope, the clamped ratio, the phase rule and the weighted average.
class ReferenceLearning
{
public:
    explicit ReferenceLearning(int frameSize) : size(frameSize), bins(frameSize / 2 + 1) {}

    void analyse(const float* x)
    {
        std::vector<double> magnitude(static_cast<std::size_t>(bins)), phase(static_cast<std::size_t>(bins));
        for (int k = 0; k < bins; ++k)
        {
            std::complex<double> sum = 0.0;
            for (int n = 0; n < size; ++n)
            {
                const double w = 0.5 - 0.5 * std::cos(2.0 * pi * (n + 0.5) / size);
                sum += x[n] * w * std::polar(1.0, -2.0 * pi * static_cast<double>((std::int64_t{k} * n) % size) / size);
            }
            magnitude[static_cast<std::size_t>(k)] = std::abs(sum);
            phase[static_cast<std::size_t>(k)] = std::arg(sum);
        }
        std::vector<double> flux = magnitude;
        if (!previous.empty())
            for (int k = 0; k < bins; ++k)
                flux[static_cast<std::size_t>(k)] = std::abs(magnitude[static_cast<std::size_t>(k)] - previous[static_cast<std::size_t>(k)]);
        previous = magnitude;

        double squares = 0.0;
        for (const double j : flux)
            squares += j * j;
        const double level = std::sqrt(squares / bins);
        if (!(level > 0.0))
            return;

        const std::vector<double> envelope = smoothAcrossBins(flux);
        std::vector<double> estimate(static_cast<std::size_t>(bins));
        for (int k = 0; k < bins; ++k)
            estimate[static_cast<std::size_t>(k)] = std::clamp(flux[static_cast<std::size_t>(k)] / envelope[static_cast<std::size_t>(k)], 0.3, 5.0);
        for (int k = 1; k < bins; k += 2)
            phase[static_cast<std::size_t>(k)] = wrap(phase[static_cast<std::size_t>(k)] - pi);
        const std::vector<double> kept = learned.empty() ? std::vector<double>(static_cast<std::size_t>(bins), 1.0) : learned;
        for (int k = 1; k + 1 < bins; ++k)
        {
            const auto u = static_cast<std::size_t>(k);
            if (std::abs(wrap(phase[u] - phase[u - 1])) + std::abs(wrap(phase[u] - phase[u + 1])) < 0.3)
                for (std::size_t v = u - 1; v <= u + 1; ++v)
                    estimate[v] = kept[v];
        }

        if (learned.empty())
        {
            learned = estimate;
            weight = level;
            return;
        }
        for (int k = 0; k < bins; ++k)
            learned[static_cast<std::size_t>(k)] = (estimate[static_cast<std::size_t>(k)] * level + learned[static_cast<std::size_t>(k)] * weight) / (level + weight);
        weight += level;
    }

    std::vector<double> learned;

private:
    int size;
    int bins;
    std::vector<double> previous;
    double weight = 0.0;
};

// ---- the analysis grid ----------------------------------------------------------------------------

TEST(EarlyReflectionsGrid, FrameSizeHopAndBinsFollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int frameSize;
    };
    // fs / 6.25 to the nearest power of two: 7680 is nearer to 8192, 5120 to 4096, 3528 to 4096.
    const Case cases[] = {{48000.0, 8192}, {44100.0, 8192}, {32000.0, 4096}, {22050.0, 4096},
                          {96000.0, 16384}, {192000.0, 32768}, {8000.0, 1024}};
    std::recursive_mutex lock;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sampleRate);
        EarlyReflections er(lock);
        er.prepare(c.sampleRate, 2);
        EXPECT_EQ(er.getFrameSize(), c.frameSize);
        EXPECT_EQ(er.getHop(), c.frameSize / 8);
        EXPECT_EQ(er.getBinCount(), c.frameSize / 2);
        const std::vector<float> frequencies = er.getBinFrequencies();
        ASSERT_EQ(frequencies.size(), static_cast<std::size_t>(c.frameSize / 2 + 1));
        EXPECT_FLOAT_EQ(frequencies[1], static_cast<float>(c.sampleRate / c.frameSize));
        EXPECT_FLOAT_EQ(frequencies.back(), static_cast<float>(c.sampleRate / 2.0));
    }
}

// ---- learning -------------------------------------------------------------------------------------

TEST(EarlyReflectionsLearning, NothingIsQueuedOrAnalysedBeforePrepare)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    // Unprepared the frame size is 0: the analysis loop must not start (it would never end).
    learn(er, noise(1, 20000, 1));
    EXPECT_FALSE(er.hasMagnitudes());
    EXPECT_EQ(er.getBinCount(), 0);

    // Nothing fed before prepare counts towards the first frame afterwards.
    er.prepare(8000.0, 1);
    learn(er, noise(1, 1023, 2));
    EXPECT_FALSE(er.hasMagnitudes());
    learn(er, noise(1, 1, 3));
    er.finishLearning(); // the frame's analysis is paid for by later samples
    EXPECT_TRUE(er.hasMagnitudes());
}

TEST(EarlyReflectionsLearning, FramesFollowTheDirectReference)
{
    // 8 kHz: T = 1024, hop 128. Four frames: the first measures its magnitude (no previous one),
    // the others the flux; all four are averaged by their flux level.
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(8000.0, 1);
    const Signal<> x = noise(1, 1024 + 3 * 128 + 50, 11);
    learn(er, x, 100);
    er.finishLearning(); // the last frame, completed 50 samples ago

    ReferenceLearning reference(1024);
    for (int start = 0; start + 1024 <= x.getNumSamples(); start += 128)
        reference.analyse(x.getReadPointer(0) + start);

    const Signal<> learned = er.getMagnitudes();
    ASSERT_EQ(learned.getNumChannels(), 1);
    ASSERT_EQ(learned.getNumSamples(), 513);
    for (int k = 0; k < 513; ++k)
        ASSERT_NEAR(learned.getReadPointer(0)[k], reference.learned[static_cast<std::size_t>(k)], 2e-3) << "bin " << k;
}

TEST(EarlyReflectionsLearning, WherePhaseRunsFlatTheFrameKeepsThePreviousValues)
{
    // The phase of a click at sample T/2 + offset of a frame of T: -2 pi k (T/2 + offset) / T. About
    // the frame's centre it changes by 2 pi offset / T per bin, so the three-bin spread is
    // 4 pi offset / T: below 0.3 up to an offset of 24.4 samples at T = 1024.
    struct Case
    {
        int offset;
        bool kept;
    };
    const Case cases[] = {{0, true}, {20, true}, {-24, true}, {25, false}, {-40, false}, {300, false}, {-512, false}};
    constexpr int size = 1024;
    constexpr int bins = size / 2 + 1;
    const Signal<> d(1, bins, 2.0f);
    const Signal<> previous(1, bins, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        Signal<> phase(1, bins);
        for (int k = 0; k < bins; ++k)
            phase.getWritePointer(0)[k] =
                static_cast<float>(wrap(-2.0 * pi * static_cast<double>(k) * (size / 2 + c.offset) / size));
        const Signal<> out = EarlyReflections::estimateFrame(d, previous, phase);
        for (int k = 0; k < bins; ++k)
            ASSERT_EQ(out.getReadPointer(0)[k], c.kept ? 1.0f : 2.0f) << "bin " << k;
    }

    // With fewer than three bins there is no centre bin: nothing is replaced.
    const Signal<> two = EarlyReflections::estimateFrame(Signal<>(1, 2, 2.0f), Signal<>(1, 2, 1.0f), Signal<>(1, 2, 0.0f));
    EXPECT_TRUE(sameValues(two, Signal<>(1, 2, 2.0f)));
}

TEST(EarlyReflectionsLearning, DigitalSilenceLearnsNothing)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(8000.0, 2);
    learn(er, Signal<>(2, 8000, 0.0f));
    EXPECT_FALSE(er.hasMagnitudes());
}

TEST(EarlyReflectionsLearning, SilentChannelAndNonFiniteInputLeaveTheLearnedValuesFinite)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(8000.0, 2);
    Signal<> x = noise(2, 6000, 5);
    x.fill(0.0f, 0, -1, 1); // channel 1: digital silence beside a channel with signal
    learn(er, x);

    const Signal<> learned = er.getMagnitudes();
    ASSERT_EQ(learned.getNumChannels(), 2);
    bool channel0Varies = false;
    for (int k = 0; k < learned.getNumSamples(); ++k)
    {
        ASSERT_TRUE(std::isfinite(learned.getReadPointer(0)[k])) << "bin " << k;
        ASSERT_NEAR(learned.getReadPointer(1)[k], 1.0f, 1e-5f) << "bin " << k; // silence learns "no reflection"
        channel0Varies |= learned.getReadPointer(0)[k] != 1.0f;
    }
    EXPECT_TRUE(channel0Varies);

    // Frames holding NaN or infinity are skipped; learning goes on with the frames after them.
    Signal<> damaged = noise(2, 2000, 6);
    damaged.getWritePointer(0)[700] = std::numeric_limits<float>::quiet_NaN();
    damaged.getWritePointer(1)[900] = std::numeric_limits<float>::infinity();
    learn(er, damaged);
    learn(er, noise(2, 3000, 7));
    const Signal<> after = er.getMagnitudes();
    EXPECT_FALSE(sameValues(after, learned));
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < after.getNumSamples(); ++k)
            ASSERT_TRUE(std::isfinite(after.getReadPointer(c)[k]) && after.getReadPointer(c)[k] > 0.0f);
}

TEST(EarlyReflectionsLearning, RestartedLearningMatchesAFreshStart)
{
    std::recursive_mutex lock;
    const Signal<> earlier = noise(1, 5000, 21); // leaves a part frame queued and a previous magnitude
    const Signal<> later = noise(1, 4000, 22);

    EarlyReflections restarted(lock);
    restarted.prepare(8000.0, 1);
    learn(restarted, earlier);
    restarted.startLearning();
    EXPECT_FALSE(restarted.hasMagnitudes());
    learn(restarted, later);

    EarlyReflections fresh(lock);
    fresh.prepare(8000.0, 1);
    learn(fresh, later);
    EXPECT_TRUE(sameValues(restarted.getMagnitudes(), fresh.getMagnitudes()));
}

TEST(EarlyReflectionsLearning, PrepareEmptiesTheQueue)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(8000.0, 1);
    learn(er, noise(1, 1500, 31)); // one frame learned, 1500 - 128 samples left queued
    const Signal<> learned = er.getMagnitudes();
    er.prepare(8000.0, 1);
    learn(er, noise(1, 1023, 32)); // a frame only if the old samples were still queued
    EXPECT_TRUE(sameValues(er.getMagnitudes(), learned));
}

// ---- one frame's analysis spread over the blocks of its hop ----------------------------------------

// 48 kHz: T = 8192, hop 1024, so that host blocks of 64 samples see 16 blocks per hop.
constexpr double spreadRate = 48000.0;
constexpr int spreadFrame = 8192;
constexpr int spreadHop = 1024;

// Learning of x fed in blocks of blockSize, with what is left of the last frame run at the end.
Signal<> learnedAfter(const Signal<>& x, int blockSize)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(spreadRate, x.getNumChannels());
    learn(er, x, blockSize);
    er.finishLearning();
    return er.getMagnitudes();
}

TEST(EarlyReflectionsSpread, EveryBlockSizeLearnsWhatWholeFramesLearn)
{
    // Noise, then silence long enough for frames without flux (they end after their flux), then
    // noise with a NaN in the last channel (the frames that hold it end unlearned). The reference
    // feeds whole hops: each call completes one frame and pays for all its stages, as when a frame
    // was analysed at once.
    for (const int channels : {1, 3})
    {
        Signal<> x(channels, 2 * spreadFrame + 2 * spreadFrame + 4 * spreadHop + 700, 0.0f);
        x.copyFrom(0, noise(channels, spreadFrame + 2 * spreadHop, 41));
        const int later = 2 * spreadFrame + 4 * spreadHop;
        x.copyFrom(later, noise(channels, x.getNumSamples() - later, 42));
        x.getWritePointer(channels - 1)[later + 3000] = std::numeric_limits<float>::quiet_NaN();

        const Signal<> reference = learnedAfter(x, spreadHop);
        ASSERT_TRUE(!reference.isEmpty() && reference.getNumChannels() == channels);
        {
            // Whole hops leave nothing for finishLearning to do.
            std::recursive_mutex lock;
            EarlyReflections hops(lock);
            hops.prepare(spreadRate, channels);
            learn(hops, x, spreadHop);
            EXPECT_TRUE(sameValues(hops.getMagnitudes(), reference));
        }
        for (const int blockSize : {1, 64, 333, 512, 4096, x.getNumSamples()})
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, blocks of " << blockSize);
            EXPECT_TRUE(sameValues(learnedAfter(x, blockSize), reference));
        }
    }
}

TEST(EarlyReflectionsSpread, CallsShowWholeFramesOnlyAndFallNoFurtherBehindThanOne)
{
    // After every call the magnitudes are those of the first n frames, with n at most one below
    // the frames the input has completed (none below from a hop per call up).
    struct Case
    {
        int blockSize;
        int framesBehind;
    };
    const Case cases[] = {{64, 1}, {333, 1}, {spreadHop, 0}, {4096, 0}};
    const Signal<> x = noise(2, spreadFrame + 12 * spreadHop, 43);

    std::recursive_mutex lock;
    std::vector<Signal<>> afterFrames{Signal<>()}; // [n]: the magnitudes after n frames
    {
        EarlyReflections hops(lock);
        hops.prepare(spreadRate, 2);
        for (int start = 0; start < x.getNumSamples(); start += spreadHop)
        {
            hops.estimate(slice(x, start, spreadHop));
            if (start + spreadHop >= spreadFrame)
                afterFrames.push_back(hops.getMagnitudes());
        }
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blockSize);
        EarlyReflections er(lock);
        er.prepare(spreadRate, 2);
        std::size_t shown = 0;
        for (int start = 0; start < x.getNumSamples(); start += c.blockSize)
        {
            const int count = std::min(c.blockSize, x.getNumSamples() - start);
            er.estimate(slice(x, start, count));
            const int fed = start + count;
            const int completed = fed >= spreadFrame ? (fed - spreadFrame) / spreadHop + 1 : 0;
            const Signal<> now = er.getMagnitudes();
            while (shown < afterFrames.size() && !sameValues(now, afterFrames[shown]))
                ++shown;
            ASSERT_LT(shown, afterFrames.size()) << "not the magnitudes of whole frames after " << fed << " samples";
            ASSERT_LE(static_cast<int>(shown), completed);
            ASSERT_GE(static_cast<int>(shown), completed - c.framesBehind) << "after " << fed << " samples";
        }
    }
}

TEST(EarlyReflectionsSpread, AtBlocksOf64EachCallRunsItsShareOfTheStages)
{
    // 16 blocks per hop: no call runs more than ceil(stages / 16) + 1 stages, and every whole hop
    // from the first complete frame on runs exactly one frame's stages (no backlog, none lost).
    for (const int channels : {1, 2, 14})
    {
        SCOPED_TRACE(channels);
        std::recursive_mutex lock;
        EarlyReflections er(lock);
        er.prepare(spreadRate, channels);
        const int stages = er.getStagesPerFrame();
        ASSERT_EQ(stages, 5 * channels + 2);
        const int share = (stages + 15) / 16 + 1;

        const Signal<> x = noise(channels, spreadFrame + 4 * spreadHop, 44);
        int busiest = 0, inHop = 0;
        for (int block = 0; block * 64 < x.getNumSamples(); ++block)
        {
            er.estimate(slice(x, block * 64, 64));
            const int ran = er.getStagesInLastEstimate();
            busiest = std::max(busiest, ran);
            if ((block + 1) * 64 < spreadFrame)
            {
                ASSERT_EQ(ran, 0) << "block " << block; // no frame complete yet
            }
            inHop += ran;
            // The first frame completes in block 127, so its hop ends with block 142.
            if (block >= 142 && (block - 142) % 16 == 0)
            {
                EXPECT_EQ(inHop, stages) << "hop ending with block " << block;
                inHop = 0;
            }
        }
        EXPECT_LE(busiest, share);
        EXPECT_GE(busiest, 1);
    }
}

TEST(EarlyReflectionsSpread, ChangesWhileAFrameIsUnderWayGiveWhatTheWholeFrameGave)
{
    // Four frames complete, the fourth one 128, 512 or 896 samples before the change: at blocks of
    // 64 (12 stages per frame in stereo) it has then run 1, 6 or 10 of its stages (its first
    // transform; into its phase; into its estimate). The reference feeds each part in one
    // call, which analyses every frame at once.
    struct Case
    {
        const char* name;
        std::function<void(EarlyReflections&)> change;
        int channelsAfter;
    };
    const Case cases[] = {
        {"startLearning", [](EarlyReflections& er) { er.startLearning(); }, 2},
        {"reset", [](EarlyReflections& er) { er.reset(); }, 2},
        {"prepare again", [](EarlyReflections& er) { er.prepare(spreadRate, 2); }, 2},
        {"prepare for one channel", [](EarlyReflections& er) { er.prepare(spreadRate, 1); }, 1},
        {"prepare at 96 kHz", [](EarlyReflections& er) { er.prepare(96000.0, 2); }, 2},
        {"setMaximumBlockSize", [](EarlyReflections& er) { er.setMaximumBlockSize(256); }, 2},
        {"clear", [](EarlyReflections& er) { er.clear(); }, 2},
        {"setMagnitudes", [](EarlyReflections& er) { ASSERT_TRUE(er.setMagnitudes(smoothMagnitudes(2, 4097), Curve{})); }, 2},
    };
    for (const int offset : {128, 512, 896})
    {
        const Signal<> before = noise(2, spreadFrame + 3 * spreadHop + offset, 45);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", " << offset << " samples into the frame's hop");
            const Signal<> after = noise(c.channelsAfter, 2 * spreadFrame + 700, 46);
            std::recursive_mutex lock;
            EarlyReflections reference(lock), spread(lock);
            for (EarlyReflections* er : {&reference, &spread})
                er->prepare(spreadRate, 2);
            learn(reference, before, before.getNumSamples());
            learn(spread, before, 64);
            ASSERT_FALSE(sameValues(spread.getMagnitudes(), reference.getMagnitudes())); // a frame under way

            c.change(reference);
            c.change(spread);
            learn(reference, after, after.getNumSamples());
            learn(spread, after, 64);
            spread.finishLearning();
            EXPECT_TRUE(sameValues(spread.getMagnitudes(), reference.getMagnitudes()));
        }
    }
}

// ---- curve and filter -----------------------------------------------------------------------------

TEST(EarlyReflectionsCurve, FollowsTheCutsAndTheGain)
{
    struct Case
    {
        Curve curve;
        float frequency;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {{}, 1000.0f, 1.0f, 1e-3f},                              // well inside the band
        {{}, 100.0f, 0.7071f, 0.01f},                            // -3 dB at the low cut
        {{}, 20000.0f, 0.7071f, 0.01f},                          // and at the high cut
        {{-8.0f, 100.0f, 20000.0f}, 1000.0f, 0.3981f, 2e-3f},    // -8 dB: 40 % of the removal
        {{0.0f, 1600.0f, 20000.0f}, 400.0f, 0.0f, 1e-3f},        // two octaves under the low cut
        {{0.0f, 20.0f, 2000.0f}, 8000.0f, 0.0f, 1e-3f},          // two octaves over the high cut
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        const Signal<> q = EarlyReflections::computeCurve({c.frequency}, c.curve);
        ASSERT_EQ(q.getNumChannels(), 1);
        EXPECT_NEAR(q.getReadPointer(0)[0], c.expected, c.tolerance);
    }
}

TEST(EarlyReflectionsFilter, UnitMagnitudesPassTheSignalUnchanged)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(48000.0, 2);
    ASSERT_TRUE(er.setMagnitudes(Signal<>(2, 4097, 1.0f), Curve{}));
    ASSERT_TRUE(er.hasFilter());
    EXPECT_EQ(er.getFilterTaps().getNumSamples(), 4096);

    const Signal<> x = noise(2, 6000, 41);
    const Signal<> y = er.process(x);
    double error = 0.0, energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < x.getNumSamples(); ++i)
        {
            const double e = y.getReadPointer(c)[i] - x.getReadPointer(c)[i];
            error += e * e;
            energy += static_cast<double>(x.getReadPointer(c)[i]) * x.getReadPointer(c)[i];
        }
    EXPECT_LT(10.0 * std::log10(error / energy), -80.0);
}

TEST(EarlyReflectionsFilter, RemovalFollowsTheLearnedMagnitudeAndTheCurve)
{
    // Response (1 / s) x q + (1 - q), s clamped to 10^(+-0.8); at 1 kHz the default band has q = 1,
    // at 50 Hz (an octave under the 100 Hz cut, order 12) q is about 0.
    struct Case
    {
        float magnitude;
        float gainDb;
        double frequency;
        double expected;
    };
    const double gain8 = std::pow(10.0, -8.0 / 20.0);
    const Case cases[] = {
        {2.0f, 0.0f, 1000.0, 0.5},
        {0.5f, 0.0f, 1000.0, 2.0},
        {2.0f, -8.0f, 1000.0, gain8 / 2.0 + 1.0 - gain8},
        {10.0f, 0.0f, 1000.0, std::pow(10.0, -0.8)}, // clamped to about +16 dB
        {0.01f, 0.0f, 1000.0, std::pow(10.0, 0.8)},  // and to about -16 dB
        {2.0f, 0.0f, 50.0, 1.0},
    };
    std::recursive_mutex lock;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.magnitude << " " << c.gainDb << " dB at " << c.frequency << " Hz");
        EarlyReflections er(lock);
        er.prepare(48000.0, 1);
        ASSERT_TRUE(er.setMagnitudes(Signal<>(1, 4097, c.magnitude), Curve{c.gainDb, 100.0f, 20000.0f}));
        const Signal<> taps = er.getFilterTaps();
        EXPECT_NEAR(responseAt(taps, c.frequency, 48000.0), c.expected, 0.01 * c.expected);
        // The editor's response is the learned one itself, without the curve.
        EXPECT_NEAR(responseAt(er.getResponse(), c.frequency, 48000.0),
                    std::clamp(static_cast<double>(c.magnitude), std::pow(10.0, -0.8), std::pow(10.0, 0.8)),
                    0.01 * c.magnitude);
    }
}

TEST(EarlyReflectionsFilter, NothingLearnedMeansNoFilter)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(48000.0, 2);
    er.designFilterNow(Curve{});
    EXPECT_FALSE(er.hasFilter());
    er.maintainFilter(Curve{});
    EXPECT_FALSE(er.hasFilter());
    EXPECT_TRUE(er.computeFilter(true, Curve{}).isEmpty());
    EXPECT_TRUE(er.getResponse().isEmpty());

    const Signal<> x = noise(2, 300, 42);
    EXPECT_TRUE(er.process(x).sharesStorageWith(x));
}

// ---- channels and grid of learned data ------------------------------------------------------------

TEST(EarlyReflectionsAdaptation, RowsFollowTheChannelCount)
{
    struct Case
    {
        int storedRows;
        int layoutChannels;
    };
    const Case cases[] = {{2, 1}, {1, 2}, {6, 2}, {2, 2}};
    std::recursive_mutex lock;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.storedRows << " rows into " << c.layoutChannels);
        const Signal<> stored = smoothMagnitudes(c.storedRows, 4097);
        EarlyReflections er(lock);
        er.prepare(48000.0, c.layoutChannels);
        ASSERT_TRUE(er.setMagnitudes(stored, Curve{}));
        const Signal<> adapted = er.getMagnitudes();
        ASSERT_EQ(adapted.getNumChannels(), c.layoutChannels);
        EXPECT_EQ(er.getFilterTaps().getNumChannels(), c.layoutChannels);
        for (int ch = 0; ch < c.layoutChannels; ++ch)
            for (int k = 0; k < 4097; k += 97)
            {
                double expected = 0.0;
                for (int r = 0; r < c.storedRows; ++r)
                    expected += stored.getReadPointer(c.storedRows == c.layoutChannels ? ch : r)[k];
                if (c.storedRows != c.layoutChannels)
                    expected /= c.storedRows;
                else
                    expected = stored.getReadPointer(ch)[k];
                ASSERT_NEAR(adapted.getReadPointer(ch)[k], expected, 1e-5);
            }
    }
}

TEST(EarlyReflectionsAdaptation, LearnedDataMovesOverFrequencyToTheNewGrid)
{
    // m(f) = 1 + 0.4 sin(2 pi f / 3000 Hz), given on the grid of the first rate (or, for restored data
    // of unknown rate, on bins at the current spacing); after the change every bin of the new grid
    // holds m at its own frequency, and 1 above the highest frequency the data covered.
    struct Case
    {
        double fromRate; // 0: restored into toRate with fromBins bins
        int fromBins;
        double toRate;
    };
    const Case cases[] = {{44100.0, 4097, 48000.0}, {96000.0, 8193, 48000.0}, {48000.0, 4097, 96000.0},
                          {32000.0, 2049, 44100.0}, {0.0, 2049, 48000.0},     {0.0, 16385, 48000.0}};
    const auto shape = [](double f) { return 1.0 + 0.4 * std::sin(2.0 * pi * f / 3000.0); };
    std::recursive_mutex lock;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fromRate << " Hz, " << c.fromBins << " bins into " << c.toRate);
        EarlyReflections er(lock);
        const double toSpacing = c.toRate / frameSizeFor(c.toRate);
        const double fromSpacing = c.fromRate > 0.0 ? c.fromRate / frameSizeFor(c.fromRate) : toSpacing;
        Signal<> stored(1, c.fromBins);
        for (int k = 0; k < c.fromBins; ++k)
            stored.getWritePointer(0)[k] = static_cast<float>(shape(k * fromSpacing));
        if (c.fromRate > 0.0)
        {
            er.prepare(c.fromRate, 1);
            ASSERT_TRUE(er.setMagnitudes(stored, Curve{}));
            er.prepare(c.toRate, 1);
        }
        else
        {
            er.prepare(c.toRate, 1);
            ASSERT_TRUE(er.setMagnitudes(stored, Curve{}));
        }
        const Signal<> moved = er.getMagnitudes();
        const int bins = er.getBinCount() + 1;
        ASSERT_EQ(moved.getNumSamples(), bins);
        const double highest = (c.fromBins - 1) * fromSpacing;
        for (int k = 0; k < bins; ++k)
        {
            const double f = k * toSpacing;
            const double expected = f <= highest ? shape(f) : 1.0;
            ASSERT_NEAR(moved.getReadPointer(0)[k], expected, 2e-3) << "bin " << k << " at " << f << " Hz";
        }
    }
}

TEST(EarlyReflectionsAdaptation, RestoredBeforePrepareIsKeptAsStoredUntilTheGridIsKnown)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    const Signal<> stored = smoothMagnitudes(2, 2049);
    ASSERT_TRUE(er.setMagnitudes(stored, Curve{}));
    EXPECT_FALSE(er.hasFilter());
    EXPECT_TRUE(sameValues(er.getMagnitudes(), stored));
    EXPECT_TRUE(er.getResponse().isEmpty());

    // Learning while unprepared does not touch them; prepare brings them onto its grid.
    learn(er, noise(2, 20000, 51));
    EXPECT_TRUE(sameValues(er.getMagnitudes(), stored));
    er.prepare(48000.0, 1);
    er.designFilterNow(Curve{});
    EXPECT_EQ(er.getMagnitudes().getNumSamples(), 4097);
    EXPECT_EQ(er.getMagnitudes().getNumChannels(), 1);
    EXPECT_TRUE(er.hasFilter());
}

// ---- custom data ----------------------------------------------------------------------------------

CustomDataItem rawItem(std::int32_t rows, std::int32_t length, const std::vector<float>& values)
{
    auto bytes = std::make_shared<quen::files::MemoryStream>();
    bytes->writeValue(rows);
    bytes->writeValue(length);
    for (const float v : values)
        bytes->writeValue(v);
    return CustomDataItem(EarlyReflections::itemName, bytes);
}

TEST(EarlyReflectionsState, MalformedItemsAreRejectedAndChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        CustomDataItem item;
    };
    const Case cases[] = {
        {"negative rows", rawItem(-1, 4, std::vector<float>(4, 1.0f))},
        {"negative length", rawItem(1, -2, std::vector<float>(4, 1.0f))},
        {"15 rows", rawItem(15, 2, std::vector<float>(30, 1.0f))},
        {"fewer values than claimed", rawItem(2, 4, std::vector<float>(7, 1.0f))},
        {"cut inside the counts", CustomDataItem(EarlyReflections::itemName,
                                                 std::make_shared<quen::files::MemoryStream>("\1\0\0\0\4\0", 6))},
        {"NaN", rawItem(1, 4, {1.0f, nan, 1.0f, 1.0f})},
        {"infinity", rawItem(1, 4, {1.0f, 1.0f, inf, 1.0f})},
        {"zero", rawItem(1, 4, {1.0f, 0.0f, 1.0f, 1.0f})},
        {"negative value", rawItem(1, 4, {1.0f, 1.0f, 1.0f, -1.0f})},
        {"rows without values", rawItem(3, 0, {})},
        {"values without rows", rawItem(0, 5, {})},
        {"huge row count", rawItem(std::numeric_limits<std::int32_t>::max(), 0, {})},
        {"a single bin", rawItem(1, 1, {1.0f})},
    };

    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(48000.0, 2);
    const Signal<> learned = smoothMagnitudes(2, 4097);
    ASSERT_TRUE(er.setMagnitudes(learned, Curve{}));
    const Signal<> taps = er.getFilterTaps();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Signal<> decoded(1, 1, 7.0f);
        EXPECT_FALSE(EarlyReflections::readItem(c.item, decoded));
        EXPECT_TRUE(sameValues(decoded, Signal<>(1, 1, 7.0f)));

        // Blocks that decode but hold unusable values are refused by setMagnitudes too.
        Signal<> block;
        if (c.item.readSignal(block))
        {
            EXPECT_FALSE(er.setMagnitudes(block, Curve{}));
        }
        EXPECT_TRUE(sameValues(er.getMagnitudes(), learned));
        EXPECT_TRUE(sameValues(er.getFilterTaps(), taps));
    }
}

TEST(EarlyReflectionsState, EmptyItemClearsTheMagnitudesAndRemovesTheFilter)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(48000.0, 2);
    ASSERT_TRUE(er.setMagnitudes(smoothMagnitudes(2, 4097), Curve{}));
    ASSERT_TRUE(er.hasFilter());

    // Nothing learned is written as rows 0 and length 0.
    const CustomDataItem written(EarlyReflections::itemName, Signal<>());
    EXPECT_EQ(written.data->getSize(), 8);
    Signal<> restored(1, 1, 7.0f);
    ASSERT_TRUE(EarlyReflections::readItem(written, restored));
    ASSERT_TRUE(er.setMagnitudes(restored, Curve{}));
    EXPECT_FALSE(er.hasMagnitudes());
    EXPECT_FALSE(er.hasFilter());
}

// ---- a room of known reflections ------------------------------------------------------------------

struct Reflection
{
    int delay;
    float gain;
};

// The direct sound and three discrete reflections (1.4, 3.1 and 5.5 ms at 48 kHz). Their gains add to
// less than 1, so the response is minimum phase and its inverse is causal.
const std::vector<Reflection> room = {{0, 1.0f}, {67, 0.3f}, {151, -0.2f}, {263, 0.1f}};

Signal<> applyRoom(const Signal<>& dry)
{
    Signal<> wet(1, dry.getNumSamples(), 0.0f);
    float* w = wet.getWritePointer(0);
    const float* d = dry.getReadPointer(0);
    for (const Reflection& r : room)
        for (int i = r.delay; i < dry.getNumSamples(); ++i)
            w[i] += r.gain * d[i - r.delay];
    return wet;
}

// Noise in bursts of 80 ms every 200 ms, like a talker's syllables.
Signal<> burstNoise(int samples, double sampleRate, unsigned seed)
{
    Signal<> x = noise(1, samples, seed);
    for (int i = 0; i < samples; ++i)
        if (std::fmod(i / sampleRate, 0.2) >= 0.08)
            x.getWritePointer(0)[i] = 0.0f;
    return x;
}

class KnownRoom : public testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int frameSize = 8192;

    static void SetUpTestSuite()
    {
        dry = new Signal<>(burstNoise(static_cast<int>(20.0 * sampleRate), sampleRate, 61));
        wet = new Signal<>(applyRoom(*dry));
    }

    static void TearDownTestSuite()
    {
        delete dry;
        delete wet;
    }

    // The learning's view of the room: |H| divided by its envelope across 256 bins.
    static std::vector<double> expectedResponse()
    {
        std::vector<double> h(frameSize / 2 + 1);
        for (std::size_t k = 0; k < h.size(); ++k)
        {
            std::complex<double> sum = 0.0;
            for (const Reflection& r : room)
                sum += static_cast<double>(r.gain) * std::polar(1.0, -2.0 * pi * static_cast<double>(k) * r.delay / frameSize);
            h[k] = std::abs(sum);
        }
        const std::vector<double> envelope = smoothAcrossBins(h);
        for (std::size_t k = 0; k < h.size(); ++k)
            h[k] /= envelope[k];
        return h;
    }

    static Signal<>* dry;
    static Signal<>* wet;
};

Signal<>* KnownRoom::dry = nullptr;
Signal<>* KnownRoom::wet = nullptr;

TEST_F(KnownRoom, LearningRecoversTheReflectionsAndTheFilterRemovesThem)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(sampleRate, 1);
    learn(er, *wet);

    // Over 200 Hz .. 18 kHz after 20 s the learned magnitude follows the room's within 0.55 dB RMS
    // and 1.7 dB at worst, and its ripples (in dB) are 0.92 of the true ones.
    const Signal<> learned = er.getMagnitudes();
    const std::vector<double> expected = expectedResponse();
    double squares = 0.0, worst = 0.0, meanLearned = 0.0, meanExpected = 0.0;
    std::vector<std::pair<double, double>> pairs;
    for (int k = 0; k <= frameSize / 2; ++k)
    {
        const double f = k * sampleRate / frameSize;
        if (f < 200.0 || f > 18000.0)
            continue;
        const double a = 20.0 * std::log10(learned.getReadPointer(0)[k]);
        const double b = 20.0 * std::log10(expected[static_cast<std::size_t>(k)]);
        squares += (a - b) * (a - b);
        worst = std::max(worst, std::abs(a - b));
        pairs.emplace_back(a, b);
        meanLearned += a;
        meanExpected += b;
    }
    const auto n = static_cast<double>(pairs.size());
    meanLearned /= n;
    meanExpected /= n;
    double covariance = 0.0, variance = 0.0;
    for (const auto& [a, b] : pairs)
    {
        covariance += (a - meanLearned) * (b - meanExpected);
        variance += (b - meanExpected) * (b - meanExpected);
    }
    EXPECT_LT(std::sqrt(squares / n), 0.75);
    EXPECT_LT(worst, 2.5);
    EXPECT_NEAR(covariance / variance, 0.92, 0.06);

    // The removal filter over the widest band: what remains of the reflections, after the best
    // scale of the dry signal is taken away, is 15.6 dB below what the room added (measured over the
    // second half, once the filter has been running for 10 s).
    er.designFilterNow(Curve{0.0f, 20.0f, 24000.0f});
    ASSERT_TRUE(er.hasFilter());
    Signal<> y(1, wet->getNumSamples());
    for (int start = 0; start < wet->getNumSamples(); start += 512)
        y.copyFrom(start, er.process(slice(*wet, start, 512)));
    const int from = wet->getNumSamples() / 2;
    double dd = 0.0, yd = 0.0;
    for (int i = from; i < wet->getNumSamples(); ++i)
    {
        dd += static_cast<double>(dry->getReadPointer(0)[i]) * dry->getReadPointer(0)[i];
        yd += static_cast<double>(y.getReadPointer(0)[i]) * dry->getReadPointer(0)[i];
    }
    const double scale = yd / dd;
    double before = 0.0, after = 0.0;
    for (int i = from; i < wet->getNumSamples(); ++i)
    {
        const double added = wet->getReadPointer(0)[i] - dry->getReadPointer(0)[i];
        const double left = y.getReadPointer(0)[i] - scale * dry->getReadPointer(0)[i];
        before += added * added;
        after += left * left;
    }
    EXPECT_GT(10.0 * std::log10(before / after), 12.0);
}

TEST_F(KnownRoom, ItemRoundTripRestoresTheMagnitudesAndTheSameFilter)
{
    const Curve curve{-3.0f, 150.0f, 16000.0f};
    std::recursive_mutex lock;
    EarlyReflections learnedHere(lock);
    learnedHere.prepare(sampleRate, 1);
    learn(learnedHere, slice(*wet, 0, static_cast<int>(4.0 * sampleRate)));
    learnedHere.designFilterNow(curve);
    ASSERT_TRUE(learnedHere.hasFilter());

    const CustomDataItem item(EarlyReflections::itemName, learnedHere.getMagnitudes());
    EXPECT_EQ(item.data->getSize(), 8 + 4097 * 4);

    std::recursive_mutex otherLock;
    EarlyReflections restoredThere(otherLock);
    restoredThere.prepare(sampleRate, 1);
    Signal<> magnitudes;
    ASSERT_TRUE(EarlyReflections::readItem(item, magnitudes));
    ASSERT_TRUE(restoredThere.setMagnitudes(magnitudes, curve));
    EXPECT_TRUE(sameValues(restoredThere.getMagnitudes(), learnedHere.getMagnitudes()));
    EXPECT_TRUE(sameValues(restoredThere.getFilterTaps(), learnedHere.getFilterTaps()));

    const Signal<> x = slice(*wet, 0, 2048);
    EXPECT_TRUE(sameValues(restoredThere.process(x), learnedHere.process(x)));
}

// ---- redesign on the audio thread -----------------------------------------------------------------

// Prepared at 48 kHz (4097 bins) with smooth learned magnitudes and their filter for the default
// curve.
class EarlyReflectionsRedesign : public testing::Test
{
protected:
    void enable(int channels)
    {
        er.prepare(48000.0, channels);
        ASSERT_TRUE(er.setMagnitudes(smoothMagnitudes(channels, 4097), Curve{}));
    }

    std::recursive_mutex lock;
    EarlyReflections er{lock};
};

TEST_F(EarlyReflectionsRedesign, StepsKeepTheOldFilterRunningAndEndWithTheFullDesign)
{
    enable(2);
    const Curve changed{-6.0f, 300.0f, 9000.0f};
    const Signal<> oldTaps = er.getFilterTaps();
    const Signal<> newTaps = er.computeFilter(true, changed);

    // The curve in steps of 2048 bins (3), two steps per channel (4), then the swap.
    constexpr int expectedBlocks = 3 + 4 + 1;
    er.rebuildFilter(changed);
    int blocks = 0;
    while (er.isDesignUnderWay() && blocks < 100)
    {
        ASSERT_TRUE(sameValues(er.getFilterTaps(), oldTaps)) << "block " << blocks;
        er.maintainFilter(changed);
        er.process(noise(2, 64, static_cast<unsigned>(blocks)));
        ++blocks;
    }
    EXPECT_EQ(blocks, expectedBlocks);
    EXPECT_TRUE(sameValues(er.getFilterTaps(), newTaps));

    // The same curve again builds nothing.
    er.rebuildFilter(changed);
    EXPECT_FALSE(er.isDesignUnderWay());
}

TEST_F(EarlyReflectionsRedesign, AutomationIsTakenUpWhenItSettles)
{
    enable(1);

    // The gain moves on every block; one design step per block, the filter never goes away.
    Curve curve{};
    for (int block = 0; block < 40; ++block)
    {
        curve.filterGainDb = -0.2f * static_cast<float>(block);
        er.rebuildFilter(curve);
        er.maintainFilter(curve);
        ASSERT_TRUE(er.hasFilter());
    }
    for (int block = 0; block < 20; ++block)
        er.maintainFilter(curve);
    EXPECT_FALSE(er.isDesignUnderWay());
    EXPECT_TRUE(sameValues(er.getFilterTaps(), er.computeFilter(true, curve)));
}

TEST_F(EarlyReflectionsRedesign, SwitchingEnabledOnBuildsTheFilterAndOffDropsTheDesign)
{
    er.prepare(48000.0, 1);
    learn(er, noise(1, 20000, 71));
    ASSERT_TRUE(er.hasMagnitudes());

    // Enabled with no filter: the build starts by itself and is dropped when the mode leaves.
    er.maintainFilter(Curve{});
    EXPECT_TRUE(er.isDesignUnderWay());
    er.removeFilter();
    EXPECT_FALSE(er.isDesignUnderWay());
    for (int block = 0; block < 10; ++block)
        er.maintainFilter(Curve{});
    EXPECT_TRUE(er.hasFilter());
    EXPECT_TRUE(sameValues(er.getFilterTaps(), er.computeFilter(true, Curve{})));

    // Learning starts again: nothing learned, so a rebuild removes the filter at once.
    er.startLearning();
    er.rebuildFilter(Curve{});
    EXPECT_FALSE(er.hasFilter());
}

TEST_F(EarlyReflectionsRedesign, RestoreDuringADesignKeepsTheNewerCurve)
{
    enable(1);
    const Curve automated{-4.0f, 100.0f, 20000.0f};
    er.rebuildFilter(automated);
    er.maintainFilter(automated);
    ASSERT_TRUE(er.isDesignUnderWay());

    // The state restore brings other magnitudes with the curve it read earlier.
    const Signal<> restored = smoothMagnitudes(1, 4097, 300.0);
    ASSERT_TRUE(er.setMagnitudes(restored, Curve{}));
    EXPECT_TRUE(sameValues(er.getMagnitudes(), restored));
    for (int block = 0; block < 10; ++block)
        er.maintainFilter(automated);
    EXPECT_TRUE(sameValues(er.getFilterTaps(), er.computeFilter(true, automated)));
}

} // namespace
