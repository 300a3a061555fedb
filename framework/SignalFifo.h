#pragma once

// A first-in-first-out queue of signal blocks that re-blocks audio: blocks of any length go in,
// blocks of the length the consumer needs come out.
//
// push shares the pushed block (no samples are copied); samples are copied once, when they leave
// through read, pop or peek. All queued blocks have one channel count: a block with another count
// empties the queue first. Asking for more samples than are queued fills the rest with zeros.
//
// Threading: none inside; one thread at a time (the audio thread, or under the owner's lock).
// Allocation: the queue keeps its block handles in a ring that grows only when more blocks are
// queued at once than ever before, so steady-state push, read, peek into a block and discard do
// not allocate; pop and the returning peek make new blocks.

#include "framework/Signal.h"

#include <cstdint>
#include <vector>

namespace quen::audio
{
class SignalFifo
{
public:
    SignalFifo() = default;

    // Blocks without storage or samples are ignored.
    void push(const Signal<>& block);

    // Takes destination.getNumSamples() samples of each of destination's channels.
    void read(Signal<>& destination);

    // A new block of count samples taken from the queue; empty while no block was ever pushed.
    Signal<> pop(int count);

    // A new block holding copies of the first count queued samples; the queue is unchanged.
    Signal<> peek(int count) const;

    // The same into destination: its own sample count from each of its channels (zeros past the
    // queued samples and in channels the queue does not have).
    void peek(Signal<>& destination) const;

    // Drops count samples from the front; everything when count >= getNumSamples() (the channel
    // count stays), nothing when count <= 0.
    void discard(std::int64_t count);

    // Back to the initial state: no blocks, no channel count.
    void clear();

    std::int64_t getNumSamples() const { return numSamples; }
    int getNumChannels() const { return numChannels; }

    // Room for this many queued blocks without allocating.
    void reserveBlocks(int count);

private:
    Signal<>& front() { return blocks[head]; }
    const Signal<>& blockAt(std::size_t index) const { return blocks[(head + index) % blocks.size()]; }
    void popFront();
    void dropAllBlocks();

    std::int64_t numSamples = 0;
    std::vector<Signal<>> blocks; // ring of queued blocks, oldest at head
    std::size_t head = 0;
    std::size_t numBlocks = 0;
    int readPosition = 0; // samples of the front block already taken out
    int numChannels = -1; // -1 until the first block arrives
};
} // namespace quen::audio
