// Checked vector calls: the exception rule and the wrappers' length handling.

#include "framework/IppCalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Checks how IPP statuses become exceptions and how the vector wrappers treat lengths and values,
// using small arrays worked out by hand. messageOf runs a callable and returns the text of the
// std::runtime_error it throws, or a marker string if it returns normally, so one string
// comparison covers both the throw and its message. An exception of another type passes through
// and fails the test.
std::string messageOf(void (*call)())
{
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(no exception)";
}

TEST(IppCalls, NegativeStatusesThrowWithTheStatusText)
{
    EXPECT_EQ("IPP exception: ippStsSizeErr: Incorrect value for data size",
              messageOf([] { quen::ipp::check(ippStsSizeErr); }));
    EXPECT_EQ("IPP exception: ippStsDivByZeroErr: An attempt to divide by zero",
              messageOf([] { quen::ipp::check(ippStsDivByZeroErr); }));
    EXPECT_NO_THROW(quen::ipp::check(ippStsNoErr));
    EXPECT_NO_THROW(quen::ipp::check(ippStsDivByZero)); // a warning
}

TEST(IppCalls, WrappersIgnoreEmptyLengthsButMaxAbsReportsThem)
{
    float a[2] = {1, 2};
    float b[2] = {5, 6};
    EXPECT_NO_THROW(quen::ipp::copy(a, b, 0));
    EXPECT_NO_THROW(quen::ipp::copy(a, b, -3));
    EXPECT_NO_THROW(quen::ipp::clamp(a, b, 0, 1, 0));
    // b[0] keeps its initial 5, so none of the three calls wrote to it; copying even one element
    // would have left 1.
    EXPECT_EQ(5.0f, b[0]);
    EXPECT_EQ("IPP exception: ippStsSizeErr: Incorrect value for data size",
              messageOf([] {
                  // The array lives inside the lambda because messageOf takes a plain function
                  // pointer, and a lambda with captures does not convert to one.
                  float x[1] = {1};
                  quen::ipp::maxAbs(x, 0);
              }));
}

TEST(IppCalls, WrappersComputeWhatTheyName)
{
    const std::vector<float> x{-2, 0, 3};
    std::vector<float> d(3), acc{1, 1, 1};
    quen::ipp::subtractConstant(x.data(), 1.0f, d.data(), 3);
    EXPECT_EQ((std::vector<float>{-3, -1, 2}), d);
    quen::ipp::multiplyByConstant(x.data(), 2.0f, d.data(), 3);
    EXPECT_EQ((std::vector<float>{-4, 0, 6}), d);
    quen::ipp::addConstant(x.data(), 1.0f, d.data(), 3);
    EXPECT_EQ((std::vector<float>{-1, 1, 4}), d);
    quen::ipp::add(x.data(), x.data(), d.data(), 3);
    EXPECT_EQ((std::vector<float>{-4, 0, 6}), d);
    // Adds to what acc already holds: 1 + 2 * -2 = -3, 1 + 2 * 0 = 1, 1 + 2 * 3 = 7.
    quen::ipp::addProductOfConstant(x.data(), 2.0f, acc.data(), 3);
    EXPECT_EQ((std::vector<float>{-3, 1, 7}), acc);
    quen::ipp::clampMin(x.data(), d.data(), -1.0f, 3);
    EXPECT_EQ((std::vector<float>{-1, 0, 3}), d);
    quen::ipp::clampMax(x.data(), d.data(), 1.0f, 3);
    EXPECT_EQ((std::vector<float>{-2, 0, 1}), d);
    EXPECT_EQ(3.0f, quen::ipp::maxAbs(x.data(), 3));

    // dividend / divisor, divisor first; a zero divisor is a warning, not an error.
    const std::vector<float> divisor{2, 0, 4};
    // Gives -2/2, 0/0 and 3/4. Only the last element reveals swapped arguments, since 2/-2 is also
    // -1 and 0/0 is NaN either way.
    EXPECT_NO_THROW(quen::ipp::divide(divisor.data(), x.data(), d.data(), 3));
    EXPECT_EQ(-1.0f, d[0]);
    EXPECT_TRUE(std::isnan(d[1]));
    EXPECT_EQ(0.75f, d[2]);

    // In place, as the callers use the exponential and the logarithm.
    std::vector<float> y{0.0f, 1.0f};
    quen::ipp::exp(y.data(), y.data(), 2);
    EXPECT_FLOAT_EQ(std::exp(1.0f), y[1]);
    // Reads the exponential's output from the same buffer, so y[1] goes 1, e, and back to 1 within
    // rounding.
    quen::ipp::ln(y.data(), y.data(), 2);
    EXPECT_NEAR(1.0f, y[1], 1e-6f);
    quen::ipp::zero(y.data(), 2);
    EXPECT_EQ((std::vector<float>{0, 0}), y);
}
} // namespace
