#pragma once

// The control layer (type code 10): adds one bias to every element, the knob through which the
// processor steers the network. The processor makes one without a stream, inserts it after a
// layer of the loaded model and sets its bias whenever its control changes.
//
//     auto control = std::make_shared<ControlLayer>();
//     model.insertLayerAfter("uconv0", "control", control);
//     control->setBias(-0.5f);                  // every element that passes loses 0.5
//
// Threading: as BaseLayer; setBias belongs to the thread that runs the model. Allocation: the
// output grows at the first frame of a new size.

#include "neural/BaseLayer.h"

namespace quen::neural
{
class ControlLayer : public BaseLayer
{
public:
    // No input; bias 0.
    ControlLayer() : BaseLayer(controlLayerType) {}

    // From a record (nothing after the input name); bias 0.
    ControlLayer(const LayerMap& layers, files::InputStream& stream) : BaseLayer(controlLayerType, layers, stream) {}

    bool process(const Tensor& input, BaseLayer* sender) override;

    void setBias(float newBias) { bias = newBias; }
    float getBias() const { return bias; }

private:
    float bias = 0.0f;
    Tensor output;
};
} // namespace quen::neural
