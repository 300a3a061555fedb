// STFT framework: exact reconstruction behind the reported latency for any host block size, the
// call-by-call output lengths, priming after reset, subclasses that return more or fewer spectra,
// the windows, and the refusals of setFrameSize and process.

#include "framework/BaseSpectralProcessor.h"
#include "framework/SignalFifo.h"
#include "tests/framework/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
using namespace quen::audio;
using quen::audio::testing::noise;

ChannelFormat format(int channels)
{
    ChannelFormat f;
    f.setDefaultLayout(channels);
    f.sampleRate = 48000.0;
    return f;
}

// Returns every frame's spectrum unchanged (copies times), or nothing while silent is set.
class Repeater : public BaseSpectralProcessor
{
public:
    explicit Repeater(int channels = 2, int copiesPerFrame = 1) : copies(copiesPerFrame)
    {
        setFormats(format(channels), format(channels));
    }

    void processSpectrum(std::list<ComplexSignal>& outputs, const ComplexSignal& spectrum, const Signal<>&, bool) override
    {
        ++frames;
        lastSpectrum = spectrum;
        for (int i = 0; i < copies; ++i)
            appendOutputSpectrum(outputs) = wrongSize ? ComplexSignal(1, 5) : spectrum;
    }

    int copies;
    int frames = 0;
    bool wrongSize = false;
    ComplexSignal lastSpectrum;
};

// Feeds x in blocks of the sizes nextSize gives through a queue primed with the reported latency
// of silence, as the host adapter does, and returns what comes out of the queue. The queue must
// never run dry.
Signal<> throughLatencyQueue(BaseSpectralProcessor& stft, const Signal<>& x, const std::function<int()>& nextSize)
{
    const int latency = stft.getLatencyInfo().latency;
    SignalFifo queue;
    queue.push(Signal<>(x.getNumChannels(), latency, 0.0f));
    Signal<> y(x.getNumChannels(), x.getNumSamples());
    for (int start = 0; start < x.getNumSamples();)
    {
        const int size = std::min(nextSize(), x.getNumSamples() - start);
        Signal<> block(x.getNumChannels(), size);
        block.copyRangeFrom(0, x, start, start + size);
        queue.push(stft.process(block, false));
        EXPECT_GE(queue.getNumSamples(), size) << "the queue ran dry at sample " << start;
        Signal<> out(x.getNumChannels(), size);
        queue.read(out);
        y.copyRangeFrom(start, out, 0, size);
        start += size;
    }
    return y;
}

double worstDelayedError(const Signal<>& x, const Signal<>& y, int delay)
{
    double worst = 0.0;
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int t = 0; t < x.getNumSamples(); ++t)
        {
            const float expected = t >= delay ? x.getReadPointer(c)[t - delay] : 0.0f;
            worst = std::max(worst, static_cast<double>(std::abs(expected - y.getReadPointer(c)[t])));
        }
    return worst;
}

TEST(BaseSpectralProcessor, WithoutAFrameSizeTheInputPassesThrough)
{
    Repeater stft;
    const Signal<> x = noise(2, 100, 1);
    EXPECT_TRUE(stft.process(x, false).sharesStorageWith(x));
    EXPECT_EQ(0, stft.getLatencyInfo().latency);
    stft.setFrameSize(1024, 256);
    stft.setFrameSize(0, 1);
    EXPECT_TRUE(stft.process(x, false).sharesStorageWith(x));
}

TEST(BaseSpectralProcessor, IdentityFramesGiveTheInputDelayedByTheLatency)
{
    struct Framing
    {
        int fftSize, hop, latency;
    };
    const Framing framings[] = {{2048, 512, 2560}, {1024, 512, 1536}, {512, 64, 576}};
    const Signal<> x = noise(2, 30000, 2);
    for (const Framing& framing : framings)
    {
        std::mt19937 random(3);
        const std::pair<const char*, std::function<int()>> blockings[] = {
            {"1", [] { return 1; }},       {"7", [] { return 7; }},       {"64", [] { return 64; }},
            {"511", [] { return 511; }},   {"512", [] { return 512; }},   {"4096", [] { return 4096; }},
            {"random", [&random] { return 1 + static_cast<int>(random() % 5000); }},
        };
        for (const auto& [name, sizes] : blockings)
        {
            Repeater stft;
            stft.setFrameSize(framing.fftSize, framing.hop);
            ASSERT_EQ(framing.latency, stft.getLatencyInfo().latency);
            const Signal<> y = throughLatencyQueue(stft, x, sizes);
            EXPECT_LT(worstDelayedError(x, y, framing.latency), 1e-5)
                << "frame " << framing.fftSize << ", hop " << framing.hop << ", blocks of " << name;
        }
    }
}

TEST(BaseSpectralProcessor, OutputLengthsCallByCall)
{
    Repeater stft;
    stft.setFrameSize(2048, 512);
    const Signal<> x = noise(2, 512 * 10, 4);
    for (int call = 0; call < 10; ++call)
    {
        Signal<> block(2, 512);
        block.copyRangeFrom(0, x, 512 * call, 512 * (call + 1));
        const Signal<> y = stft.process(block, false);
        if (call < 5)
        {
            EXPECT_EQ(0, y.getNumSamples()) << "call " << call + 1;
            continue;
        }
        ASSERT_EQ(512, y.getNumSamples()) << "call " << call + 1;
        ASSERT_EQ(2, y.getNumChannels());
        // Call 6 returns the first 512 input samples, every later call the next 512.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR(x.getReadPointer(c)[512 * (call - 5) + i], y.getReadPointer(c)[i], 1e-5f) << call << " " << i;
    }
}

TEST(BaseSpectralProcessor, AFrameNeedsMoreThanTheFrameSize)
{
    Repeater stft;
    stft.setFrameSize(2048, 512);
    EXPECT_EQ(0, stft.process(noise(2, 2048, 5), false).getNumSamples());
    EXPECT_EQ(0, stft.frames);
    // One more sample: the priming frames and the first frame, nothing to output yet.
    EXPECT_EQ(0, stft.process(noise(2, 1, 6), false).getNumSamples());
    EXPECT_EQ(4, stft.frames);
}

TEST(BaseSpectralProcessor, AResetStartsAfreshAfterTheSameDelay)
{
    Repeater stft;
    stft.setFrameSize(1024, 256);
    for (int i = 0; i < 20; ++i)
        stft.process(noise(2, 300, 7), false);
    stft.reset();

    const Signal<> x = noise(2, 20000, 8);
    const Signal<> y = throughLatencyQueue(stft, x, [] { return 300; });
    EXPECT_LT(worstDelayedError(x, y, 1024 + 256), 1e-5);
}

TEST(BaseSpectralProcessor, SubclassesDecideHowMuchComesOut)
{
    // Two spectra per frame: once the first frame is made (with its three priming frames: eight
    // time frames, four hops out), every hop in gives two hops out.
    Repeater doubling(2, 2);
    doubling.setFrameSize(1024, 256);
    for (int call = 0; call < 40; ++call)
    {
        const int expected = call < 4 ? 0 : call == 4 ? 1024 : 512;
        EXPECT_EQ(expected, doubling.process(noise(2, 256, 9), false).getNumSamples()) << call;
    }

    // None: nothing comes out.
    Repeater silent(2, 0);
    silent.setFrameSize(1024, 256);
    for (int call = 0; call < 20; ++call)
        EXPECT_EQ(0, silent.process(noise(2, 256, 10), false).getNumSamples());
}

TEST(BaseSpectralProcessor, WindowsScaleAndOverlapAsPromised)
{
    Repeater stft(3);
    stft.setFrameSize(2048, 512);
    const Signal<>& analysis = stft.getAnalysisWindow();
    const Signal<>& synthesis = stft.getSynthesisWindow();
    ASSERT_EQ(3, analysis.getNumChannels());
    ASSERT_EQ(3, synthesis.getNumChannels());
    ASSERT_EQ(2048, analysis.getNumSamples());
    for (int i = 0; i < 512; ++i)
    {
        EXPECT_EQ(0.0f, analysis.getReadPointer(2)[i]);
        EXPECT_EQ(0.0f, analysis.getReadPointer(2)[2047 - i]);
        EXPECT_EQ(0.0f, synthesis.getReadPointer(0)[i]);
    }
    // analysis x synthesis x N, at hop spacing, adds up to 1.
    for (int i = 0; i < 512; ++i)
    {
        double sum = 0.0;
        for (int frame = 0; frame < 4; ++frame)
        {
            const int t = i + 512 * frame;
            sum += 2048.0 * analysis.getReadPointer(0)[t] * synthesis.getReadPointer(0)[t];
        }
        ASSERT_NEAR(1.0, sum, 1e-5) << i;
    }

    // A sinusoid of amplitude A on a bin shows a peak of about A.
    Signal<> tone(3, 4096);
    for (int c = 0; c < 3; ++c)
        for (int t = 0; t < 4096; ++t)
            tone.getWritePointer(c)[t] = 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * 64.0f * static_cast<float>(t) / 2048.0f);
    stft.process(tone, false);
    EXPECT_NEAR(0.5f, std::abs(stft.lastSpectrum.getReadPointer(1)[64]), 0.01f);
}

TEST(BaseSpectralProcessor, SetFrameSizeRefusesFramingsThatCannotWork)
{
    const std::pair<int, int> refused[] = {
        {2048, 0},    // no hop
        {2048, -512}, // negative hop
        {2048, 4096}, // hop beyond the frame
        {2048, 2048}, // no overlap: the window of 2N / O samples would not fit the frame
        {2048, 1500}, // likewise (O = 1)
        {1000, 250},  // not a power of two
        {-2048, 512}, // negative
    };
    Repeater stft;
    stft.setFrameSize(1024, 256);
    for (const auto& [fftSize, hop] : refused)
    {
        EXPECT_THROW(stft.setFrameSize(fftSize, hop), std::invalid_argument) << fftSize << " / " << hop;
        EXPECT_EQ(1024, stft.getFftSize());
        EXPECT_EQ(4, stft.getOverlapFactor());
    }
    const Signal<> x = noise(2, 10000, 11);
    EXPECT_LT(worstDelayedError(x, throughLatencyQueue(stft, x, [] { return 100; }), 1280), 1e-5);

    stft.setFrameSize(2048, 1024);
    EXPECT_EQ(2, stft.getOverlapFactor());
    EXPECT_EQ(3072, stft.getLatencyInfo().latency);
}

TEST(BaseSpectralProcessor, ProcessRefusesWhatTheFramesCannotHold)
{
    Repeater stft(2);
    stft.setFrameSize(512, 128);
    EXPECT_THROW(stft.process(noise(3, 600, 12), false), std::invalid_argument);

    stft.wrongSize = true;
    EXPECT_THROW(stft.process(noise(2, 600, 13), false), std::logic_error);
}
} // namespace
