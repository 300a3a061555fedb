// The shipped Voice model (resources/models/ReclarusDialogue.rna) in the neural engine: it loads
// with the header the dereverberation engine relies on, takes the control layer after "uconv0",
// and streams one dry mask per frame, through the engine's block path, equal to the masks the
// training pipeline's frame-by-frame reference computes from the same file
// (training/voice_reference.py writes them at build time).

#include "neural/ControlLayer.h"
#include "neural/NeuralModel.h"

#include "NeuralTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#ifndef RECLARUS_VOICE_MODEL
#error "RECLARUS_VOICE_MODEL must name the shipped model file"
#endif

namespace
{
using namespace quen::neural;
using quen::audio::Signal;

struct VoiceReference
{
    int frames = 0;
    int inputBins = 0;
    int maskBins = 0;
    int latencyFrames = 0;
    std::vector<float> inputs;
    std::vector<std::vector<float>> masks; // per control bias, (frames - latencyFrames) x maskBins
};

VoiceReference readReference()
{
    std::ifstream in(quen::neural::testing::fixturePath("voice_reference.bin"), std::ios::binary);
    VoiceReference r;
    std::int32_t header[4] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    r.frames = header[0];
    r.inputBins = header[1];
    r.maskBins = header[2];
    r.latencyFrames = header[3];
    if (!in || r.frames < 1 || r.inputBins < 1 || r.maskBins < 1 || r.latencyFrames < 0 || r.latencyFrames >= r.frames)
        return {};
    r.inputs.resize(static_cast<std::size_t>(r.frames) * r.inputBins);
    in.read(reinterpret_cast<char*>(r.inputs.data()), static_cast<std::streamsize>(r.inputs.size() * sizeof(float)));
    for (int b = 0; b < 2; ++b)
    {
        r.masks.emplace_back(static_cast<std::size_t>(r.frames - r.latencyFrames) * r.maskBins);
        in.read(reinterpret_cast<char*>(r.masks.back().data()),
                static_cast<std::streamsize>(r.masks.back().size() * sizeof(float)));
    }
    return in ? r : VoiceReference{};
}

TEST(VoiceModel, LoadsWithTheHeaderTheEngineReliesOn)
{
    NeuralModel model;
    ASSERT_TRUE(model.loadFile(RECLARUS_VOICE_MODEL)) << model.getLoadError();
    EXPECT_EQ(1024, model.getNumBins());
    // The masks may look at most two frames ahead: the engine delays Voice by as many hops.
    EXPECT_GE(model.getLatencyFrames(), 0);
    EXPECT_LE(model.getLatencyFrames(), 2);
    EXPECT_EQ(readReference().latencyFrames, model.getLatencyFrames());
    EXPECT_TRUE(model.insertLayerAfter("uconv0", "control", std::make_shared<ControlLayer>()));
}

TEST(VoiceModel, StreamsOneMaskPerFrameEqualToTheTrainingReference)
{
    const VoiceReference ref = readReference();
    ASSERT_GT(ref.frames, 0) << "voice_reference.bin is missing or short";
    const float biases[2] = {0.0f, -1.0f};
    for (int b = 0; b < 2; ++b)
    {
        SCOPED_TRACE(biases[b]);
        NeuralModel model;
        ASSERT_TRUE(model.loadFile(RECLARUS_VOICE_MODEL)) << model.getLoadError();
        auto control = std::make_shared<ControlLayer>();
        ASSERT_TRUE(model.insertLayerAfter("uconv0", "control", control));
        control->setBias(biases[b]);
        double worst = 0.0;
        for (int t = 0; t < ref.frames; ++t)
        {
            // The engine hands the network all N/2 + 1 bins; it reads the first numBins.
            Signal<> block(1, ref.inputBins);
            std::copy_n(ref.inputs.begin() + static_cast<std::ptrdiff_t>(t) * ref.inputBins, ref.inputBins,
                        block.getWritePointer(0));
            const std::vector<Signal<>> out = model.process(block);
            // Nothing while the network waits for the frames it looks ahead to, then a mask per frame.
            ASSERT_EQ(t < ref.latencyFrames ? 0u : 1u, out.size()) << "frame " << t;
            if (out.empty())
                continue;
            ASSERT_EQ(ref.inputBins, out[0].getNumSamples());
            const float* mask = out[0].getReadPointer(0);
            const float* expected =
                ref.masks[b].data() + static_cast<std::ptrdiff_t>(t - ref.latencyFrames) * ref.maskBins;
            for (int k = 0; k < ref.maskBins; ++k)
            {
                worst = std::max(worst, static_cast<double>(std::abs(mask[k] - expected[k])));
                ASSERT_TRUE(mask[k] >= 0.0f && mask[k] <= 1.0f) << "frame " << t << " bin " << k;
            }
        }
        EXPECT_LT(worst, 1e-4);
    }
}

TEST(VoiceModel, ANegativeControlBiasLowersEveryDryMask)
{
    // The control layer shifts the logits of "uconv0" before the sigmoid, so "Voice detection
    // sensitivity" above 0 (a negative bias) can only remove more.
    const VoiceReference ref = readReference();
    ASSERT_GT(ref.frames, 0);
    double sumAt0 = 0.0;
    double sumAtMinus1 = 0.0;
    for (std::size_t i = 0; i < ref.masks[0].size(); ++i)
    {
        EXPECT_LE(ref.masks[1][i], ref.masks[0][i] + 1e-6f) << "element " << i;
        sumAt0 += ref.masks[0][i];
        sumAtMinus1 += ref.masks[1][i];
    }
    EXPECT_LT(sumAtMinus1, sumAt0 - 0.01 * static_cast<double>(ref.masks[0].size()));
}
} // namespace
