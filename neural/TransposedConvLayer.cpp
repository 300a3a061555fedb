/*
 * Spreads each input frame over kt output frames by adding tap products into a ring of partly
 * summed rows. process sizes the ring at the first frame and hands frames to step, which adds,
 * queues the rows no later input can reach, clears them for reuse and calls drain to forward them.
 * outputCount ties this together: it is the output frame at which the next input frame starts, and
 * it selects the ring rows.
 */
#include "neural/TransposedConvLayer.h"

#include "framework/IppCalls.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quen::neural
{
TransposedConvLayer::TransposedConvLayer(const LayerMap& layers, files::InputStream& stream)
    : BaseLayer(transposedConvLayerType, layers, stream)
{
    weights = Tensor::read(stream);
    bias = Tensor::read(stream);
    timeStride = record::readPositiveInt8(stream, "a time stride");
    freqStride = record::readPositiveInt8(stream, "a frequency stride");
    reserved[0] = record::readInt8(stream);
    reserved[1] = record::readInt8(stream);
    timeOffset = record::readInt8(stream);

    if (weights.getRank() != 4)
        record::fail("transposed convolution weights need four dimensions");
    if (weights.getNumElements() == 0)
        record::fail("a transposed convolution kernel needs at least one tap and one channel");
    kt = weights.dim(0);
    kf = weights.dim(1);
    cout = weights.dim(2);
    cin = weights.dim(3);
    if (bias.getNumElements() != 0 && bias.getNumElements() != cout)
        record::fail("the transposed convolution bias has " + std::to_string(bias.getNumElements()) + " values for " +
                     std::to_string(cout) + " output channels");

    // Tap [t][j] is stored as Cout x Cin; the product needs it as Cin x Cout.
    taps.reserve(static_cast<std::size_t>(kt) * static_cast<std::size_t>(kf));
    // Row stride 1 and column stride cin transpose the tap: with cout 2 and cin 3, element (2, 1)
    // is the tap's value at 2 + 1 * 3 = 5.
    for (int tap = 0; tap < kt * kf; ++tap)
        taps.emplace_back(weights.data() + static_cast<std::ptrdiff_t>(tap) * cout * cin, cin, cout, 1, cin);
}

LayerDescription TransposedConvLayer::describeOutput(std::span<const FrameFormat> inputFormats) const
{
    const FrameFormat& in = inputFormats.front();
    if (in.channels != cin)
        record::fail("the input has " + std::to_string(in.channels) + " channels, the transposed convolution " +
                     std::to_string(cin));
    const std::int64_t outBins = std::int64_t{in.bins} * freqStride;
    // Matches the ring that process allocates, spare bins included.
    const std::int64_t ringFloats = std::int64_t{std::max(kt, timeStride)} * (outBins + kf - 1) * cout;
    if (ringFloats > maxLayerFloats)
        record::fail("the transposed convolution's accumulators are too large");

    FrameFormat out = in.withRateScaled(timeStride, 1);
    out.bins = static_cast<int>(outBins);
    out.channels = cout;
    // The queue holds up to about two steps of frames.
    return {out, ringFloats + 2 * (timeStride + 1) * outBins * cout};
}

std::int64_t TransposedConvLayer::getHeldFloats() const
{
    std::int64_t floats = weights.getNumElements() + bias.getNumElements();
    for (const PackedMatrix& tap : taps)
        floats += tap.getNumFloats();
    return floats;
}

bool TransposedConvLayer::process(const Tensor& input, BaseLayer*)
{
    if (input.getRank() != 3 || input.dim(2) != cin || (inputBins >= 0 && input.dim(1) != inputBins))
        throw std::invalid_argument("TransposedConvLayer: a frame of another size than the layer's");
    if (inputBins < 0)
    {
        inputBins = input.dim(1);
        paddedBins = inputBins * freqStride + kf - 1;
        ringRows = std::max(kt, timeStride);
        ring = Tensor({ringRows, paddedBins, cout});
        ring.zero();
    }

    bool reached = false;
    // step stands left of the || so that it runs for each frame, even after one has reached the
    // output.
    for (int f = 0; f < input.dim(0); ++f)
        reached = step(input.data() + static_cast<std::ptrdiff_t>(f) * inputBins * cin) || reached;
    return reached;
}

bool TransposedConvLayer::step(const float* frame)
{
    const std::int64_t m0 = outputCount;
    const int outBins = inputBins * freqStride;
    const int firstBin = std::min(kf, freqStride) - 1; // c0; a padded row starts KF / 2 bins early
    const auto rowAt = [&](std::int64_t m) { return ring.data() + (m % ringRows) * paddedBins * cout; };

    // Input bin i lands in padded column firstBin + j + i * freqStride. With kf 3, freqStride 2
    // and 2 input bins, firstBin is 1 and a row has 6 columns; tap 2 of bin 1 goes to column 5,
    // the last one, just behind the released columns 1 to 4.
    for (int t = 0; t < kt; ++t)
        for (int j = 0; j < kf; ++j)
            taps[static_cast<std::size_t>(t * kf + j)].multiplyAccumulate(
                inputBins, frame, cin, rowAt(m0 + t) + static_cast<std::ptrdiff_t>(firstBin + j) * cout,
                freqStride * cout);

    // Frames before m0 + timeStride are complete; the first timeOffset frames overall are dropped.
    const auto released = static_cast<int>(std::clamp<std::int64_t>(m0 + timeStride - timeOffset, 0, timeStride));
    // With timeStride 2 and timeOffset 3, the first step releases nothing, the second only frame
    // 3, and later steps two frames each.
    for (int e = 0; e < released; ++e)
    {
        Tensor& frameOut = queue.emplace({1, outBins, cout});
        const float* from = rowAt(m0 + timeStride - released + e) + static_cast<std::ptrdiff_t>(kf / 2) * cout;
        float* to = frameOut.data();
        if (bias.getNumElements() > 0)
        {
            const float* b = bias.data();
            for (int i = 0; i < outBins; ++i, from += cout, to += cout)
                for (int o = 0; o < cout; ++o)
                    to[o] = from[o] + b[o];
        }
        else
        {
            std::copy_n(from, outBins * cout, to);
        }
    }

    // Completed rows must be cleared before a later frame wraps onto them. With kt above
    // timeStride the ring has kt rows, so row m0 + kt + e is row m0 + e, just finished; otherwise
    // the whole ring is finished.
    if (timeStride >= kt)
        ring.zero();
    else
        for (int e = 0; e < timeStride; ++e)
            ipp::zero(rowAt(m0 + kt + e), paddedBins * cout);
    outputCount = m0 + timeStride;
    return drain();
}

// Forwards frames in queue order and stops after the first that reaches the output. That frame is
// popped before the return, so it is not sent twice.
bool TransposedConvLayer::drain()
{
    while (!queue.isEmpty())
    {
        const bool reached = forward(queue.front());
        queue.pop();
        if (reached)
            return true;
    }
    return false;
}

void TransposedConvLayer::flush()
{
    drain();
    BaseLayer::flush();
}

void TransposedConvLayer::reset()
{
    // inputBins and the ring's size stay as they are, so frames after a reset must have the same
    // bin count.
    ring.zero();
    queue.clear();
    outputCount = 0;
}
} // namespace quen::neural
