#pragma once

// A first-in-first-out queue of frames that keeps its own copies: push copies the floats into a
// slot whose storage the queue reuses, so a steady stream of frames allocates nothing once the
// queue has held its largest number of frames.
//
//     FrameQueue queue;
//     queue.push(frame.data(), {1, bins, channels});
//     successor.process(queue.front(), this);
//     queue.pop();
//
// A holder that keeps a share of front() sees it unchanged: the queue makes a slot private (copy
// on write) before it fills it again.
//
// Threading: none inside; one thread at a time. Allocation: push allocates when the queue is
// fuller than ever before or a slot's storage is shared or too small; pop and clear never.

#include "neural/Tensor.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace quen::neural
{
class FrameQueue
{
public:
    // Appends a frame of the given shape whose elements are copied from values.
    void push(const float* values, std::initializer_list<int> shape);

    // Appends a frame of the given shape and returns it, private and with undefined contents, for
    // the caller to fill.
    Tensor& emplace(std::initializer_list<int> shape);

    const Tensor& front() const { return slots[head]; }
    void pop();
    void clear();

    bool isEmpty() const { return count == 0; }
    int size() const { return static_cast<int>(count); }

private:
    std::vector<Tensor> slots; // a ring; the oldest frame at head
    std::size_t head = 0;
    std::size_t count = 0;
};
} // namespace quen::neural
