// The convolution layers against direct loops over whole sequences: strides, dilations, time
// offsets, both weight layouts, both product kernels, frames fed singly and several per tensor;
// and the stream protocol (flushes, the transposed convolution's queue, reset).

#include "neural/ConvLayer.h"
#include "neural/InputLayer.h"
#include "neural/PackedMatrix.h"
#include "neural/TransposedConvLayer.h"

#include "NeuralTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace quen::neural;
using namespace quen::neural::testing;

// One row of the table below. The kernel sizes and channel counts stand in the order of the weight
// tensor's axes, {kt, kf, cin, cout}; bins and frames give the size of the random input sequence.
struct ConvCase
{
    const char* what;
    int kt, kf, cin, cout;
    // In braces: time stride, frequency stride, time dilation, frequency dilation, time offset.
    // Empty braces take the defaults, which behave as strides and dilations of 1 and offset 0, as
    // the hand-worked taps show.
    ConvSettings settings;
    bool bias;
    int bins, frames;
};

// ResetReproducesTheOutputsAfterLoading picks row 7 by its index, so new rows belong at the end; a
// row inserted earlier would silently change what that test covers.
const ConvCase convCases[] = {
    {"1x1", 1, 1, 1, 1, {}, true, 8, 5},
    {"three time taps", 3, 3, 2, 4, {}, true, 10, 7},
    {"even frequency kernel", 2, 4, 3, 5, {}, false, 9, 6},
    {"strided in time and frequency", 2, 3, 4, 8, {2, 2, 1, 1, 1}, true, 16, 9},
    {"frequency stride 3, a partial panel", 1, 5, 3, 17, {1, 3, 1, 1, 0}, true, 14, 4},
    {"time dilation", 2, 2, 2, 3, {1, 1, 2, 1, 0}, true, 6, 7},
    {"frequency dilation", 2, 3, 2, 2, {1, 1, 1, 2, 0}, false, 11, 5},
    {"offset, stride 3 and both dilations", 3, 3, 5, 24, {3, 1, 2, 2, 2}, true, 12, 14},
    {"one output channel (narrow product)", 1, 3, 16, 1, {}, true, 20, 3},
    {"kernel wider than the frame", 2, 5, 2, 9, {}, true, 2, 4},
    {"offset 2 at stride 1", 1, 3, 1, 2, {1, 1, 1, 1, 2}, false, 5, 6},
    {"wide channels", 2, 3, 32, 40, {1, 2, 1, 1, 0}, true, 32, 3},
};

// The record after the type: input name, weights in the version's layout, bias, five int8.
RecordBytes convRecord(const Tensor& weights, const Tensor& bias, const ConvSettings& s, int version)
{
    // Records up to version 4096 hold the last two weight axes in the opposite order. Swapping
    // them here lets the tests state their weights once as {kt, kf, cin, cout} and expect the same
    // output from either layout. The five int8 values must keep this order.
    return RecordBytes()
        .name("input")
        .tensor(version <= 4096 ? swapLastTwo(weights) : weights)
        .tensor(bias)
        .i8(s.timeStride)
        .i8(s.freqStride)
        .i8(s.timeDilation)
        .i8(s.freqDilation)
        .i8(s.timeOffset);
}

// Feeds the sequence in tensors of `chunk` frames (0: one tensor per frame, then two, three, ...).
void feed(BaseLayer& layer, const Frames& in, int chunk)
{
    // With chunk 0, seven frames go out as tensors of 1, 2, 3 and 1: the size grows by one each
    // time and is cut to what is left. The loop adds the old size to first before it picks the
    // next one, so no frame is skipped or repeated.
    for (int first = 0, size = 1; first < in.count; first += size, size = chunk > 0 ? chunk : size + 1)
    {
        size = std::min(size, in.count - first);
        layer.process(in.slice(first, size), nullptr);
    }
}

// The reference result is computed once per case, and each combination of record version, product
// kernel and tensor size must reproduce it. A new rig per combination means that no history
// carries over from the previous one.
TEST(ConvLayer, MatchesDirectConvolution)
{
    for (const ConvCase& c : convCases)
    {
        // Weights, bias and input use different seeds so that they are not copies of one another,
        // and the seeds are fixed so that a failure can be repeated.
        const Tensor weights = makeTensor({c.kt, c.kf, c.cin, c.cout},
                                          randomValues(static_cast<std::size_t>(c.kt * c.kf * c.cin * c.cout), 1));
        // A tensor without elements is how a record says that the layer has no bias.
        const Tensor bias = c.bias ? makeTensor({c.cout}, randomValues(static_cast<std::size_t>(c.cout), 2)) : Tensor({0});
        const Frames in = randomFrames(c.frames, c.bins, c.cin, 3);
        const Frames expected = referenceConv(in, weights, bias, c.settings);

        for (const int version : {4096, 4097, 4200})
            for (const auto kernels : availableKernels())
                for (const int chunk : {1, 0})
                {
                    SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version) + ", " + kernelName(kernels) +
                                 (chunk == 1 ? ", single frames" : ", growing tensors"));
                    // Set before the rig builds the layer, so that loading and processing run with
                    // the same kernels.
                    PackedMatrix::useKernels(kernels);
                    LayerRig rig;
                    auto& conv = rig.add<ConvLayer>("conv", convRecord(weights, bias, c.settings, version), version);
                    Capture capture(conv);
                    feed(*rig.input, in, chunk);
                    // The tolerance grows with the number of products summed into one output
                    // value, because rounding errors add up: 1e-5 for the 1x1 case, but 2 * 3 * 32
                    // = 192 times that for the wide one.
                    EXPECT_LT(maxDifference(expected, capture.frames), 1e-5 * c.kt * c.kf * c.cin);
                    EXPECT_EQ(c.frames - expected.count, capture.flushes); // a flush for every frame without output
                }
    }
    // The kernel set is chosen through a static function and outlives this test, so it is put back
    // for the tests that run afterwards.
    PackedMatrix::useKernels(PackedMatrix::KernelSet::best);
}

TEST(ConvLayer, HandWorkedTaps)
{
    // KT = 3, one bin: tap 0 is the oldest frame, tap 2 the newest; frames before the first are zeros.
    {
        LayerRig rig;
        auto& conv = rig.add<ConvLayer>("c", convRecord(makeTensor({3, 1, 1, 1}, {1, 10, 100}), Tensor({0}), {}, 4097), 4097);
        Capture capture(conv);
        rig.input->process(makeTensor({3, 1, 1}, {1, 2, 3}), nullptr);
        // Powers of ten as taps make the sums readable: 321 is 3 * 100 + 2 * 10 + 1 * 1, with the
        // newest frame on the last tap. The first output, 100, has only the zeros before the
        // sequence under the two older taps.
        EXPECT_EQ((std::vector<float>{100, 210, 321}), capture.frames.values);
    }
    // KF = 4 (g = 2, h = 2): output bin i reads input bins i - 2 .. i + 1. An impulse at bin 3 reaches
    // bins 2..5 with the taps in reverse.
    {
        LayerRig rig;
        auto& conv = rig.add<ConvLayer>("c", convRecord(makeTensor({1, 4, 1, 1}, {1, 10, 100, 1000}), Tensor({0}), {}, 4097), 4097);
        Capture capture(conv);
        rig.input->process(makeTensor({1, 8, 1}, {0, 0, 0, 1, 0, 0, 0, 0}), nullptr);
        // Bin 2 sees the impulse one bin above itself and so under the last tap, 1000; bin 5 sees
        // it two bins below, under the first tap, 1.
        EXPECT_EQ((std::vector<float>{0, 0, 1000, 100, 10, 1, 0, 0}), capture.frames.values);
    }
    // Frequency stride 2: output bin i is centred on input bin 2i + 1.
    {
        LayerRig rig;
        auto& conv = rig.add<ConvLayer>("c", convRecord(makeTensor({1, 1, 1, 1}, {1}), Tensor({0}), {1, 2, 1, 1, 0}, 4097), 4097);
        Capture capture(conv);
        rig.input->process(makeTensor({1, 6, 1}, {10, 11, 12, 13, 14, 15}), nullptr);
        // The inputs are 10 plus their bin number, so the outputs name the bins they came from: 1,
        // 3 and 5.
        EXPECT_EQ((std::vector<float>{11, 13, 15}), capture.frames.values);
    }
}

TEST(ConvLayer, DilationExpandsTheKernelWithZeroTaps)
{
    // Two time taps of two output channels each: [1, 2] and [3, 4]. Time dilation 2 spreads them
    // over (2 - 1) * 2 + 1 = 3 taps with [0, 0] between them, and getWeights returns this expanded
    // kernel and not the stored one.
    const Tensor w = makeTensor({2, 1, 1, 2}, {1, 2, 3, 4});
    LayerRig rig;
    const auto& conv = rig.add<ConvLayer>("c", convRecord(w, Tensor({0}), {1, 1, 2, 1, 0}, 4097), 4097);
    EXPECT_EQ((std::vector<int>{3, 1, 1, 2}), shapeOf(conv.getWeights()));
    EXPECT_EQ((std::vector<float>{1, 2, 0, 0, 3, 4}),
              std::vector<float>(conv.getWeights().data(), conv.getWeights().data() + 6));
}

TEST(ConvLayer, RecordsOutOfRangeAreRefused)
{
    const Tensor w = makeTensor({1, 1, 1, 2}, {1, 2});
    struct Case
    {
        const char* what;
        RecordBytes record;
    };
    // Records that convRecord cannot express are written out byte by byte. In the oversized case
    // 64 taps at dilation 127 expand to 63 * 127 + 1 = 8002 along both axes, about 64 million taps
    // from 4096 stored weights, so a small record must not be able to ask for that much memory.
    const Case cases[] = {
        {"time stride 0", convRecord(w, Tensor({0}), {0, 1, 1, 1, 0}, 4097)},
        {"frequency stride -1", convRecord(w, Tensor({0}), {1, -1, 1, 1, 0}, 4097)},
        {"time dilation 0", convRecord(w, Tensor({0}), {1, 1, 0, 1, 0}, 4097)},
        {"frequency dilation 0", convRecord(w, Tensor({0}), {1, 1, 1, 0, 0}, 4097)},
        {"bias of the wrong size", convRecord(w, makeTensor({3}, {1, 2, 3}), {}, 4097)},
        {"three-dimensional weights", RecordBytes().name("input").tensor({1, 1, 2}, {1, 2}).tensor({0}, {}).i8(1).i8(1).i8(1).i8(1).i8(0)},
        {"kernel without taps", RecordBytes().name("input").tensor({0, 1, 1, 1}, {}).tensor({0}, {}).i8(1).i8(1).i8(1).i8(1).i8(0)},
        {"dilated kernel too large", convRecord(makeTensor({64, 64, 1, 1}, std::vector<float>(4096, 1.0f)), Tensor({0}),
                                                {1, 1, 127, 127, 0}, 4097)},
        {"record ends early", RecordBytes().name("input").tensor(w).tensor({0}, {}).i8(1).i8(1)},
        {"unknown input", RecordBytes().name("nowhere").tensor(w).tensor({0}, {}).i8(1).i8(1).i8(1).i8(1).i8(0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new rig per record, so that whatever a failed load leaves behind cannot be the reason
        // the next one throws.
        LayerRig rig;
        EXPECT_THROW(rig.add<ConvLayer>("c", c.record, 4097), std::runtime_error);
    }
}

TEST(ConvLayer, ResetReproducesTheOutputsAfterLoading)
{
    // This row keeps the most state between frames: three taps at dilation 2 span five frames, and
    // time stride 3 adds a position within the stride. The 14 frames are no multiple of 3, so a
    // reset that forgot that position would shift the second run.
    const ConvCase& c = convCases[7];
    const Tensor weights = makeTensor({c.kt, c.kf, c.cin, c.cout},
                                      randomValues(static_cast<std::size_t>(c.kt * c.kf * c.cin * c.cout), 4));
    const Frames in = randomFrames(c.frames, c.bins, c.cin, 5);
    LayerRig rig;
    auto& conv = rig.add<ConvLayer>("conv", convRecord(weights, Tensor({0}), c.settings, 4097), 4097);
    Capture capture(conv);
    feed(*rig.input, in, 1);
    const Frames first = capture.frames;
    capture.frames = Frames();
    conv.reset();
    feed(*rig.input, in, 1);
    // Compared exactly, without a tolerance, because the same input through the same kernels must
    // repeat the same arithmetic.
    EXPECT_EQ(first.values, capture.frames.values);
}

TEST(ConvLayer, FramesOfAnotherSizeAreRefused)
{
    LayerRig rig;
    auto& conv = rig.add<ConvLayer>("c", convRecord(makeTensor({1, 1, 2, 1}, {1, 1}), Tensor({0}), {}, 4097), 4097);
    EXPECT_THROW(conv.process(Tensor({1, 4, 3}), nullptr), std::invalid_argument); // 3 channels, not 2
    // Only this frame is convolved, so only this one needs defined contents; the other two must be
    // refused by their shape. Its four bins are what the layer holds later frames to.
    Tensor frame({1, 4, 2});
    frame.zero();
    conv.process(frame, nullptr);
    EXPECT_THROW(conv.process(Tensor({1, 5, 2}), nullptr), std::invalid_argument); // the bins are fixed now
}

// ---- transposed convolution --------------------------------------------------------------------

struct TransposedCase
{
    const char* what;
    // Output channels come before input channels here, the reverse of ConvCase, because the
    // transposed weights are laid out as {kt, kf, cout, cin}.
    int kt, kf, cout, cin, timeStride, freqStride, timeOffset;
    bool bias;
    int bins, frames;
};

// The reset test below uses row 7 by its index. The rows cover kernels wider than the stride,
// whose outputs overlap and add up, and a kernel of two bins at stride 3, which leaves output bins
// that no tap reaches.
const TransposedCase transposedCases[] = {
    {"1x1", 1, 1, 1, 1, 1, 1, 0, true, 5, 4},
    {"three frequency taps at stride 2", 1, 3, 2, 3, 1, 2, 0, true, 6, 3},
    {"doubling in time and frequency", 2, 4, 4, 8, 2, 2, 0, false, 8, 5},
    {"first output frame dropped", 3, 4, 3, 5, 2, 2, 1, true, 4, 6},
    {"seventeen output channels", 1, 4, 17, 6, 2, 2, 0, true, 5, 3},
    {"kernel narrower than the stride", 3, 2, 2, 2, 1, 3, 0, false, 4, 5},
    {"one output channel, stride 3", 2, 5, 1, 4, 3, 1, 2, true, 7, 4},
    {"more time taps than the stride", 4, 3, 5, 3, 2, 1, 3, true, 6, 7},
    {"wide channels", 2, 4, 32, 24, 2, 2, 0, true, 16, 3},
};

RecordBytes transposedRecord(const Tensor& weights, const Tensor& bias, int timeStride, int freqStride, int timeOffset)
{
    // The 5 and -6 stand where the convolution's record has its dilations. The reference is not
    // told about them, so the layer has to read past them without refusing them or letting them
    // affect the output.
    return RecordBytes().name("input").tensor(weights).tensor(bias).i8(timeStride).i8(freqStride).i8(5).i8(-6).i8(timeOffset);
}

TEST(TransposedConvLayer, MatchesDirectTransposedConvolution)
{
    for (const TransposedCase& c : transposedCases)
    {
        const Tensor weights = makeTensor({c.kt, c.kf, c.cout, c.cin},
                                          randomValues(static_cast<std::size_t>(c.kt * c.kf * c.cout * c.cin), 6));
        const Tensor bias = c.bias ? makeTensor({c.cout}, randomValues(static_cast<std::size_t>(c.cout), 7)) : Tensor({0});
        const Frames in = randomFrames(c.frames, c.bins, c.cin, 8);
        const Frames expected = referenceTransposedConv(in, weights, bias, c.timeStride, c.freqStride, c.timeOffset);
        for (const auto kernels : availableKernels())
            for (const int chunk : {1, 0})
            {
                SCOPED_TRACE(std::string(c.what) + ", " + kernelName(kernels) + (chunk == 1 ? ", single frames" : ", growing tensors"));
                PackedMatrix::useKernels(kernels);
                LayerRig rig;
                auto& up = rig.add<TransposedConvLayer>(
                    "up", transposedRecord(weights, bias, c.timeStride, c.freqStride, c.timeOffset));
                Capture capture(up, false); // nothing reaches the output: every step drains the queue
                feed(*rig.input, in, chunk);
                // With a capture that reports nothing as reaching the output, each call keeps
                // releasing frames until none is left. A frame still queued here would also be
                // missing from the comparison below.
                EXPECT_EQ(0, up.getNumQueued());
                EXPECT_LT(maxDifference(expected, capture.frames), 1e-5 * c.kt * c.kf * c.cin);
            }
    }
    PackedMatrix::useKernels(PackedMatrix::KernelSet::best);
}

TEST(TransposedConvLayer, InputBinsSpreadOverTheStride)
{
    // KF = 3, sf = 2: c0 = 1, g = 1, so input bin i reaches output bins 2i, 2i + 1, 2i + 2 (cut at F_out).
    LayerRig rig;
    auto& up = rig.add<TransposedConvLayer>("up", transposedRecord(makeTensor({1, 3, 1, 1}, {1, 10, 100}), Tensor({0}), 1, 2, 0));
    Capture capture(up);
    rig.input->process(makeTensor({1, 3, 1}, {0, 0, 1}), nullptr);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 1, 10}), capture.frames.values);
    capture.frames = Frames();
    // The impulse at bin 0 has room for all three taps, while the one at bin 2 lost its third to
    // the cut. With one time tap and time stride 1, nothing of the previous frame may show up in
    // this one.
    rig.input->process(makeTensor({1, 3, 1}, {1, 0, 0}), nullptr);
    EXPECT_EQ((std::vector<float>{1, 10, 100, 0, 0, 0}), capture.frames.values);
}

TEST(TransposedConvLayer, QueueReleasesOneFramePerCallThatReachesTheOutput)
{
    const Tensor w = makeTensor({1, 1, 1, 1}, {1});
    // st = 2, toff = 0: two frames per input frame; the first reaches the output, the second waits.
    {
        LayerRig rig;
        auto& up = rig.add<TransposedConvLayer>("up", transposedRecord(w, Tensor({0}), 2, 1, 0));
        Capture capture(up);
        EXPECT_TRUE(rig.input->process(makeTensor({1, 1, 1}, {5}), nullptr));
        EXPECT_EQ(1, capture.frames.count);
        EXPECT_EQ(1, up.getNumQueued());
        up.flush();
        EXPECT_EQ(2, capture.frames.count);
        EXPECT_EQ(0, up.getNumQueued());
        EXPECT_EQ(1, capture.flushes); // the flush is passed on after the queue is drained
        // The single time tap reaches only the first of the two output frames, so the frame that
        // waited in the queue is all zeros and not a repeat of the 5.
        EXPECT_EQ((std::vector<float>{5, 0}), capture.frames.values);
    }
    // st = 2, toff = 1: the first input frame queues one frame only, every later one two.
    {
        LayerRig rig;
        auto& up = rig.add<TransposedConvLayer>("up", transposedRecord(w, Tensor({0}), 2, 1, 1));
        Capture capture(up, false);
        rig.input->process(makeTensor({1, 1, 1}, {5}), nullptr);
        EXPECT_EQ(1, capture.frames.count);
        rig.input->process(makeTensor({1, 1, 1}, {7}), nullptr);
        EXPECT_EQ(3, capture.frames.count);
        // The 5 falls on the output frame that the offset drops, which leaves just the zero frame
        // after it. The second input then gives both of its frames, 7 and 0.
        EXPECT_EQ((std::vector<float>{0, 7, 0}), capture.frames.values);
    }
}

TEST(TransposedConvLayer, ResetReproducesTheOutputsAfterLoading)
{
    const TransposedCase& c = transposedCases[7];
    const Tensor weights = makeTensor({c.kt, c.kf, c.cout, c.cin},
                                      randomValues(static_cast<std::size_t>(c.kt * c.kf * c.cout * c.cin), 9));
    const Frames in = randomFrames(c.frames, c.bins, c.cin, 10);
    LayerRig rig;
    auto& up = rig.add<TransposedConvLayer>("up", transposedRecord(weights, Tensor({0}), c.timeStride, c.freqStride, c.timeOffset));
    Capture capture(up); // frames stay queued between calls
    feed(*rig.input, in, 1);
    const Frames first = capture.frames;
    // Without frames left in the queue, the reset below would have nothing to discard and the test
    // would pass without checking it.
    ASSERT_GT(up.getNumQueued(), 0);
    capture.frames = Frames();
    up.reset();
    EXPECT_EQ(0, up.getNumQueued());
    feed(*rig.input, in, 1);
    EXPECT_EQ(first.values, capture.frames.values);
}

TEST(TransposedConvLayer, RecordsOutOfRangeAreRefused)
{
    const Tensor w = makeTensor({1, 1, 1, 1}, {1});
    struct Case
    {
        const char* what;
        RecordBytes record;
    };
    // The last record ends after four of its five int8 values, so the missing time offset has to
    // be noticed while reading, not replaced by a default.
    const Case cases[] = {
        {"time stride 0", transposedRecord(w, Tensor({0}), 0, 1, 0)},
        {"frequency stride 0", transposedRecord(w, Tensor({0}), 1, 0, 0)},
        {"bias of the wrong size", transposedRecord(w, makeTensor({2}, {1, 2}), 1, 1, 0)},
        {"two-dimensional weights", RecordBytes().name("input").tensor({1, 1}, {1}).tensor({0}, {}).i8(1).i8(1).i8(0).i8(0).i8(0)},
        {"record ends early", RecordBytes().name("input").tensor(w).tensor({0}, {}).i8(1).i8(1).i8(0).i8(0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LayerRig rig;
        EXPECT_THROW(rig.add<TransposedConvLayer>("up", c.record), std::runtime_error);
    }
}
} // namespace
