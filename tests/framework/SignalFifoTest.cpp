// Signal FIFO: re-blocking, channel-count changes and the discard rules.

#include "framework/SignalFifo.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
using namespace quen::audio;

// A block whose sample (c, i) is 1000 c + start + i.
Signal<> counting(int channels, int start, int samples)
{
    Signal<> s(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            s.getWritePointer(c)[i] = 1000.0f * c + static_cast<float>(start + i);
    return s;
}

// Copies getNumSamples() values, so comparing two rows checks their length as well as their
// samples.
std::vector<float> row(const Signal<>& s, int channel)
{
    return std::vector<float>(s.getReadPointer(channel), s.getReadPointer(channel) + s.getNumSamples());
}

TEST(SignalFifo, PopSpansBlocks)
{
    SignalFifo fifo;
    fifo.push(counting(2, 0, 100));
    fifo.push(counting(2, 100, 50));
    EXPECT_EQ(150, fifo.getNumSamples());
    const Signal<> out = fifo.pop(120);
    // The pop takes all 100 samples of the first block and 20 of the second. Channel 1 runs from
    // 1000 to 1119, so a mix-up with channel 0 would show.
    EXPECT_EQ(row(counting(2, 0, 120), 1), row(out, 1));
    EXPECT_EQ(30, fifo.getNumSamples());
    EXPECT_EQ(row(counting(2, 120, 30), 0), row(fifo.pop(30), 0));
    EXPECT_EQ(0, fifo.getNumSamples());
}

TEST(SignalFifo, PushSharesAndPopCopies)
{
    SignalFifo fifo;
    Signal<> block = counting(1, 0, 10);
    fifo.push(block);
    // One use is the test's own handle and the other is the queue's: push took no copy of the
    // samples.
    EXPECT_EQ(2, block.getStorageUseCount());
    block.fill(-1.0f); // the writer copies; the queue keeps the pushed samples
    EXPECT_EQ(row(counting(1, 0, 10), 0), row(fifo.pop(10), 0));
}

TEST(SignalFifo, AnotherChannelCountStartsAfresh)
{
    SignalFifo fifo;
    fifo.push(counting(2, 0, 10));
    fifo.pop(3);
    // Seven samples of two channels are still queued here. The one-channel push drops them, so the
    // count becomes 4 and not 11.
    fifo.push(counting(1, 500, 4));
    EXPECT_EQ(1, fifo.getNumChannels());
    EXPECT_EQ(4, fifo.getNumSamples());
    const Signal<> out = fifo.pop(4);
    EXPECT_EQ(1, out.getNumChannels());
    EXPECT_EQ(row(counting(1, 500, 4), 0), row(out, 0));
}

TEST(SignalFifo, EmptyPushesAndFreshQueues)
{
    SignalFifo fifo;
    fifo.push(Signal<>());
    fifo.push(Signal<>(3, 0));
    // An empty push does not fix the channel count, even when the block has 3 channels; -1 means
    // that no count is known yet.
    EXPECT_EQ(-1, fifo.getNumChannels());
    EXPECT_TRUE(fifo.pop(10).isEmpty());
    EXPECT_TRUE(fifo.peek(10).isEmpty());
    EXPECT_EQ(0, fifo.pop(10).getNumChannels());
}

TEST(SignalFifo, PeekLeavesTheQueueAlone)
{
    SignalFifo fifo;
    fifo.push(counting(1, 0, 4));
    fifo.push(counting(1, 4, 8));
    // Moves the read position inside the first block, so the peek must join its last 2 samples to
    // the 8 of the second.
    fifo.pop(2);
    const Signal<> first = fifo.peek(10);
    EXPECT_EQ(row(first, 0), row(fifo.peek(10), 0));
    EXPECT_EQ(row(counting(1, 2, 10), 0), row(first, 0));
    EXPECT_EQ(10, fifo.getNumSamples());

    // Into a block: past the queued samples and in channels the queue lacks, zeros.
    Signal<> block(2, 12, -1.0f);
    fifo.peek(block);
    std::vector<float> expected = row(counting(1, 2, 10), 0);
    expected.insert(expected.end(), {0.0f, 0.0f});
    EXPECT_EQ(expected, row(block, 0));
    EXPECT_EQ(std::vector<float>(12, 0.0f), row(block, 1));
    EXPECT_EQ(10, fifo.getNumSamples());
}

TEST(SignalFifo, Discard)
{
    SignalFifo fifo;
    fifo.push(counting(2, 0, 5));
    fifo.push(counting(2, 5, 5));
    fifo.discard(0);
    fifo.discard(-5);
    EXPECT_EQ(10, fifo.getNumSamples());
    // Drops the whole first block (5) and 2 samples of the second, which leaves 7, 8 and 9.
    fifo.discard(7);
    EXPECT_EQ(3, fifo.getNumSamples());
    EXPECT_EQ(row(counting(2, 7, 3), 1), row(fifo.pop(3), 1));

    fifo.push(counting(2, 0, 5));
    // Asking for more than is queued empties the queue but keeps its channel count; clear() below
    // is what resets it to -1.
    fifo.discard(50);
    EXPECT_EQ(0, fifo.getNumSamples());
    EXPECT_EQ(2, fifo.getNumChannels());

    fifo.clear();
    EXPECT_EQ(-1, fifo.getNumChannels());
}

TEST(SignalFifo, ReadingPastTheEndGivesSilence)
{
    SignalFifo fifo;
    fifo.push(counting(1, 1, 3));
    // The 9s would show through wherever read() left a sample unwritten.
    Signal<> out(1, 6, 9.0f);
    fifo.read(out);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0, 0, 0}), row(out, 0));
    EXPECT_EQ(0, fifo.pop(4).getReadPointer(0)[3]);
}

// Random block sizes in, random block sizes out: the stream comes out exactly as it went in.
TEST(SignalFifo, ReblockingReproducesTheInput)
{
    std::mt19937 random(42);
    // At most 2000 x 700 = 1.4 million samples pass through, far below 2^24, so each counter value
    // is exact in a float and the rows can be compared for equality.
    std::uniform_int_distribution<int> size(1, 700);
    SignalFifo fifo;
    int pushed = 0, popped = 0;
    for (int round = 0; round < 2000; ++round)
    {
        const int in = size(random);
        fifo.push(counting(2, pushed, in));
        pushed += in;
        // Limited to what is queued, so that pop never has to pad with zeros, which would differ
        // from the counted input.
        const int out = std::min<int>(size(random), static_cast<int>(fifo.getNumSamples()));
        const Signal<> block = fifo.pop(out);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(row(counting(2, popped, out), c), row(block, c)) << "round " << round;
        popped += out;
        ASSERT_EQ(pushed - popped, fifo.getNumSamples());
    }
}
} // namespace
