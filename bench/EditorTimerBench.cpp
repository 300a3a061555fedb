// The audio thread with the product editor open: the engine at 48 kHz, stereo, blocks of 64
// samples (1333 us of audio), paced in real time on its own thread for 3 s, while the editor's
// 40 ms timer runs on the message thread (this program's main thread) and copies the engine's
// display data. Each block first takes the engine's processing lock itself (the wait is measured,
// wall time), then processes under it (the block's cost is the audio thread's CPU time).
//
// - BM_AudioThread/<mode>/<editor>: mode 0 "Voice" with the shipped network, 1 "Other";
//   editor 0: no editor (the spectrum view's reference), 1: the spectrum view, 2: the response view
//   while early reflections are learned (the response is designed on every tick, outside the lock),
//   3: learning early reflections with no editor (the response view's reference: learning costs the
//   audio thread an analysis of its own).
// Counters: worst_block_us and worst_of_budget (its share of 1333 us), longest_lock_wait_us,
// editor_ticks (timer ticks seen during the run).
//
// After the runs main prints each case beside its reference.

#include "dereverb/ReclarusProcessor.h"
#include "ui/ReclarusUI.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <time.h>

namespace juce
{
// JUCE's Linux message loop, one message at a time (as the UI tests drive it).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
using namespace quen::audio;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr double budgetUs = 1e6 * blockSize / sampleRate;
constexpr auto runLength = std::chrono::seconds(3);

// The processor with its processing lock in reach, so the audio thread can time its wait.
class TimedProcessor : public ReclarusProcessor
{
public:
    using ReclarusProcessor::ReclarusProcessor;
    std::recursive_mutex& lock() { return processingLock; }
};

// An editor that counts its timer's ticks.
class CountingEditor : public ReclarusUI
{
public:
    using ReclarusUI::ReclarusUI;
    void timerCallback() override
    {
        ReclarusUI::timerCallback();
        ++ticks;
    }
    int ticks = 0;
};

double threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct Result
{
    double worstBlockUs = 0.0;
    double longestWaitUs = 0.0;
    int ticks = 0;
};
std::map<std::string, Result> results;

void pump(std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;
    while (Clock::now() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_AudioThread(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const int editorCase = static_cast<int>(state.range(1));
    const auto scratch = juce::File::createTempFile("reclarus-bench");
    Result result;
    for (auto _ : state)
    {
        TimedProcessor processor(juce::File(RECLARUS_VOICE_MODEL),
                                 {scratch.getChildFile("common"), scratch.getChildFile("user")});
        ChannelFormat format;
        format.setDefaultLayout(2);
        format.sampleRate = sampleRate;
        processor.setFormats(format, format);
        processor.setParameterValue(Dereverberation::processingModeIndex, static_cast<float>(mode), nullptr, false);
        processor.setParameterValue(Dereverberation::enableEmphasisIndex, 1.0f, nullptr, false);
        if (editorCase >= 2)
            processor.setParameterValue(Dereverberation::erModeIndex, 1.0f, nullptr, false);

        std::unique_ptr<CountingEditor> editor;
        if (editorCase == 1 || editorCase == 2)
        {
            editor = std::make_unique<CountingEditor>(&processor);
            editor->setVisible(true);
        }

        std::mt19937 random(7);
        std::normal_distribution<float> value(0.0f, 0.1f);
        Signal<> block(2, blockSize);
        std::atomic<bool> finished{false};
        std::thread audio([&] {
            const auto start = Clock::now();
            const auto period = std::chrono::microseconds(static_cast<long long>(budgetUs));
            for (int n = 0; Clock::now() - start < runLength; ++n)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        block.getWritePointer(c)[i] = value(random);
                const auto before = Clock::now();
                std::unique_lock<std::recursive_mutex> guard(processor.lock());
                const double waitUs = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
                const double cpu = threadCpuUs();
                {
                    const Signal<> out = processor.process(block, false);
                    benchmark::DoNotOptimize(out);
                }
                const double blockUs = threadCpuUs() - cpu;
                guard.unlock();
                // The first second settles (allocations of the first blocks, the network's warm-up).
                if (Clock::now() - start > std::chrono::seconds(1))
                {
                    result.worstBlockUs = std::max(result.worstBlockUs, blockUs);
                    result.longestWaitUs = std::max(result.longestWaitUs, waitUs);
                }
                std::this_thread::sleep_until(start + period * (n + 1));
            }
            finished = true;
        });
        while (!finished)
            pump(std::chrono::milliseconds(20));
        audio.join();
        if (editor != nullptr)
            result.ticks = editor->ticks;
        editor.reset();
    }
    scratch.deleteRecursively();
    state.counters["worst_block_us"] = result.worstBlockUs;
    state.counters["worst_of_budget"] = result.worstBlockUs / budgetUs;
    state.counters["longest_lock_wait_us"] = result.longestWaitUs;
    state.counters["editor_ticks"] = result.ticks;
    results[std::to_string(mode) + "/" + std::to_string(editorCase)] = result;
}
BENCHMARK(BM_AudioThread)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceGui;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nAudio thread with the editor open (48 kHz, block 64, budget %.0f us; aim: worst block under a "
                "quarter of the budget, lock wait under 100 us)\n",
                budgetUs);
    const char* modes[] = {"Voice", "Other"};
    const char* editors[] = {"no editor", "spectrum view", "response view", "learning alone"};
    for (int mode = 0; mode < 2; ++mode)
    {
        for (int e = 0; e < 4; ++e)
        {
            const auto reference = results.find(std::to_string(mode) + (e >= 2 ? "/3" : "/0"));
            const auto found = results.find(std::to_string(mode) + "/" + std::to_string(e));
            if (found == results.end())
                continue;
            const auto& r = found->second;
            std::printf("  %-5s %-14s worst block %7.1f us (%.3f of budget", modes[mode], editors[e], r.worstBlockUs,
                        r.worstBlockUs / budgetUs);
            if (reference != results.end() && reference->second.worstBlockUs > 0.0)
                std::printf(", %.2fx %s", r.worstBlockUs / reference->second.worstBlockUs, e >= 2 ? "learning alone" : "no editor");
            std::printf("), longest lock wait %7.1f us, %d editor ticks\n", r.longestWaitUs, r.ticks);
        }
    }
    return 0;
}
