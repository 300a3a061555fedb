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
using namespace quen::neural::testing;

struct ProductCase
{
    int m, k, n, lda, ldc;
};

// C's columns between n and ldc hold a sentinel that the product must leave alone: -0, which a
// kernel that adds its zero padding there (-0 + 0 = +0) changes as surely as any other write.
constexpr float sentinel = -0.0f;

TEST(PackedMatrix, ProductMatchesDirectSum)
{
    const ProductCase cases[] = {
        {1, 1, 1, 1, 1},    {5, 3, 2, 3, 2},     {6, 16, 16, 16, 16}, {7, 9, 17, 12, 20},  {13, 48, 32, 96, 40},
        {1, 40, 8, 40, 8},  {11, 5, 24, 5, 24},  {23, 64, 48, 128, 48}, {6, 7, 7, 7, 9},   {12, 100, 1, 100, 3},
        {3, 2, 33, 4, 33},  {64, 27, 64, 36, 64}, {5, 6, 12, 6, 16},  {4, 3, 9, 3, 12},   {8, 4, 40, 4, 48},
        {25, 10, 16, 10, 16}, {13, 0, 20, 1, 24},
    };
    enum Mode
    {
        accumulate,
        fromRow,
        fromZero
    };
    for (const auto kernels : availableKernels())
        for (const Mode mode : {accumulate, fromRow, fromZero})
        {
            PackedMatrix::useKernels(kernels);
            for (const ProductCase& c : cases)
            {
                SCOPED_TRACE(kernelName(kernels) + " mode " + std::to_string(mode) + " m " + std::to_string(c.m) + " k " +
                             std::to_string(c.k) + " n " + std::to_string(c.n));
                // B is stored transposed with a row stride of 1, as the transposed convolution stores it.
                const std::vector<float> b = randomValues(static_cast<std::size_t>(c.k) * c.n, 7);
                const PackedMatrix packed(b.data(), c.k, c.n, 1, c.k);
                const std::vector<float> a = randomValues(static_cast<std::size_t>(c.m) * c.lda, 11);
                const std::vector<float> row = randomValues(static_cast<std::size_t>(c.n), 12);
                std::vector<float> out = randomValues(static_cast<std::size_t>(c.m) * c.ldc, 13);
                for (int i = 0; i < c.m; ++i)
                    for (int j = c.n; j < c.ldc; ++j)
                        out[static_cast<std::size_t>(i) * c.ldc + j] = sentinel;
                const std::vector<float> before = out;

                if (mode == accumulate)
                    packed.multiplyAccumulate(c.m, a.data(), c.lda, out.data(), c.ldc);
                else
                    packed.multiply(c.m, a.data(), c.lda, out.data(), c.ldc, mode == fromRow ? row.data() : nullptr);

                for (int i = 0; i < c.m; ++i)
                    for (int j = 0; j < c.ldc; ++j)
                    {
                        const std::size_t at = static_cast<std::size_t>(i) * c.ldc + j;
                        if (j >= c.n)
                        {
                            ASSERT_TRUE(out[at] == 0.0f && std::signbit(out[at])) << "row " << i << " column " << j;
                            continue;
                        }
                        double expected = mode == accumulate ? before[at] : (mode == fromRow ? row[static_cast<std::size_t>(j)] : 0.0);
                        for (int l = 0; l < c.k; ++l)
                            expected += double{a[static_cast<std::size_t>(i) * c.lda + l]} * b[static_cast<std::size_t>(j) * c.k + l];
                        ASSERT_NEAR(expected, out[at], 1e-5 * (1 + c.k)) << "row " << i << " column " << j;
                    }
            }
        }
    PackedMatrix::useKernels(PackedMatrix::KernelSet::best);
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
