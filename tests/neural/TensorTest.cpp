// Tensors: storage sharing and copy on write, reshape, and reading the serialised form from
// untrusted bytes.

#include "neural/Tensor.h"

#include "NeuralTestSupport.h"

#include "framework/MemoryStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace quen::neural;
using quen::neural::testing::RecordBytes;
using quen::neural::testing::shapeOf;

// Each element holds its own index, so a later read of element i tells by its value whether the
// content was kept, copied or zeroed.
Tensor counting(std::vector<int> shape)
{
    Tensor t(shape);
    for (int i = 0; i < t.getNumElements(); ++i)
        t.data()[i] = static_cast<float>(i);
    return t;
}

TEST(Tensor, ReshapeKeepsLargeEnoughStorage)
{
    Tensor t = counting({12});
    const float* storage = t.data();
    // 1 * 2 * 3 = 6 elements fit in the 12 allocated, so the pointer and the content must both
    // stay.
    t.reshape({1, 2, 3});
    EXPECT_EQ(storage, t.data());
    EXPECT_EQ(6, t.getNumElements());
    EXPECT_EQ(12, t.getCapacity());
    EXPECT_EQ(5.0f, t.data()[5]);

    // Shared storage is kept as well: reshape never writes.
    Tensor shared = t;
    // 3 * 4 = 12 fills the capacity exactly, the largest shape that must not allocate.
    t.reshape({3, 4});
    EXPECT_TRUE(t.sharesStorageWith(shared));

    // 14 elements no longer fit in 12, so t must move to storage of its own and leave the old one
    // to shared.
    t.reshape({2, 7});
    EXPECT_FALSE(t.sharesStorageWith(shared));
    EXPECT_EQ(14, t.getCapacity());
    EXPECT_EQ((std::vector<int>{2, 7}), shapeOf(t));
}

TEST(Tensor, MakeUniqueCopiesTheWholeCapacity)
{
    Tensor writer = counting({12});
    writer.reshape({2, 2}); // 4 elements in use, 12 allocated
    // The copy shares the storage, which gives makeUnique something to separate; with a single
    // user it would do nothing.
    const Tensor queued = writer;
    EXPECT_EQ(2, writer.getStorageUseCount());

    writer.makeUnique();
    EXPECT_FALSE(writer.sharesStorageWith(queued));
    EXPECT_EQ(12, writer.getCapacity());
    // The loop runs past the 4 elements in use: a copy sized by the shape would lose elements 4 to
    // 11, which a later reshape can bring back into use.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(static_cast<float>(i), writer.data()[i]);

    writer.data()[0] = -1.0f;
    EXPECT_EQ(0.0f, queued.data()[0]);

    const float* own = writer.data();
    writer.makeUnique(); // already private: nothing happens
    EXPECT_EQ(own, writer.data());
}

TEST(Tensor, ZeroWritesOnlyTheElementsOfTheShape)
{
    Tensor t = counting({6});
    const Tensor other = t;
    t.reshape({2, 2});
    t.zero();
    EXPECT_EQ(5.0f, other.data()[5]); // copy on write first
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0.0f, t.data()[i]);
    // Element 4 lies just outside the 2 x 2 shape. Its old value shows that zeroing stopped at the
    // shape and that the private copy took the elements beyond it.
    EXPECT_EQ(4.0f, t.data()[4]);

    Tensor empty;
    empty.zero(); // an empty shape: nothing to write
    EXPECT_FALSE(empty.hasStorage());

    Tensor keep = counting({3});
    // The zero dimension makes the element count 0 while the storage for 3 stays, so element 1 can
    // still be read below.
    keep.reshape({3, 0});
    keep.zero();
    EXPECT_EQ(0, keep.getNumElements());
    EXPECT_EQ(1.0f, keep.data()[1]);
}

TEST(Tensor, ShapesAreCheckedWhenSet)
{
    EXPECT_EQ(0, Tensor().getNumElements());
    EXPECT_EQ(0, Tensor({4, 0, 2}).getNumElements());
    EXPECT_THROW(Tensor({2, -1}), std::length_error);
    // The product is 2^32, which wraps to 0 in 32 bits, so the limit must be tested in wider
    // arithmetic or before multiplying.
    EXPECT_THROW(Tensor({65536, 65536}), std::length_error);
    Tensor t({2});
    // The check has to come before the shape is stored, so that a throw leaves the tensor as it
    // was.
    EXPECT_THROW(t.reshape({INT_MAX, 2}), std::length_error);
    EXPECT_EQ((std::vector<int>{2}), shapeOf(t)); // unchanged
}

TEST(Tensor, ReadsTheSerialisedForm)
{
    // The closing byte 99 does not belong to the tensor; the position check below shows that the
    // read stops before it.
    const auto stream = RecordBytes().i8(2).i32(2).i32(3).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).i8(99).stream();
    const Tensor t = Tensor::read(*stream);
    EXPECT_EQ((std::vector<int>{2, 3}), shapeOf(t));
    EXPECT_EQ(4.0f, t.data()[1 * 3 + 0]); // element [1][0]
    EXPECT_EQ(1 + 8 + 24, stream->getPosition());

    // A zero dimension: no data bytes and no storage.
    const auto zero = RecordBytes().i8(1).i32(0).i8(7).stream();
    const Tensor z = Tensor::read(*zero);
    EXPECT_EQ((std::vector<int>{0}), shapeOf(z));
    EXPECT_FALSE(z.hasStorage());
    EXPECT_EQ(5, zero->getPosition());

    // No dimensions: the count byte alone.
    const auto scalarless = RecordBytes().i8(0).stream();
    EXPECT_EQ(0, Tensor::read(*scalarless).getRank());
    EXPECT_EQ(1, scalarless->getPosition());
}

TEST(Tensor, MalformedBytesAreRefused)
{
    struct Case
    {
        const char* what;
        RecordBytes bytes;
    };
    // 32768 * 32768 = 2^30 is a valid 32-bit count, so that row can be refused only by comparing
    // the claim with the bytes that remain. 65536 * 65537 wraps to 65536.
    const Case cases[] = {
        {"empty stream", RecordBytes()},
        {"negative dimension count", RecordBytes().i8(-1)},
        {"stream ends inside the dimensions", RecordBytes().i8(3).i32(2).i32(2)},
        {"negative dimension", RecordBytes().i8(2).i32(4).i32(-2).f32(0)},
        {"negative dimension after a zero one", RecordBytes().i8(2).i32(0).i32(-5)},
        {"element count beyond 32 bits", RecordBytes().i8(3).i32(65536).i32(65536).i32(2).f32(1)},
        {"product wraps to a small 32-bit number", RecordBytes().i8(2).i32(65536).i32(65537).f32(1).f32(2)},
        {"elements missing", RecordBytes().i8(1).i32(4).f32(1).f32(2).f32(3)},
        {"a claim of a billion elements in a few bytes", RecordBytes().i8(2).i32(32768).i32(32768).f32(1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto stream = c.bytes.stream();
        // std::length_error is a logic_error, not a runtime_error, so the exception a bad shape
        // throws elsewhere would fail here if it left read as it is.
        EXPECT_THROW(Tensor::read(*stream), std::runtime_error);
    }
}
} // namespace
