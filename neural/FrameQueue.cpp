/*
 * Stores frames in a ring of reusable tensors, tracked by head and count. pop and clear only move
 * these two and leave the tensors in place for later frames.
 */
#include "neural/FrameQueue.h"

#include "framework/IppCalls.h"

namespace quen::neural
{
void FrameQueue::push(const float* values, std::initializer_list<int> shape)
{
    Tensor& slot = emplace(shape);
    ipp::copy(values, slot.data(), slot.getNumElements());
}

Tensor& FrameQueue::emplace(std::initializer_list<int> shape)
{
    // An empty ring grows to 4 slots here first, so the modulo below never divides by zero.
    if (count == slots.size())
    {
        // Full: unroll the ring into a larger one, oldest first.
        std::vector<Tensor> larger(slots.empty() ? 4 : slots.size() * 2);
        for (std::size_t i = 0; i < count; ++i)
            larger[i] = std::move(slots[(head + i) % slots.size()]);
        slots = std::move(larger);
        head = 0;
    }
    Tensor& slot = slots[(head + count) % slots.size()];
    slot.reshape(shape);
    slot.makeUnique();
    ++count;
    return slot;
}

void FrameQueue::pop()
{
    if (count == 0)
        return;
    head = (head + 1) % slots.size();
    --count;
}

void FrameQueue::clear()
{
    head = 0;
    count = 0;
}
} // namespace quen::neural
