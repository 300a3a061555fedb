// Early reflections across threads: the message thread restores, copies and clears learned
// magnitudes while the audio thread learns, redesigns step by step and filters under the processing
// lock. Built under ThreadSanitizer as well.

#include "dereverb/EarlyReflections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>

namespace
{
using namespace quen::audio;
using Curve = EarlyReflections::CurveSettings;

Signal<> noise(int channels, int samples, unsigned seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<float> distribution(0.0f, 0.1f);
    Signal<> s(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            s.getWritePointer(c)[i] = distribution(generator);
    return s;
}

Signal<> rippled(int channels, int bins)
{
    Signal<> m(channels, bins);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < bins; ++k)
            m.getWritePointer(c)[k] = 1.0f + 0.4f * std::sin(0.01f * static_cast<float>(k + c));
    return m;
}

bool sameValues(const Signal<>& a, const Signal<>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getReadPointer(c)[i] != b.getReadPointer(c)[i])
                return false;
    return true;
}

TEST(EarlyReflectionsConcurrency, RestoresAndCopiesWhileTheAudioThreadRuns)
{
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(8000.0, 2);
    std::atomic<bool> stop{false};

    // The audio thread as the engine drives it: every 40 blocks "ER mode" goes from Estimate
    // (learning, no filter) to Enabled (the gain automated on every block) and back.
    std::thread audio([&] {
        const Signal<> block = noise(2, 64, 81);
        for (int n = 0; !stop.load(); ++n)
        {
            const std::lock_guard<std::recursive_mutex> guard(lock); // as the engine's process holds it
            const bool estimate = (n / 40) % 2 == 0;
            if (estimate)
            {
                if (n % 40 == 0)
                    er.startLearning();
                er.estimate(block);
                er.removeFilter();
            }
            else
            {
                const Curve curve{-static_cast<float>(n % 8), 100.0f, 3000.0f};
                er.rebuildFilter(curve);
                er.maintainFilter(curve);
            }
            er.process(block);
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        EXPECT_TRUE(er.setMagnitudes(rippled(i % 3 + 1, 513 + 256 * (i % 2)), Curve{}));
        const Signal<> response = er.getResponse();
        EXPECT_TRUE(response.isEmpty() || (response.getNumChannels() == 2 && response.getNumSamples() == 512));
        const Signal<> copy = er.getMagnitudes();
        EXPECT_TRUE(copy.isEmpty() || (copy.getNumChannels() == 2 && copy.getNumSamples() == 513));
        if (i % 7 == 0)
            er.clear();
        std::this_thread::yield();
    }
    stop = true;
    audio.join();

    // Whatever happened in between, the filter the audio thread settles on is the design of the
    // magnitudes and curve in force.
    const Signal<> last = rippled(2, 513);
    ASSERT_TRUE(er.setMagnitudes(last, Curve{}));
    const Curve settled{-5.0f, 200.0f, 3000.0f};
    er.rebuildFilter(settled);
    for (int block = 0; block < 20 && er.isDesignUnderWay(); ++block)
        er.maintainFilter(settled);
    EXPECT_TRUE(sameValues(er.getMagnitudes(), last));
    EXPECT_TRUE(sameValues(er.getFilterTaps(), er.computeFilter(true, settled)));
}
} // namespace
