// The real FFT beside a direct FFTW call (the ratio is the cost of our layer), and the element-wise
// primitives beside memcpy of the same bytes (bytes/s counts the bytes read and written).

#include "framework/RealFft.h"
#include "framework/Signal.h"
#include "tests/framework/TestSignals.h"

#include "platform/ipp/ipp.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <vector>

namespace
{
using namespace quen::audio;

using testing::noise; // the tests' uniform noise in [-1, 1)

// Times forward, inverse and scaling on one reused frame. Since frame is both input and output,
// each iteration transforms the result of the one before, and the factor 1/n keeps its level
// steady.
void BM_RealFftRoundTrip(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    RealFft fft;
    Signal<> frame = noise(1, n);
    ComplexSignal spectrum(1, n / 2 + 1);
    for (auto _ : state)
    {
        fft.forward(frame, spectrum);
        fft.inverse(spectrum, frame);
        frame *= 1.0f / static_cast<float>(n);
        benchmark::DoNotOptimize(frame.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations());
}

// Does the steps of BM_RealFftRoundTrip with plain FFTW calls, so that the two times can be
// divided size by size. Work added to one loop has to be added to the other, or the ratio loses
// its meaning.
void BM_FftwRoundTrip(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    float* frame = fftwf_alloc_real(static_cast<std::size_t>(n));
    // n + 2 floats hold n / 2 + 1 complex bins: 514 floats or 257 bins for n = 512. The inverse
    // plan reads from here because FFTW's complex-to-real transform overwrites its input.
    float* scratch = fftwf_alloc_real(static_cast<std::size_t>(n + 2));
    fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    // FFTW_ESTIMATE picks a plan without running trial transforms. Both plans are bound to these
    // arrays, so the arrays must stay allocated as long as the plans are executed.
    const fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, frame, spectrum, FFTW_ESTIMATE);
    const fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(scratch), frame, FFTW_ESTIMATE);
    const Signal<> input = noise(1, n);
    std::memcpy(frame, input.getReadPointer(0), sizeof(float) * static_cast<std::size_t>(n));
    for (auto _ : state)
    {
        fftwf_execute(forward);
        // The same work our layer does: the inverse must not destroy the caller's spectrum.
        std::memcpy(scratch, spectrum, sizeof(fftwf_complex) * static_cast<std::size_t>(n / 2 + 1));
        fftwf_execute(inverse);
        // FFTW leaves its transforms unnormalised, so a round trip multiplies by n. Unscaled, at n
        // = 4096 = 2^12, the samples would pass float's limit of about 2^128 after some eleven
        // iterations.
        const float scale = 1.0f / static_cast<float>(n);
        for (int i = 0; i < n; ++i)
            frame[i] *= scale;
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(frame);
    fftwf_free(scratch);
    fftwf_free(spectrum);
}

constexpr int vectorLength = 4096;

// Runs kernel over the same three arrays in each iteration. arraysTouched scales the reported byte
// rate and does not affect the work. ClobberMemory makes the compiler treat the writes to d as
// observed, so it cannot drop them.
template <typename Kernel>
void runKernel(benchmark::State& state, int arraysTouched, Kernel kernel)
{
    std::vector<float> a(vectorLength, 0.5f), b(vectorLength, 2.0f), d(vectorLength);
    for (auto _ : state)
    {
        kernel(a.data(), b.data(), d.data(), vectorLength);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    // For BM_Add this is 3 x 4096 x 4 = 49152 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * arraysTouched * vectorLength * static_cast<int64_t>(sizeof(float)));
}

void BM_Memcpy(benchmark::State& state)
{
    runKernel(state, 2, [](const float* a, const float*, float* d, int n) { std::memcpy(d, a, sizeof(float) * static_cast<std::size_t>(n)); });
}
void BM_Add(benchmark::State& state)
{
    runKernel(state, 3, [](const float* a, const float* b, float* d, int n) { ippsAdd_32f(a, b, d, n); });
}
void BM_Mul(benchmark::State& state)
{
    runKernel(state, 3, [](const float* a, const float* b, float* d, int n) { ippsMul_32f(a, b, d, n); });
}
void BM_Div(benchmark::State& state)
{
    runKernel(state, 3, [](const float* a, const float* b, float* d, int n) { ippsDiv_32f(a, b, d, n); });
}
void BM_MulC(benchmark::State& state)
{
    runKernel(state, 2, [](const float* a, const float*, float* d, int n) { ippsMulC_32f(a, 0.7f, d, n); });
}
void BM_AddProductC(benchmark::State& state)
{
    // d is read as well as written, which together with a makes three. It grows by 0.5e-6 a pass,
    // to about 0.5 after a million, far from overflow.
    runKernel(state, 3, [](const float* a, const float*, float* d, int n) { ippsAddProductC_32f(a, 1e-6f, d, n); });
}
void BM_Threshold(benchmark::State& state)
{
    // The inputs are all 0.5, between the two limits, so no value is replaced.
    runKernel(state, 2, [](const float* a, const float*, float* d, int n) {
        ippsThreshold_LTValGTVal_32f(a, d, n, 0.1f, 0.1f, 0.9f, 0.9f);
    });
}
void BM_MulComplex(benchmark::State& state)
{
    // The 4096 floats are taken as 2048 interleaved complex values; each product is (0.5 + 0.5i)(2
    // + 2i) = 2i.
    runKernel(state, 3, [](const float* a, const float* b, float* d, int n) {
        ippsMul_32fc(reinterpret_cast<const Ipp32fc*>(a), reinterpret_cast<const Ipp32fc*>(b), reinterpret_cast<Ipp32fc*>(d), n / 2);
    });
}
void BM_Magnitude(benchmark::State& state)
{
    runKernel(state, 2, [](const float* a, const float*, float* d, int n) {
        ippsMagnitude_32fc(reinterpret_cast<const Ipp32fc*>(a), d, n / 2);
    });
}
void BM_Ln(benchmark::State& state)
{
    runKernel(state, 2, [](const float* a, const float*, float* d, int n) { ippsLn_32f(a, d, n); });
}
void BM_Sum(benchmark::State& state)
{
    // Only a is walked; the single result, 4096 x 0.5 = 2048, goes to d[0].
    runKernel(state, 1, [](const float* a, const float*, float* d, int n) { ippsSum_32f(a, n, d, ippAlgHintFast); });
}
} // namespace

// Runs 512, 1024, 2048 and 4096 points, the same sizes as the direct FFTW benchmark below.
BENCHMARK(BM_RealFftRoundTrip)->RangeMultiplier(2)->Range(512, 4096);
BENCHMARK(BM_FftwRoundTrip)->RangeMultiplier(2)->Range(512, 4096);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Add);
BENCHMARK(BM_Mul);
BENCHMARK(BM_Div);
BENCHMARK(BM_MulC);
BENCHMARK(BM_AddProductC);
BENCHMARK(BM_Threshold);
BENCHMARK(BM_MulComplex);
BENCHMARK(BM_Magnitude);
BENCHMARK(BM_Ln);
BENCHMARK(BM_Sum);
