#pragma once

// The concatenation layer (type code 9): joins several branches of the network along the channel
// dimension, in the order of its record's input names.
//
// Frames from each input wait in that input's slot until every input has delivered; the layer
// then emits as many frames as all inputs have, {K, F, C1 + C2 + ...}, with the first input's
// channels first. A frame from a layer that is not one of its inputs is ignored. An input named
// more than once fills each of its slots, so its channels appear once per mention.
//
// The record has no single input name: an int16 count n (at least 1), then n length-prefixed
// names of layers defined before it.
//
// Threading: as BaseLayer. Allocation: the slots keep copies of the waiting frames in storage
// they reuse; steady-state processing allocates nothing.

#include "neural/BaseLayer.h"
#include "neural/FrameQueue.h"

#include <vector>

namespace quen::neural
{
class ConcatLayer : public BaseLayer
{
public:
    ConcatLayer(const LayerMap& layers, files::InputStream& stream);

    // Throws std::invalid_argument when the waiting frames of two inputs differ in bins.
    bool process(const Tensor& input, BaseLayer* sender) override;
    void reset() override;
    void replaceInput(BaseLayer* from, BaseLayer* to) override;
    // The inputs must agree in bins and frame rate.
    LayerDescription describeOutput(std::span<const FrameFormat> inputFormats) const override;

    int getNumSlots() const { return static_cast<int>(slots.size()); }
    // The number of frames waiting in slot i.
    int getNumQueued(int slot) const { return slots[static_cast<std::size_t>(slot)].frames.size(); }

private:
    struct Slot
    {
        BaseLayer* sender = nullptr; // identifies the slot
        FrameQueue frames;           // single frames {1, F, Ci}, oldest first
    };

    bool tryToEmit();
    // Joins the front `frames` frames of every slot; the slot `direct` (if any) contributes
    // directFrame instead of its queue.
    bool emit(int frames, const Slot* direct, const Tensor* directFrame);

    std::vector<Slot> slots;
    Tensor output;
};
} // namespace quen::neural
