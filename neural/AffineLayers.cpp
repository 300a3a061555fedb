/*
 * Applies a stored scale and offset to every frame. Both layers read their coefficients in the
 * constructor, compare the counts with the incoming format in describeOutput, and share
 * scaleAndOffset for the arithmetic, differing only in how often the coefficients repeat. process
 * tests the sizes again, because the helper itself does not.
 */
#include "neural/AffineLayers.h"

#include "framework/IppCalls.h"

#include "platform/ipp/ipp.h"

#include <stdexcept>
#include <string>

namespace quen::neural
{
namespace
{
// The count must match exactly; a surplus fails just as a shortage does.
void checkSize(const Tensor& t, std::int64_t needed, const char* what)
{
    if (t.getNumElements() != needed)
        record::fail(std::string(what) + " has " + std::to_string(t.getNumElements()) + " values for " +
                     std::to_string(needed) + " needed");
}

// out = in x scale + offset over frames of `rows` runs of `run` values; the scale and offset repeat
// every `period` runs (1 for the norm layer, the bins for the fixation layer).
void scaleAndOffset(const Tensor& input, Tensor& output, const Tensor& scale, const Tensor& offset, int run, int period)
{
    output.reshape(input.getShape());
    output.makeUnique();
    // A run is the channels of one bin. A zero run or period gives no runs, which also avoids
    // dividing by zero here and in r % period.
    const int runs = run > 0 && period > 0 ? input.getNumElements() / run : 0;
    for (int r = 0; r < runs; ++r)
    {
        const auto at = static_cast<std::ptrdiff_t>(r) * run;
        // With 2 frames, 3 bins and 4 channels there are 6 runs. Run 4 is frame 1, bin 1: with
        // period 3 it takes the coefficients from 4 % 3 * 4 = 4, with period 1 from 0.
        const auto coefficients = static_cast<std::ptrdiff_t>(r % period) * run;
        ipp::check(ippsMul_32f(input.data() + at, scale.data() + coefficients, output.data() + at, run));
        ipp::add(output.data() + at, offset.data() + coefficients, output.data() + at, run);
    }
}
} // namespace

NormLayer::NormLayer(const LayerMap& layers, files::InputStream& stream) : BaseLayer(normLayerType, layers, stream)
{
    // The record holds the offset before the scale, the reverse of the fixation layer; swapping
    // the reads would exchange the two without an error when their sizes agree.
    offset = Tensor::read(stream);
    scale = Tensor::read(stream);
}

LayerDescription NormLayer::describeOutput(std::span<const FrameFormat> inputFormats) const
{
    const FrameFormat& in = inputFormats.front();
    checkSize(offset, in.channels, "the norm offset");
    checkSize(scale, in.channels, "the norm scale");
    // The running buffer counted here is the output of one frame; the coefficients are reported by
    // getHeldFloats.
    return {in, std::int64_t{in.bins} * in.channels};
}

bool NormLayer::process(const Tensor& input, BaseLayer*)
{
    const int channels = input.dim(2);
    if (input.getRank() != 3 || channels > scale.getNumElements() || channels > offset.getNumElements())
        throw std::invalid_argument("NormLayer: a frame of more channels than the layer's");
    // Period 1 applies the same channel coefficients to every bin of every frame.
    scaleAndOffset(input, output, scale, offset, channels, 1);
    return forward(output);
}

FixationLayer::FixationLayer(const LayerMap& layers, files::InputStream& stream) : BaseLayer(fixationLayerType, layers, stream)
{
    scale = Tensor::read(stream);
    offset = Tensor::read(stream);
}

LayerDescription FixationLayer::describeOutput(std::span<const FrameFormat> inputFormats) const
{
    const FrameFormat& in = inputFormats.front();
    checkSize(scale, std::int64_t{in.bins} * in.channels, "the fixation scale");
    checkSize(offset, std::int64_t{in.bins} * in.channels, "the fixation offset");
    return {in, std::int64_t{in.bins} * in.channels};
}

bool FixationLayer::process(const Tensor& input, BaseLayer*)
{
    const int bins = input.dim(1);
    const int channels = input.dim(2);
    // The product is formed in 64 bits so that it cannot overflow int before the comparison.
    const std::int64_t perFrame = std::int64_t{bins} * channels;
    if (input.getRank() != 3 || perFrame > scale.getNumElements() || perFrame > offset.getNumElements())
        throw std::invalid_argument("FixationLayer: a frame of more values than the layer's");
    // With the bins as period, the coefficients start again at each frame.
    scaleAndOffset(input, output, scale, offset, channels, bins);
    return forward(output);
}
} // namespace quen::neural
