// Sample ring: the stream survives wrapping and growth, re-blocks exactly, and the edges (reading
// past the end, another channel count, silence) behave as documented.

#include "framework/SampleRing.h"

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
            s.getWritePointer(c)[i] = 1000.0f * static_cast<float>(c) + static_cast<float>(start + i);
    return s;
}

// Random write and read lengths around a small capacity: the ring wraps again and again and grows
// when the writes run ahead. Whatever the lengths, the samples come out in order.
TEST(SampleRing, KeepsTheStreamInOrderAcrossWrapsAndGrowth)
{
    struct Case
    {
        int capacity;
        int maxWrite;
        int maxRead;
    };
    for (const Case& c : {Case{64, 40, 40}, Case{100, 97, 13}, Case{8, 300, 290}})
    {
        SampleRing ring;
        ring.prepare(2, c.capacity);
        std::mt19937 random(static_cast<unsigned>(c.capacity));
        int written = 0;
        int read = 0;
        for (int step = 0; step < 400; ++step)
        {
            const int n = 1 + static_cast<int>(random() % static_cast<unsigned>(c.maxWrite));
            ring.write(counting(2, written, n));
            written += n;
            const int m = static_cast<int>(random() % static_cast<unsigned>(c.maxRead));
            if (m > ring.getNumSamples())
                continue;
            Signal<> out(2, m);
            ring.read(out);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < m; ++i)
                    ASSERT_EQ(out.getReadPointer(ch)[i], 1000.0f * static_cast<float>(ch) + static_cast<float>(read + i))
                        << "capacity " << c.capacity << " step " << step;
            read += m;
            ASSERT_EQ(ring.getNumSamples(), written - read);
        }
    }
}

TEST(SampleRing, WritesWithinTheCapacityKeepTheStorage)
{
    SampleRing ring;
    ring.prepare(2, 256);
    for (int i = 0; i < 100; ++i)
    {
        ring.write(counting(2, 0, 200));
        Signal<> out(2, 200);
        ring.read(out);
    }
    EXPECT_EQ(ring.getCapacity(), 256);
    ring.write(counting(2, 0, 300)); // beyond: the ring grows
    EXPECT_GE(ring.getCapacity(), 300);
    EXPECT_EQ(ring.getNumSamples(), 300);
}

TEST(SampleRing, PeekLeavesTheSamplesAndDiscardDropsThem)
{
    SampleRing ring;
    ring.prepare(1, 16);
    ring.write(counting(1, 0, 12));
    Signal<> first(1, 5);
    ring.peek(first);
    ring.peek(first);
    EXPECT_EQ(first.getReadPointer(0)[4], 4.0f);
    EXPECT_EQ(ring.getNumSamples(), 12);
    ring.discard(10);
    Signal<> rest(1, 2);
    ring.read(rest);
    EXPECT_EQ(rest.getReadPointer(0)[0], 10.0f);
    EXPECT_EQ(rest.getReadPointer(0)[1], 11.0f);
    ring.write(counting(1, 0, 3));
    ring.discard(50); // more than queued: everything
    EXPECT_EQ(ring.getNumSamples(), 0);
}

TEST(SampleRing, ReadingPastTheEndAndMissingChannelsGiveZeros)
{
    SampleRing ring;
    ring.prepare(1, 16);
    ring.write(counting(1, 1, 3)); // 1, 2, 3
    Signal<> out(2, 6, 7.0f);
    ring.read(out);
    EXPECT_EQ((std::vector<float>(out.getReadPointer(0), out.getReadPointer(0) + 6)),
              (std::vector<float>{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ((std::vector<float>(out.getReadPointer(1), out.getReadPointer(1) + 6)),
              (std::vector<float>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ring.getNumSamples(), 0);
}

TEST(SampleRing, AnotherChannelCountStartsAfresh)
{
    SampleRing ring;
    ring.prepare(2, 16);
    ring.write(counting(2, 0, 10));
    ring.write(counting(3, 100, 4)); // the two-channel samples are dropped
    EXPECT_EQ(ring.getNumChannels(), 3);
    EXPECT_EQ(ring.getNumSamples(), 4);
    Signal<> out(3, 4);
    ring.read(out);
    EXPECT_EQ(out.getReadPointer(2)[0], 2100.0f);
}

TEST(SampleRing, SilenceIsQueuedLikeSamples)
{
    SampleRing ring;
    ring.prepare(1, 4);
    ring.write(counting(1, 5, 2));
    ring.writeSilence(5); // beyond the capacity: grows
    ring.write(counting(1, 9, 1));
    Signal<> out(1, 8);
    ring.read(out);
    EXPECT_EQ((std::vector<float>(out.getReadPointer(0), out.getReadPointer(0) + 8)),
              (std::vector<float>{5, 6, 0, 0, 0, 0, 0, 9}));

    SampleRing unprepared; // no channel count yet: silence has nothing to fill
    unprepared.writeSilence(10);
    EXPECT_EQ(unprepared.getNumSamples(), 0);
}
} // namespace
