// The DSP building blocks under steady load: the zero-latency FIR filter beside a plain FFT
// overlap-add of the same response (the ratio is the price of zero latency), and the STFT
// framework's round trip per frame beside the bare transforms of a frame.
//
// Every benchmark counts the samples it processes (items) and the heap allocations of its timed
// loop (allocs_per_block, 0 in steady state). After the runs the program prints the time per
// sample of the FIR filter beside its reference, and their ratio.

#include "bench/AllocationCounter.h"
#include "bench/RatioReporter.h"
#include "framework/BaseSpectralProcessor.h"
#include "framework/FirFilter.h"
#include "framework/IppCalls.h"
#include "framework/RealFft.h"
#include "framework/Signal.h"
#include "tests/framework/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace quen::audio;

using testing::noise; // the tests' uniform noise in [-1, 1)

Signal<> decayingResponse(int channels, int length)
{
    Signal<> h = noise(channels, length, 2);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            h.getWritePointer(c)[i] *= std::exp(-3.0f * static_cast<float>(i) / static_cast<float>(length));
    return h;
}

// Counts the samples (items) and the allocations per block of the timed loop.
void reportPerSample(benchmark::State& state, long long samplesPerIteration, long long allocationsBefore)
{
    const long long allocations = quen::bench::allocationCount() - allocationsBefore;
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

constexpr int firTaps = 4096;
constexpr int firChannels = 2;

// The zero-latency filter, stereo, 4096 taps, steady state (warmed up before the timed loop).
void BM_FirFilter(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    FirFilter filter;
    filter.setImpulseResponse(decayingResponse(firChannels, firTaps));
    const Signal<> input = noise(firChannels, blockSize);
    std::vector<Signal<>> outputs;
    for (int i = 0; i < 4 * firTaps / blockSize + 8; ++i)
        filter.processMulti(input, outputs);

    const long long before = quen::bench::allocationCount();
    for (auto _ : state)
    {
        filter.processMulti(input, outputs);
        benchmark::DoNotOptimize(outputs[0].getReadPointer(0));
    }
    reportPerSample(state, blockSize, before);
}

// The reference: one FFT partition of the whole response, overlap-add in blocks of the response's
// length (latency of one block).
void BM_FftOverlapAdd(benchmark::State& state)
{
    const int blockSize = firTaps;
    const int fftSize = 2 * firTaps;
    RealFft fft;
    Signal<> padded(firChannels, fftSize, 0.0f);
    padded.copyFrom(0, decayingResponse(firChannels, firTaps));
    ComplexSignal responseSpectrum = fft.forward(padded);
    for (int c = 0; c < firChannels; ++c)
        quen::ipp::multiplyByConstant(reinterpret_cast<float*>(responseSpectrum.getWritePointer(c)),
                                      1.0f / static_cast<float>(fftSize),
                                      reinterpret_cast<float*>(responseSpectrum.getWritePointer(c)), fftSize + 2);

    const Signal<> input = noise(firChannels, blockSize);
    ComplexSignal spectrum(firChannels, fftSize / 2 + 1);
    Signal<> product(firChannels, fftSize);
    Signal<> overlap(firChannels, blockSize, 0.0f);
    Signal<> output(firChannels, blockSize);
    padded.clear();

    const long long before = quen::bench::allocationCount();
    for (auto _ : state)
    {
        padded.copyFrom(0, input);
        fft.forward(padded, spectrum);
        for (int c = 0; c < firChannels; ++c)
            quen::ipp::check(ippsMul_32fc(reinterpret_cast<const Ipp32fc*>(spectrum.getReadPointer(c)),
                                          reinterpret_cast<const Ipp32fc*>(responseSpectrum.getReadPointer(c)),
                                          reinterpret_cast<Ipp32fc*>(spectrum.getWritePointer(c)), fftSize / 2 + 1));
        fft.inverse(spectrum, product);
        for (int c = 0; c < firChannels; ++c)
        {
            quen::ipp::add(product.getReadPointer(c), overlap.getReadPointer(c), output.getWritePointer(c), blockSize);
            quen::ipp::copy(product.getReadPointer(c) + blockSize, overlap.getWritePointer(c), blockSize);
        }
        benchmark::DoNotOptimize(output.getReadPointer(0));
    }
    reportPerSample(state, blockSize, before);
}

// Returns every spectrum unchanged, through the framework's reusable output spectra.
class IdentityStft : public BaseSpectralProcessor
{
public:
    void processSpectrum(std::list<ComplexSignal>& outputs, const ComplexSignal& spectrum, const Signal<>&, bool) override
    {
        appendOutputSpectrum(outputs) = spectrum;
    }
};

ChannelFormat stereoFormat()
{
    ChannelFormat format;
    format.setDefaultLayout(2);
    format.sampleRate = 48000.0;
    return format;
}

// The STFT round trip, stereo, frames of 2048 with hop 512, host blocks of one hop: one frame per
// call. Time per frame = time per call.
void BM_StftRoundTrip(benchmark::State& state)
{
    constexpr int fftSize = 2048, hop = 512;
    IdentityStft stft;
    stft.setFormats(stereoFormat(), stereoFormat());
    stft.setFrameSize(fftSize, hop);
    const Signal<> input = noise(2, hop);
    for (int i = 0; i < 16; ++i)
        stft.process(input, false);

    const long long before = quen::bench::allocationCount();
    for (auto _ : state)
    {
        const Signal<> output = stft.process(input, false);
        benchmark::DoNotOptimize(output.getReadPointer(0));
    }
    reportPerSample(state, hop, before);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The reference: the transforms and window products of one stereo frame alone.
void BM_FrameTransformsOnly(benchmark::State& state)
{
    constexpr int fftSize = 2048, hop = 512;
    RealFft fft;
    const Signal<> window(2, fftSize, 0.5f);
    Signal<> frame = noise(2, fftSize);
    ComplexSignal spectrum(2, fftSize / 2 + 1);
    fft.init(fftSize);
    const long long before = quen::bench::allocationCount();
    for (auto _ : state)
    {
        frame *= window;
        fft.forward(frame, spectrum);
        fft.inverse(spectrum, frame);
        frame *= window;
        benchmark::DoNotOptimize(frame.getReadPointer(0));
    }
    reportPerSample(state, hop, before);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_FirFilter)->Arg(64)->Arg(512);
BENCHMARK(BM_FftOverlapAdd);
BENCHMARK(BM_StftRoundTrip);
BENCHMARK(BM_FrameTransformsOnly);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    quen::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("BM_FirFilter/64", "BM_FftOverlapAdd", "cost of zero latency, blocks of 64");
    reporter.printRatio("BM_FirFilter/512", "BM_FftOverlapAdd", "cost of zero latency, blocks of 512");
    reporter.printRatio("BM_StftRoundTrip", "BM_FrameTransformsOnly", "framing, queues and overlap-add around the transforms");
    benchmark::Shutdown();
    return 0;
}
