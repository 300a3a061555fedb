// The dereverberation engine across threads: parameter changes made while the audio thread runs
// are never lost, and the latency is read consistently while the formats change. Also built under
// ThreadSanitizer (tools/test.sh).

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace quen::audio;
using namespace quen::audio::dereverbtest;
using D = Dereverberation;

float gainOfDecibels(float dB)
{
    return static_cast<float>(std::pow(10.0, dB / 20.0));
}

// A change that arrives while a block runs is applied by a later block, never lost: after the
// last change and one more block, the engine uses the last value.
TEST(Dereverberation, ChangesDuringABlockAreNotLost)
{
    const Signal<> x = testSignal(2, 512, 17);
    const float smoothing[] = {0.0f, 10.0f, 50.0f, 100.0f};
    const int kernelLength[] = {1, 5, 25, 51};
    for (int trial = 0; trial < 20; ++trial)
    {
        D engine;
        ASSERT_TRUE(prepare(engine, 2, 48000.0));
        std::atomic<bool> running{true};
        std::atomic<int> blocks{0};
        std::thread audio([&] {
            while (running.load())
            {
                engine.process(x, false);
                blocks.fetch_add(1);
            }
        });
        const int last = trial % 4;
        for (int i = 0; i < 400; ++i)
        {
            // Spread over several blocks of the audio thread.
            for (const int seen = blocks.load(); i % 40 == 0 && blocks.load() == seen;)
                std::this_thread::yield();
            set(engine, D::spectralSmoothingIndex, smoothing[(i + trial) % 4]);
            set(engine, D::lowShelfGainIndex, static_cast<float>((i % 17) - 8));
        }
        set(engine, D::spectralSmoothingIndex, smoothing[last]);
        set(engine, D::enableEmphasisIndex, 1.0f);
        set(engine, D::lowShelfGainIndex, 8.0f);
        running.store(false);
        audio.join();
        engine.process(x, false);
        EXPECT_EQ(kernelLength[last], engine.getSmoothingKernelLength()) << "trial " << trial;
        EXPECT_NEAR(gainOfDecibels(8.0f), engine.getEmphasisWeights().getReadPointer(0)[1], 0.05f) << "trial " << trial;
    }
}

// getLatencyInfo reads one consistent pair of FFT size and hop while another thread changes the
// formats: 2560 at 48 kHz, 5120 at 96 kHz, never a mixture.
TEST(Dereverberation, LatencyIsReadConsistentlyAcrossThreads)
{
    D engine;
    set(engine, D::processingModeIndex, 1.0f);
    ASSERT_TRUE(prepare(engine, 1, 48000.0));
    std::atomic<bool> running{true};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (running.load())
        {
            const int latency = engine.getLatencyInfo().latency;
            if (latency != 2560 && latency != 5120)
                wrong.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(prepare(engine, 1, i % 2 == 0 ? 96000.0 : 48000.0));
    running.store(false);
    reader.join();
    EXPECT_EQ(0, wrong.load());
}
} // namespace
