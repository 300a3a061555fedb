#pragma once

// The fill-mask layer (type code 11): passes its input on unchanged; it computes nothing.
//
// Threading: as BaseLayer. Allocation: none.

#include "neural/BaseLayer.h"

namespace quen::neural
{
class FillMaskLayer : public BaseLayer
{
public:
    FillMaskLayer(const LayerMap& layers, files::InputStream& stream) : BaseLayer(fillMaskLayerType, layers, stream) {}

    bool process(const Tensor& input, BaseLayer*) override { return forward(input); }
};
} // namespace quen::neural
