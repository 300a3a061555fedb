/*
 * Collects frames from several input layers and joins them along the channel dimension. Each
 * record entry gets a slot that queues its sender's frames, and process files a frame under every
 * slot of that sender. As soon as no slot is empty, emit takes the same number of frames from each
 * and forwards one joined tensor. Slots are matched by sender pointer, so their pointers must stay
 * in step with the base class's list of inputs.
 */
#include "neural/ConcatLayer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quen::neural
{
ConcatLayer::ConcatLayer(const LayerMap& layers, files::InputStream& stream) : BaseLayer(concatLayerType)
{
    const int count = record::readInt16(stream);
    if (count < 1)
        record::fail("a concatenation needs at least one input");
    slots.resize(static_cast<std::size_t>(count));
    for (Slot& slot : slots)
    {
        BaseLayer& input = findLayer(layers, record::readName(stream));
        // A layer named twice is subscribed to once: each of its frames fills all of its slots.
        const bool known = std::any_of(slots.begin(), slots.end(), [&](const Slot& s) { return s.sender == &input; });
        // Set only after the search above; otherwise the slot would find itself and no input would
        // ever be subscribed to.
        slot.sender = &input;
        if (!known)
            subscribeTo(input);
    }
}

LayerDescription ConcatLayer::describeOutput(std::span<const FrameFormat> inputFormats) const
{
    FrameFormat out = inputFormats.front();
    out.channels = 0;
    std::int64_t channels = 0;
    const auto& sources = getInputs();
    // A layer named twice has two slots but one entry in getInputs(), so its format is looked up
    // by sender, not by slot number: for the names a, b, a the slots read formats 0, 1, 0.
    for (const Slot& slot : slots)
    {
        const auto index = std::find(sources.begin(), sources.end(), slot.sender) - sources.begin();
        const FrameFormat& in = inputFormats[static_cast<std::size_t>(index)];
        if (in.bins != out.bins)
            record::fail("concatenation inputs of " + std::to_string(out.bins) + " and " + std::to_string(in.bins) + " bins");
        if (!in.hasSameRateAs(out))
            record::fail("concatenation inputs at different frame rates");
        channels += in.channels;
    }
    if (channels * out.bins > maxLayerFloats)
        record::fail("the concatenation's frames are too large");
    out.channels = static_cast<int>(channels);
    // Each slot may hold a few frames; count two per slot beside the output.
    return {out, 3 * channels * out.bins};
}

bool ConcatLayer::process(const Tensor& input, BaseLayer* sender)
{
    int mine = 0;
    Slot* only = nullptr;
    for (Slot& slot : slots)
        if (slot.sender == sender)
        {
            ++mine;
            only = &slot;
        }
    if (mine == 0)
        return false;

    // The last input of a step to arrive is joined straight from its tensor, without a queue copy.
    const bool othersReady = std::all_of(slots.begin(), slots.end(),
                                         [&](const Slot& s) { return &s == only || !s.frames.isEmpty(); });
    // The shortcut needs this sender's own queue to be empty, or the new frame would overtake
    // older ones. A sender with several slots takes the queue, since emit can replace only one
    // slot's front.
    if (mine == 1 && input.dim(0) == 1 && only->frames.isEmpty() && othersReady)
        return emit(1, only, &input);

    const int bins = input.dim(1);
    const int channels = input.dim(2);
    for (Slot& slot : slots)
        if (slot.sender == sender)
            for (int f = 0; f < input.dim(0); ++f)
                slot.frames.push(input.data() + static_cast<std::ptrdiff_t>(f) * bins * channels, {1, bins, channels});
    return tryToEmit();
}

bool ConcatLayer::tryToEmit()
{
    int frames = slots.front().frames.size();
    // The shortest queue sets the count: with 3, 1 and 2 frames waiting, one is joined and the
    // others stay queued.
    for (const Slot& slot : slots)
        frames = std::min(frames, slot.frames.size());
    return frames > 0 && emit(frames, nullptr, nullptr);
}

bool ConcatLayer::emit(int frames, const Slot* direct, const Tensor* directFrame)
{
    const auto frontOf = [&](const Slot& slot) -> const Tensor& { return &slot == direct ? *directFrame : slot.frames.front(); };
    const int bins = frontOf(slots.front()).dim(1);
    int channels = 0;
    for (const Slot& slot : slots)
        channels += frontOf(slot).dim(2);

    output.reshape({frames, bins, channels});
    output.makeUnique();
    int offset = 0;
    for (Slot& slot : slots)
    {
        const int width = frontOf(slot).dim(2);
        for (int k = 0; k < frames; ++k)
        {
            const Tensor& frame = frontOf(slot);
            if (frame.dim(1) != bins || frame.dim(2) != width)
                throw std::invalid_argument("ConcatLayer: inputs of different frame sizes");
            const float* from = frame.data();
            // With 4 bins and slots 2 and 3 channels wide, a joined bin has 5 floats, so the
            // second slot's part of frame k = 1 starts at 1 x 4 x 5 + 2 = 22.
            float* to = output.data() + static_cast<std::ptrdiff_t>(k) * bins * channels + offset;
            for (int b = 0; b < bins; ++b, from += width, to += channels)
                for (int c = 0; c < width; ++c)
                    to[c] = from[c];
            // Popped only after the copy, because frame refers to the queue's front. The direct
            // slot has nothing queued to remove.
            if (&slot != direct)
                slot.frames.pop();
        }
        offset += width;
    }
    return forward(output);
}

void ConcatLayer::reset()
{
    for (Slot& slot : slots)
        slot.frames.clear();
}

void ConcatLayer::replaceInput(BaseLayer* from, BaseLayer* to)
{
    // The slots must follow the base class's change: a slot left with the old pointer would ignore
    // the new sender's frames and hold up every join.
    BaseLayer::replaceInput(from, to);
    for (Slot& slot : slots)
        if (slot.sender == from)
            slot.sender = to;
}
} // namespace quen::neural
