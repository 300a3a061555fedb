// Real FFT: round trips, agreement with a direct DFT and the lazy set-up rules.

#include "framework/RealFft.h"
#include "tests/framework/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace
{
using namespace quen::audio;
using quen::audio::testing::noise;

// Checks the transform against a sum written out in double precision, against signals with known
// spectra and against its own inverse. A forward call turns n samples into n / 2 + 1 bins and an
// inverse call turns them back, neither of them scaling. One RealFft object serves blocks of
// different sizes, as each call sets it up for the size it is given.
TEST(RealFft, AgreesWithADirectDft)
{
    for (int n : {1, 2, 4, 8, 16, 64})
    {
        RealFft fft;
        const Signal<> x = noise(2, n, static_cast<unsigned>(n));
        const ComplexSignal X = fft.forward(x);
        // The spectrum of a real signal is symmetric, so the upper bins would repeat the lower
        // ones; 16 samples need just bins 0 to 8.
        ASSERT_EQ(n / 2 + 1, X.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k <= n / 2; ++k)
            {
                std::complex<double> expected = 0;
                for (int t = 0; t < n; ++t)
                    expected += static_cast<double>(x.getReadPointer(c)[t])
                              * std::polar(1.0, -2.0 * std::numbers::pi * k * t / n);
                EXPECT_NEAR(expected.real(), X.getReadPointer(c)[k].real(), 1e-4) << n << " bin " << k;
                EXPECT_NEAR(expected.imag(), X.getReadPointer(c)[k].imag(), 1e-4) << n << " bin " << k;
            }
    }
}

TEST(RealFft, RoundTripMultipliesByN)
{
    RealFft fft;
    const Signal<> x = noise(2, 2048, 7);
    const ComplexSignal X = fft.forward(x);
    EXPECT_EQ(1025, X.getNumSamples());
    const Signal<> back = fft.inverse(X);
    ASSERT_EQ(2048, back.getNumSamples());
    // Neither direction divides by the length, so the round trip returns 2048 times the input, and
    // a caller who wants the original must divide.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR(2048.0f * x.getReadPointer(c)[i], back.getReadPointer(c)[i], 2e-3f) << i;
}

TEST(RealFft, ImpulseAndConstant)
{
    RealFft fft;
    Signal<> impulse(1, 16, 0.0f);
    impulse.getWritePointer(0)[0] = 1.0f;
    const ComplexSignal flat = fft.forward(impulse);
    // Only sample 0 contributes, with a factor of 1 in each bin, so the result is exact and needs
    // no tolerance.
    for (int k = 0; k <= 8; ++k)
        EXPECT_EQ(std::complex<float>(1.0f, 0.0f), flat.getReadPointer(0)[k]) << k;

    const ComplexSignal dc = fft.forward(Signal<>(1, 16, 1.0f));
    EXPECT_EQ(std::complex<float>(16.0f, 0.0f), dc.getReadPointer(0)[0]);
    for (int k = 1; k <= 8; ++k)
        EXPECT_NEAR(0.0f, std::abs(dc.getReadPointer(0)[k]), 1e-6f) << k;
}

TEST(RealFft, FollowsTheBlockSize)
{
    RealFft fft;
    fft.forward(Signal<>(1, 4096, 0.0f));
    EXPECT_EQ(4096, fft.getSize());
    fft.forward(Signal<>(1, 2048, 0.0f));
    EXPECT_EQ(2048, fft.getSize());
    EXPECT_EQ(11, fft.getOrder());
    fft.inverse(ComplexSignal(1, 1025)); // 1025 bins belong to 2048 samples: no new set-up
    EXPECT_EQ(2048, fft.getSize());
    // The inverse derives its length from the bins as 2 * (bins - 1), so 513 bins switch the
    // set-up to 1024.
    fft.inverse(ComplexSignal(1, 513));
    EXPECT_EQ(1024, fft.getSize());
}

TEST(RealFft, RefusesSizesThatAreNotPowersOfTwo)
{
    RealFft fft;
    for (int n : {0, 3, 1000, 2047})
    {
        try
        {
            fft.forward(Signal<>(1, n, 0.0f));
            FAIL() << n;
        }
        catch (const std::runtime_error& e)
        {
            // The whole text is compared, so a change to the wording of the error breaks this
            // test.
            EXPECT_STREQ("IPP exception: ippStsSizeErr: Incorrect value for data size", e.what()) << n;
        }
    }
    // 1000 bins would mean 1998 samples, which is no power of two either.
    EXPECT_THROW(fft.inverse(ComplexSignal(1, 1000)), std::runtime_error);
}

TEST(RealFft, ForwardNeverWritesIntoASharedOutput)
{
    RealFft fft;
    ComplexSignal out(1, 9);
    out.getWritePointer(0)[0] = {42.0f, 0.0f};
    // Copied before the transform. Forward must give out storage of its own before writing, or
    // this copy would lose its 42.
    const ComplexSignal other = out;
    fft.forward(Signal<>(1, 16, 1.0f), out);
    EXPECT_EQ(std::complex<float>(16.0f, 0.0f), out.getReadPointer(0)[0]);
    EXPECT_EQ(std::complex<float>(42.0f, 0.0f), other.getReadPointer(0)[0]);

    Signal<> time(1, 16, 5.0f);
    const Signal<> keep = time;
    fft.inverse(out, time);
    EXPECT_EQ(5.0f, keep.getReadPointer(0)[3]);
    // The spectrum holds 16 in bin 0 and nothing else of note, so the unscaled inverse gives 16 at
    // each sample.
    EXPECT_NEAR(16.0f, time.getReadPointer(0)[3], 1e-5f);
}

TEST(RealFft, RefusesOutputBlocksThatAreTooSmall)
{
    RealFft fft;
    ComplexSignal small(1, 8);
    // 16 samples need 9 bins. A block that is too small is refused and not enlarged, with another
    // exception type than a bad transform size.
    EXPECT_THROW(fft.forward(Signal<>(1, 16, 0.0f), small), std::invalid_argument);
    ComplexSignal oneChannel(1, 9);
    EXPECT_THROW(fft.forward(Signal<>(2, 16, 0.0f), oneChannel), std::invalid_argument);
}
} // namespace
