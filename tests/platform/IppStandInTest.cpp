// The vector-library stand-in: operand order, status codes and the FFT's set-up rules, which the
// framework's checked calls rely on.

#include "platform/ipp/ipp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace
{
TEST(IppStandIn, StatusTextsNameTheStatus)
{
    EXPECT_STREQ("ippStsSizeErr: Incorrect value for data size", ippGetStatusString(ippStsSizeErr));
    EXPECT_STREQ("ippStsDivByZeroErr: An attempt to divide by zero", ippGetStatusString(ippStsDivByZeroErr));
    // These texts are checked for their form only: the status name first, then a colon and a space
    // before the explanation.
    for (IppStatus s : {ippStsNullPtrErr, ippStsBadArgErr, ippStsMemAllocErr, ippStsFftOrderErr, ippStsDivByZero,
                        ippStsLnZeroArg, ippStsLnNegArg})
    {
        const std::string text = ippGetStatusString(s);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(0u, text.rfind("ippSts", 0)) << text;
        EXPECT_NE(std::string::npos, text.find(": ")) << text;
    }
}

TEST(IppStandIn, ArgumentsAreCheckedBeforeMemoryIsTouched)
{
    float a[4] = {1, 2, 3, 4};
    EXPECT_EQ(ippStsNullPtrErr, ippsAdd_32f(nullptr, a, a, 4));
    EXPECT_EQ(ippStsSizeErr, ippsAdd_32f(a, a, a, 0));
    EXPECT_EQ(ippStsSizeErr, ippsCopy_8u(reinterpret_cast<Ipp8u*>(a), reinterpret_cast<Ipp8u*>(a), -1));
    // A zero constant is an error and stops the call, whereas a zero among the divisors of
    // ippsDiv_32f is a warning and the division still runs.
    EXPECT_EQ(ippStsDivByZeroErr, ippsDivC_32f(a, 0.0f, a, 4));
    // The calls on floats above name a as their destination, so an unchanged first element shows
    // that they returned before writing: the sum would have left 2, the division infinity.
    EXPECT_EQ(1.0f, a[0]);
}

TEST(IppStandIn, TwoSourceOperationsTakeTheSecondSourceAsTheLeftOperand)
{
    const float x[3] = {1, 2, 4};
    const float y[3] = {8, 8, 8};
    float d[3];
    // The differences are 8 - 1, 8 - 2 and 8 - 4; swapped operands would give the same numbers
    // with a minus sign.
    ASSERT_EQ(ippStsNoErr, ippsSub_32f(x, y, d, 3)); // y - x
    EXPECT_EQ((std::vector<float>{7, 6, 4}), std::vector<float>(d, d + 3));
    ASSERT_EQ(ippStsNoErr, ippsDiv_32f(x, y, d, 3)); // y / x
    EXPECT_EQ((std::vector<float>{8, 4, 2}), std::vector<float>(d, d + 3));
    // Here the constant is the dividend, so the result equals that of the division above, where y
    // holds 8 throughout.
    ASSERT_EQ(ippStsNoErr, ippsDivCRev_32f(x, 8.0f, d, 3)); // 8 / x
    EXPECT_EQ((std::vector<float>{8, 4, 2}), std::vector<float>(d, d + 3));
}

TEST(IppStandIn, ZeroDivisorsAndLogarithmsOfZeroAreWarnings)
{
    const float x[2] = {0, 2};
    const float y[2] = {1, 1};
    float d[2];
    // The warning does not stop the work: d[0] becomes 1 / 0, an infinity, and callers must tell a
    // warning from a failure.
    EXPECT_EQ(ippStsDivByZero, ippsDiv_32f(x, y, d, 2));
    EXPECT_TRUE(std::isinf(d[0]));
    EXPECT_EQ(ippStsLnZeroArg, ippsLn_32f(x, d, 2));
    // The sign matters: d[0] still held positive infinity from the division, so only a negative
    // one proves that the logarithm was written.
    EXPECT_TRUE(std::isinf(d[0]) && d[0] < 0);
    const float negative[1] = {-1};
    EXPECT_EQ(ippStsLnNegArg, ippsLn_32f(negative, d, 1));
    EXPECT_TRUE(std::isnan(d[0]));
}

TEST(IppStandIn, ThresholdsAndReductions)
{
    const float x[5] = {-3, -1, 0, 1, 3};
    float d[5];
    // Values below -1 become -1 and values above 1 become 1; those on or between the limits pass
    // unchanged.
    ASSERT_EQ(ippStsNoErr, ippsThreshold_LTValGTVal_32f(x, d, 5, -1, -1, 1, 1));
    EXPECT_EQ((std::vector<float>{-1, -1, 0, 1, 1}), std::vector<float>(d, d + 5));
    float r = 0;
    ASSERT_EQ(ippStsNoErr, ippsMaxAbs_32f(x, 5, &r));
    EXPECT_EQ(3.0f, r);
    // The squares add up to 9 + 1 + 0 + 1 + 9 = 20, which is also the dot product of x with
    // itself.
    ASSERT_EQ(ippStsNoErr, ippsNorm_L2_32f(x, 5, &r));
    EXPECT_FLOAT_EQ(std::sqrt(20.0f), r);
    ASSERT_EQ(ippStsNoErr, ippsDotProd_32f(x, x, 5, &r));
    EXPECT_FLOAT_EQ(20.0f, r);
    EXPECT_EQ(ippStsSizeErr, ippsMaxAbs_32f(x, 0, &r));
}

TEST(IppStandIn, SumsOfLongVectorsStayAccurate)
{
    // The true sum is about 104858, where neighbouring floats are 1/128 apart. A plain float
    // accumulator rounds each added 0.1 to that step and drifts far past the tolerance of 1.
    std::vector<float> ones(1 << 20, 0.1f);
    float sum = 0;
    ASSERT_EQ(ippStsNoErr, ippsSum_32f(ones.data(), static_cast<int>(ones.size()), &sum, ippAlgHintFast));
    EXPECT_NEAR(0.1 * (1 << 20), sum, 1.0);
}

TEST(IppStandIn, ToneContinuesItsPhase)
{
    std::vector<float> whole(64), halves(64);
    float phase = 0.5f;
    ASSERT_EQ(ippStsNoErr, ippsTone_32f(whole.data(), 64, 2.0f, 0.1f, &phase, ippAlgHintFast));
    // The call wrote the phase of the next sample back through the pointer, so it must be reset
    // before the same tone is made in two parts.
    phase = 0.5f;
    ASSERT_EQ(ippStsNoErr, ippsTone_32f(halves.data(), 32, 2.0f, 0.1f, &phase, ippAlgHintFast));
    // No reset here: the second half is seamless only if the first call left the phase where
    // sample 32 begins.
    ASSERT_EQ(ippStsNoErr, ippsTone_32f(halves.data() + 32, 32, 2.0f, 0.1f, &phase, ippAlgHintFast));
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(whole[i], halves[i], 1e-4f) << i;
    // The first sample is the magnitude times the cosine of the starting phase, before any step is
    // added.
    EXPECT_NEAR(2.0f * std::cos(0.5f), whole[0], 1e-6f);
}

// Builds a real FFT of 2^order samples in the order the library needs: ask for the sizes,
// allocate, then initialise. The spec is placed inside specMemory, so that vector must outlive
// every use of spec and must not be resized; a copy of this struct would still point into the
// original's memory.
struct FftSetup
{
    explicit FftSetup(int order, int flag = IPP_FFT_NODIV_BY_ANY)
    {
        int specSize = 0, initSize = 0, workSize = 0;
        // Expectations rather than assertions, because the fatal kind return from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(ippStsNoErr, ippsFFTGetSize_R_32f(order, flag, ippAlgHintFast, &specSize, &initSize, &workSize));
        specMemory.resize(static_cast<std::size_t>(specSize));
        work.resize(static_cast<std::size_t>(workSize));
        // No initialisation buffer is given, whatever initSize says; the set-up must succeed
        // without one for the orders and flags used here.
        EXPECT_EQ(ippStsNoErr, ippsFFTInit_R_32f(&spec, order, flag, ippAlgHintFast, specMemory.data(), nullptr));
    }
    std::vector<Ipp8u> specMemory, work;
    IppsFFTSpec_R_32f* spec = nullptr;
};

TEST(IppStandIn, FftRejectsBadOrdersAndFlags)
{
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(ippStsFftOrderErr, ippsFFTGetSize_R_32f(-1, IPP_FFT_NODIV_BY_ANY, ippAlgHintFast, &a, &b, &c));
    // The order is the base-2 logarithm of the length, so 40 would mean 2^40 samples, more than an
    // int can count.
    EXPECT_EQ(ippStsFftOrderErr, ippsFFTGetSize_R_32f(40, IPP_FFT_NODIV_BY_ANY, ippAlgHintFast, &a, &b, &c));
    EXPECT_EQ(ippStsFftFlagErr, ippsFFTGetSize_R_32f(4, 3, ippAlgHintFast, &a, &b, &c));
    float x[16] = {};
    EXPECT_EQ(ippStsNullPtrErr, ippsFFTFwd_RToCCS_32f(x, x, nullptr, nullptr));
}

// Unaligned and aliased arrays take the work-buffer path; results must not depend on it.
TEST(IppStandIn, FftGivesTheSameResultForAlignedUnalignedAndInPlaceArrays)
{
    constexpr int order = 6, n = 1 << order;
    FftSetup fft(order);
    std::vector<float> storage(3 * (n + 8));
    // One float past the start of the allocation, so the input sits four bytes off the alignment
    // the vector was given.
    float* in = storage.data() + 1;
    for (int i = 0; i < n; ++i)
        in[i] = std::sin(0.3f * i) + 0.1f * i;
    // The packed spectrum of n = 64 samples has n / 2 + 1 = 33 complex values, hence n + 2 = 66
    // floats. The second vector has one more for its offset of one.
    std::vector<float> reference(n + 2), unaligned(n + 3);
    ASSERT_EQ(ippStsNoErr, ippsFFTFwd_RToCCS_32f(in, reference.data(), fft.spec, fft.work.data()));
    // The work buffer may be null; the call must then still give the same spectrum.
    ASSERT_EQ(ippStsNoErr, ippsFFTFwd_RToCCS_32f(in, unaligned.data() + 1, fft.spec, nullptr));
    std::vector<float> inPlace(n + 2);
    std::copy(in, in + n, inPlace.begin());
    ASSERT_EQ(ippStsNoErr, ippsFFTFwd_RToCCS_32f(inPlace.data(), inPlace.data(), fft.spec, fft.work.data()));
    for (int i = 0; i < n + 2; ++i)
    {
        EXPECT_FLOAT_EQ(reference[i], unaligned[i + 1]) << i;
        EXPECT_FLOAT_EQ(reference[i], inPlace[i]) << i;
    }
    // The inverse leaves its input alone.
    std::vector<float> spectrum = reference, back(n);
    ASSERT_EQ(ippStsNoErr, ippsFFTInv_CCSToR_32f(spectrum.data(), back.data(), fft.spec, fft.work.data()));
    EXPECT_EQ(reference, spectrum);
    // Neither direction divides, so a round trip multiplies every sample by n = 64.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(n * in[i], back[i], 1e-3f) << i;
}

TEST(IppStandIn, FftNormalisationFlags)
{
    constexpr int order = 3, n = 1 << order;
    std::vector<float> ones(n, 1.0f), spectrum(n + 2), back(n);
    // The zero-frequency bin of eight ones is their sum, 8, before scaling. Dividing by the square
    // root of 8 in each direction leaves 2.83 there and restores 1 after the round trip.
    const struct
    {
        int flag;
        float dc;
        float roundTrip;
    } cases[] = {{IPP_FFT_NODIV_BY_ANY, 8.0f, 8.0f},
                 {IPP_FFT_DIV_FWD_BY_N, 1.0f, 1.0f},
                 {IPP_FFT_DIV_INV_BY_N, 8.0f, 1.0f},
                 {IPP_FFT_DIV_BY_SQRTN, std::sqrt(8.0f), 1.0f}};
    for (const auto& c : cases)
    {
        // The flag is fixed when the spec is initialised, so each case needs a set-up of its own.
        FftSetup fft(order, c.flag);
        ASSERT_EQ(ippStsNoErr, ippsFFTFwd_RToCCS_32f(ones.data(), spectrum.data(), fft.spec, fft.work.data()));
        EXPECT_FLOAT_EQ(c.dc, spectrum[0]) << c.flag;
        ASSERT_EQ(ippStsNoErr, ippsFFTInv_CCSToR_32f(spectrum.data(), back.data(), fft.spec, fft.work.data()));
        EXPECT_NEAR(c.roundTrip, back[3], 1e-5f) << c.flag;
    }
}
} // namespace
