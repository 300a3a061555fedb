#pragma once

// A weight matrix packed for the layers' inner products, and the one product the convolutions
// need: C += A x B, where A's rows are strided runs of floats (the input bins, or overlapping
// windows of them), B is this matrix and C's rows are strided runs of output channels.
//
//     PackedMatrix w(weights, K, N, N, 1);                 // K x N, row-major
//     w.multiplyAccumulate(M, a, lda, c, ldc);             // c[m * ldc + n] += sum_k a[m * lda + k] w(k, n)
//
// Wide matrices (N >= 8) are stored in panels of 16 columns (zero beyond N) and multiplied by
// register-blocked kernels of 6 rows x 16 columns; narrow ones are stored as N rows of K and
// multiplied as dot products. The kernels use AVX2 and FMA when the processor has them (chosen
// once, at the first use) and plain loops otherwise; both sum in an order of their own, so results
// agree with a direct sum to rounding.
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

    PackedMatrix() = default;

    // Packs the rows x columns matrix whose element (k, n) is source[k * rowStride + n * columnStride].
    PackedMatrix(const float* source, int rows, int columns, int rowStride, int columnStride);

    int getRows() const { return rows; }
    int getColumns() const { return columns; }

    // True when every element is 0 (a product with it adds nothing).
    bool isZero() const { return allZero; }

    // c[m * ldc + n] += sum over k of a[m * lda + k] x (k, n), for m < numRows and n < getColumns().
    void multiplyAccumulate(int numRows, const float* a, int lda, float* c, int ldc) const;

    // Restricts every product to the portable loops (true) or lets it use the vector kernels the
    // processor has (false, the default). For tests and benchmarks that compare the two.
    static void usePortableKernels(bool portable);

private:
    Tensor packed;
    int rows = 0;
    int columns = 0;
    bool narrow = false;
    bool allZero = true;
};
} // namespace quen::neural
