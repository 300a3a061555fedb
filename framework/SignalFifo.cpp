/*
 * Queues shared audio blocks in a ring and hands their samples out in the lengths a consumer asks
 * for. push adds a handle at the tail; read, pop and discard consume from the head, moving
 * readPosition through the front block and releasing the block once it is used up. peek walks the
 * same path without changing the queue. Between calls numSamples equals the summed lengths of the
 * queued blocks minus readPosition, so both must change together.
 */
#include "framework/SignalFifo.h"

#include "framework/IppCalls.h"

#include <algorithm>

namespace quen::audio
{
void SignalFifo::reserveBlocks(int count)
{
    if (count <= static_cast<int>(blocks.size()))
        return;
    std::vector<Signal<>> grown(static_cast<std::size_t>(count));
    // Unrolls the ring so the oldest block lands in slot 0, which is why head restarts at 0 below.
    for (std::size_t i = 0; i < numBlocks; ++i)
        grown[i] = std::move(blocks[(head + i) % blocks.size()]);
    blocks = std::move(grown);
    head = 0;
}

void SignalFifo::push(const Signal<>& block)
{
    if (block.isEmpty())
        return;
    if (numChannels != block.getNumChannels())
    {
        dropAllBlocks();
        numSamples = 0;
        readPosition = 0;
        numChannels = block.getNumChannels();
    }
    if (numBlocks == blocks.size())
        reserveBlocks(std::max(8, 2 * static_cast<int>(blocks.size())));
    blocks[(head + numBlocks) % blocks.size()] = block;
    ++numBlocks;
    numSamples += block.getNumSamples();
}

void SignalFifo::read(Signal<>& destination)
{
    const int n = destination.getNumSamples();
    const int channels = std::min(destination.getNumChannels(), std::max(numChannels, 0));
    int written = 0;
    // With two blocks of 300 queued, reading 512 takes 300, pops the first block, then takes 212,
    // leaving readPosition at 212 and numSamples at 88.
    while (written < n && numBlocks > 0)
    {
        const Signal<>& block = front();
        const int available = block.getNumSamples() - readPosition;
        const int count = std::min(n - written, available);
        for (int c = 0; c < channels; ++c)
            ipp::copy(block.getReadPointer(c) + readPosition, destination.getWritePointer(c) + written, count);
        written += count;
        if (count < available)
            readPosition += count;
        else
            popFront();
    }
    numSamples -= written;
    // Past the end of the queue (a caller's mistake) the destination gets silence, not old samples.
    if (written < n)
        destination.fill(0.0f, written, n);
    for (int c = channels; c < destination.getNumChannels(); ++c)
        destination.fill(0.0f, 0, written, c);
}

Signal<> SignalFifo::pop(int count)
{
    if (numChannels <= 0)
        return {};
    Signal<> result(numChannels, std::max(count, 0));
    read(result);
    return result;
}

Signal<> SignalFifo::peek(int count) const
{
    if (numChannels <= 0)
        return {};
    Signal<> result(numChannels, std::max(count, 0));
    peek(result);
    return result;
}

void SignalFifo::peek(Signal<>& destination) const
{
    const int n = destination.getNumSamples();
    const int channels = std::min(destination.getNumChannels(), std::max(numChannels, 0));
    int written = 0;
    int position = readPosition;
    for (std::size_t i = 0; i < numBlocks && written < n; ++i)
    {
        const Signal<>& block = blockAt(i);
        const int taken = std::min(n - written, block.getNumSamples() - position);
        for (int c = 0; c < channels; ++c)
            ipp::copy(block.getReadPointer(c) + position, destination.getWritePointer(c) + written, taken);
        written += taken;
        // readPosition applies to the front block; later blocks are read from their first sample.
        position = 0;
    }
    if (written < n)
        destination.fill(0.0f, written, n);
    for (int c = channels; c < destination.getNumChannels(); ++c)
        destination.fill(0.0f, 0, written, c);
}

void SignalFifo::discard(std::int64_t count)
{
    if (count <= 0)
        return;
    if (count >= numSamples)
    {
        dropAllBlocks();
        readPosition = 0;
        numSamples = 0;
        return;
    }
    numSamples -= count;
    // count is below numSamples here, so the loop ends before the queue runs empty.
    while (count > 0)
    {
        const int available = front().getNumSamples() - readPosition;
        if (count < available)
        {
            readPosition += static_cast<int>(count);
            return;
        }
        count -= available;
        popFront();
    }
}

void SignalFifo::clear()
{
    dropAllBlocks();
    numSamples = 0;
    readPosition = 0;
    numChannels = -1;
}

void SignalFifo::popFront()
{
    // Gives up the queue's share of the storage now; otherwise a SignalPool block would count as
    // busy until this slot was overwritten.
    blocks[head] = Signal<>();
    head = (head + 1) % blocks.size();
    --numBlocks;
    readPosition = 0;
}

// Leaves numSamples stale, so each caller resets it.
void SignalFifo::dropAllBlocks()
{
    while (numBlocks > 0)
        popFront();
    head = 0;
}
} // namespace quen::audio
