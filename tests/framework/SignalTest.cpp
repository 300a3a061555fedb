// Signal blocks: layout, copy-on-write sharing, copies, reductions and arithmetic.

#include "framework/Signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace
{
using namespace quen::audio;

// Reads getNumSamples() values from the start of the row, so the padding behind them never enters
// a comparison.
std::vector<float> row(const Signal<>& s, int channel)
{
    return std::vector<float>(s.getReadPointer(channel), s.getReadPointer(channel) + s.getNumSamples());
}

// A block whose sample (c, i) is 100 c + i + offset.
Signal<> ramp(int channels, int samples, float offset = 0.0f)
{
    Signal<> s(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            s.getWritePointer(c)[i] = 100.0f * c + i + offset;
    return s;
}

TEST(Signal, RowsArePaddedTo64ByteUnitsAndAligned)
{
    // 17 floats are 68 bytes, rounded up to 128 bytes or 32 floats. 17 complex values are 136
    // bytes, rounded up to 192 or 24 values. 16 floats fill 64 bytes exactly and get no padding.
    EXPECT_EQ(32, Signal<>(2, 17).getRowStride());
    EXPECT_EQ(24, ComplexSignal(2, 17).getRowStride());
    EXPECT_EQ(16, Signal<>(1, 16).getRowStride());
    const Signal<> empty(1, 0);
    EXPECT_EQ(0, empty.getRowStride());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(Signal<>().isEmpty());
    EXPECT_FALSE(Signal<>(0, 4).isEmpty()); // samples but no channels is not empty

    Signal<> s(3, 5);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(s.getReadPointer(c)) % 64) << c;
}

TEST(Signal, SizesAreCheckedWithoutOverflow)
{
    EXPECT_THROW(Signal<>(-1, 4), std::length_error);
    EXPECT_THROW(Signal<>(1, -4), std::length_error);
    // A row whose byte count does not fit an int, and a block of 2^31 x 2^29 floats.
    EXPECT_THROW(Signal<>(1, std::numeric_limits<int>::max()), std::length_error);
    // A row of 2^28 floats is 2^30 bytes and fits an int, so the length check passes. The whole
    // block would need about 2^61 bytes, and that must surface as a failed allocation, not as a
    // product wrapped to a small size.
    EXPECT_THROW(Signal<>(std::numeric_limits<int>::max(), 1 << 28), std::bad_alloc);
}

TEST(Signal, CopiesShareUntilOneOfThemWrites)
{
    Signal<> a(2, 8, 3.0f);
    Signal<> b = a;
    EXPECT_TRUE(a.sharesStorageWith(b));
    b.fill(1.0f);
    EXPECT_FALSE(a.sharesStorageWith(b));
    EXPECT_EQ(std::vector<float>(8, 3.0f), row(a, 1));
    EXPECT_EQ(std::vector<float>(8, 1.0f), row(b, 1));

    // Every writing operation copies first: in-place arithmetic included.
    Signal<> c = a;
    c *= 2.0f;
    EXPECT_EQ(std::vector<float>(8, 3.0f), row(a, 0));
    Signal<> d = a;
    d.getWritePointer(1)[0] = -1.0f;
    EXPECT_EQ(3.0f, a.getReadPointer(1)[0]);
    // b, c and d each moved to storage of their own when they were written, so a is the sole
    // holder again.
    EXPECT_EQ(1, a.getStorageUseCount());
}

TEST(Signal, MakeUniqueCopiesTheWholeStorage)
{
    Signal<> a = ramp(2, 20);
    a.resize(1, 10); // counts shrink; storage and values stay
    Signal<> b = a;
    // The copy must cover the full 2 x 20 storage and not just the 1 x 10 samples counted now.
    // Growing b back within that storage then finds row 1 intact.
    b.makeUnique();
    b.resize(2, 20);
    EXPECT_EQ(row(ramp(2, 20), 1), row(b, 1));

    ComplexSignal z(1, 3);
    z.getWritePointer(0)[2] = {1.0f, -2.0f};
    ComplexSignal w = z;
    w.getWritePointer(0)[2] = {0.0f, 0.0f};
    EXPECT_EQ(std::complex<float>(1.0f, -2.0f), z.getReadPointer(0)[2]);
}

TEST(Signal, ResizeReplacesStorageOnlyWhenTooSmall)
{
    Signal<> s = ramp(2, 100);
    const Signal<> keep = s;
    // False means that the storage was kept. Only this handle's counts change, so it can go on
    // sharing with keep, whose counts stay 2 x 100.
    EXPECT_FALSE(s.resize(1, 10));
    EXPECT_EQ(1, s.getNumChannels());
    EXPECT_EQ(10, s.getNumSamples());
    EXPECT_TRUE(s.sharesStorageWith(keep));
    // Sample 99 is past the 10 that are counted now but still inside the storage, which shows that
    // shrinking moved and cleared nothing.
    EXPECT_EQ(99.0f, s.getReadPointer(0)[99]);
    EXPECT_FALSE(s.resize(2, 100));
    EXPECT_FALSE(s.resize(2, 100)); // same size
    // 200 samples do not fit the storage made for 100, so s gets a new one and leaves the old to
    // keep.
    EXPECT_TRUE(s.resize(2, 200));
    EXPECT_FALSE(s.sharesStorageWith(keep));
    EXPECT_EQ(200, s.getNumSamples());

    Signal<> none;
    // A default-constructed block has no storage, so even the smallest size has to allocate.
    EXPECT_TRUE(none.resize(1, 1));
}

TEST(Signal, FillWritesTheChosenRangeAndChannels)
{
    Signal<> s(2, 6, 0.0f);
    s.fill(5.0f, 4, 2); // empty range
    EXPECT_EQ(std::vector<float>(6, 0.0f), row(s, 0));
    // An end of -1 stands for the end of the row, and the last argument limits the fill to one
    // channel.
    s.fill(5.0f, 0, -1, 1);
    EXPECT_EQ(std::vector<float>(6, 0.0f), row(s, 0));
    EXPECT_EQ(std::vector<float>(6, 5.0f), row(s, 1));
    // The end is exclusive: samples 2 and 3 are written.
    s.fill(7.0f, 2, 4);
    EXPECT_EQ((std::vector<float>{0, 0, 7, 7, 0, 0}), row(s, 0));
    s.clear();
    EXPECT_EQ(std::vector<float>(6, 0.0f), row(s, 1));
}

TEST(Signal, CopiesBetweenBlocks)
{
    const Signal<> source = ramp(2, 4);
    Signal<> dest(2, 8, 0.0f);
    dest.copyFrom(3, source);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 100, 101, 102, 103, 0}), row(dest, 1));
    // The last argument is an end and not a count: source samples 1 and 2 go to positions 0 and 1.
    // A count of 3 would have put a 3 at position 2 as well.
    dest.copyRangeFrom(0, source, 1, 3);
    EXPECT_EQ((std::vector<float>{1, 2, 0, 0, 1, 2, 3, 0}), row(dest, 0));

    Signal<> part(2, 3);
    // The length comes from the destination: part holds 3 samples, so positions 4 to 6 of dest are
    // copied.
    dest.copyTo(4, part);
    EXPECT_EQ((std::vector<float>{101, 102, 103}), row(part, 1));
}

TEST(Signal, ReplicateFirstChannel)
{
    const Signal<> two = ramp(2, 5);
    // Asking for no more channels than the block has returns a block on the same storage, with no
    // samples copied.
    EXPECT_TRUE(two.replicateFirstChannel(1).sharesStorageWith(two));
    const Signal<> three = ramp(1, 5).replicateFirstChannel(3);
    ASSERT_EQ(3, three.getNumChannels());
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(row(ramp(1, 5), 0), row(three, c));
}

TEST(Signal, Reductions)
{
    Signal<> s(2, 8);
    s.fill(1.0f, 0, -1, 0);
    s.fill(-1.0f, 0, -1, 1);
    // The mean is taken over the samples of both channels: 16 squares of 1 give an RMS of 1, while
    // the plain sum cancels to 0.
    EXPECT_FLOAT_EQ(1.0f, s.getRms());
    EXPECT_FLOAT_EQ(0.0f, s.getSum());
    s.fill(2.0f, 0, -1, 0);
    s.fill(0.0f, 0, -1, 1);
    // Eight squares of 4 over 16 samples give a mean of 2, hence the root of 2. Averaging the two
    // channels' own RMS values, 2 and 0, would give 1 instead.
    EXPECT_FLOAT_EQ(std::sqrt(2.0f), s.getRms());
    EXPECT_EQ((std::vector<float>{16.0f, 0.0f}), s.getChannelSums());
    // With nothing to average the result is 0, not the NaN of a division by zero. The channel sums
    // still have one entry per channel.
    EXPECT_EQ(0.0f, Signal<>(0, 8).getRms());
    EXPECT_EQ(0.0f, Signal<>(2, 0).getRms());
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f}), Signal<>(2, 0).getChannelSums());
}

TEST(Signal, ArithmeticWithConstants)
{
    const Signal<> s = ramp(2, 3, 1.0f); // rows 1 2 3 / 101 102 103
    EXPECT_EQ((std::vector<float>{2, 4, 6}), row(s * 2.0f, 0));
    EXPECT_EQ((std::vector<float>{0.5f, 1, 1.5f}), row(s / 2.0f, 0));
    EXPECT_EQ((std::vector<float>{11, 12, 13}), row(s + 10.0f, 0));
    EXPECT_EQ((std::vector<float>{6, 3, 2}), row(6.0f / s, 0));
    Signal<> t = s;
    t *= 3.0f;
    t /= 3.0f;
    // Exact equality is fair here: these small integers and their triples are exact in a float,
    // for example 101 to 303 and back.
    EXPECT_EQ(row(s, 1), row(t, 1));
    EXPECT_EQ((std::vector<float>{1, 2, 3}), row(s, 0)); // operands untouched
}

TEST(Signal, ArithmeticBetweenBlocks)
{
    const Signal<> a = ramp(2, 3, 1.0f);
    // The result takes the sample count of the left operand, so b's fourth sample is ignored.
    const Signal<> b(2, 4, 2.0f); // the other operand may be longer
    EXPECT_EQ((std::vector<float>{2, 4, 6}), row(a * b, 0));
    EXPECT_EQ((std::vector<float>{0.5f, 1, 1.5f}), row(a / b, 0));
    EXPECT_EQ((std::vector<float>{3, 4, 5}), row(a + b, 0));
    EXPECT_EQ((std::vector<float>{99, 100, 101}), row(a - b, 1));
    Signal<> c = a;
    c += b;
    c -= b;
    c *= b;
    // The addition and subtraction cancel, leaving 101 x 2 = 202 for the first sample.
    EXPECT_EQ((std::vector<float>{202, 204, 206}), row(c, 1));
    EXPECT_EQ(3, (a * b).getNumSamples());
}

TEST(Signal, AddingToAnEmptyBlockSharesTheOperand)
{
    Signal<> sum;
    const Signal<> a = ramp(2, 4);
    sum += a;
    // There is nothing to add to, so sum takes over a's counts and storage instead of adding to
    // zeros.
    EXPECT_TRUE(sum.sharesStorageWith(a));
    EXPECT_EQ(2, sum.getNumChannels());
    EXPECT_EQ(4, sum.getNumSamples());
    sum += a; // now a real addition, which must not write into a
    EXPECT_EQ((std::vector<float>{200, 202, 204, 206}), row(sum, 1));
    EXPECT_EQ((std::vector<float>{100, 101, 102, 103}), row(a, 1));
}

TEST(Signal, DivisionRules)
{
    const Signal<> s(1, 4, 1.0f);
    try
    {
        (void) (s / 0.0f);
        FAIL() << "dividing by the constant 0 must throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("IPP exception: ippStsDivByZeroErr: An attempt to divide by zero", e.what());
    }
    // A zero inside a divisor block is treated differently from a zero constant: that one sample
    // becomes infinite, nothing is thrown, and its neighbours are divided as usual.
    Signal<> divisor(1, 4, 2.0f);
    divisor.getWritePointer(0)[1] = 0.0f;
    const Signal<> q = s / divisor;
    EXPECT_TRUE(std::isinf(q.getReadPointer(0)[1]));
    EXPECT_EQ(0.5f, q.getReadPointer(0)[0]);

    Signal<> zero(1, 2, 0.0f);
    const Signal<> logs = ln(zero);
    // The logarithm of 0 likewise gives minus infinity without an exception.
    EXPECT_TRUE(std::isinf(logs.getReadPointer(0)[0]) && logs.getReadPointer(0)[0] < 0);
}

// Blocks with 0 channels or 0 samples call no primitive (which would report a size error) and
// keep their counts.
TEST(Signal, EmptyOperandsGiveEmptyResultsOfTheSameCounts)
{
    for (const auto& [channels, samples] : {std::pair{0, 8}, std::pair{2, 0}, std::pair{0, 0}})
    {
        const Signal<> s(channels, samples, 1.0f);
        // Even s / 0.0f belongs in this list: the exception for a zero constant arises only when
        // there are samples to divide.
        for (const Signal<>& r : {s * 2.0f, s / 0.0f, s + 1.0f, s * s, s / s, s + s, s - s, abs(s), ln(s), clamp(s, 0, 1),
                                  clampMin(s, 0), clampMax(s, 1), 1.0f / s})
        {
            EXPECT_EQ(channels, r.getNumChannels());
            EXPECT_EQ(samples, r.getNumSamples());
        }
        Signal<> t = s;
        EXPECT_NO_THROW(t /= 0.0f);
        EXPECT_NO_THROW(t -= s);
        EXPECT_EQ(samples, sumChannels(s).getNumSamples());
        const ComplexSignal z(channels, samples);
        EXPECT_EQ(samples, z.getMagnitude().getNumSamples());
        EXPECT_EQ(samples, fromPolar(s, s).getNumSamples());
    }
}

TEST(Signal, FreeFunctions)
{
    Signal<> s(2, 3);
    const float values[2][3] = {{-2, 0.5f, 3}, {1, -1, 0}};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3; ++i)
            s.getWritePointer(c)[i] = values[c][i];
    // Sums down the columns: -2 + 1, 0.5 - 1 and 3 + 0.
    EXPECT_EQ((std::vector<float>{-1, -0.5f, 3}), row(sumChannels(s), 0));
    EXPECT_EQ((std::vector<float>{-2, 0.5f, 1}), row(clampMax(s, 1), 0));
    EXPECT_EQ((std::vector<float>{0, 0.5f, 3}), row(clampMin(s, 0), 0));
    EXPECT_EQ((std::vector<float>{-1, 0.5f, 1}), row(clamp(s, -1, 1), 0));
    EXPECT_EQ((std::vector<float>{1, 1, 0}), row(abs(s), 1));
    EXPECT_FLOAT_EQ(std::log(3.0f), ln(s).getReadPointer(0)[2]);
}

TEST(Signal, ComplexMagnitudeAndPhase)
{
    constexpr float pi = std::numbers::pi_v<float>;
    ComplexSignal z(1, 4);
    // One value off the axes, one on the negative real axis where the phase must be +pi, one on
    // the negative imaginary axis, and zero.
    const std::complex<float> values[4] = {{3, 4}, {-1, 0}, {0, -2}, {0, 0}};
    for (int i = 0; i < 4; ++i)
        z.getWritePointer(0)[i] = values[i];
    EXPECT_EQ((std::vector<float>{5, 1, 2, 0}), row(z.getMagnitude(), 0));
    const Signal<> phase = z.getPhase();
    EXPECT_FLOAT_EQ(std::atan2(4.0f, 3.0f), phase.getReadPointer(0)[0]);
    EXPECT_FLOAT_EQ(pi, phase.getReadPointer(0)[1]);
    EXPECT_FLOAT_EQ(-pi / 2, phase.getReadPointer(0)[2]);

    Signal<> target(1, 4, 9.0f);
    // A second handle on target's storage: writePhaseTo must give target its own copy before
    // writing, or the 9s seen through shared would change.
    const Signal<> shared = target;
    z.writePhaseTo(target);
    EXPECT_EQ(row(phase, 0), row(target, 0));
    EXPECT_EQ(std::vector<float>(4, 9.0f), row(shared, 0));

    // The way back goes through sine and cosine of a rounded pi, so -1 returns with a tiny
    // imaginary part; hence the tolerance. The zero value returns as zero whatever its phase is.
    const ComplexSignal back = fromPolar(z.getMagnitude(), phase);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(values[i].real(), back.getReadPointer(0)[i].real(), 1e-6f);
        EXPECT_NEAR(values[i].imag(), back.getReadPointer(0)[i].imag(), 1e-6f);
    }
}
} // namespace
