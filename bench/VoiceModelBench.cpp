// The shipped Voice model (resources/models/ReclarusDialogue.rna) in the neural engine: the cost of
// one network frame (one hop of 512 samples at 44.1 and 48 kHz), beside the reference of the same
// run: the stereo STFT work of one hop (a forward and an inverse 2048-point real FFT per channel).
// main prints the ratio and the real-time factor of the network alone at 48 kHz.
//
// Voice mode has to run at 20 times real time or better for stereo at 48 kHz with host blocks of
// 512, one hop per block: the whole hop, network included, within 10.67 ms / 20 = 533 us.

#include "framework/RealFft.h"
#include "framework/Signal.h"
#include "neural/ControlLayer.h"
#include "neural/NeuralModel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#ifndef RECLARUS_VOICE_MODEL
#error "RECLARUS_VOICE_MODEL must name the shipped model file"
#endif

namespace
{
using quen::audio::ComplexSignal;
using quen::audio::RealFft;
using quen::audio::Signal;
using quen::neural::ControlLayer;
using quen::neural::NeuralModel;

constexpr int frameSize = 2048;
constexpr int bins = frameSize / 2 + 1;
constexpr double hopSeconds48k = 512.0 / 48000.0;

Signal<> randomBlock(int channels, int length, unsigned seed, float low, float high)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(low, high);
    Signal<> s(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            s.getWritePointer(c)[i] = dist(rng);
    return s;
}

void BM_VoiceModelFrame(benchmark::State& state)
{
    NeuralModel model;
    if (!model.loadFile(RECLARUS_VOICE_MODEL))
    {
        state.SkipWithError(("cannot load " + std::string(RECLARUS_VOICE_MODEL) + ": " + model.getLoadError()).c_str());
        return;
    }
    model.insertLayerAfter("uconv0", "control", std::make_shared<ControlLayer>());
    // Magnitudes times N/2 of a signal around -30 dBFS; the cost does not depend on the values.
    std::vector<Signal<>> frames;
    for (unsigned k = 0; k < 8; ++k)
        frames.push_back(randomBlock(1, bins, 100 + k, 0.0f, 20.0f));
    std::size_t k = 0;
    for (auto _ : state)
    {
        auto out = model.process(frames[k++ % frames.size()]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StereoHopFfts(benchmark::State& state)
{
    RealFft fft;
    fft.init(frameSize);
    const Signal<> frame = randomBlock(2, frameSize, 7, -1.0f, 1.0f);
    ComplexSignal spectrum(2, bins);
    Signal<> back(2, frameSize);
    for (auto _ : state)
    {
        fft.forward(frame, spectrum);
        fft.inverse(spectrum, back);
        benchmark::DoNotOptimize(back.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations());
}

// Keeps every run's time per frame so that main can print the ratio.
class FrameReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (const auto it = run.counters.find("items_per_second"); it != run.counters.end() && it->second.value > 0.0)
                usPerFrame[run.benchmark_name()] = 1e6 / it->second.value;
        ConsoleReporter::ReportRuns(runs);
    }

    void print() const
    {
        const auto net = usPerFrame.find("BM_VoiceModelFrame"), ffts = usPerFrame.find("BM_StereoHopFfts");
        if (net == usPerFrame.end() || ffts == usPerFrame.end())
            return;
        std::printf("Voice network %.1f us per frame, stereo hop FFTs %.1f us: ratio %.1f; "
                    "the network alone runs at %.0f x real time at 48 kHz\n",
                    net->second, ffts->second, net->second / ffts->second, hopSeconds48k * 1e6 / net->second);
    }

private:
    std::map<std::string, double> usPerFrame;
};
} // namespace

BENCHMARK(BM_VoiceModelFrame);
BENCHMARK(BM_StereoHopFfts);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.print();
    benchmark::Shutdown();
    return 0;
}
