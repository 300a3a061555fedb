/*
 * Multiplies the bins of each frame by a weight matrix, separately for each channel, and forwards
 * a tensor of the input's shape. One channel is handled as plain dot products, while several
 * interleaved channels are accumulated in place. Frames do not affect one another, so the layer
 * keeps no history between calls.
 */
#include "neural/DenseLayer.h"

#include "framework/IppCalls.h"

#include <stdexcept>
#include <string>

namespace quen::neural
{
namespace
{
float dotProduct(const float* a, const float* b, int n)
{
    // Eight separate sums let the compiler work on eight products at once. For n = 11 one block
    // covers elements 0 to 7 and the tail loop adds the last three. The order of additions differs
    // from a simple loop, so the rounding can too.
    float sum[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int l = 0; l < 8; ++l)
            sum[l] += a[i + l] * b[i + l];
    float total = ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
    for (; i < n; ++i)
        total += a[i] * b[i];
    return total;
}
} // namespace

DenseLayer::DenseLayer(const LayerMap& layers, files::InputStream& stream) : BaseLayer(denseLayerType, layers, stream)
{
    storedValues[0] = record::readInt8(stream);
    storedValues[1] = record::readInt8(stream);
    weights = Tensor::read(stream);
}

LayerDescription DenseLayer::describeOutput(std::span<const FrameFormat> inputFormats) const
{
    const FrameFormat& in = inputFormats.front();
    // 3 bins and 2 channels need 3 x 3 x 2 = 18 weights; a larger tensor is accepted and its
    // surplus ignored.
    const std::int64_t needed = std::int64_t{in.bins} * in.bins * in.channels;
    if (needed > weights.getNumElements())
        record::fail("the dense layer has " + std::to_string(weights.getNumElements()) + " weights for " +
                     std::to_string(needed) + " needed");
    return {in, std::int64_t{in.bins} * in.channels};
}

bool DenseLayer::process(const Tensor& input, BaseLayer*)
{
    const int frames = input.dim(0);
    const int bins = input.dim(1);
    const int channels = input.dim(2);
    if (input.getRank() != 3 || std::int64_t{bins} * bins * channels > weights.getNumElements())
        throw std::invalid_argument("DenseLayer: a frame larger than the weights");

    output.reshape(input.getShape());
    // The branch for several channels adds onto the output, so it has to start from zero.
    output.zero();
    for (int n = 0; n < frames; ++n)
    {
        const float* in = input.data() + static_cast<std::ptrdiff_t>(n) * bins * channels;
        float* out = output.data() + static_cast<std::ptrdiff_t>(n) * bins * channels;
        for (int o = 0; o < bins; ++o)
        {
            // Each output bin owns bins x channels consecutive weights, laid out like one input
            // frame, so the same index serves in and row.
            const float* row = weights.data() + static_cast<std::ptrdiff_t>(o) * bins * channels;
            if (channels == 1)
                out[o] = dotProduct(in, row, bins);
            else
                for (int j = 0; j < bins; ++j)
                    for (int c = 0; c < channels; ++c)
                        out[o * channels + c] += in[j * channels + c] * row[j * channels + c];
        }
    }
    return forward(output);
}
} // namespace quen::neural
