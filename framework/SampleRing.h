#pragma once

// A first-in-first-out queue of samples in one ring of storage made ahead: blocks of any length go
// in (their samples are copied), blocks of the length the consumer needs come out. Where a
// SignalFifo shares the blocks pushed into it, a ring copies them, so that what it holds costs no
// block of its own and a steady stream runs without allocating.
//
//     SampleRing ring;
//     ring.prepare(2, 4096);     // two channels, room for 4096 samples each
//     ring.write(block);         // any length; the ring grows (allocating) only when full
//     ring.read(out);            // out.getNumSamples() samples from the front
//
// All samples have one channel count: a block with another count empties the ring first (and
// makes storage for that count when the ring's has too few rows). Reading or peeking past the
// queued samples gives zeros there, as do channels the ring does not have.
//
// Threading: none inside; one thread at a time. Allocation: prepare, and write or writeSilence
// beyond the capacity (the ring then doubles at least); everything else works in place.

#include "framework/Signal.h"

#include <cstdint>

namespace quen::audio
{
class SampleRing
{
public:
    SampleRing() = default;

    // Empty, with room for capacity samples of numChannels channels.
    void prepare(int numChannels, int capacity);

    // Appends the block's samples. An empty block changes nothing.
    void write(const Signal<>& block);
    // Appends count zero samples (nothing while the ring has no channel count).
    void writeSilence(int count);

    // Takes destination.getNumSamples() samples of each of destination's channels from the front.
    void read(Signal<>& destination);
    // The same without taking them.
    void peek(Signal<>& destination) const;
    // Drops count samples from the front (everything when count exceeds what is queued).
    void discard(std::int64_t count);

    // Empties the ring; storage and channel count stay.
    void clear();

    std::int64_t getNumSamples() const { return numSamples; }
    int getNumChannels() const { return numChannels; }
    int getCapacity() const { return capacity; }

private:
    void makeRoom(std::int64_t total);
    void copyOut(std::int64_t start, int count, Signal<>& destination, int channels) const;

    Signal<> storage;
    int numChannels = -1; // -1 until prepared or written to
    int capacity = 0;
    int readPosition = 0;
    std::int64_t numSamples = 0;
};
} // namespace quen::audio
