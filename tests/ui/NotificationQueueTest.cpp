// The notification queue between notifying threads and the message thread.
#include "ui/NotificationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
NotificationQueue::Entry parameter(int index, float value)
{
    return {NotificationQueue::Kind::parameter, index, value};
}
} // namespace

TEST(NotificationQueue, FullQueueDropsAndRaisesOverflowOnce)
{
    NotificationQueue queue(8);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(queue.push(parameter(i, 0.0f)));
    EXPECT_FALSE(queue.takeOverflow());
    // Entries 0 to 7 fill the 8 places, so the ninth is refused, and index 8 is used again by the
    // first push of the lap loop.
    EXPECT_FALSE(queue.push(parameter(8, 0.0f)));
    // takeOverflow reads the flag and clears it, so the second call finds nothing.
    EXPECT_TRUE(queue.takeOverflow());
    EXPECT_FALSE(queue.takeOverflow());

    // A popped slot takes a new entry, which comes out after the older ones (many laps round).
    for (int lap = 0; lap < 100; ++lap)
    {
        const auto entry = queue.pop();
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->index, lap);
        ASSERT_TRUE(queue.push(parameter(lap + 8, 0.0f)));
    }
    // The last lap pushed 99 + 8 = 107, which leaves 100 to 107 in the queue.
    for (int i = 100; i < 108; ++i)
        EXPECT_EQ(queue.pop()->index, i);
    EXPECT_FALSE(queue.pop().has_value());
}

TEST(NotificationQueue, ManyProducersOneConsumerLoseNothingAndKeepEachProducersOrder)
{
    NotificationQueue queue(64);
    constexpr int producers = 4;
    constexpr int perProducer = 20000;
    std::atomic<int> started { 0 };
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            ++started;
            for (int i = 0; i < perProducer; ++i)
                while (!queue.push(parameter(p, static_cast<float>(i))))
                    std::this_thread::yield(); // full: wait for the consumer (only in this test)
        });

    // next[p] is the value due from producer p. Entries of different producers may interleave
    // freely, but a lost, repeated or reordered one breaks its producer's count. The values stay
    // below 2^24, so float holds them exactly.
    std::vector<int> next(producers, 0);
    int received = 0;
    while (received < producers * perProducer)
    {
        if (const auto entry = queue.pop())
        {
            ASSERT_GE(entry->index, 0);
            ASSERT_LT(entry->index, producers);
            ASSERT_EQ(entry->value, static_cast<float>(next[static_cast<std::size_t>(entry->index)]));
            ++next[static_cast<std::size_t>(entry->index)];
            ++received;
        }
    }
    // Joining comes after the receiving loop: a producer spins until its entry fits, and it takes
    // pops to make room.
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(queue.pop().has_value());
    for (int count : next)
        EXPECT_EQ(count, perProducer);
}
