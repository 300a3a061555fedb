// Signal pool: a block handed on is never handed out again while someone holds it, and comes back
// with its storage once released.

#include "framework/SignalPool.h"
#include "framework/SignalFifo.h"

#include <gtest/gtest.h>

namespace
{
using namespace quen::audio;

TEST(SignalPool, HandsOutOnlyBlocksThatNobodyElseHolds)
{
    SignalPool<> pool;
    SignalFifo queue;
    Signal<>& first = pool.acquire(2, 100);
    first.fill(1.0f);
    queue.push(first);
    Signal<>& second = pool.acquire(2, 100);
    EXPECT_FALSE(second.sharesStorageWith(first));
    EXPECT_EQ(1, second.getStorageUseCount());
    second.fill(2.0f);
    queue.push(second);
    EXPECT_EQ(2, pool.getNumBlocks());

    // Writing the pool's handle of a free block never disturbs what the queue still holds.
    queue.discard(100);
    Signal<>& third = pool.acquire(2, 50);
    EXPECT_TRUE(third.sharesStorageWith(first));
    third.fill(3.0f);
    EXPECT_EQ(2.0f, queue.pop(100).getReadPointer(1)[99]);
    EXPECT_EQ(2, pool.getNumBlocks());
}

TEST(SignalPool, ReusesStorageThatIsLargeEnough)
{
    SignalPool<> pool;
    pool.reserve(2, 2, 1000);
    ASSERT_EQ(2, pool.getNumBlocks());
    Signal<>& block = pool.acquire(1, 10);
    const float* storage = block.getReadPointer(0);
    EXPECT_EQ(10, block.getNumSamples());
    // Acquired again (it was never handed on), larger but within its storage: the same memory.
    Signal<>& again = pool.acquire(2, 1000);
    EXPECT_EQ(storage, again.getReadPointer(0));
    EXPECT_EQ(1000, again.getNumSamples());
    // A larger request than any storage takes a free block and replaces its storage.
    EXPECT_EQ(2000, pool.acquire(2, 2000).getNumSamples());
    EXPECT_EQ(2, pool.getNumBlocks());
}
} // namespace
