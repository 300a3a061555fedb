/*
 * Convolves a stream of frames with a kernel that is prepared once, at load. The constructor
 * brings the stored weights into one layout, expands dilations and packs each time tap as a
 * matrix. process then writes frames one at a time into a ring of the last kt frames, and step
 * multiplies the ring's rows by the packed taps. frameCount ties the two together: it selects the
 * row to write, the rows to read and the frames that give output.
 */
#include "neural/ConvLayer.h"

#include "framework/IppCalls.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quen::neural
{
namespace
{
// {KT, KF, A, B} -> {KT, KF, B, A}.
Tensor swapLastTwo(const Tensor& t)
{
    // Both time and frequency taps are walked as one flat index, since only the order inside each
    // A x B block changes.
    const int taps = t.dim(0) * t.dim(1);
    const int a = t.dim(2);
    const int b = t.dim(3);
    Tensor result({t.dim(0), t.dim(1), b, a});
    for (int tap = 0; tap < taps; ++tap)
    {
        const float* from = t.data() + static_cast<std::ptrdiff_t>(tap) * a * b;
        float* to = result.data() + static_cast<std::ptrdiff_t>(tap) * a * b;
        for (int i = 0; i < a; ++i)
            for (int j = 0; j < b; ++j)
                to[j * a + i] = from[i * b + j];
    }
    return result;
}

// Spreads the taps of {KT, KF, Cin, Cout} to [t x dt][f x df] of a zeroed, larger kernel.
Tensor dilate(const Tensor& t, int dt, int df)
{
    const int kt = t.dim(0);
    const int kf = t.dim(1);
    const int block = t.dim(2) * t.dim(3);
    // The last of kf taps lands at (kf - 1) x df, so 3 taps with a dilation of 2 need 5 places and
    // fill 0, 2 and 4.
    const int wideKf = (kf - 1) * df + 1;
    Tensor result({(kt - 1) * dt + 1, wideKf, t.dim(2), t.dim(3)});
    result.zero();
    for (int l = 0; l < kt; ++l)
        for (int j = 0; j < kf; ++j)
            ipp::copy(t.data() + static_cast<std::ptrdiff_t>(l * kf + j) * block,
                      result.data() + (static_cast<std::ptrdiff_t>(l) * dt * wideKf + static_cast<std::ptrdiff_t>(j) * df) * block,
                      block);
    return result;
}
} // namespace

ConvLayer::ConvLayer(const LayerMap& layers, files::InputStream& stream, int version)
    : BaseLayer(convLayerType, layers, stream)
{
    weights = Tensor::read(stream);
    bias = Tensor::read(stream);
    timeStride = record::readPositiveInt8(stream, "a time stride");
    freqStride = record::readPositiveInt8(stream, "a frequency stride");
    timeDilation = record::readPositiveInt8(stream, "a time dilation");
    freqDilation = record::readPositiveInt8(stream, "a frequency dilation");
    timeOffset = record::readInt8(stream);

    // The rank comes first because the conversions and size checks below read all four dimensions.
    if (weights.getRank() != 4)
        record::fail("convolution weights need four dimensions");
    if (weights.getNumElements() == 0)
        record::fail("a convolution kernel needs at least one tap and one channel");
    // This has to precede the lines that take dim(2) as the input and dim(3) as the output
    // channels.
    if (version <= 4096)
        weights = swapLastTwo(weights); // older files store [output channel][input channel]

    // The expanded size is worked out in 64 bits and checked before dilate allocates it.
    const std::int64_t wideKt = std::int64_t{weights.dim(0) - 1} * timeDilation + 1;
    const std::int64_t wideKf = std::int64_t{weights.dim(1) - 1} * freqDilation + 1;
    if (wideKt * wideKf * weights.dim(2) * weights.dim(3) > maxLayerFloats)
        record::fail("the dilated convolution kernel is too large");
    if (timeDilation * freqDilation != 1)
        weights = dilate(weights, timeDilation, freqDilation);

    // Read after the dilation, so kt and kf count the inserted zero taps too; the ring and its
    // padding have to span the whole expanded kernel.
    kt = weights.dim(0);
    kf = weights.dim(1);
    cin = weights.dim(2);
    cout = weights.dim(3);
    // An empty bias is accepted and means that no offset is added.
    if (bias.getNumElements() != 0 && bias.getNumElements() != cout)
        record::fail("the convolution bias has " + std::to_string(bias.getNumElements()) + " values for " +
                     std::to_string(cout) + " output channels");

    // Time taps that are all zeros (those a time dilation puts in) are not packed: they add nothing.
    const int tapSize = kf * cin * cout;
    taps.resize(static_cast<std::size_t>(kt));
    for (int l = 0; l < kt; ++l)
    {
        const float* tap = weights.data() + static_cast<std::ptrdiff_t>(l) * tapSize;
        if (std::any_of(tap, tap + tapSize, [](float w) { return w != 0.0f; }))
            taps[static_cast<std::size_t>(l)] = PackedMatrix(tap, kf * cin, cout, cout, 1);
    }
}

std::int64_t ConvLayer::getHeldFloats() const
{
    // The plain weights stay in memory beside the packed taps, so both are counted.
    std::int64_t floats = weights.getNumElements() + bias.getNumElements();
    for (const PackedMatrix& tap : taps)
        floats += tap.getNumFloats();
    return floats;
}

LayerDescription ConvLayer::describeOutput(std::span<const FrameFormat> inputFormats) const
{
    const FrameFormat& in = inputFormats.front();
    if (in.channels != cin)
        record::fail("the input has " + std::to_string(in.channels) + " channels, the convolution " + std::to_string(cin));
    // The division drops a remainder: 9 bins with a stride of 2 give 4 output bins, centred on
    // bins 1, 3, 5 and 7.
    const int outBins = in.bins / freqStride;
    if (outBins < 1)
        record::fail("the frequency stride leaves no bins");
    const std::int64_t ringFloats = std::int64_t{kt} * (std::int64_t{in.bins} + kf - 1) * cin;
    if (ringFloats > maxLayerFloats)
        record::fail("the convolution's history is too large");

    // A time stride of 2 halves the frame rate; the model compares the resulting rate at joins and
    // at its output.
    FrameFormat out = in.withRateScaled(1, timeStride);
    out.bins = outBins;
    out.channels = cout;
    return {out, ringFloats + std::int64_t{outBins} * cout};
}

bool ConvLayer::process(const Tensor& input, BaseLayer*)
{
    if (input.getRank() != 3 || input.dim(2) != cin || (inputBins >= 0 && input.dim(1) != inputBins))
        throw std::invalid_argument("ConvLayer: a frame of another size than the layer's");
    // The first frame fixes the bin count for the layer's lifetime, as reset keeps it. Zeroing the
    // ring makes the frames before the first one silent and clears the edge padding, which later
    // frames never overwrite.
    if (inputBins < 0)
    {
        inputBins = input.dim(1);
        paddedBins = inputBins + kf - 1;
        ring = Tensor({kt, paddedBins, cin});
        ring.zero();
    }

    const int frameSize = inputBins * cin;
    bool reached = false;
    for (int f = 0; f < input.dim(0); ++f)
    {
        const auto row = static_cast<std::ptrdiff_t>(frameCount % kt);
        // The frame goes in behind kf / 2 zero bins; only the inputBins in the middle of the row
        // are replaced.
        ipp::copy(input.data() + static_cast<std::ptrdiff_t>(f) * frameSize,
                  ring.data() + (row * paddedBins + kf / 2) * cin, frameSize);
        // step stands first so that it runs for every frame, even once an earlier one has reached
        // the output. It reads frameCount as the index of the frame just stored, so the count
        // moves on afterwards.
        reached = step() || reached;
        ++frameCount;
    }
    return reached;
}

bool ConvLayer::step()
{
    const std::int64_t n = frameCount;
    // With timeOffset 1 and timeStride 2, frames 1, 3, 5 and so on give output, while 0, 2 and 4
    // only enter the ring.
    if (n < timeOffset || (n - timeOffset) % timeStride != 0)
    {
        flush();
        return false;
    }

    const int outBins = inputBins / freqStride;
    output.reshape({1, outBins, cout});
    output.makeUnique();
    float* out = output.data();
    const float* start = bias.getNumElements() > 0 ? bias.data() : nullptr;

    // Tap 0 is the oldest of the last KT frames; output bin i reads the run that starts at padded
    // bin freqStride - 1 + i x freqStride. The first tap that is not all zeros starts from the bias.
    bool written = false;
    for (int l = 0; l < kt; ++l)
    {
        const PackedMatrix& tap = taps[static_cast<std::size_t>(l)];
        if (tap.isZero())
            continue;
        // The row after the newest is the oldest. With kt = 3 and n = 4, taps 0, 1 and 2 read rows
        // 2, 0 and 1, which hold frames 2, 3 and 4.
        const auto row = static_cast<std::ptrdiff_t>((n + 1 + l) % kt);
        // The last run starts at padded bin outBins x freqStride - 1, at most inputBins - 1, so
        // its kf bins end within the row.
        const float* a = ring.data() + (row * paddedBins + freqStride - 1) * cin;
        if (written)
            tap.multiplyAccumulate(outBins, a, freqStride * cin, out, cout);
        else
            tap.multiply(outBins, a, freqStride * cin, out, cout, start);
        written = true;
    }
    // A kernel without any nonzero weight still gives a frame, made of the bias alone or of zeros.
    if (!written)
        for (int i = 0; i < outBins; ++i)
        {
            if (start != nullptr)
                std::copy_n(start, cout, out + static_cast<std::ptrdiff_t>(i) * cout);
            else
                std::fill_n(out + static_cast<std::ptrdiff_t>(i) * cout, cout, 0.0f);
        }
    return forward(output);
}

void ConvLayer::reset()
{
    // Both go together: the old frames must not feed the next stream's first outputs, and the
    // offset and stride count from frame 0 again.
    ring.zero();
    frameCount = 0;
}
} // namespace quen::neural
