// The equaliser display's refresh at the product's size (404 x 168): three spectra of 2 x 1025
// bins handed in, the curves of five bands recomputed, and the whole display painted offscreen,
// as the editor's 40 ms timer and a band change do. Its own main prints each part's time as a
// share of that period.
#include "ui/DarkTheme.h"
#include "ui/EqualizerCurveEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace
{
constexpr double timerPeriodMs = 40.0;
constexpr int bins = 1025;
constexpr double sampleRate = 48000.0;

quen::audio::Signal<> spectrum(float level, float tilt)
{
    quen::audio::Signal<> s(2, bins);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < bins; ++i)
        {
            const float hz = std::max(static_cast<float>(i) * 24000.0f / (bins - 1), 20.0f);
            const float db = level - tilt * std::log2(hz / 100.0f) + 3.0f * std::sin(static_cast<float>(i + c) * 0.37f);
            s.getWritePointer(c)[i] = std::pow(10.0f, db / 20.0f);
        }
    return s;
}

// The product's display: the dark theme, five bands (one selected), keyboard strip off, grid on.
struct Display
{
    Display()
    {
        editor.setLookAndFeel(&theme);
        editor.setBounds(0, 0, 404, 168);
        editor.sampleRate = sampleRate;
        editor.setFrequencyRange({20.0f, 24000.0f});
        editor.setGainRange({-12.0f, 12.0f});
        editor.setGridStep(0.125f);
        const struct
        {
            int type;
            float frequency, gain;
        } bands[] = {{EqualizerCurveEditor::LowShelf, 120.0f, 4.0f},
                     {EqualizerCurveEditor::Bell, 800.0f, -3.0f},
                     {EqualizerCurveEditor::Bell, 3000.0f, 5.0f},
                     {EqualizerCurveEditor::HighShelf, 9000.0f, -2.0f},
                     {EqualizerCurveEditor::HighPass, 40.0f, 0.0f}};
        for (int id = 0; id < 5; ++id)
        {
            EqualizerCurveEditor::Band b;
            b.type = bands[id].type;
            b.frequency = bands[id].frequency;
            b.gain = bands[id].gain;
            b.colour = juce::Colour::fromHSV(static_cast<float>(id) / 5.0f, 0.6f, 1.0f, 1.0f);
            editor.setBand(id, b);
        }
    }

    void setSpectra()
    {
        const auto levels = editor.getLevelRange();
        editor.setSpectrum(0, input, levels, sampleRate, juce::Colour(0u), juce::Colour(0x80bbac60u), 1.5f);
        editor.setSpectrum(1, output, levels, sampleRate, juce::Colour(0u), juce::Colour(0x80a0a0a0u), 1.5f);
        editor.setSpectrum(2, reverb, levels, sampleRate, juce::Colour(0xffeeac18u), juce::Colour(0u), 1.5f);
    }

    void paint()
    {
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
    }

    ~Display() { editor.setLookAndFeel(nullptr); }

    DarkTheme theme;
    EqualizerCurveEditor editor;
    quen::audio::Signal<> input = spectrum(-20.0f, 3.0f);
    quen::audio::Signal<> output = spectrum(-26.0f, 3.5f);
    quen::audio::Signal<> reverb = spectrum(-40.0f, 4.0f);
    juce::Image image{juce::Image::ARGB, 404, 168, true};
};

// Made in main, while JUCE is initialised.
Display* current = nullptr;

Display& display()
{
    return *current;
}

// What one refresh costs: the timer's three spectra, the band curves and the paint.
void BM_FullRefresh(benchmark::State& state)
{
    Display& d = display();
    for (auto _ : state)
    {
        d.setSpectra();
        d.editor.updateResponseCurves();
        d.paint();
    }
}
BENCHMARK(BM_FullRefresh)->Unit(benchmark::kMillisecond);

void BM_ThreeSpectra(benchmark::State& state)
{
    Display& d = display();
    for (auto _ : state)
        d.setSpectra();
}
BENCHMARK(BM_ThreeSpectra)->Unit(benchmark::kMillisecond);

void BM_FiveBandCurves(benchmark::State& state)
{
    Display& d = display();
    for (auto _ : state)
        d.editor.updateResponseCurves();
}
BENCHMARK(BM_FiveBandCurves)->Unit(benchmark::kMillisecond);

void BM_Paint(benchmark::State& state)
{
    Display& d = display();
    d.setSpectra();
    for (auto _ : state)
        d.paint();
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);

// Remembers each run's milliseconds per iteration.
class ShareReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printShares() const
    {
        for (const auto& [name, ms] : milliseconds)
            std::printf("%-20s %7.3f ms: %5.2f %% of the editor timer's %.0f ms period\n", name.c_str(), ms,
                        100.0 * ms / timerPeriodMs, timerPeriodMs);
    }

private:
    std::map<std::string, double> milliseconds;
};
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Display d;
    current = &d;
    benchmark::Initialize(&argc, argv);
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printShares();
    benchmark::Shutdown();
    return 0;
}
