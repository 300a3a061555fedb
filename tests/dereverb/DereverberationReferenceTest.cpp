// The conventional ("Other") estimate frame by frame against an independent implementation of its
// per-frame formulas (make_reference.py, numpy): 240 frames of a stereo reverberant input under
// several settings (reverb times, input reverb levels, smoothing, the emphasis curve, both
// outputs). Each frame's output spectrum must equal the input times the reference gain, and the
// reverb spectrum the engine shows must equal the reference, to 1e-5 relative. Any constant of the
// estimate (weights, floors, the hold threshold, attack, release, decay, caps, the smoothing
// kernel, the emphasis bands) moves these frames by far more.

#include "EngineTestSupport.h"

#include "dereverb/ReverbTimeEstimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace quen::audio;
using namespace quen::audio::dereverbtest;

// The engine with its per-frame step in reach: spectra go in one at a time, as the STFT framework
// would hand them over.
class FrameEngine : public Dereverberation
{
public:
    using Dereverberation::processSpectrum;
};

// One fixture file: frames x channels x values, float32.
struct Frames
{
    int frames = 0;
    int channels = 0;
    int bins = 0;
    std::vector<float> values;

    bool read(const std::string& path, int valuesPerBin)
    {
        std::ifstream in(path, std::ios::binary);
        std::int32_t header[3] = {};
        if (!in.read(reinterpret_cast<char*>(header), sizeof(header)) || header[0] <= 0 || header[1] <= 0 || header[2] <= 0)
            return false;
        frames = header[0];
        channels = header[1];
        bins = header[2];
        values.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels * bins * valuesPerBin));
        return static_cast<bool>(in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float))));
    }
};

std::string referencePath(const std::string& name)
{
    return std::string(DEREVERB_REFERENCE_DIR) + "/" + name;
}

// Where the engine is furthest from the reference, relative to the reference's scale.
struct Worst
{
    double error = 0.0;
    int frame = -1;
    int channel = -1;
    int bin = -1;

    void note(double e, int f, int c, int k)
    {
        if (e > error)
            *this = {e, f, c, k};
    }
};

std::ostream& operator<<(std::ostream& out, const Worst& w)
{
    return out << w.error << " at frame " << w.frame << ", channel " << w.channel << ", bin " << w.bin;
}

TEST(DereverberationReference, OtherModeMatchesTheFormulasFrameByFrame)
{
    Frames input;
    ASSERT_TRUE(input.read(referencePath("input.bin"), 2));
    std::ifstream settings(referencePath("settings.txt"));
    ASSERT_TRUE(settings);

    int settingCount = 0;
    std::string line;
    while (std::getline(settings, line))
    {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        SCOPED_TRACE(name);
        ++settingCount;

        FrameEngine engine;
        std::string assignment;
        while (fields >> assignment)
        {
            const auto equals = assignment.find('=');
            ASSERT_NE(std::string::npos, equals) << assignment;
            set(engine, std::stoi(assignment.substr(0, equals)), std::stof(assignment.substr(equals + 1)));
        }
        ASSERT_TRUE(prepare(engine, input.channels, 48000.0)); // builds the kernel and the weights

        Frames expected;
        ASSERT_TRUE(expected.read(referencePath(name + ".bin"), 2)); // the gain and the reverb spectrum
        ASSERT_EQ(input.frames, expected.frames);
        ASSERT_EQ(input.channels, expected.channels);
        ASSERT_EQ(input.bins, expected.bins);
        const int ch = input.channels;
        const int bins = input.bins;

        Worst output, reverb;
        ComplexSignal spectrum(ch, bins);
        std::list<ComplexSignal> outputs;
        for (int f = 0; f < input.frames; ++f)
        {
            const float* in = &input.values[static_cast<std::size_t>(f) * static_cast<std::size_t>(ch * bins * 2)];
            for (int c = 0; c < ch; ++c)
                for (int k = 0; k < bins; ++k)
                    spectrum.getWritePointer(c)[k] = {in[(c * bins + k) * 2], in[(c * bins + k) * 2 + 1]};
            outputs.clear();
            engine.processSpectrum(outputs, spectrum, Signal<>(), false);
            ASSERT_EQ(1u, outputs.size()) << "frame " << f;
            const ComplexSignal& y = outputs.front();
            const Signal<> shown = engine.getReverbSpectrum();
            ASSERT_EQ(ch, shown.getNumChannels());

            const float* gain = &expected.values[static_cast<std::size_t>(f) * static_cast<std::size_t>(ch * bins * 2)];
            const float* reverbExpected = gain + ch * bins;
            for (int c = 0; c < ch; ++c)
            {
                // The reverb spectrum relative to its frame's largest value, so that the smallest
                // values are not held to more digits than a float has.
                double peak = 0.0;
                for (int k = 0; k < bins; ++k)
                    peak = std::max(peak, static_cast<double>(std::abs(reverbExpected[c * bins + k])));
                for (int k = 0; k < bins; ++k)
                {
                    const std::complex<double> x = spectrum.getReadPointer(c)[k];
                    const double g = gain[c * bins + k];
                    const std::complex<double> out = y.getReadPointer(c)[k];
                    // The output relative to the input's magnitude and the gain's scale (at least 1).
                    if (std::abs(x) > 0.0)
                        output.note(std::abs(out - x * g) / (std::abs(x) * std::max(1.0, g)), f, c, k);
                    else
                        output.note(std::abs(out), f, c, k);
                    const double r = reverbExpected[c * bins + k];
                    reverb.note(std::abs(shown.getReadPointer(c)[k] - r) / std::max(std::abs(r), 1e-3 * peak + 1e-30), f, c, k);
                }
            }
        }
        EXPECT_LE(output.error, 1e-5) << "output: " << output;
        EXPECT_LE(reverb.error, 1e-5) << "reverb spectrum: " << reverb;
    }
    EXPECT_EQ(4, settingCount);
}
// The reverb-time estimator fed the same frames' magnitudes: its estimate after every frame
// follows the reference, which pins its band, history, floor, thresholds and histogram rule.
TEST(DereverberationReference, ReverbTimeEstimatesMatchTheFormulasFrameByFrame)
{
    Frames input;
    ASSERT_TRUE(input.read(referencePath("input.bin"), 2));
    Frames expected;
    ASSERT_TRUE(expected.read(referencePath("estimator.bin"), 1));
    ASSERT_EQ(input.frames, expected.frames);

    ReverbTimeEstimator estimator;
    estimator.prepare(input.channels, 48000.0, input.bins, 512);
    Signal<> magnitude(input.channels, input.bins);
    Worst worst;
    std::vector<float> distinct;
    for (int f = 0; f < input.frames; ++f)
    {
        const float* in = &input.values[static_cast<std::size_t>(f) * static_cast<std::size_t>(input.channels * input.bins * 2)];
        for (int c = 0; c < input.channels; ++c)
            for (int k = 0; k < input.bins; ++k)
            {
                const float re = in[(c * input.bins + k) * 2];
                const float im = in[(c * input.bins + k) * 2 + 1];
                magnitude.getWritePointer(c)[k] = std::sqrt(re * re + im * im);
            }
        const float estimate = estimator.update(magnitude);
        const float reference = expected.values[static_cast<std::size_t>(f)];
        worst.note(std::abs(static_cast<double>(estimate) - reference) / reference, f, 0, 0);
        if (distinct.empty() || distinct.back() != reference)
            distinct.push_back(reference);
    }
    EXPECT_LE(worst.error, 1e-5) << worst;
    EXPECT_GT(distinct.size(), 10u) << "the input must move the estimate many times";
}
} // namespace
