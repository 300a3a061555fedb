#pragma once

// The two affine layers: a scale and an offset per channel (normalisation), or per bin and
// channel (fixation), the same for every frame.
//
//     NormLayer      (code 7)  out[n][f][c] = in[n][f][c] x scale[c] + offset[c]      record: offset, scale
//     FixationLayer  (code 8)  out[n][f][c] = in[n][f][c] x scale[f][c] + offset[f][c] record: scale, offset
//
// Threading: as BaseLayer. Allocation: the output grows at the first frame of a new size.

#include "neural/BaseLayer.h"

namespace quen::neural
{
class NormLayer : public BaseLayer
{
public:
    NormLayer(const LayerMap& layers, files::InputStream& stream);

    // Throws std::invalid_argument for a frame of more channels than the scale and offset hold.
    bool process(const Tensor& input, BaseLayer* sender) override;
    // The scale and the offset hold exactly one value per channel.
    LayerDescription describeOutput(std::span<const FrameFormat> inputFormats) const override;
    std::int64_t getHeldFloats() const override { return std::int64_t{offset.getNumElements()} + scale.getNumElements(); }

    const Tensor& getOffset() const { return offset; }
    const Tensor& getScale() const { return scale; }

private:
    Tensor offset;
    Tensor scale;
    Tensor output;
};

class FixationLayer : public BaseLayer
{
public:
    FixationLayer(const LayerMap& layers, files::InputStream& stream);

    // Throws std::invalid_argument for a frame of more values than the scale and offset hold.
    bool process(const Tensor& input, BaseLayer* sender) override;
    // The scale and the offset hold exactly one value per bin and channel.
    LayerDescription describeOutput(std::span<const FrameFormat> inputFormats) const override;
    std::int64_t getHeldFloats() const override { return std::int64_t{offset.getNumElements()} + scale.getNumElements(); }

    const Tensor& getScale() const { return scale; }
    const Tensor& getOffset() const { return offset; }

private:
    Tensor scale;
    Tensor offset;
    Tensor output;
};
} // namespace quen::neural
