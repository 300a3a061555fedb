#pragma once

// The entry of the network: forwards every frame it is given, unchanged. Every model has one,
// stored under the name "input"; it has no type code in the file and reports 0.
//
// Threading: as BaseLayer. Allocation: none.

#include "neural/BaseLayer.h"

namespace quen::neural
{
class InputLayer : public BaseLayer
{
public:
    InputLayer() : BaseLayer(inputLayerType) {}

    bool process(const Tensor& input, BaseLayer*) override { return forward(input); }
};
} // namespace quen::neural
