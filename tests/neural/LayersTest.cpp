// The layers that do not convolve, against direct loops and the values worked out by hand:
// activations, dense, norm, fixation, concatenation, control and fill-mask.

#include "neural/ActivationLayers.h"
#include "neural/AffineLayers.h"
#include "neural/ConcatLayer.h"
#include "neural/ControlLayer.h"
#include "neural/DenseLayer.h"
#include "neural/FillMaskLayer.h"
#include "neural/InputLayer.h"
#include "neural/OutputLayer.h"

#include "NeuralTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace quen::neural;
using namespace quen::neural::testing;

// Each layer gets the same values, and its float output is compared with the formula evaluated in
// double precision. The inputs include points on both sides of zero, beyond the sigmoid's limits
// of -10 and 10, and around the logarithm's floor of 0.001.
TEST(ActivationLayers, MatchTheirFormulas)
{
    struct Case
    {
        const char* what;
        // Builds the layer inside the rig it is given. Behind this signature the layer types look
        // alike, so one loop can run all cases.
        std::function<BaseLayer&(LayerRig&)> make;
        std::function<double(double)> formula;
        int type;
    };
    // The type_identity tag passes the layer type to a generic lambda as an ordinary argument. The
    // inner lambda copies the record, which must outlive this call, and names its return type so
    // that it gives back a reference to the layer held by the rig instead of trying to copy it.
    const auto rigged = [](auto tag, RecordBytes record) {
        using T = typename decltype(tag)::type;
        return [record](LayerRig& rig) -> BaseLayer& { return rig.add<T>("act", record); };
    };
    const RecordBytes plain = RecordBytes().name("input");
    const Case cases[] = {
        {"ReLU", rigged(std::type_identity<ReLULayer>{}, plain), [](double x) { return std::max(x, 0.0); }, 4},
        {"LeakyReLU 0.1", rigged(std::type_identity<LeakyReLULayer>{}, RecordBytes().name("input").f32(0.1f)),
         [](double x) { return x >= 0 ? x : 0.1 * x; }, 4},
        {"LeakyReLU -2", rigged(std::type_identity<LeakyReLULayer>{}, RecordBytes().name("input").f32(-2.0f)),
         [](double x) { return x >= 0 ? x : -2.0 * x; }, 4},
        {"ELU", rigged(std::type_identity<ELULayer>{}, plain), [](double x) { return x >= 0 ? x : std::expm1(x); }, 5},
        {"Sigmoid", rigged(std::type_identity<SigmoidLayer>{}, plain),
         [](double x) { return 1.0 / (1.0 + std::exp(-std::clamp(x, -10.0, 10.0))); }, 6},
        {"Log", rigged(std::type_identity<LogLayer>{}, plain), [](double x) { return std::log(std::max(x, 0.001)); }, 13},
    };
    // The values of the hand-worked cases, then a spread of random ones, in frames of 3 bins x 2 channels.
    std::vector<float> x = {-1, 0, 2, 50, -50, 10, 0.0005f, -5, 0.001f, 1e-8f, -1e-8f, 3};
    const std::vector<float> more = randomValues(36, 12);
    for (const float v : more)
        x.push_back(8.0f * v);
    // 12 listed values and 36 random ones make 48, which is 8 frames of 3 bins with 2 channels.
    // The division only comes out even while the number of values stays a multiple of 6.
    const Frames in{static_cast<int>(x.size() / 6), 3, 2};

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LayerRig rig;
        BaseLayer& layer = c.make(rig);
        EXPECT_EQ(c.type, layer.getType());
        Capture capture(layer);
        Frames input = in;
        input.values = x;
        rig.input->process(input.slice(0, input.count), nullptr);
        // Fatal, because the loop below indexes the captured values by the input's positions.
        ASSERT_EQ(input.count, capture.frames.count);
        // The tolerance is absolute near zero and relative for large results: 2e-6 for an output
        // of 0, about 1e-4 for an output of 50.
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(c.formula(x[i]), capture.frames.values[i], 2e-6 * (1.0 + std::abs(c.formula(x[i])))) << "x = " << x[i];
    }
}

TEST(ActivationLayers, HandWorkedValues)
{
    // Lays the values out as the bins of one single-channel frame and returns the outputs by
    // value, since the rig and the capture end with the call. The capture is attached before the
    // frame is sent, so it sees the output.
    const auto run = [](auto tag, RecordBytes record, std::vector<float> values) {
        using T = typename decltype(tag)::type;
        LayerRig rig;
        Capture capture(rig.add<T>("act", record));
        rig.input->process(makeTensor({1, static_cast<int>(values.size()), 1}, values), nullptr);
        return capture.frames.values;
    };
    const RecordBytes plain = RecordBytes().name("input");
    EXPECT_EQ((std::vector<float>{0, 0, 2}), run(std::type_identity<ReLULayer>{}, plain, {-1, 0, 2}));
    const auto leaky = run(std::type_identity<LeakyReLULayer>{}, RecordBytes().name("input").f32(0.1f), {-1, 0, 2});
    EXPECT_FLOAT_EQ(-0.1f, leaky[0]);
    EXPECT_EQ(0.0f, leaky[1]);
    EXPECT_EQ(2.0f, leaky[2]);
    const auto elu = run(std::type_identity<ELULayer>{}, plain, {-1, 2});
    // This is exp(-1) - 1. Positive inputs pass through unchanged, as the next line checks.
    EXPECT_NEAR(-0.632120559, elu[0], 1e-6);
    EXPECT_FLOAT_EQ(2.0f, elu[1]);
    const auto sigmoid = run(std::type_identity<SigmoidLayer>{}, plain, {0, 50, 10});
    EXPECT_FLOAT_EQ(0.5f, sigmoid[0]);
    EXPECT_EQ(sigmoid[2], sigmoid[1]); // limited to 10
    // 1 / (1 + exp(-10)), the highest value this layer gives: an input of 50 is limited to 10
    // before the exponential.
    EXPECT_NEAR(0.9999546, sigmoid[1], 1e-6);
    const auto log = run(std::type_identity<LogLayer>{}, plain, {0, -5});
    // The logarithm of 0.001, the floor to which 0 and negative inputs are raised, so neither
    // gives an infinity or a NaN.
    EXPECT_NEAR(-6.9077553, log[0], 1e-5);
    EXPECT_EQ(log[0], log[1]);
}

TEST(DenseLayer, MixesBinsPerChannel)
{
    // F = 2, Ch = 1, weights [1, 2, 3, 4]: [a, b] -> [a + 2b, 3a + 4b].
    {
        LayerRig rig;
        Capture capture(rig.add<DenseLayer>("d", RecordBytes().name("input").i8(3).i8(-4).tensor({2, 2}, {1, 2, 3, 4})));
        rig.input->process(makeTensor({1, 2, 1}, {5, 7}), nullptr);
        // 5 + 2 * 7 = 19 and 3 * 5 + 4 * 7 = 43. The two int8 values ahead of the weights, 3 and
        // -4, take no part in the result.
        EXPECT_EQ((std::vector<float>{19, 43}), capture.frames.values);
    }
    struct Case
    {
        // A frame needs bins * bins * channels weights. The extra ones are appended to check that
        // a longer tensor is accepted and its surplus ignored: the case with 33 bins loads 1089 +
        // 4 values.
        int bins, channels, frames, extraWeights;
    };
    for (const Case c : {Case{7, 1, 3, 0}, Case{5, 3, 2, 0}, Case{33, 1, 2, 4}, Case{16, 8, 1, 0}})
    {
        SCOPED_TRACE("bins " + std::to_string(c.bins) + ", channels " + std::to_string(c.channels));
        const auto weights = randomValues(static_cast<std::size_t>(c.bins * c.bins * c.channels + c.extraWeights), 13);
        const Frames in = randomFrames(c.frames, c.bins, c.channels, 14);
        LayerRig rig;
        // The weights go in as a flat list here and as {2, 2} above; the layer goes by their
        // number, not their shape. The stored values are read back only to show that the record
        // was parsed in the right order.
        auto& dense = rig.add<DenseLayer>("d", RecordBytes().name("input").i8(1).i8(2).tensor({static_cast<int>(weights.size())}, weights));
        EXPECT_EQ((std::array<int, 2>{1, 2}), dense.getStoredValues());
        Capture capture(dense);
        rig.input->process(in.slice(0, in.count), nullptr);
        EXPECT_LT(maxDifference(referenceDense(in, weights), capture.frames), 1e-5 * c.bins);
    }
    // Fewer weights than the frame needs: refused, never read past the weights.
    LayerRig rig;
    // Loading succeeds because the record does not say how many bins a frame will have. Only the
    // first frame shows that 2 bins of 1 channel need 4 weights while there are 3.
    auto& small = rig.add<DenseLayer>("d", RecordBytes().name("input").i8(0).i8(0).tensor({3}, {1, 2, 3}));
    EXPECT_THROW(small.process(makeTensor({1, 2, 1}, {1, 1}), nullptr), std::invalid_argument);
}

TEST(AffineLayers, ScaleAndOffsetPerChannelOrPerBin)
{
    // The hand-worked pair: the same numbers in opposite record order give the same result.
    {
        LayerRig rig;
        Capture norm(rig.add<NormLayer>("n", RecordBytes().name("input").tensor({1}, {1}).tensor({1}, {2})));
        Capture fixation(rig.add<FixationLayer>("f", RecordBytes().name("input").tensor({1}, {2}).tensor({1}, {1})));
        rig.input->process(makeTensor({1, 1, 1}, {3}), nullptr);
        // 3 * 2 + 1 = 7 for both layers. The norm's record holds the offset first and the factor
        // second, the fixation's record the other way round, so a mix-up would give 3 * 1 + 2 = 5.
        EXPECT_EQ((std::vector<float>{7}), norm.frames.values);
        EXPECT_EQ((std::vector<float>{7}), fixation.frames.values);
    }
    const Frames in = randomFrames(3, 5, 4, 15);
    const auto perChannel = randomValues(4, 16);
    const auto perChannelOffset = randomValues(4, 17);
    const auto perBin = randomValues(20, 18);
    const auto perBinOffset = randomValues(20, 19);
    LayerRig rig;
    // The norm has one factor and one offset per channel, shared by the bins; the fixation has one
    // pair for each of the 5 * 4 = 20 values of a frame. The shapes {1, 4} and {20} show that the
    // number of coefficients counts and not how they are arranged.
    Capture norm(rig.add<NormLayer>("n", RecordBytes().name("input").tensor({4}, perChannelOffset).tensor({1, 4}, perChannel)));
    Capture fixation(rig.add<FixationLayer>("f", RecordBytes().name("input").tensor({5, 4}, perBin).tensor({20}, perBinOffset)));
    rig.input->process(in.slice(0, in.count), nullptr);
    EXPECT_LT(maxDifference(referenceAffine(in, perChannel, perChannelOffset, false), norm.frames), 1e-6);
    EXPECT_LT(maxDifference(referenceAffine(in, perBin, perBinOffset, true), fixation.frames), 1e-6);

    // Frames larger than the coefficients: refused.
    EXPECT_THROW(rig.layers.at("n")->process(Tensor({1, 5, 6}), nullptr), std::invalid_argument);
    // 6 bins of 4 channels need 24 coefficients and the layer has 20. The norm above is refused
    // for its 6 channels against 4 coefficients.
    EXPECT_THROW(rig.layers.at("f")->process(Tensor({1, 6, 4}), nullptr), std::invalid_argument);
}

TEST(ConcatLayer, WaitsForEveryInputAndJoinsChannels)
{
    LayerRig rig;
    // The two layers serve here as senders: the test calls the concatenation directly and passes
    // their addresses, which is how it finds the slot a tensor belongs to. The rig's own input is
    // never fed.
    auto& a = rig.add<ReLULayer>("a", RecordBytes().name("input"));
    auto& b = rig.add<ControlLayer>("b", RecordBytes().name("input"));
    auto& concat = rig.add<ConcatLayer>("cat", RecordBytes().i16(2).name("a").name("b"));
    Capture capture(concat);
    EXPECT_EQ((std::vector<BaseLayer*>{&a, &b}), concat.getInputs());

    // The first input delivers a frame of 3 channels, the second none: nothing yet.
    EXPECT_FALSE(concat.process(makeTensor({1, 2, 3}, {1, 2, 3, 4, 5, 6}), &a));
    EXPECT_EQ(0, capture.frames.count);
    // The second delivers two frames of 5 channels in one tensor: one frame out, one kept.
    const auto second = randomValues(20, 20);
    EXPECT_TRUE(concat.process(makeTensor({2, 2, 5}, second), &b));
    ASSERT_EQ(1, capture.frames.count);
    EXPECT_EQ(8, capture.frames.channels);
    EXPECT_EQ(1, concat.getNumQueued(1));
    // Channels are joined within each bin, the first input's three followed by the second's five,
    // and not as one whole frame after the other.
    const std::vector<float> expected = {1, 2, 3, second[0], second[1], second[2], second[3], second[4],
                                         4, 5, 6, second[5], second[6], second[7], second[8], second[9]};
    EXPECT_EQ(expected, capture.frames.values);

    // A sender that is not an input is ignored.
    EXPECT_FALSE(concat.process(makeTensor({1, 2, 3}, {0, 0, 0, 0, 0, 0}), &concat));
    EXPECT_EQ(0, concat.getNumQueued(0));

    // The kept frame pairs with the next frame of the first input.
    concat.process(makeTensor({1, 2, 3}, {7, 8, 9, 10, 11, 12}), &a);
    ASSERT_EQ(2, capture.frames.count);
    EXPECT_EQ(7.0f, capture.frames.at(1, 0, 0));
    // A frame of the second input is 2 * 5 = 10 values, so its kept frame starts at second[10]. In
    // the output it comes after the first input's three channels, at channel 3.
    EXPECT_EQ(second[10], capture.frames.at(1, 0, 3));

    // Puts a frame in the queue that has no partner yet, so that the reset has something to drop.
    concat.process(makeTensor({1, 2, 3}, {0, 0, 0, 0, 0, 0}), &a);
    concat.reset();
    EXPECT_EQ(0, concat.getNumQueued(0));
}

TEST(ConcatLayer, EmitsSeveralFramesAtOnceAndKeepsQueuedFramesIntact)
{
    LayerRig rig;
    auto& a = rig.add<ReLULayer>("a", RecordBytes().name("input"));
    auto& b = rig.add<ReLULayer>("b", RecordBytes().name("input"));
    auto& concat = rig.add<ConcatLayer>("cat", RecordBytes().i16(2).name("a").name("b"));
    Capture capture(concat);
    Tensor frame = makeTensor({1, 1, 1}, {1});
    concat.process(frame, &a);
    frame.data()[0] = 2; // the sender writes its tensor again: the queued frame must not change
    concat.process(frame, &a);
    concat.process(makeTensor({3, 1, 1}, {10, 20, 30}), &b);
    // The two complete pairs leave together in one tensor of two frames, not in two calls. The 30
    // has no partner and stays behind.
    EXPECT_EQ((std::vector<int>{2}), capture.framesPerCall);
    EXPECT_EQ((std::vector<float>{1, 10, 2, 20}), capture.frames.values);
}

TEST(ConcatLayer, AnInputNamedTwiceFillsBothSlots)
{
    LayerRig rig;
    auto& a = rig.add<ReLULayer>("a", RecordBytes().name("input"));
    auto& b = rig.add<ReLULayer>("b", RecordBytes().name("input"));
    auto& concat = rig.add<ConcatLayer>("cat", RecordBytes().i16(3).name("a").name("b").name("a"));
    EXPECT_EQ(1u, a.getSuccessors().size()); // subscribed once
    Capture capture(concat);
    // Going through the rig's input checks the real path: one frame from "a" has to fill slots 0
    // and 2, while "b" fills slot 1. If "a" delivered twice per frame, surplus frames would remain
    // in those slots.
    for (int i = 0; i < 3; ++i)
        rig.input->process(makeTensor({1, 2, 1}, {static_cast<float>(i), 5}), nullptr);
    EXPECT_EQ(3, capture.frames.count);
    EXPECT_EQ(3, capture.frames.channels);
    EXPECT_EQ((std::vector<float>{2, 2, 2, 5, 5, 5}),
              std::vector<float>(capture.frames.values.end() - 6, capture.frames.values.end()));
    EXPECT_EQ(0, concat.getNumQueued(0));
    EXPECT_EQ(0, concat.getNumQueued(2));
    (void) b;
}

TEST(ConcatLayer, RecordsOutOfRangeAreRefused)
{
    for (const int count : {0, -3})
    {
        LayerRig rig;
        EXPECT_THROW(rig.add<ConcatLayer>("cat", RecordBytes().i16(count)), std::runtime_error);
    }
    LayerRig rig;
    // Inputs are looked up by name while the record is loaded, so a layer can only join layers
    // that already exist. The next record promises two names and ends after one.
    EXPECT_THROW(rig.add<ConcatLayer>("cat", RecordBytes().i16(2).name("input").name("later")), std::runtime_error);
    EXPECT_THROW(rig.add<ConcatLayer>("cat", RecordBytes().i16(2).name("input")), std::runtime_error);
}

TEST(ControlAndFillMaskLayers, BiasAndPassThrough)
{
    LayerRig rig;
    auto& control = rig.add<ControlLayer>("c", RecordBytes().name("input"));
    EXPECT_EQ(0.0f, control.getBias());
    Capture controlled(control);
    // Attached to the same input as the control layer, so the bias set below must show in one
    // capture and leave the other unchanged.
    auto& fill = rig.add<FillMaskLayer>("m", RecordBytes().name("input"));
    Capture filled(fill);
    const Tensor frame = makeTensor({1, 3, 1}, {1, -2, 0.25f});

    rig.input->process(frame, nullptr);
    EXPECT_EQ((std::vector<float>{1, -2, 0.25f}), controlled.frames.values);
    control.setBias(-0.5f);
    rig.input->process(frame, nullptr);
    // The capture keeps both frames; skipping three values leaves the second one, with -0.5 added
    // to each value. The first frame, sent before the bias was set, is not changed afterwards.
    EXPECT_EQ((std::vector<float>{0.5f, -2.5f, -0.25f}),
              std::vector<float>(controlled.frames.values.begin() + 3, controlled.frames.values.end()));
    EXPECT_EQ((std::vector<float>{1, -2, 0.25f, 1, -2, 0.25f}), filled.frames.values);

    // Made without a rig or a record: a control layer can exist outside a graph, and then it has
    // no inputs.
    const ControlLayer standalone;
    EXPECT_EQ(controlLayerType, standalone.getType());
    EXPECT_TRUE(standalone.getInputs().empty());
}
TEST(OutputLayer, CollectsArrivalsInOrder)
{
    LayerRig rig;
    OutputLayer output(*rig.input);
    EXPECT_FALSE(output.collect().hasStorage()); // nothing arrived: an empty tensor

    EXPECT_TRUE(output.process(makeTensor({1, 2, 1}, {1, 2}), rig.input));
    EXPECT_TRUE(output.process(makeTensor({2, 2, 1}, {3, 4, 5, 6}), rig.input));
    // Joins the arrivals along the frame axis, 1 + 2 = 3 frames, and empties the layer, so the
    // next call starts from nothing.
    const Tensor both = output.collect();
    EXPECT_EQ((std::vector<int>{3, 2, 1}), shapeOf(both));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), std::vector<float>(both.data(), both.data() + 6));
    EXPECT_EQ(0, output.getNumCollected());

    // An arrival of another frame size (possible only in a graph changed after loading) is cut to
    // the room the first arrival's size leaves.
    output.process(makeTensor({1, 2, 1}, {1, 2}), rig.input);
    output.process(makeTensor({1, 3, 1}, {3, 4, 5}), rig.input);
    const Tensor cut = output.collect();
    EXPECT_EQ((std::vector<int>{2, 2, 1}), shapeOf(cut));
    // Two frames at the first arrival's two values each leave room for 4. The first arrival takes
    // 2, so only 3 and 4 of the second fit and the 5 is dropped.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(cut.data(), cut.data() + 4));

    output.process(makeTensor({1, 1, 1}, {9}), rig.input);
    // Reset discards what has arrived but was not collected, so the 9 must not turn up in the next
    // result.
    output.reset();
    EXPECT_FALSE(output.collect().hasStorage());
}
} // namespace
