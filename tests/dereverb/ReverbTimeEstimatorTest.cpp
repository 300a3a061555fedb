// Reverb-time estimator: history and band layout, the histogram rule on exact decays, the reading
// of noise decays of known reverb time, and the long-stream behaviour of the running sums.

#include "dereverb/ReverbTimeEstimator.h"

#include "framework/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace
{
using namespace quen::audio;

// One spectrum of numChannels x bins, every value `value`.
Signal<> flatSpectrum(int numChannels, int bins, float value)
{
    return Signal<>(numChannels, bins, value);
}

// The magnitude spectra the engine analyses: frames of n samples every hop samples, Hann window
// scaled by 2/n (a sinusoid of amplitude A peaks at about A), unscaled FFT.
std::vector<Signal<>> magnitudeFrames(const std::vector<float>& x, int n, int hop)
{
    Signal<> window(1, n);
    for (int i = 0; i < n; ++i)
        window.getWritePointer(0)[i] =
            static_cast<float>(2.0 / n * (0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / n)));
    RealFft fft;
    std::vector<Signal<>> frames;
    Signal<> frame(1, n);
    for (std::size_t start = 0; start + static_cast<std::size_t>(n) <= x.size(); start += static_cast<std::size_t>(hop))
    {
        for (int i = 0; i < n; ++i)
            frame.getWritePointer(0)[i] = x[start + static_cast<std::size_t>(i)] * window.getReadPointer(0)[i];
        frames.push_back(fft.forward(frame).getMagnitude());
    }
    return frames;
}

// Bursts of white noise, each followed by an exponential decay of reverb time t60 (the amplitude
// falls by 60 dB in t60 seconds).
std::vector<float> noiseDecays(double sampleRate, double t60, unsigned seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    const auto burst = static_cast<int>(0.4 * sampleRate);
    const auto tail = static_cast<int>((std::min(1.2 * t60, 3.0) + 0.3) * sampleRate);
    std::vector<float> x;
    for (int repetition = 0; repetition < 4; ++repetition)
    {
        for (int i = 0; i < burst; ++i)
            x.push_back(noise(generator));
        for (int i = 0; i < tail; ++i)
            x.push_back(noise(generator) * static_cast<float>(std::exp(-6.907755 * i / sampleRate / t60)));
    }
    return x;
}

TEST(ReverbTimeEstimator, HistoryLengthAndBandFollowTheRate)
{
    struct Case
    {
        double sampleRate;
        int bins;
        int hop;
        int historyLength;
        int bandStart;
        int bandEnd;
    };
    const Case cases[] = {
        {48000.0, 1025, 512, 18, 43, 427},   // 0.1 s = 9.4 hops: two halves of 9
        {44100.0, 1025, 512, 18, 46, 464},   // 8.6 hops: 9
        {96000.0, 2049, 1024, 18, 43, 427},
        {32000.0, 513, 256, 26, 32, 320},    // 0.1f x 32000 / 256 is just above 12.5: 13
        {8000.0, 129, 64, 26, 32, 129},      // the band's top is above Nyquist: it ends with the last bin
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sampleRate);
        ReverbTimeEstimator estimator;
        estimator.prepare(2, c.sampleRate, c.bins, c.hop);
        EXPECT_EQ(c.historyLength, estimator.getHistoryLength());
        EXPECT_EQ(c.bandStart, estimator.getBandStart());
        EXPECT_EQ(c.bandEnd, estimator.getBandEnd());
        EXPECT_EQ(120u, estimator.getHistogram().size());
    }
}

TEST(ReverbTimeEstimator, NothingSeenReadsATenthOfASecond)
{
    ReverbTimeEstimator unprepared;
    EXPECT_FLOAT_EQ(0.1f, unprepared.update(flatSpectrum(1, 1025, 1.0f)));

    ReverbTimeEstimator estimator;
    estimator.prepare(1, 48000.0, 1025, 512);
    // Silence, and a decay too quiet to analyse (RMS level below 10^-4.5).
    for (int frame = 0; frame < 100; ++frame)
        EXPECT_FLOAT_EQ(0.1f, estimator.update(flatSpectrum(1, 1025, 0.0f)));
    for (int frame = 0; frame < 100; ++frame)
        EXPECT_FLOAT_EQ(0.1f, estimator.update(flatSpectrum(1, 1025, 3e-5f * std::pow(0.9f, static_cast<float>(frame)))));
    const auto& histogram = estimator.getHistogram();
    EXPECT_EQ(0.0f, std::accumulate(histogram.begin(), histogram.end(), 0.0f));
}

// A flat spectrum whose amplitude falls by the same factor every frame: the two half windows of
// the history then differ by exactly that factor to the power of the half length, which names one
// histogram bin. The halves are the 9 newest spectra and the 9 before them; an older half that is
// off by one frame reads a 4 s decay as 5.6 s.
TEST(ReverbTimeEstimator, ExactDecaysLandInTheirBin)
{
    for (const float t60 : {1.0f, 2.0f, 4.0f, 8.0f})
    {
        SCOPED_TRACE(t60);
        const int bin = static_cast<int>(std::lround(t60 * 10.0f));
        const double halfRatio = std::pow(10.0, -3.0 / bin); // amplitude ratio between the halves
        const double perFrame = std::pow(halfRatio, 1.0 / 9.0);
        ReverbTimeEstimator estimator;
        estimator.prepare(2, 48000.0, 1025, 512);
        const auto& histogram = estimator.getHistogram();
        std::vector<float> filled; // the histogram once both halves hold decay frames
        float estimate = 0.0f;
        for (int frame = 0; frame < 60; ++frame)
        {
            if (frame == 18)
                filled = histogram;
            const float before = histogram[static_cast<std::size_t>(bin)];
            estimate = estimator.update(flatSpectrum(2, 1025, static_cast<float>(0.05 * std::pow(perFrame, frame))));
            if (frame >= 18) // every frame adds 1 / (bin x ratio)
            {
                EXPECT_NEAR(1.0 / (bin * halfRatio), histogram[static_cast<std::size_t>(bin)] - before, 1e-4);
            }
        }
        EXPECT_NEAR(t60, estimate, 1e-5);
        for (std::size_t i = 0; i < histogram.size(); ++i)
        {
            if (i != static_cast<std::size_t>(bin))
            {
                EXPECT_EQ(filled[i], histogram[i]) << "only the decay's own bin gains weight, not bin " << i;
            }
        }
    }
}

// The estimator reads noise decays of known reverb time through the engine's analysis (2048-point
// frames, hop 512). Fast decays change the level between the halves too much for the shape test
// and are read from their onsets only; from 1 s on the reading is within 10 %.
TEST(ReverbTimeEstimator, ReadsNoiseDecaysOfKnownReverbTime)
{
    for (const double sampleRate : {48000.0, 44100.0})
        for (const double t60 : {1.0, 1.5, 2.0, 4.0})
        {
            SCOPED_TRACE(testing::Message() << sampleRate << " Hz, " << t60 << " s");
            ReverbTimeEstimator estimator;
            estimator.prepare(1, sampleRate, 1025, 512);
            float estimate = 0.0f;
            for (const Signal<>& m : magnitudeFrames(noiseDecays(sampleRate, t60, 7), 2048, 512))
                estimate = estimator.update(m);
            EXPECT_NEAR(t60, estimate, 0.1 * t60);
        }
}

// The running sums are rebuilt from the ring once per turn, so a long loud stream leaves no
// rounding residue behind: once the ring holds only a quiet decay that follows it, every frame adds
// what it adds in a fresh estimator.
TEST(ReverbTimeEstimator, LongLoudStreamLeavesNoResidue)
{
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> level(0.0f, 1000.0f);
    ReverbTimeEstimator used;
    used.prepare(1, 48000.0, 1025, 512);
    for (int frame = 0; frame < 5000; ++frame)
    {
        Signal<> m(1, 1025);
        for (int k = 0; k < 1025; ++k)
            m.getWritePointer(0)[k] = level(generator);
        used.update(m);
    }

    ReverbTimeEstimator fresh;
    fresh.prepare(1, 48000.0, 1025, 512);
    const double perFrame = std::pow(std::pow(10.0, -3.0 / 20.0), 1.0 / 9.0); // 2 s
    std::vector<float> usedBefore;
    std::vector<float> freshBefore;
    for (int frame = 0; frame < 54; ++frame)
    {
        if (frame == 18)
        {
            usedBefore = used.getHistogram();
            freshBefore = fresh.getHistogram();
        }
        const Signal<> m = flatSpectrum(1, 1025, static_cast<float>(1e-3 * std::pow(perFrame, frame)));
        used.update(m);
        fresh.update(m);
    }
    for (std::size_t i = 0; i < usedBefore.size(); ++i)
        EXPECT_NEAR(fresh.getHistogram()[i] - freshBefore[i], used.getHistogram()[i] - usedBefore[i], 1e-4f) << "bin " << i;
    EXPECT_NEAR(36.0 / (20.0 * std::pow(10.0, -3.0 / 20.0)), fresh.getHistogram()[20] - freshBefore[20], 1e-3);
}
} // namespace
