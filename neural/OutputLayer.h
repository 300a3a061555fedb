#pragma once

// The collector at the end of the network: keeps every tensor that arrives until the model
// collects them as one tensor. Every model has one, stored under the name "output" (type code 1).
//
//     OutputLayer output(layers, stream);     // reads the name of the layer that feeds it
//     ... frames arrive through the graph ...
//     Tensor frames = output.collect();      // {frames collected, bins, channels}, or empty
//
// Threading: as BaseLayer. Allocation: the list of arrivals and the collected tensor keep their
// capacity, so steady-state collection allocates nothing (unless the caller still holds the tensor
// of the previous collect when the next one writes: copy on write).

#include "neural/BaseLayer.h"

namespace quen::neural
{
class OutputLayer : public BaseLayer
{
public:
    // Reads the closing name of the model file and subscribes to that layer.
    OutputLayer(const LayerMap& layers, files::InputStream& stream);

    // Collects from layer (the pass-through network of a new model).
    explicit OutputLayer(BaseLayer& layer);

    // Keeps a copy (sharing storage) of input; always true.
    bool process(const Tensor& input, BaseLayer* sender) override;

    // Empties the list.
    void reset() override;

    // An empty tensor when nothing arrived; otherwise {S, B, Ch}, S the sum of the arrivals'
    // dimension 0 and B, Ch the first arrival's dimensions 1 and 2, holding the arrivals' elements
    // one after the other. Empties the list.
    Tensor collect();

    int getNumCollected() const { return static_cast<int>(collected.size()); }

private:
    std::vector<Tensor> collected;
    Tensor result;
};
} // namespace quen::neural
