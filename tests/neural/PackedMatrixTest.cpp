// The matrix product under the convolutions: vector and portable kernels against a direct sum, for
// shapes that hit every tile edge, narrow and wide matrices, strided rows and partial panels.

#include "neural/PackedMatrix.h"

#include "NeuralTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace quen::neural;
using quen::neural::testing::randomValues;

struct ProductCase
{
    int m, k, n, lda, ldc;
};

// C's columns between n and ldc hold a sentinel that the product must leave alone.
constexpr float sentinel = 12345.0f;

TEST(PackedMatrix, ProductMatchesDirectSum)
{
    const ProductCase cases[] = {
        {1, 1, 1, 1, 1},    {5, 3, 2, 3, 2},     {6, 16, 16, 16, 16}, {7, 9, 17, 12, 20},  {13, 48, 32, 96, 40},
        {1, 40, 8, 40, 8},  {11, 5, 24, 5, 24},  {23, 64, 48, 128, 48}, {6, 7, 7, 7, 9},   {12, 100, 1, 100, 3},
        {3, 2, 33, 4, 33},  {64, 27, 64, 36, 64},
    };
    for (const bool portable : {false, true})
    {
        PackedMatrix::usePortableKernels(portable);
        for (const ProductCase& c : cases)
        {
            SCOPED_TRACE((portable ? std::string("portable ") : std::string("vector ")) + "m " + std::to_string(c.m) +
                         " k " + std::to_string(c.k) + " n " + std::to_string(c.n));
            // B is stored transposed with a row stride of 1, as the transposed convolution stores it.
            const std::vector<float> b = randomValues(static_cast<std::size_t>(c.k) * c.n, 7);
            const PackedMatrix packed(b.data(), c.k, c.n, 1, c.k);
            const std::vector<float> a = randomValues(static_cast<std::size_t>(c.m) * c.lda, 11);
            std::vector<float> out = randomValues(static_cast<std::size_t>(c.m) * c.ldc, 13);
            for (int i = 0; i < c.m; ++i)
                for (int j = c.n; j < c.ldc; ++j)
                    out[static_cast<std::size_t>(i) * c.ldc + j] = sentinel;
            const std::vector<float> before = out;

            packed.multiplyAccumulate(c.m, a.data(), c.lda, out.data(), c.ldc);

            for (int i = 0; i < c.m; ++i)
                for (int j = 0; j < c.ldc; ++j)
                {
                    const std::size_t at = static_cast<std::size_t>(i) * c.ldc + j;
                    if (j >= c.n)
                    {
                        ASSERT_EQ(sentinel, out[at]) << "row " << i << " column " << j;
                        continue;
                    }
                    double expected = before[at];
                    for (int l = 0; l < c.k; ++l)
                        expected += double{a[static_cast<std::size_t>(i) * c.lda + l]} * b[static_cast<std::size_t>(j) * c.k + l];
                    ASSERT_NEAR(expected, out[at], 1e-5 * (1 + c.k)) << "row " << i << " column " << j;
                }
        }
    }
    PackedMatrix::usePortableKernels(false);
}

TEST(PackedMatrix, ZeroMatricesAndEmptyProducts)
{
    const std::vector<float> zeros(24, 0.0f);
    EXPECT_TRUE(PackedMatrix(zeros.data(), 3, 8, 8, 1).isZero());
    std::vector<float> one = zeros;
    one[23] = -0.5f;
    EXPECT_FALSE(PackedMatrix(one.data(), 3, 8, 8, 1).isZero());

    // No rows, or a matrix without columns: nothing is written.
    std::vector<float> out(8, 1.0f);
    PackedMatrix(one.data(), 3, 8, 8, 1).multiplyAccumulate(0, one.data(), 3, out.data(), 8);
    PackedMatrix().multiplyAccumulate(2, one.data(), 3, out.data(), 8);
    EXPECT_EQ(std::vector<float>(8, 1.0f), out);
}
} // namespace
