#pragma once

// The dense layer (type code 14): mixes the bins of each channel with one F x F matrix per channel,
// the same for every frame:
//
//     out[n][o][c] = sum over j of in[n][j][c] x weights[(o x F + j) x Ch + c]
//
// The weights are F x F x Ch consecutive floats in the order [output bin][input bin][channel]; the
// tensor's own shape is not consulted. The record holds two int8 values (kept, not used) and the
// weight tensor.
//
// Threading: as BaseLayer. Allocation: the output grows at the first frame of a new size.

#include "neural/BaseLayer.h"

#include <array>

namespace quen::neural
{
class DenseLayer : public BaseLayer
{
public:
    DenseLayer(const LayerMap& layers, files::InputStream& stream);

    // Throws std::invalid_argument for a frame whose F x F x Ch exceeds the weights.
    bool process(const Tensor& input, BaseLayer* sender) override;
    LayerDescription describeOutput(std::span<const FrameFormat> inputFormats) const override;
    std::int64_t getHeldFloats() const override { return weights.getNumElements(); }

    const Tensor& getWeights() const { return weights; }
    const std::array<int, 2>& getStoredValues() const { return storedValues; }

private:
    std::array<int, 2> storedValues{};
    Tensor weights;
    Tensor output;
};
} // namespace quen::neural
