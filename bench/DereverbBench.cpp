// The dereverberation engine on the audio thread, stereo at 48 kHz, in steady state (warmed up for
// two seconds of audio first): "Other" mode with host blocks of 64 and 512 samples (and 512 with
// spectral smoothing at 50 %), and "Voice" mode with the shipped network (RECLARUS_VOICE_MODEL,
// loaded through the engine's loadModel) and default parameters with host blocks of 64 and 512.
// Voice mode has to run at 20 times real time or better on one core at 512, its worst block inside
// the budget. BM_FullAutomation puts every path to work (the network loaded, early reflections
// removed, smoothing and emphasis on) and measures the worst block while every parameter changes
// before every block, beside the same engine in steady state, at host blocks of 64 and 512.
//
// Per run it reports how many times faster than real time the engine processes (x_realtime), the
// slowest single block against the block's real-time budget (worst_of_budget: 0.25 means a
// quarter of the budget; it includes whatever the machine did to the thread meanwhile), the same in
// the thread's CPU time (worst_cpu_of_budget: the block's own cost), the share of
// the budget within which all but one block in ten thousand stay (p9999_of_budget, in steps of
// 1 %), and the heap allocations per block (allocs_per_block, counted through
// operator new and the whole malloc family). The reference is the least any
// STFT processor of this shape does: per hop, one forward and one inverse 2048-point FFT per
// channel and the windowing (BM_FftRoundTrip); main prints the engine's cost as a multiple of it,
// and Voice mode's cost as a multiple of Other mode's at the same block size.

#include "bench/AllocationCounter.h"
#include "bench/RatioReporter.h"
#include "dereverb/Dereverberation.h"

#include "framework/ChannelFormat.h"
#include "framework/RealFft.h"
#include "framework/Signal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <time.h>
#include <string>
#include <vector>

#ifndef RECLARUS_VOICE_MODEL
#error "RECLARUS_VOICE_MODEL must name the shipped model file"
#endif

namespace
{
using namespace quen::audio;

constexpr double sampleRate = 48000.0;
constexpr int channels = 2;

// The calling thread's CPU time: what the block itself cost, without the time the scheduler gave to
// other threads meanwhile.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Ten seconds of reverberant noise bursts, cut into host blocks made before the timed loop.
std::vector<Signal<>> hostBlocks(int blockSize)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    const int total = static_cast<int>(10 * sampleRate);
    std::vector<Signal<>> blocks;
    for (int start = 0; start + blockSize <= total; start += blockSize)
    {
        Signal<> block(channels, blockSize);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = std::fmod((start + i) / sampleRate, 1.5);
                block.getWritePointer(c)[i] = noise(random) * static_cast<float>(t < 0.4 ? 1.0 : std::exp(-6.9 * (t - 0.4)));
            }
        blocks.push_back(block);
    }
    return blocks;
}

// Runs the prepared engine over the host blocks: two seconds of audio to warm up, then one block
// per iteration, timed, with the counters described at the top. beforeBlock (when given) runs
// before each block, untimed: the host's parameter changes.
void measureBlocks(benchmark::State& state, Dereverberation& engine, int blockSize,
                   const std::function<void(long long)>& beforeBlock = {})
{
    const std::vector<Signal<>> blocks = hostBlocks(blockSize);
    std::size_t next = 0;
    const auto processNext = [&] {
        Signal<> out = engine.process(blocks[next], false);
        benchmark::DoNotOptimize(out.isEmpty() ? nullptr : out.getReadPointer(0));
        next = (next + 1) % blocks.size();
    };
    for (int i = 0; i < static_cast<int>(2 * sampleRate) / blockSize; ++i)
        processNext();

    // Block times in a histogram of 1 % steps of the budget (the last bin takes everything beyond
    // twice the budget), so that the loop allocates nothing of its own.
    const double budget = blockSize / sampleRate;
    std::array<long long, 201> histogram{};
    double worst = 0.0;
    double worstCpu = 0.0;
    double total = 0.0;
    long long allocations = 0; // inside the engine's calls only, not the benchmark library's
    long long block = 0;
    for (auto _ : state)
    {
        if (beforeBlock)
            beforeBlock(block++);
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const long long before = quen::bench::allocationCount();
        processNext();
        allocations += quen::bench::allocationCount() - before;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worstCpu = std::max(worstCpu, threadCpuSeconds() - cpuStart);
        worst = std::max(worst, seconds);
        total += seconds;
        ++histogram[static_cast<std::size_t>(std::min(200.0, seconds / budget * 100.0))];
    }
    const double iterations = static_cast<double>(state.iterations());
    // The share of the budget that all but one block in ten thousand stay within.
    long long counted = 0;
    std::size_t percentile = 0;
    while (percentile < histogram.size() && static_cast<double>(counted + histogram[percentile]) < 0.9999 * iterations)
        counted += histogram[percentile++];
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters["x_realtime"] = budget * iterations / total;
    state.counters["worst_of_budget"] = worst / budget;
    state.counters["worst_cpu_of_budget"] = worstCpu / budget;
    state.counters["p9999_of_budget"] = static_cast<double>(percentile + 1) / 100.0;
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / iterations;
}

void prepare(Dereverberation& engine)
{
    ChannelFormat format;
    format.setDefaultLayout(channels);
    format.sampleRate = sampleRate;
    engine.setFormats(format, format);
}

void BM_OtherMode(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    const auto smoothing = static_cast<float>(state.range(1));
    Dereverberation engine;
    prepare(engine);
    engine.setParameterValue(Dereverberation::processingModeIndex, 1.0f, nullptr, false);
    engine.setParameterValue(Dereverberation::spectralSmoothingIndex, smoothing, nullptr, false);
    measureBlocks(state, engine, blockSize);
}

// "Voice" mode with the shipped network, loaded the way the plug-in loads it, and every other
// parameter at its default.
void BM_VoiceMode(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    Dereverberation engine;
    prepare(engine);
    if (!engine.loadModel(std::string(RECLARUS_VOICE_MODEL)))
    {
        state.SkipWithError("cannot load the Voice network " RECLARUS_VOICE_MODEL);
        return;
    }
    engine.setParameterValue(Dereverberation::processingModeIndex, 0.0f, nullptr, false);
    measureBlocks(state, engine, blockSize);
}

// The engine set up for every path: the Voice network loaded, learned early reflections, "ER mode"
// Enabled, "Spectral smoothing" at 50 % and the emphasis filter on, in "Other" mode. With automate,
// every parameter gets a new value before every block (each on its own triangle through its
// range, so that choices and switches change too): the worst block under full automation. Without,
// the same engine in steady state.
void BM_FullAutomation(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    const bool automate = state.range(1) != 0;
    Dereverberation engine;
    engine.setMaximumBlockSize(blockSize);
    prepare(engine);
    if (!engine.loadModel(std::string(RECLARUS_VOICE_MODEL)))
    {
        state.SkipWithError("cannot load the Voice network " RECLARUS_VOICE_MODEL);
        return;
    }
    Signal<> room(channels, engine.getEarlyReflectionBinCount() + 1);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < room.getNumSamples(); ++k)
            room.getWritePointer(c)[k] = 1.0f + 0.6f * static_cast<float>(std::sin(0.01 * k + c));
    engine.setEarlyReflectionMagnitudes(room);
    engine.setParameterValue(Dereverberation::processingModeIndex, 1.0f, nullptr, false);
    engine.setParameterValue(Dereverberation::erModeIndex, 2.0f, nullptr, false);
    engine.setParameterValue(Dereverberation::spectralSmoothingIndex, 50.0f, nullptr, false);
    engine.setParameterValue(Dereverberation::enableEmphasisIndex, 1.0f, nullptr, false);

    std::vector<std::pair<float, float>> ranges(Dereverberation::numParameters);
    for (int index = 0; index < Dereverberation::numParameters; ++index)
        engine.getParameterRange(index, ranges[static_cast<std::size_t>(index)].first,
                                 ranges[static_cast<std::size_t>(index)].second);
    const auto sweepAll = [&](long long block) {
        for (int index = 0; index < Dereverberation::numParameters; ++index)
        {
            const int period = 10 + 2 * index;
            const auto step = static_cast<int>((block + index) % period);
            const float position = static_cast<float>(step < period / 2 ? step : period - step) / static_cast<float>(period / 2);
            const auto [low, high] = ranges[static_cast<std::size_t>(index)];
            engine.setParameterValue(index, low + (high - low) * position, nullptr, true);
        }
    };
    measureBlocks(state, engine, blockSize, automate ? std::function<void(long long)>(sweepAll)
                                                      : std::function<void(long long)>());
}

// The reference: per hop of 512 samples, window, forward FFT, inverse FFT and window for each of
// the two channels, with blocks made before the loop.
void BM_FftRoundTrip(benchmark::State& state)
{
    constexpr int n = 2048;
    constexpr int hop = 512;
    RealFft fft;
    Signal<> frame(channels, n, 0.5f);
    Signal<> window(channels, n, 0.5f);
    ComplexSignal spectrum(channels, n / 2 + 1);
    Signal<> back(channels, n);
    const long long before = quen::bench::allocationCount();
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
        {
            float* x = frame.getWritePointer(c);
            const float* w = window.getReadPointer(c);
            for (int i = 0; i < n; ++i)
                x[i] *= w[i];
        }
        fft.forward(frame, spectrum);
        fft.inverse(spectrum, back);
        for (int c = 0; c < channels; ++c)
        {
            float* y = back.getWritePointer(c);
            const float* w = window.getReadPointer(c);
            for (int i = 0; i < n; ++i)
                y[i] *= w[i];
        }
        benchmark::DoNotOptimize(back.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * hop);
    state.counters["allocs_per_block"] =
        static_cast<double>(quen::bench::allocationCount() - before) / static_cast<double>(state.iterations());
}

} // namespace

// Arguments: host block size, "Spectral smoothing" in percent.
BENCHMARK(BM_OtherMode)->Args({64, 0})->Args({512, 0})->Args({512, 50})->MinTime(2.0);
// Argument: host block size.
BENCHMARK(BM_VoiceMode)->Arg(64)->Arg(512)->MinTime(2.0);
BENCHMARK(BM_FftRoundTrip);
// Arguments: host block size, every parameter automated (1) or steady state (0).
BENCHMARK(BM_FullAutomation)->Args({64, 0})->Args({64, 1})->Args({512, 0})->Args({512, 1})->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    quen::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const char* run : {"BM_OtherMode/64/0/min_time:2.000", "BM_OtherMode/512/0/min_time:2.000",
                            "BM_OtherMode/512/50/min_time:2.000"})
        reporter.printRatio(run, "BM_FftRoundTrip", "times the bare STFT");
    for (const char* run : {"BM_VoiceMode/64/min_time:2.000", "BM_VoiceMode/512/min_time:2.000"})
        reporter.printRatio(run, "BM_FftRoundTrip", "times the bare STFT");
    reporter.printRatio("BM_VoiceMode/64/min_time:2.000", "BM_OtherMode/64/0/min_time:2.000", "Voice against Other");
    reporter.printRatio("BM_VoiceMode/512/min_time:2.000", "BM_OtherMode/512/0/min_time:2.000", "Voice against Other");
    for (const char* size : {"64", "512"})
        for (const char* counter : {"worst_cpu_of_budget", "p9999_of_budget", "allocs_per_block"})
            reporter.printCounterRatio(std::string("BM_FullAutomation/") + size + "/1/min_time:2.000",
                                       std::string("BM_FullAutomation/") + size + "/0/min_time:2.000", counter,
                                       "every parameter automated against steady state");
    benchmark::Shutdown();
    return 0;
}
