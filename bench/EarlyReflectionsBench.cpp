// The early-reflection filter on the audio thread, 48 kHz, blocks of 64 samples (1333 us of audio),
// 2, 6 and 14 channels. Block costs are the audio thread's CPU time per block (preemption on a
// loaded machine left out); each run reports its slowest block (worst_cpu_us), the 99.9th
// percentile (p999_cpu_us), the slowest single block seen (max_cpu_us), and the first two as
// fractions of the block's 1333 us (worst_of_budget, p999_of_budget).
//
// - BM_SteadyBlock: a block through the filter, nothing redesigned (the reference).
// - BM_AutomatedBlock: the filter gain moves on every block; the redesign advances one bounded step
//   per block while the previous filter runs.
// - BM_WholeRedesignBlock: a block that redesigns the whole filter before filtering, as a redesign
//   done in one go on the audio thread would.
// - BM_RestoreLockWait/<channels>/<under lock>: the audio thread's wait for the processing lock
//   (wall time) while the message thread restores learned magnitudes every 2 ms, with the design
//   outside the lock (0) or held under it (1).
// - BM_LearningBlock: blocks of 64 while "ER mode" is Estimate, timed over whole hops (16 blocks,
//   each hop completing one analysis frame whose stages the hop's blocks share): the worst block
//   of the hop against the block's budget.
// - BM_WholeFrameBlock: a call with a whole hop of input, which analyses one frame from start to
//   end: what the block completing a frame cost when a frame was analysed at once.
// - BM_FixedWorkBlock/<transform pairs>: a block of work that never varies, timed the same way: what
//   the machine itself adds to the percentiles of blocks of that length.
//
// After the runs main prints the worst blocks beside their references and the ratios.

#include "dereverb/EarlyReflections.h"
#include "framework/RealFft.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace
{
using namespace quen::audio;
using Clock = std::chrono::steady_clock;
using Curve = EarlyReflections::CurveSettings;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int bins = 4097; // T / 2 + 1 at 48 kHz
constexpr double budgetMicroseconds = 1e6 * blockSize / sampleRate;

Signal<> noise(int channels, int samples, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> value(0.0f, 0.1f);
    Signal<> s(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            s.getWritePointer(c)[i] = value(random);
    return s;
}

Signal<> rippledMagnitudes(int channels)
{
    Signal<> m(channels, bins);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < bins; ++k)
            m.getWritePointer(c)[k] = 1.0f + 0.4f * std::sin(0.05f * static_cast<float>(k) + static_cast<float>(c));
    return m;
}

double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The calling thread's CPU time in microseconds: the work of a block without the time the thread
// spent preempted, which on a loaded machine would hide the work in the worst block.
double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

// The times of every block of a run. Blocks repeat their work with a period (the filter's longest
// partition, the steps of a design), so the block at each phase of the period is timed many times:
// the median of each phase is its cost without the preemption a loaded machine adds, and the
// costliest phase is the worst block (worst_<unit>). p999_<unit> is the raw 99.9th percentile.
class BlockTimes
{
public:
    explicit BlockTimes(int period) : phases(static_cast<std::size_t>(period)) {}

    void add(double microseconds)
    {
        phases[count++ % phases.size()].push_back(microseconds);
        all.push_back(microseconds);
    }

    void report(benchmark::State& state, const char* unit)
    {
        double worst = 0.0;
        for (std::vector<double>& phase : phases)
            if (!phase.empty())
            {
                std::nth_element(phase.begin(), phase.begin() + static_cast<std::ptrdiff_t>(phase.size() / 2), phase.end());
                worst = std::max(worst, phase[phase.size() / 2]);
            }
        std::sort(all.begin(), all.end());
        state.counters[std::string("worst_") + unit] = worst;
        state.counters["worst_of_budget"] = worst / budgetMicroseconds;
        if (!all.empty())
        {
            state.counters[std::string("p999_") + unit] = all[all.size() * 999 / 1000];
            state.counters["p999_of_budget"] = all[all.size() * 999 / 1000] / budgetMicroseconds;
            state.counters[std::string("max_") + unit] = all.back();
        }
        state.SetItemsProcessed(state.iterations() * blockSize);
    }

private:
    std::vector<std::vector<double>> phases;
    std::vector<double> all;
    std::size_t count = 0;
};

// The filter's work repeats within 32 blocks of 64 (its longest segment's blocks are shorter).
constexpr int filterPeriod = 32;

// Blocks per design on the audio thread: the curve in steps of 2048 bins, two steps per channel,
// the swap.
int designPeriod(int channels)
{
    return (bins + EarlyReflections::curveBinsPerStep - 1) / EarlyReflections::curveBinsPerStep + 2 * channels + 1;
}

// An enabled filter of the channel count in state.range(0), prepared at 48 kHz, with learned
// magnitudes and a block of noise.
struct EnabledFilter
{
    explicit EnabledFilter(const benchmark::State& state)
        : channels(static_cast<int>(state.range(0))), block(noise(channels, blockSize, 1))
    {
        er.prepare(sampleRate, channels);
        er.setMagnitudes(rippledMagnitudes(channels), Curve{});
        for (int i = 0; i < 2 * filterPeriod; ++i)
            er.process(block);
    }

    // Times every block: under the processing lock, work(block index) and then the block filtered.
    template <typename Work>
    void run(benchmark::State& state, int period, Work work)
    {
        BlockTimes times(period);
        int n = 0;
        for (auto _ : state)
        {
            const double start = threadCpuMicroseconds();
            const std::lock_guard<std::recursive_mutex> guard(lock);
            work(++n);
            benchmark::DoNotOptimize(er.process(block));
            times.add(threadCpuMicroseconds() - start);
        }
        times.report(state, "cpu_us");
    }

    // The gain of block n, moving on every block.
    static Curve automated(int n) { return Curve{-0.01f * static_cast<float>(n % 800), 100.0f, 20000.0f}; }

    std::recursive_mutex lock;
    EarlyReflections er{lock};
    const int channels;
    const Signal<> block;
};

void BM_SteadyBlock(benchmark::State& state)
{
    EnabledFilter f(state);
    f.run(state, filterPeriod, [&](int) { f.er.maintainFilter(Curve{}); });
}

void BM_AutomatedBlock(benchmark::State& state)
{
    EnabledFilter f(state);
    f.run(state, std::lcm(designPeriod(f.channels), filterPeriod), [&](int n) {
        f.er.rebuildFilter(EnabledFilter::automated(n));
        f.er.maintainFilter(EnabledFilter::automated(n));
    });
}

void BM_WholeRedesignBlock(benchmark::State& state)
{
    EnabledFilter f(state);
    f.run(state, 1, [&](int n) { f.er.designFilterNow(EnabledFilter::automated(n)); });
}

void BM_RestoreLockWait(benchmark::State& state)
{
    EnabledFilter f(state);
    const bool underLock = state.range(1) != 0;
    const Signal<> restored = rippledMagnitudes(f.channels);

    // A restore every 2 ms (after the last one ended), far more often than any host or preset
    // browser asks for one.
    std::atomic<bool> stop{false};
    std::atomic<int> restores{0};
    std::thread message([&] {
        while (!stop.load())
        {
            ++restores;
            if (underLock)
            {
                const std::lock_guard<std::recursive_mutex> guard(f.lock);
                f.er.setMagnitudes(restored, Curve{});
            }
            else
            {
                f.er.setMagnitudes(restored, Curve{});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The audio thread asks for the lock once per block period, as a host's audio thread does.
    const auto period = std::chrono::microseconds(1333);
    Clock::time_point due = Clock::now();
    std::vector<double> waits;
    waits.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state)
    {
        std::this_thread::sleep_until(due += period);
        const Clock::time_point start = Clock::now();
        const std::lock_guard<std::recursive_mutex> guard(f.lock);
        waits.push_back(microsecondsSince(start));
        benchmark::DoNotOptimize(f.er.process(f.block));
    }
    stop = true;
    message.join();

    // A block that meets a restore waits for up to as long as the restore holds the lock. Of the
    // blocks that waited at all (more than 2 us), the 90th percentile is that hold
    // (worst_wait_us), with the rare preemption of a loaded machine left out; max_wait_us is the
    // longest wait seen, preemption included.
    std::sort(waits.begin(), waits.end());
    const auto firstWait = std::upper_bound(waits.begin(), waits.end(), 2.0);
    const auto waited = static_cast<std::size_t>(waits.end() - firstWait);
    state.counters["worst_wait_us"] = waited == 0 ? 0.0 : firstWait[static_cast<std::ptrdiff_t>(waited * 9 / 10)];
    state.counters["waits"] = static_cast<double>(waited);
    state.counters["max_wait_us"] = waits.back();
    state.counters["restores"] = restores.load();
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// The machine's own share of a block's percentiles: a block of fixed work (state.range(0) 2048-point
// transform pairs, about 2 us each) timed like the others. Its work never varies, so its 99.9th
// percentile above its worst block is what the machine adds (interrupts, a busy neighbour core,
// the hypervisor) to any block of that length.
void BM_FixedWorkBlock(benchmark::State& state)
{
    RealFft fft;
    fft.init(2048);
    Signal<> frame = noise(1, 2048, 3);
    ComplexSignal spectrum(1, 1025);
    BlockTimes times(1);
    for (auto _ : state)
    {
        const double start = threadCpuMicroseconds();
        for (int i = 0; i < state.range(0); ++i)
        {
            fft.forward(frame, spectrum);
            fft.inverse(spectrum, frame);
            frame *= 1.0f / 2048.0f;
        }
        benchmark::DoNotOptimize(frame.getReadPointer(0));
        times.add(threadCpuMicroseconds() - start);
    }
    times.report(state, "cpu_us");
}

// One second of noise cut into blocks of blockSize samples (a whole number of hops): frames that
// differ, so that every frame has flux and runs all its stages.
std::vector<Signal<>> learningInput(int channels, int size)
{
    const Signal<> x = noise(channels, 48 * 1024, 2);
    std::vector<Signal<>> blocks;
    for (int start = 0; start < x.getNumSamples(); start += size)
    {
        Signal<> block(channels, size);
        block.copyRangeFrom(0, x, start, start + size);
        blocks.push_back(block);
    }
    return blocks;
}

void BM_LearningBlock(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(sampleRate, channels);
    const int blocksPerHop = er.getHop() / blockSize;
    const std::vector<Signal<>> blocks = learningInput(channels, blockSize);
    std::size_t next = 0;
    for (int i = 0; i < 16 * blocksPerHop; ++i)
        er.estimate(blocks[next++ % blocks.size()]);
    BlockTimes times(blocksPerHop); // each position in the hop on its own
    for (auto _ : state)
    {
        const Signal<>& block = blocks[next++ % blocks.size()];
        const double start = threadCpuMicroseconds();
        er.estimate(block);
        times.add(threadCpuMicroseconds() - start);
    }
    times.report(state, "cpu_us");
}

void BM_WholeFrameBlock(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    std::recursive_mutex lock;
    EarlyReflections er(lock);
    er.prepare(sampleRate, channels);
    const std::vector<Signal<>> hops = learningInput(channels, er.getHop());
    std::size_t next = 0;
    for (int i = 0; i < 16; ++i)
        er.estimate(hops[next++ % hops.size()]);
    BlockTimes times(1);
    for (auto _ : state)
    {
        const Signal<>& hop = hops[next++ % hops.size()];
        const double start = threadCpuMicroseconds();
        er.estimate(hop); // one hop: exactly one whole frame per call
        times.add(threadCpuMicroseconds() - start);
    }
    times.report(state, "cpu_us");
}

// Keeps every run's worst block so that main can print them beside each other.
class WorstBlockReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            for (const char* counter : {"worst_cpu_us", "worst_wait_us"})
                if (const auto it = run.counters.find(counter); it != run.counters.end())
                    worstMicroseconds[run.benchmark_name()] = it->second.value;
            if (const auto it = run.counters.find("p999_cpu_us"); it != run.counters.end())
                p999Microseconds[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The worst block and the 99.9th percentile against the budget of a block.
    void printBudget(const std::string& name) const
    {
        const auto worst = worstMicroseconds.find(name), p999 = p999Microseconds.find(name);
        if (worst != worstMicroseconds.end() && p999 != p999Microseconds.end())
            std::printf("%-44s worst %8.1f us = %5.3f of the budget, 99.9th percentile %8.1f us = %5.3f\n", name.c_str(),
                        worst->second, worst->second / budgetMicroseconds, p999->second,
                        p999->second / budgetMicroseconds);
    }

    void printRatio(const std::string& name, const std::string& reference, const char* meaning) const
    {
        const auto a = worstMicroseconds.find(name), b = worstMicroseconds.find(reference);
        if (a != worstMicroseconds.end() && b != worstMicroseconds.end())
            std::printf("%-44s worst %8.1f us, %-44s worst %8.1f us: ratio %6.3f (%s)\n", name.c_str(), a->second,
                        reference.c_str(), b->second, a->second / b->second, meaning);
    }

private:
    std::map<std::string, double> worstMicroseconds;
    std::map<std::string, double> p999Microseconds;
};
} // namespace

BENCHMARK(BM_SteadyBlock)->Arg(2)->Arg(6)->Arg(14)->Iterations(8640);
BENCHMARK(BM_AutomatedBlock)->Arg(2)->Arg(6)->Arg(14)->Iterations(8640);
BENCHMARK(BM_FixedWorkBlock)->Arg(16)->Arg(32)->Iterations(8640);
BENCHMARK(BM_WholeRedesignBlock)->Arg(2)->Arg(14)->Iterations(200);
BENCHMARK(BM_RestoreLockWait)->Args({2, 0})->Args({2, 1})->Args({14, 0})->Args({14, 1})->Iterations(3000)->UseRealTime();
BENCHMARK(BM_LearningBlock)->Arg(2)->Arg(14)->Iterations(8640); // 540 hops of 16 blocks
BENCHMARK(BM_WholeFrameBlock)->Arg(2)->Arg(14);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    WorstBlockReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nA block of 64 samples at 48 kHz lasts 1333 us.\n");
    for (const char* work : {"16", "32"})
        reporter.printBudget(std::string("BM_FixedWorkBlock/") + work + "/iterations:8640");
    for (const char* channels : {"2", "6", "14"})
    {
        const std::string c = channels;
        const std::string automated = "BM_AutomatedBlock/" + c + "/iterations:8640";
        reporter.printBudget("BM_SteadyBlock/" + c + "/iterations:8640");
        reporter.printBudget(automated);
        reporter.printRatio(automated, "BM_WholeRedesignBlock/" + c + "/iterations:200",
                            "stepwise redesign against the whole one");
        reporter.printRatio(automated, "BM_SteadyBlock/" + c + "/iterations:8640", "stepwise redesign against filtering alone");
        reporter.printRatio("BM_RestoreLockWait/" + c + "/0/iterations:3000/real_time",
                            "BM_RestoreLockWait/" + c + "/1/iterations:3000/real_time",
                            "lock wait, design outside against inside the lock");
    }
    for (const char* channels : {"2", "14"})
    {
        const std::string learning = std::string("BM_LearningBlock/") + channels + "/iterations:8640";
        reporter.printBudget(learning);
        reporter.printRatio(learning, std::string("BM_WholeFrameBlock/") + channels,
                            "worst learning block against a whole frame's analysis");
    }
    benchmark::Shutdown();
    return 0;
}
