#pragma once

// Audio running through a hosted plug-in instance while its editor is open, as a host's audio
// thread would run it: blocks of the instance's prepared size, paced in real time on a thread of
// their own, holding reverberant noise bursts (a burst every 0.3 s with a tail decaying by 60 dB in 0.8 s) in
// every channel.
//
//     quen::hosting::LiveAudio audio(*plugin, 48000.0, 512);   // starts at once
//     ...                                                      // the editor shows live spectra
//     audio.stop();                                            // or let the destructor stop it
//
// Threading: construct and stop on one thread; the instance must outlive the object.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace quen::hosting
{
class LiveAudio
{
public:
    LiveAudio(juce::AudioPluginInstance& instance, double sampleRate, int blockSize);
    ~LiveAudio();
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;

    void stop();
    int getBlocksProcessed() const { return blocks.load(); }

private:
    void run(double sampleRate, int blockSize);

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread thread;
};
} // namespace quen::hosting
