// The DSP building blocks under steady load: the zero-latency FIR filter beside a uniformly
// partitioned convolver of the same response (the reference a block-based convolver would be), and
// the STFT framework's round trip per frame beside the bare transforms of a frame.
//
// BM_FirFilter/<block>/<taps> and BM_UniformConvolver/<block>/<taps>: stereo, host blocks of 32 to
// 1024 samples, 4096 and 9600 taps. The reference is uniformly partitioned overlap-add written
// here: partitions of the block size (a latency of one block for any other host block), the same
// FFT, a frequency-domain delay line and the same multiply-add kernel, so the ratio compares the
// algorithms. Before timing, each checks its output against direct convolution in double
// (error_vs_direct: largest deviation over the peak). The filter also reports how evenly its work
// falls on the host blocks: the costliest block position in the period of its longest segment
// over the mean of all positions (peak_to_mean, medians of repeated periods).
//
// Every benchmark counts the samples it processes (items) and the heap allocations of its timed
// loop (allocs_per_block, 0 in steady state). After the runs the program prints the time per
// sample of each filter beside its reference, and their ratio.

#include "bench/AllocationCounter.h"
#include "bench/RatioReporter.h"
#include "framework/BaseSpectralProcessor.h"
#include "framework/ConvolutionKernels.h"
#include "framework/FirFilter.h"
#include "framework/IppCalls.h"
#include "framework/RealFft.h"
#include "framework/Signal.h"
#include "tests/framework/TestSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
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

// ---- the reference: uniformly partitioned overlap-add ------------------------------------------

class UniformConvolver
{
public:
    UniformConvolver(const Signal<>& h, int blockSize)
        : block(blockSize), count((h.getNumSamples() + blockSize - 1) / blockSize),
          stride((blockSize + 1 + 15) / 16 * 16), channels(h.getNumChannels()),
          responses(1, channels * count * 2 * stride, 0.0f), delayLine(1, channels * count * 2 * stride, 0.0f),
          overlap(channels, blockSize, 0.0f), window(1, 2 * blockSize, 0.0f), spectrum(1, blockSize + 1),
          sum(1, 2 * stride), slots(static_cast<std::size_t>(count))
    {
        fft.init(2 * block);
        for (int c = 0; c < channels; ++c)
            for (int m = 0; m < count; ++m)
            {
                window.clear();
                const int taps = std::min(block, h.getNumSamples() - m * block);
                std::copy_n(h.getReadPointer(c) + m * block, taps, window.getWritePointer(0));
                fft.forward(window.getReadPointer(0), spectrum.getWritePointer(0));
                toPlanar(spectrum.getReadPointer(0), responses.getWritePointer(0) + offset(c, m), 1.0f / (2.0f * block));
            }
    }

    void process(const Signal<>& input, Signal<>& output)
    {
        newest = (newest + 1) % count;
        for (int m = 0; m < count; ++m)
            slots[static_cast<std::size_t>(m)] = (newest - m + count) % count;
        float* w = window.getWritePointer(0);
        for (int c = 0; c < channels; ++c)
        {
            // The block, zero-padded to twice its length, enters the delay line.
            std::copy_n(input.getReadPointer(c), block, w);
            std::fill(w + block, w + 2 * block, 0.0f);
            fft.forward(w, spectrum.getWritePointer(0));
            toPlanar(spectrum.getReadPointer(0), delayLine.getWritePointer(0) + offset(c, newest), 1.0f);

            float* s = sum.getWritePointer(0);
            std::fill(s, s + 2 * stride, 0.0f);
            kernels::multiplyAccumulate(delayLine.getReadPointer(0) + offset(c, 0), 2 * stride, slots.data(),
                                        responses.getReadPointer(0) + offset(c, 0), 2 * stride, count, stride, s,
                                        s + stride, block + 1);
            std::complex<float>* bins = spectrum.getWritePointer(0);
            for (int i = 0; i <= block; ++i)
                bins[i] = {s[i], s[stride + i]};
            fft.inverse(bins, w);

            // The first half completes this block, the second half starts the next one's.
            float* y = output.getWritePointer(c);
            float* tail = overlap.getWritePointer(c);
            quen::ipp::add(w, tail, y, block);
            std::copy_n(w + block, block, tail);
        }
    }

private:
    std::size_t offset(int channel, int slot) const
    {
        return static_cast<std::size_t>(channel * count + slot) * 2 * static_cast<std::size_t>(stride);
    }

    void toPlanar(const std::complex<float>* bins, float* destination, float scale) const
    {
        for (int i = 0; i <= block; ++i)
        {
            destination[i] = bins[i].real() * scale;
            destination[stride + i] = bins[i].imag() * scale;
        }
    }

    const int block, count, stride, channels;
    RealFft fft;
    Signal<> responses, delayLine, overlap, window;
    ComplexSignal spectrum;
    Signal<> sum;
    std::vector<int> slots;
    int newest = 0;
};

// ---- correctness against direct convolution --------------------------------------------------------

constexpr int checkedSamples = 4096;

// The input of the check: long enough that its last checkedSamples outputs see the whole response.
int checkLength(int taps) { return (taps + checkedSamples + 4095) / 4096 * 4096; }

// Direct convolution in double of the check input's last checkedSamples outputs, per channel
// (made once per tap count).
const std::vector<std::vector<double>>& directReference(int taps)
{
    static std::map<int, std::vector<std::vector<double>>> made;
    auto found = made.find(taps);
    if (found != made.end())
        return found->second;
    const Signal<> x = noise(firChannels, checkLength(taps), 7);
    const Signal<> h = decayingResponse(firChannels, taps);
    std::vector<std::vector<double>> y(firChannels, std::vector<double>(checkedSamples));
    for (int c = 0; c < firChannels; ++c)
        for (int i = 0; i < checkedSamples; ++i)
        {
            const int t = x.getNumSamples() - checkedSamples + i;
            double acc = 0.0;
            for (int j = 0; j < taps; ++j)
                acc += static_cast<double>(h.getReadPointer(c)[j]) * x.getReadPointer(c)[t - j];
            y[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = acc;
        }
    return made.emplace(taps, std::move(y)).first->second;
}

// Runs the check input through process(block in, block out) in blocks of blockSize (the same
// delay for both: the reference's latency is its block, which the comparison takes off) and
// returns the largest deviation from direct convolution over the reference's peak.
template <typename Process>
double errorAgainstDirect(int taps, int blockSize, int delay, Process process)
{
    const Signal<> x = noise(firChannels, checkLength(taps), 7);
    Signal<> y(firChannels, x.getNumSamples() + blockSize, 0.0f);
    Signal<> in(firChannels, blockSize), out(firChannels, blockSize);
    for (int start = 0; start + blockSize <= x.getNumSamples() + blockSize; start += blockSize)
    {
        in.clear();
        in.copyRangeFrom(0, x, start, std::min(start + blockSize, x.getNumSamples()));
        process(in, out);
        y.copyRangeFrom(start, out, 0, std::min(blockSize, y.getNumSamples() - start));
    }
    const std::vector<std::vector<double>>& reference = directReference(taps);
    double peak = 0.0, error = 0.0;
    for (int c = 0; c < firChannels; ++c)
        for (int i = 0; i < checkedSamples; ++i)
        {
            const double expected = reference[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
            const int t = x.getNumSamples() - checkedSamples + i + delay;
            peak = std::max(peak, std::abs(expected));
            error = std::max(error, std::abs(expected - y.getReadPointer(c)[t]));
        }
    return error / peak;
}

// ---- the filter and the reference -----------------------------------------------------------------

// The zero-latency filter, stereo, steady state (warmed up before the timed loop).
void BM_FirFilter(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    const int taps = static_cast<int>(state.range(1));
    const Signal<> h = decayingResponse(firChannels, taps);
    {
        FirFilter checked;
        checked.setImpulseResponse(h);
        std::vector<Signal<>> outputs;
        state.counters["error_vs_direct"] = errorAgainstDirect(taps, blockSize, 0, [&](const Signal<>& in, Signal<>& out) {
            checked.processMulti(in, outputs);
            out.copyFrom(0, outputs[0]);
        });
    }

    FirFilter filter;
    filter.setImpulseResponse(h);
    const Signal<> input = noise(firChannels, blockSize);
    std::vector<Signal<>> outputs;
    for (int i = 0; i < 4 * taps / blockSize + 8; ++i)
        filter.processMulti(input, outputs);

    const long long before = quen::bench::allocationCount();
    for (auto _ : state)
    {
        filter.processMulti(input, outputs);
        benchmark::DoNotOptimize(outputs[0].getReadPointer(0));
    }
    reportPerSample(state, blockSize, before);

    // How evenly the work falls on the blocks: per block position in the longest segment's period,
    // the median time of many periods.
    int longest = blockSize;
    for (const FirFilter::Segment& segment : filter.getSegments())
        longest = std::max(longest, segment.blockSize);
    const int period = longest / blockSize;
    std::vector<std::vector<double>> times(static_cast<std::size_t>(period));
    for (int i = 0; i < period * std::max(64, 8192 / period); ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        filter.processMulti(input, outputs);
        times[static_cast<std::size_t>(i % period)].push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    double peak = 0.0, total = 0.0;
    for (std::vector<double>& phase : times)
    {
        std::nth_element(phase.begin(), phase.begin() + static_cast<std::ptrdiff_t>(phase.size() / 2), phase.end());
        peak = std::max(peak, phase[phase.size() / 2]);
        total += phase[phase.size() / 2];
    }
    state.counters["peak_to_mean"] = peak / (total / period);
}

void BM_UniformConvolver(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    const int taps = static_cast<int>(state.range(1));
    const Signal<> h = decayingResponse(firChannels, taps);
    {
        UniformConvolver checked(h, blockSize);
        state.counters["error_vs_direct"] =
            errorAgainstDirect(taps, blockSize, 0, [&](const Signal<>& in, Signal<>& out) { checked.process(in, out); });
    }

    UniformConvolver convolver(h, blockSize);
    const Signal<> input = noise(firChannels, blockSize);
    Signal<> output(firChannels, blockSize);
    for (int i = 0; i < 4 * taps / blockSize + 8; ++i)
        convolver.process(input, output);

    const long long before = quen::bench::allocationCount();
    for (auto _ : state)
    {
        convolver.process(input, output);
        benchmark::DoNotOptimize(output.getReadPointer(0));
    }
    reportPerSample(state, blockSize, before);
}

// One FFT partition of the whole 4096-tap response, overlap-add in blocks of the response's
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

constexpr int firBlocks[] = {32, 64, 128, 512, 1024};
constexpr int firLengths[] = {4096, 9600};

void firArguments(benchmark::internal::Benchmark* b)
{
    for (const int taps : firLengths)
        for (const int block : firBlocks)
            b->Args({block, taps});
}

BENCHMARK(BM_FirFilter)->Apply(firArguments);
BENCHMARK(BM_UniformConvolver)->Apply(firArguments);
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
    for (const int taps : firLengths)
        for (const int block : firBlocks)
        {
            const std::string args = "/" + std::to_string(block) + "/" + std::to_string(taps);
            reporter.printRatio("BM_FirFilter" + args, "BM_UniformConvolver" + args,
                                "zero latency against uniform partitions of the block");
        }
    reporter.printRatio("BM_FirFilter/64/4096", "BM_FftOverlapAdd", "zero latency against one partition of 4096");
    reporter.printRatio("BM_StftRoundTrip", "BM_FrameTransformsOnly", "framing, queues and overlap-add around the transforms");
    benchmark::Shutdown();
    return 0;
}
