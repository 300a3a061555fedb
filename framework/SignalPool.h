#pragma once

// A few reusable signal blocks for code that hands blocks on (into a SignalFifo, to a caller) and
// must not allocate once it runs steadily. acquire returns the pool's own handle to a block that
// no other handle shares any more, so writing into it copies nothing; the block is then shared
// onwards and comes back to the pool by itself when the last other handle lets go of it.
//
//     Signal<>& block = pool.acquire(2, 512); // private: fill it through this handle
//     block.fill(0.0f);
//     queue.push(block);                      // shared from here on; free again once the
//                                             // queue has dropped it
//
// A block keeps its largest storage: acquiring it again with smaller counts allocates nothing.
// The search for a free block goes round from the block handed out last, so blocks that come back
// in the order they went out (through a queue) are found at once however many are out.
//
// Threading: one thread at a time, and the blocks handed on are released on that thread too (the
// pool reads the storage's owner count to find free blocks). Allocation: acquire allocates only
// when every block is still held elsewhere or the free block's storage is too small; reserve
// allocates up front.

#include "framework/Signal.h"

#include <deque>

namespace quen::audio
{
template <typename T = float>
class SignalPool
{
public:
    // A block of these counts held by nobody but the pool; contents not initialised. The
    // reference stays valid while the pool lives (the pool only ever grows at its end).
    Signal<T>& acquire(int numChannels, int numSamples);

    // Makes sure that count free blocks of at least these counts exist.
    void reserve(int count, int numChannels, int numSamples);

    int getNumBlocks() const { return static_cast<int>(blocks.size()); }

private:
    std::deque<Signal<T>> blocks;
    std::size_t cursor = 0; // the block handed out last; the search for a free one starts there

};

extern template class SignalPool<float>;
extern template class SignalPool<std::complex<float>>;
} // namespace quen::audio
