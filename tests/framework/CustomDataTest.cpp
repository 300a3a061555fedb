// Custom data items: the standard encoding of a signal block and its checked decoding.

#include "framework/CustomData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using namespace quen::audio;
using quen::files::MemoryStream;

// Writes the words as given, so a test can state counts that do not fit the floats behind them.
// The floats are 0, 1, 2 and so on.
std::shared_ptr<MemoryStream> bytesOf(std::initializer_list<std::int32_t> words, int extraFloats = 0)
{
    auto stream = std::make_shared<MemoryStream>();
    for (const std::int32_t w : words)
        stream->writeValue(w);
    for (int i = 0; i < extraFloats; ++i)
        stream->writeValue(static_cast<float>(i));
    return stream;
}

TEST(CustomData, ABlockIsItsCountsAndItsRowsOneAfterTheOther)
{
    Signal<> block(2, 3);
    // Each value names its place, channel 1 sample 2 being 12, so swapped or interleaved rows
    // would be noticed.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3; ++i)
            block.getWritePointer(c)[i] = static_cast<float>(10 * c + i);
    const CustomDataItem item("Curve", block);
    EXPECT_EQ("Curve", item.name);
    // Two counts of 4 bytes and six floats of 4 bytes make 8 + 24 = 32.
    ASSERT_EQ(32, item.data->getSize());
    // The stream is back at its start after encoding, ready for a reader to begin with the counts.
    EXPECT_EQ(0, item.data->getPosition());

    std::int32_t counts[2];
    float values[6];
    std::memcpy(counts, item.data->getData(), 8);
    std::memcpy(values, item.data->getData() + 8, 24);
    EXPECT_EQ(2, counts[0]);
    EXPECT_EQ(3, counts[1]);
    EXPECT_EQ((std::vector<float>{0, 1, 2, 10, 11, 12}), std::vector<float>(values, values + 6));

    Signal<> back;
    ASSERT_TRUE(item.readSignal(back));
    ASSERT_EQ(2, back.getNumChannels());
    ASSERT_EQ(3, back.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(block.getReadPointer(c)[i], back.getReadPointer(c)[i]);
}

TEST(CustomData, DamagedBytesDecodeToNothing)
{
    // Two channels of three samples need six floats, so five are refused. The huge counts multiply
    // to about 4.6e18 values, whose size in bytes exceeds a signed 64-bit integer. Zero channels
    // with huge rows need no floats at all, so comparing sizes alone would accept them.
    const std::pair<const char*, std::shared_ptr<MemoryStream>> damaged[] = {
        {"no bytes", bytesOf({})},
        {"only a channel count", bytesOf({2})},
        {"one value short", bytesOf({2, 3}, 5)},
        {"negative channels", bytesOf({-1, 3}, 6)},
        {"negative samples", bytesOf({2, -3}, 6)},
        {"huge counts", bytesOf({0x7fffffff, 0x7fffffff}, 6)},
        {"huge rows without channels", bytesOf({0, 0x7fffffff})},
    };
    for (const auto& [what, bytes] : damaged)
    {
        // Filled beforehand to show that a failed decode leaves the caller's block as it was.
        Signal<> block(1, 4, 7.0f);
        EXPECT_FALSE(CustomDataItem("x", bytes).readSignal(block)) << what;
        EXPECT_EQ(4, block.getNumSamples()) << what;
        EXPECT_EQ(7.0f, block.getReadPointer(0)[0]) << what;
    }
    Signal<> empty;
    // Zero by zero is a valid empty block, unlike zero channels with a huge row length.
    ASSERT_TRUE(CustomDataItem("x", bytesOf({0, 0})).readSignal(empty));
    EXPECT_EQ(0, empty.getNumChannels());
}
} // namespace
