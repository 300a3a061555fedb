// The per-frame cost of a voice network of realistic size (bench/make_neural_bench_model.py: 1024
// bins, four strided levels down and four transposed levels up, 16 to 64 channels, skip
// concatenations), beside OpenBLAS sgemm doing the same matrix products, and one sgemm of the same
// FLOP count, in the same run (OpenBLAS on one thread, as the audio thread runs the network).
//
// Counters: GFLOP (2 x multiply-adds of the network, per second), audio_s (seconds of a 48 kHz
// stream with one network frame per hop of 512 samples, per second: the real-time factor),
// allocs/frame (heap allocations per frame in the timed loop; 0 is the goal for run).

#include "neural/NeuralModel.h"
#include "neural/PackedMatrix.h"
#include "neural/Tensor.h"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <vector>

#ifndef NEURAL_BENCH_MODEL
#error "NEURAL_BENCH_MODEL must name the benchmark network"
#endif

namespace
{
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
using namespace quen::neural;

constexpr double hopSeconds = 512.0 / 48000.0;

struct Product
{
    int m, n, k;
};

const std::vector<Product>& products()
{
    static const std::vector<Product> list = [] {
        std::vector<Product> p;
        std::ifstream file(NEURAL_BENCH_PRODUCTS);
        for (Product q{}; file >> q.m >> q.n >> q.k;)
            p.push_back(q);
        return p;
    }();
    return list;
}

double flopsPerFrame()
{
    double flops = 0.0;
    for (const Product& p : products())
        flops += 2.0 * p.m * p.n * p.k;
    return flops;
}

std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = value(random);
    return v;
}

void setCounters(benchmark::State& state, double flops, long allocated)
{
    const auto frames = static_cast<double>(state.iterations());
    state.counters["GFLOP"] = benchmark::Counter(flops * frames / 1e9, benchmark::Counter::kIsRate);
    state.counters["audio_s"] = benchmark::Counter(frames * hopSeconds, benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] = static_cast<double>(allocated) / frames;
}

constexpr PackedMatrix::KernelSet kernelSets[] = {PackedMatrix::KernelSet::best, PackedMatrix::KernelSet::avx2,
                                                   PackedMatrix::KernelSet::portable};

// Selects the kernels the benchmark's argument names; false (and the benchmark skipped) when the
// processor lacks them.
bool chooseKernels(benchmark::State& state)
{
    const auto kernels = kernelSets[state.range(0)];
    if (!PackedMatrix::isAvailable(kernels))
    {
        state.SkipWithError("the processor lacks these kernels");
        return false;
    }
    PackedMatrix::useKernels(kernels);
    return true;
}

// One network frame per iteration, through run (arg: 0 the best kernels, 1 AVX2, 2 portable loops).
void BM_VoiceNetworkFrame(benchmark::State& state)
{
    if (!chooseKernels(state))
        return;
    NeuralModel model;
    if (!model.loadFile(NEURAL_BENCH_MODEL))
    {
        state.SkipWithError(model.getLoadError().c_str());
        return;
    }
    Tensor input({1, model.getNumBins(), 1});
    const auto values = noise(static_cast<std::size_t>(model.getNumBins()), 1);
    std::copy(values.begin(), values.end(), input.data());
    for (int i = 0; i < 8; ++i)
        model.run(input);

    const long before = allocations.load();
    for (auto _ : state)
    {
        const Tensor out = model.run(input);
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, flopsPerFrame(), allocations.load() - before);
    PackedMatrix::useKernels(PackedMatrix::KernelSet::best);
}

// The engine's path: a block of magnitudes in, blocks out (which the caller receives as new blocks).
void BM_VoiceNetworkBlock(benchmark::State& state)
{
    NeuralModel model;
    if (!model.loadFile(NEURAL_BENCH_MODEL))
    {
        state.SkipWithError(model.getLoadError().c_str());
        return;
    }
    quen::audio::Signal<> block(1, model.getNumBins() + 1);
    const auto values = noise(static_cast<std::size_t>(block.getNumSamples()), 2);
    std::copy(values.begin(), values.end(), block.getWritePointer(0));
    for (int i = 0; i < 8; ++i)
        model.process(block);

    const long before = allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(model.process(block));
    setCounters(state, flopsPerFrame(), allocations.load() - before);
}

// The network's matrix products alone, through our packed kernels (arg as for the network).
void BM_PackedProducts(benchmark::State& state)
{
    if (!chooseKernels(state))
        return;
    struct Buffers
    {
        PackedMatrix b;
        std::vector<float> a, c;
    };
    std::vector<Buffers> buffers;
    for (const Product& p : products())
    {
        const auto b = noise(static_cast<std::size_t>(p.k) * p.n, 3);
        buffers.push_back({PackedMatrix(b.data(), p.k, p.n, p.n, 1), noise(static_cast<std::size_t>(p.m) * p.k, 4),
                           std::vector<float>(static_cast<std::size_t>(p.m) * p.n)});
    }
    for (auto _ : state)
        for (std::size_t i = 0; i < buffers.size(); ++i)
        {
            const Product& p = products()[i];
            buffers[i].b.multiplyAccumulate(p.m, buffers[i].a.data(), p.k, buffers[i].c.data(), p.n);
            benchmark::DoNotOptimize(buffers[i].c.data());
        }
    setCounters(state, flopsPerFrame(), 0);
    PackedMatrix::useKernels(PackedMatrix::KernelSet::best);
}

// The same products through OpenBLAS sgemm (C += A B, row-major), on one thread.
void BM_OpenBlasSameProducts(benchmark::State& state)
{
    openblas_set_num_threads(1);
    struct Buffers
    {
        std::vector<float> a, b, c;
    };
    std::vector<Buffers> buffers;
    for (const Product& p : products())
        buffers.push_back({noise(static_cast<std::size_t>(p.m) * p.k, 4), noise(static_cast<std::size_t>(p.k) * p.n, 3),
                           std::vector<float>(static_cast<std::size_t>(p.m) * p.n)});
    for (auto _ : state)
        for (std::size_t i = 0; i < buffers.size(); ++i)
        {
            const Product& p = products()[i];
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, p.m, p.n, p.k, 1.0f, buffers[i].a.data(), p.k,
                        buffers[i].b.data(), p.n, 1.0f, buffers[i].c.data(), p.n);
            benchmark::DoNotOptimize(buffers[i].c.data());
        }
    setCounters(state, flopsPerFrame(), 0);
}

// One sgemm of the network's FLOP count (1024 x 64 outputs), the best case for the library.
void BM_OpenBlasOneProduct(benchmark::State& state)
{
    openblas_set_num_threads(1);
    const int m = 1024;
    const int n = 64;
    const int k = static_cast<int>(flopsPerFrame() / (2.0 * m * n) + 0.5);
    const auto a = noise(static_cast<std::size_t>(m) * k, 5);
    const auto b = noise(static_cast<std::size_t>(k) * n, 6);
    std::vector<float> c(static_cast<std::size_t>(m) * n);
    for (auto _ : state)
    {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0f, a.data(), k, b.data(), n, 1.0f, c.data(), n);
        benchmark::DoNotOptimize(c.data());
    }
    setCounters(state, 2.0 * m * n * k, 0);
}
} // namespace

BENCHMARK(BM_VoiceNetworkFrame)->Arg(0)->Arg(1)->Arg(2)->ArgName("kernels")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoiceNetworkBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackedProducts)->Arg(0)->Arg(1)->Arg(2)->ArgName("kernels")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenBlasSameProducts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenBlasOneProduct)->Unit(benchmark::kMicrosecond);
