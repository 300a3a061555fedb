/*
 * Keeps queued samples in a circular block, described by readPosition and numSamples; the write
 * position is derived from both. Writing first makes room, then copies in runs that stop at the
 * end of storage and go on at its start. Reading is a peek followed by a discard, and discarding
 * only moves the indexes.
 */
#include "framework/SampleRing.h"

#include "framework/IppCalls.h"

#include <algorithm>

namespace quen::audio
{
void SampleRing::prepare(int channels, int newCapacity)
{
    storage = Signal<>(std::max(channels, 0), std::max(newCapacity, 1), 0.0f);
    numChannels = channels;
    capacity = std::max(newCapacity, 1);
    readPosition = 0;
    numSamples = 0;
}

// Grows to the larger of total and twice the capacity: from 4096, a total of 5000 gives 8192 and a
// total of 10000 gives 10000.
void SampleRing::makeRoom(std::int64_t total)
{
    if (total <= capacity)
        return;
    // A new ring holding the queued samples at its start.
    const int grown = static_cast<int>(std::max<std::int64_t>(total, 2 * static_cast<std::int64_t>(capacity)));
    Signal<> bigger(numChannels, grown, 0.0f);
    // Must run while storage, capacity and readPosition still describe the old ring. It unwraps
    // the samples, so the new ring starts at 0.
    copyOut(0, static_cast<int>(numSamples), bigger, numChannels);
    storage = bigger;
    capacity = grown;
    readPosition = 0;
}

void SampleRing::write(const Signal<>& block)
{
    if (block.isEmpty())
        return;
    const int channels = block.getNumChannels();
    if (channels != numChannels)
    {
        // New storage is needed only for more rows than there are, or before the first use.
        // Otherwise the resize below just lowers the row count.
        if (storage.getCapacityChannels() < channels || capacity < 1)
            prepare(channels, std::max(capacity, block.getNumSamples()));
        numChannels = channels;
        storage.resize(channels, capacity);
        clear();
    }
    const int n = block.getNumSamples();
    makeRoom(numSamples + n);
    int position = static_cast<int>((readPosition + numSamples) % capacity);
    int done = 0;
    while (done < n)
    {
        // The run ends at the block's end or the ring's. With capacity 8 and position 7, four
        // samples go as 1 at index 7 and 3 from index 0.
        const int count = std::min(n - done, capacity - position);
        for (int c = 0; c < channels; ++c)
            ipp::copy(block.getReadPointer(c) + done, storage.getWritePointer(c) + position, count);
        done += count;
        position = (position + count) % capacity;
    }
    numSamples += n;
}

void SampleRing::writeSilence(int count)
{
    if (count <= 0 || numChannels < 0)
        return;
    makeRoom(numSamples + count);
    int position = static_cast<int>((readPosition + numSamples) % capacity);
    int done = 0;
    while (done < count)
    {
        const int n = std::min(count - done, capacity - position);
        // The slots may still hold samples read earlier, so the zeros have to be written.
        storage.fill(0.0f, position, position + n);
        done += n;
        position = (position + n) % capacity;
    }
    numSamples += count;
}

void SampleRing::copyOut(std::int64_t start, int count, Signal<>& destination, int channels) const
{
    // A ring not yet prepared has capacity 0; the max avoids a division by zero when peek asks it
    // for 0 samples.
    int position = static_cast<int>((readPosition + start) % std::max(capacity, 1));
    int done = 0;
    while (done < count)
    {
        const int n = std::min(count - done, capacity - position);
        for (int c = 0; c < channels; ++c)
            ipp::copy(storage.getReadPointer(c) + position, destination.getWritePointer(c) + done, n);
        done += n;
        position = (position + n) % capacity;
    }
}

void SampleRing::peek(Signal<>& destination) const
{
    const int n = destination.getNumSamples();
    const int channels = std::min(destination.getNumChannels(), std::max(numChannels, 0));
    const int available = static_cast<int>(std::min<std::int64_t>(n, numSamples));
    copyOut(0, available, destination, channels);
    if (available < n)
        destination.fill(0.0f, available, n);
    // The tail was already cleared in every row, so rows the ring lacks need zeros only up to
    // available.
    for (int c = channels; c < destination.getNumChannels(); ++c)
        destination.fill(0.0f, 0, available, c);
}

void SampleRing::read(Signal<>& destination)
{
    peek(destination);
    discard(destination.getNumSamples());
}

void SampleRing::discard(std::int64_t count)
{
    if (count <= 0)
        return;
    // Emptying also returns readPosition to 0, and it catches capacity 0 before the modulo below.
    if (count >= numSamples)
    {
        clear();
        return;
    }
    readPosition = static_cast<int>((readPosition + count) % capacity);
    numSamples -= count;
}

void SampleRing::clear()
{
    readPosition = 0;
    numSamples = 0;
}
} // namespace quen::audio
