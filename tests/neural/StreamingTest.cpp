// Streaming: a network fed one frame per call gives the frames that a direct computation over the
// whole sequence gives, with the delay its file declares; tensors of several frames, reset, and the
// frame-rate bookkeeping of strided and transposed layers.

#include "neural/NeuralModel.h"

#include "NeuralTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace
{
using namespace quen::neural;
using namespace quen::neural::testing;
using quen::audio::Signal;

struct Streamed
{
    Frames frames;
    std::vector<int> perCall;
};

Streamed stream(NeuralModel& model, const Frames& in, int chunk = 1)
{
    Streamed s;
    for (int t = 0; t < in.count; t += chunk)
    {
        const Tensor out = model.run(in.slice(t, std::min(chunk, in.count - t)));
        s.perCall.push_back(out.dim(0));
        s.frames.append(out);
    }
    return s;
}

TEST(Streaming, EncoderDecoderWithSkipsMatchesTheWholeSequence)
{
    for (const char* file : {"skipnet.4096.rna", "skipnet.4097.rna"})
    {
        SCOPED_TRACE(file);
        NeuralModel model;
        ASSERT_TRUE(model.load(fixtureStream(file))) << model.getLoadError();
        const Frames in = randomFrames(41, model.getNumBins(), 1, 31);
        const Streamed out = stream(model, in);

        // Nothing for the declared delay, then exactly one frame per call.
        const int delay = model.getLatencyFrames();
        ASSERT_EQ(1, delay);
        for (int call = 0; call < in.count; ++call)
            EXPECT_EQ(call < delay ? 0 : 1, out.perCall[static_cast<std::size_t>(call)]) << "call " << call;

        const Frames expected = referenceNetwork(model, in);
        ASSERT_GE(expected.count, out.frames.count);
        EXPECT_LT(maxDifference(firstFrames(expected, out.frames.count), out.frames), 1e-5);
    }
}

TEST(Streaming, TensorsOfSeveralFramesGiveTheSameFrames)
{
    NeuralModel single;
    NeuralModel chunked;
    ASSERT_TRUE(single.load(fixtureStream("skipnet.4097.rna")));
    ASSERT_TRUE(chunked.load(fixtureStream("skipnet.4097.rna")));
    const Frames in = randomFrames(30, 16, 1, 32);
    const Frames a = stream(single, in).frames;
    const Streamed b = stream(chunked, in, 3);
    EXPECT_EQ(a.values, b.frames.values);
    EXPECT_EQ(2, b.perCall.front()); // frames 0..2 in: outputs 0 and 1 out
}

TEST(Streaming, TheEnginesBlockPathGivesTheSameFrames)
{
    NeuralModel direct;
    NeuralModel blocks;
    ASSERT_TRUE(direct.load(fixtureStream("skipnet.4097.rna")));
    ASSERT_TRUE(blocks.load(fixtureStream("skipnet.4097.rna")));
    const Frames in = randomFrames(12, 16, 1, 33);
    const Frames expected = stream(direct, in).frames;
    std::vector<float> got;
    for (int t = 0; t < in.count; ++t)
    {
        Signal<> block(1, 16);
        std::copy_n(in.values.begin() + t * 16, 16, block.getWritePointer(0));
        for (const Signal<>& frame : blocks.process(block))
            got.insert(got.end(), frame.getReadPointer(0), frame.getReadPointer(0) + 16);
    }
    EXPECT_EQ(expected.values, got);
}

// The form that writes into the caller's blocks gives bit for bit the frames of the form that
// returns new ones (the tail beyond the bins included), keeps the blocks' storage from call to
// call, keeps blocks beyond the frames, and does not write into a block the caller still shares.
TEST(Streaming, TheBlockPathIntoKeptBlocksGivesTheSameFramesInTheSameStorage)
{
    constexpr int length = 20; // 16 bins, then the tail
    NeuralModel fresh;
    NeuralModel kept;
    ASSERT_TRUE(fresh.load(fixtureStream("skipnet.4097.rna")));
    ASSERT_TRUE(kept.load(fixtureStream("skipnet.4097.rna")));
    const Frames in = randomFrames(12, length, 1, 36);
    std::vector<Signal<>> frames(3); // more blocks than any call returns
    frames[0] = Signal<>(1, 32);     // storage larger than a frame needs, so it is recognised
    const float* storage = frames[0].getReadPointer(0);
    Signal<> held;
    std::vector<float> heldValues;
    for (int t = 0; t < in.count; ++t)
    {
        SCOPED_TRACE(t);
        Signal<> block(1, length);
        std::copy_n(in.values.begin() + t * length, length, block.getWritePointer(0));
        const std::vector<Signal<>> expected = fresh.process(block);
        const std::span<const Signal<>> got = kept.process(block, frames);
        ASSERT_EQ(expected.size(), got.size());
        ASSERT_EQ(3u, frames.size());
        EXPECT_EQ(frames.data(), got.data());
        for (std::size_t i = 0; i < got.size(); ++i)
        {
            ASSERT_EQ(1, got[i].getNumChannels());
            ASSERT_EQ(length, got[i].getNumSamples());
            const std::vector<float> a(expected[i].getReadPointer(0), expected[i].getReadPointer(0) + length);
            const std::vector<float> b(got[i].getReadPointer(0), got[i].getReadPointer(0) + length);
            EXPECT_EQ(a, b);
        }
        EXPECT_TRUE(frames[2].isEmpty());
        if (t < 8)
        {
            EXPECT_EQ(storage, frames[0].getReadPointer(0));
            EXPECT_EQ(32, frames[0].getCapacitySamples());
        }
        else if (t == 8)
        {
            // The caller holds on to the frame: the next call writes a private copy instead.
            held = frames[0];
            heldValues.assign(held.getReadPointer(0), held.getReadPointer(0) + length);
        }
        else if (t == 9)
        {
            EXPECT_NE(held.getReadPointer(0), frames[0].getReadPointer(0));
            EXPECT_EQ(heldValues, std::vector<float>(held.getReadPointer(0), held.getReadPointer(0) + length));
        }
    }
}

TEST(Streaming, ResetReproducesTheOutputsAfterLoading)
{
    for (const char* file : {"skipnet.4097.rna", "all_layers.rna", "halve_double.rna"})
    {
        SCOPED_TRACE(file);
        NeuralModel model;
        ASSERT_TRUE(model.load(fixtureStream(file))) << model.getLoadError();
        const Frames in = randomFrames(17, model.getNumBins(), 1, 34);
        const Streamed first = stream(model, in);
        model.reset();
        const Streamed again = stream(model, in);
        EXPECT_EQ(first.perCall, again.perCall);
        EXPECT_EQ(first.frames.values, again.frames.values);
    }
}

TEST(Streaming, EveryLayerKindInOneNetwork)
{
    NeuralModel model;
    ASSERT_TRUE(model.load(fixtureStream("all_layers.rna"))) << model.getLoadError();
    const Frames in = randomFrames(25, 8, 1, 35);
    const Streamed out = stream(model, in);
    EXPECT_EQ(24, out.frames.count);
    EXPECT_LT(maxDifference(firstFrames(referenceNetwork(model, in), out.frames.count), out.frames), 1e-4);
}

TEST(Streaming, HalvingThenDoublingTheFrameRate)
{
    // input -> conv (KT 1, st 2, toff 1) -> transposed conv (KT 1, st 2) -> output: nothing on the
    // first call, then one frame per call. On odd frames the convolution emits and the transposed
    // convolution queues two frames, releasing the first; on even frames the convolution passes a
    // flush, on which the second is released.
    NeuralModel model;
    ASSERT_TRUE(model.load(fixtureStream("halve_double.rna"))) << model.getLoadError();
    Frames in(8, 4, 1);
    for (int t = 0; t < 8; ++t)
        for (int f = 0; f < 4; ++f)
            in.at(t, f, 0) = static_cast<float>(10 * t + f);
    const Streamed out = stream(model, in);
    EXPECT_EQ((std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1}), out.perCall);
    // Output frame 2m is input frame 2m + 1; output frame 2m + 1 is zeros (one time tap).
    for (int k = 0; k < out.frames.count; ++k)
        for (int f = 0; f < 4; ++f)
            EXPECT_EQ(k % 2 == 0 ? in.at(k + 1, f, 0) : 0.0f, out.frames.at(k, f, 0)) << "frame " << k;
}
} // namespace
