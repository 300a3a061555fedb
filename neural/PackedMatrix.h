#pragma once

// A weight matrix packed for the layers' inner products, and the one product the convolutions
// need: C += A x B, where A's rows are strided runs of floats (the input bins, or overlapping
// windows of them), B is this matrix and C's rows are strided runs of output channels.
//
//     PackedMatrix w(weights, K, N, N, 1);                 // K x N, row-major
//     w.multiplyAccumulate(M, a, lda, c, ldc);             // c[m * ldc + n] += sum_k a[m * lda + k] w(k, n)
//
// Wide matrices (N >= 8) are stored in panels of 16 columns (zero beyond N) and multiplied by
// register-blocked kernels (12 rows x 16 columns with AVX-512, 6 x 16 with AVX2 and FMA); narrow
// ones are stored as N rows of K and multiplied as dot products. The kernels are chosen once, at
// the first product, from what the processor has, with plain loops where it has neither; each
// sums in an order of its own, so results agree with a direct sum to rounding.
//
// Threading: a packed matrix is read-only after construction; any number of threads may multiply
// with it. Allocation: the constructor allocates; multiplyAccumulate allocates nothing.

#include "neural/Tensor.h"

namespace quen::neural
{
class PackedMatrix
{
public:
    static constexpr int panelWidth = 16;

    // The kernels a product may use: the best the processor has (the default), a given vector
    // set, or the portable loops. For tests and benchmarks that compare them.
    enum class KernelSet
    {
        best,
        avx512,
        avx2,
        portable
    };

    PackedMatrix() = default;

    // Packs the rows x columns matrix whose element (k, n) is source[k * rowStride + n * columnStride].
    PackedMatrix(const float* source, int rows, int columns, int rowStride, int columnStride);

    int getRows() const { return rows; }
    // The floats the packed form takes (with the zero padding of the panels).
    int getNumFloats() const { return packed.getNumElements(); }
    int getColumns() const { return columns; }

    // True when every element is 0 (a product with it adds nothing).
    bool isZero() const { return allZero; }

    // c[m * ldc + n] = start[n] + sum over k of a[m * lda + k] x (k, n), for m < numRows and
    // n < getColumns(); a null start counts as zeros.
    void multiply(int numRows, const float* a, int lda, float* c, int ldc, const float* start = nullptr) const
    {
        run(numRows, a, lda, c, ldc, start, false);
    }

    // c[m * ldc + n] += sum over k of a[m * lda + k] x (k, n).
    void multiplyAccumulate(int numRows, const float* a, int lda, float* c, int ldc) const
    {
        run(numRows, a, lda, c, ldc, nullptr, true);
    }

    // Chooses the kernels of every later product, process-wide; a set the processor lacks means best.
    static void useKernels(KernelSet set);
    static bool isAvailable(KernelSet set);

private:
    void run(int numRows, const float* a, int lda, float* c, int ldc, const float* start, bool accumulate) const;

    Tensor packed;
    int rows = 0;
    int columns = 0;
    bool narrow = false;
    bool allZero = true;
};
} // namespace quen::neural
