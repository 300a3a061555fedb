/*
 * Feeds a plug-in synthetic noise bursts from a dedicated thread at the pace of real time. The
 * constructor starts the thread, which fills a buffer, hands it to the plug-in, counts the block
 * and sleeps until the next deadline. The atomic running flag ends that loop and is tested once
 * per block.
 */
#include "tools/hosting/LiveAudio.h"

#include <chrono>
#include <cmath>

namespace quen::hosting
{
// The thread is the last member declared, so running and blocks are already initialised when run
// first reads them.
LiveAudio::LiveAudio(juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
    : plugin(instance), thread([this, sampleRate, blockSize] { run(sampleRate, blockSize); })
{
}

LiveAudio::~LiveAudio()
{
    stop();
}

void LiveAudio::stop()
{
    running = false;
    // After one join the thread is no longer joinable, so the destructor may call this again after
    // an explicit stop.
    if (thread.joinable())
        thread.join();
}

void LiveAudio::run(double sampleRate, int blockSize)
{
    const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(std::max(channels, 1), blockSize);
    juce::MidiBuffer midi;
    juce::Random random(17);
    const auto burstLength = static_cast<juce::int64>(0.3 * sampleRate);
    const double decay = std::exp(std::log(0.001) / (0.8 * sampleRate)); // -60 dB in 0.8 s
    double envelope = 0.0;
    juce::int64 position = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration<double>(blockSize / sampleRate);
    for (int n = 0; running; ++n)
    {
        for (int i = 0; i < blockSize; ++i, ++position)
        {
            // At 48000 Hz a burst spans 14400 samples: the first 960 hold 0.3, and the remaining
            // 13440 decay to about 0.027 before the next burst.
            envelope = position % burstLength < static_cast<juce::int64>(0.02 * sampleRate) ? 0.3 : envelope * decay;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample(c, i, static_cast<float>(envelope * (random.nextFloat() * 2.0f - 1.0f)));
        }
        plugin.processBlock(buffer, midi);
        ++blocks;
        // Deadlines are counted from start, not from the previous wake-up, so delays do not add
        // up; 512 samples at 48000 Hz give one every 10.67 ms.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  period * (n + 1)));
    }
}
} // namespace quen::hosting
