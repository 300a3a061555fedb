/*
 * Multiplies row-major matrices by a fixed right-hand matrix that the constructor has rearranged
 * for vector code. Matrices of fewer than 8 columns are stored column by column and use dot
 * products; wider ones are stored in panels of 16 interleaved columns and are processed in tiles
 * of several rows. run describes the product in a Job and passes it to the wide or narrow kernel
 * of the current set. That set is one choice for the whole process, made from the processor's
 * features or through useKernels. Both layouts are the same for every set, so switching sets needs
 * no repacking.
 */
#include "neural/PackedMatrix.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RECLARUS_HAVE_X86_KERNELS 1
// The attribute enables these instructions for single functions while the rest of the file keeps
// the build's baseline. Such functions may run only after the processor has been checked.
#define RECLARUS_TARGET_AVX2 __attribute__((target("avx2,fma")))
#define RECLARUS_TARGET_AVX512 __attribute__((target("avx512f,avx2,fma")))
#endif

namespace quen::neural
{
namespace
{
constexpr int panelWidth = PackedMatrix::panelWidth;

// Every kernel computes, for m < numRows and n < columns,
//     c[m][n] = start(m, n) + sum over i < k of a[m][i] x b(i, n)
// where start is c's own value (accumulate), row[n] (a row given) or 0.
struct Job
{
    int numRows;
    int k;
    int columns;
    const float* packed;
    const float* a;
    int lda;
    float* c;
    int ldc;
    const float* row; // null: start from 0
    bool accumulate;

    // column must be the first of a panel. With k = 10, column 32 starts panel 2, at float 2 x 10
    // x 16 = 320.
    const float* panel(int column) const { return packed + static_cast<std::ptrdiff_t>(column / panelWidth) * k * panelWidth; }
    const float* rowOfA(int m) const { return a + static_cast<std::ptrdiff_t>(m) * lda; }
    float* rowOfC(int m) const { return c + static_cast<std::ptrdiff_t>(m) * ldc; }
    // Where the start values of the outputs at out (column `column` of c) come from; null for zeros.
    const float* startOf(const float* out, int column) const
    {
        // accumulate takes precedence: when it is set, a given row is ignored.
        return accumulate ? out : (row != nullptr ? row + column : nullptr);
    }
};

// ---- portable kernels -------------------------------------------------------------------------

void wideProductPortable(const Job& job)
{
    for (int column = 0; column < job.columns; column += panelWidth)
    {
        const float* panel = job.panel(column);
        const int width = std::min(panelWidth, job.columns - column);
        for (int m = 0; m < job.numRows; ++m)
        {
            const float* row = job.rowOfA(m);
            // All 16 lanes are summed even in a partly filled last panel, whose padding is zero;
            // only width results are written to c.
            float sum[panelWidth] = {};
            for (int i = 0; i < job.k; ++i)
            {
                const float x = row[i];
                const float* b = panel + static_cast<std::ptrdiff_t>(i) * panelWidth;
                for (int j = 0; j < panelWidth; ++j)
                    sum[j] += x * b[j];
            }
            float* out = job.rowOfC(m) + column;
            const float* from = job.startOf(out, column);
            // The start value is added after the sum here, whereas the vector tiles begin their
            // accumulators with it. Together with fused multiply-add, this means the sets can
            // differ in the last bits.
            for (int j = 0; j < width; ++j)
                out[j] = (from != nullptr ? from[j] : 0.0f) + sum[j];
        }
    }
}

void narrowProductPortable(const Job& job)
{
    for (int m = 0; m < job.numRows; ++m)
    {
        const float* row = job.rowOfA(m);
        float* out = job.rowOfC(m);
        const float* from = job.startOf(out, 0);
        for (int j = 0; j < job.columns; ++j)
        {
            const float* b = job.packed + static_cast<std::ptrdiff_t>(j) * job.k;
            // Eight partial sums are kept side by side and folded at the end. With k = 19, two
            // rounds cover 16 products and the scalar loop adds the last 3.
            float sum[8] = {};
            int i = 0;
            for (; i + 8 <= job.k; i += 8)
                for (int l = 0; l < 8; ++l)
                    sum[l] += row[i + l] * b[i + l];
            float total = ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
            for (; i < job.k; ++i)
                total += row[i] * b[i];
            out[j] = (from != nullptr ? from[j] : 0.0f) + total;
        }
    }
}

#ifdef RECLARUS_HAVE_X86_KERNELS
// ---- AVX2 + FMA: tiles of 6 rows x 16 columns ---------------------------------------------------
//
// Every loop over the rows of a tile is unrolled, so that the compiler sees constant indices and
// keeps the accumulators in registers (otherwise it mirrors them in memory on every step).

template <int rows>
RECLARUS_TARGET_AVX2 void wideTileAvx2(const Job& job, int m0, int column)
{
    const float* panel = job.panel(column);
    const int width = std::min(panelWidth, job.columns - column);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // A lane is active where width exceeds its index. Width 11 enables all 8 low lanes and, from
    // 11 - 8 = 3, the first 3 high ones; width 5 gives -3 and no high lane.
    const __m256i maskLow = _mm256_cmpgt_epi32(_mm256_set1_epi32(width), lanes);
    const __m256i maskHigh = _mm256_cmpgt_epi32(_mm256_set1_epi32(width - 8), lanes);

    // Six rows need 12 accumulators, which with two panel vectors and one broadcast value makes 15
    // of the 16 AVX registers.
    __m256 low[rows];
    __m256 high[rows];
    const float* a[rows];
    float* c[rows];
#pragma GCC unroll 12
    for (int r = 0; r < rows; ++r)
    {
        a[r] = job.rowOfA(m0 + r);
        c[r] = job.rowOfC(m0 + r) + column;
        const float* from = job.startOf(c[r], column);
        if (from == nullptr)
        {
            low[r] = _mm256_setzero_ps();
            high[r] = _mm256_setzero_ps();
        }
        else if (width == panelWidth)
        {
            low[r] = _mm256_loadu_ps(from);
            high[r] = _mm256_loadu_ps(from + 8);
        }
        else
        {
            // Inactive lanes are not read, so this cannot run past the end of the caller's row.
            low[r] = _mm256_maskload_ps(from, maskLow);
            high[r] = _mm256_maskload_ps(from + 8, maskHigh);
        }
    }
    // k and the panel pointer are locals: read through job inside the loop, they would make the
    // compiler keep the accumulators in memory as well as in registers.
    const int k = job.k;
    const float* b = panel;
    for (int i = 0; i < k; ++i, b += panelWidth)
    {
        // These aligned loads need packed to start on a 32-byte boundary. Each step advances 16
        // floats, or 64 bytes, which preserves the alignment.
        const __m256 b0 = _mm256_load_ps(b);
        const __m256 b1 = _mm256_load_ps(b + 8);
#pragma GCC unroll 12
        for (int r = 0; r < rows; ++r)
        {
            const __m256 x = _mm256_broadcast_ss(a[r] + i);
            low[r] = _mm256_fmadd_ps(x, b0, low[r]);
            high[r] = _mm256_fmadd_ps(x, b1, high[r]);
        }
    }
    // Masked stores are slow on some processors: full panels store plainly.
#pragma GCC unroll 12
    for (int r = 0; r < rows; ++r)
        if (width == panelWidth)
        {
            _mm256_storeu_ps(c[r], low[r]);
            _mm256_storeu_ps(c[r] + 8, high[r]);
        }
        else
        {
            // Memory beyond the job's last column stays untouched, which matters when ldc is
            // larger than the column count.
            _mm256_maskstore_ps(c[r], maskLow, low[r]);
            _mm256_maskstore_ps(c[r] + 8, maskHigh, high[r]);
        }
}

// Covers the job with tiles of tileRows rows and the last, shorter tile of each panel.
template <int tileRows, void (*tile)(const Job&, int, int), void (*const (&rest)[tileRows])(const Job&, int, int)>
void coverWithTiles(const Job& job)
{
    for (int column = 0; column < job.columns; column += panelWidth)
    {
        int m = 0;
        // With 20 rows and tiles of 6, full tiles start at rows 0, 6 and 12, and rest[2] handles
        // rows 18 and 19.
        for (; m + tileRows <= job.numRows; m += tileRows)
            tile(job, m, column);
        if (m < job.numRows)
            rest[job.numRows - m](job, m, column);
    }
}

using Tile = void (*)(const Job&, int, int);
// Indexed by the number of rows left over. Entry 0 is null because coverWithTiles makes no call
// when nothing is left.
constexpr Tile avx2Rest[6] = {nullptr, wideTileAvx2<1>, wideTileAvx2<2>, wideTileAvx2<3>, wideTileAvx2<4>, wideTileAvx2<5>};

void wideProductAvx2(const Job& job)
{
    coverWithTiles<6, wideTileAvx2<6>, avx2Rest>(job);
}

RECLARUS_TARGET_AVX2 float horizontalSum(__m256 v)
{
    // Adds the upper half to the lower, then folds four lanes to two and two to one. The order of
    // additions differs from the portable kernel's, so rounding can differ too.
    const __m128 folded = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 pairs = _mm_add_ps(folded, _mm_movehl_ps(folded, folded));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}

RECLARUS_TARGET_AVX2 void narrowProductAvx2(const Job& job)
{
    for (int m = 0; m < job.numRows; ++m)
    {
        const float* row = job.rowOfA(m);
        float* out = job.rowOfC(m);
        const float* from = job.startOf(out, 0);
        for (int j = 0; j < job.columns; ++j)
        {
            const float* b = job.packed + static_cast<std::ptrdiff_t>(j) * job.k;
            // Two independent accumulators let one multiply-add start before the previous one has
            // finished.
            __m256 sum0 = _mm256_setzero_ps();
            __m256 sum1 = _mm256_setzero_ps();
            int i = 0;
            for (; i + 16 <= job.k; i += 16)
            {
                sum0 = _mm256_fmadd_ps(_mm256_loadu_ps(row + i), _mm256_loadu_ps(b + i), sum0);
                sum1 = _mm256_fmadd_ps(_mm256_loadu_ps(row + i + 8), _mm256_loadu_ps(b + i + 8), sum1);
            }
            // At most one group of 8 can remain after the steps of 16. With k = 29 the split is
            // 16, then 8, then 5 scalar products.
            if (i + 8 <= job.k)
            {
                sum0 = _mm256_fmadd_ps(_mm256_loadu_ps(row + i), _mm256_loadu_ps(b + i), sum0);
                i += 8;
            }
            float total = horizontalSum(_mm256_add_ps(sum0, sum1));
            for (; i < job.k; ++i)
                total += row[i] * b[i];
            out[j] = (from != nullptr ? from[j] : 0.0f) + total;
        }
    }
}

// ---- AVX-512: tiles of 12 rows x 16 columns -----------------------------------------------------

template <int rows>
RECLARUS_TARGET_AVX512 void wideTileAvx512(const Job& job, int m0, int column)
{
    const float* panel = job.panel(column);
    const int width = std::min(panelWidth, job.columns - column);
    // Width 5 gives binary 11111 and width 16 gives 0xFFFF; the shift is done in unsigned int, so
    // 1 << 16 does not overflow before the cast.
    const auto mask = static_cast<__mmask16>((1u << width) - 1u);

    __m512 sum[rows];
    const float* a[rows];
    float* c[rows];
#pragma GCC unroll 12
    for (int r = 0; r < rows; ++r)
    {
        a[r] = job.rowOfA(m0 + r);
        c[r] = job.rowOfC(m0 + r) + column;
        const float* from = job.startOf(c[r], column);
        sum[r] = from != nullptr ? _mm512_maskz_loadu_ps(mask, from) : _mm512_setzero_ps();
    }
    const int k = job.k; // a local, as in the AVX2 tile
    const float* bp = panel;
    for (int i = 0; i < k; ++i, bp += panelWidth)
    {
        // The aligned load needs packed to start on a 64-byte boundary, stricter than the AVX2
        // tile requires.
        const __m512 b = _mm512_load_ps(bp);
#pragma GCC unroll 12
        for (int r = 0; r < rows; ++r)
            sum[r] = _mm512_fmadd_ps(_mm512_set1_ps(a[r][i]), b, sum[r]);
    }
#pragma GCC unroll 12
    // One masked store serves full and partial panels alike, unlike in the AVX2 tile.
    for (int r = 0; r < rows; ++r)
        _mm512_mask_storeu_ps(c[r], mask, sum[r]);
}

constexpr Tile avx512Rest[12] = {nullptr,           wideTileAvx512<1>, wideTileAvx512<2>,  wideTileAvx512<3>,
                                 wideTileAvx512<4>, wideTileAvx512<5>, wideTileAvx512<6>,  wideTileAvx512<7>,
                                 wideTileAvx512<8>, wideTileAvx512<9>, wideTileAvx512<10>, wideTileAvx512<11>};

void wideProductAvx512(const Job& job)
{
    coverWithTiles<12, wideTileAvx512<12>, avx512Rest>(job);
}

// Only the first character counts: '5' asks for the AVX-512 level, anything else for AVX2 with
// FMA. The AVX-512 level also requires AVX2 and FMA, because its functions are compiled for them
// and its set uses the AVX2 narrow kernel.
bool processorHas(const char* level)
{
    __builtin_cpu_init();
    if (level[0] == '5')
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

// The two functions expect different layouts of packed, so they are not interchangeable for a
// given matrix.
struct Kernels
{
    void (*wide)(const Job&);
    void (*narrow)(const Job&);
};

constexpr Kernels portableKernels{wideProductPortable, narrowProductPortable};
#ifdef RECLARUS_HAVE_X86_KERNELS
constexpr Kernels avx2Kernels{wideProductAvx2, narrowProductAvx2};
// Matrices under 8 columns use the AVX2 dot products in this set as well.
constexpr Kernels avx512Kernels{wideProductAvx512, narrowProductAvx2};
#endif

// Shared by all matrices. Relaxed ordering is enough because the value stands alone and no other
// data is published through it.
std::atomic<PackedMatrix::KernelSet> chosenSet{PackedMatrix::KernelSet::best};

const Kernels& kernels()
{
    switch (chosenSet.load(std::memory_order_relaxed))
    {
#ifdef RECLARUS_HAVE_X86_KERNELS
        case PackedMatrix::KernelSet::best:
        {
            // Function statics run the processor query once, on first use, and later calls reuse
            // the answer.
            static const bool avx512 = processorHas("512");
            static const bool avx2 = processorHas("2");
            return avx512 ? avx512Kernels : (avx2 ? avx2Kernels : portableKernels);
        }
        // No check happens here: useKernels stores an explicit set only after isAvailable has
        // accepted it.
        case PackedMatrix::KernelSet::avx512: return avx512Kernels;
        case PackedMatrix::KernelSet::avx2: return avx2Kernels;
#endif
        // Covers the portable set and, on other processor families, best as well.
        default: return portableKernels;
    }
}
} // namespace

// best and portable are accepted on every platform; the vector sets depend on the build target and
// the running processor.
bool PackedMatrix::isAvailable(KernelSet set)
{
#ifdef RECLARUS_HAVE_X86_KERNELS
    switch (set)
    {
        case KernelSet::avx512: return processorHas("512");
        case KernelSet::avx2: return processorHas("2");
        default: return true;
    }
#else
    return set == KernelSet::best || set == KernelSet::portable;
#endif
}

void PackedMatrix::useKernels(KernelSet set)
{
    // An unavailable set silently becomes best, so the caller gets no error. A run that has
    // already fetched its kernels finishes with them.
    chosenSet.store(isAvailable(set) ? set : KernelSet::best, std::memory_order_relaxed);
}

// Copies the source, which need not outlive the call. Element (k, n) is read at k x rowStride + n
// x columnStride, so swapping the strides packs the transpose: a dense matrix with 20 values per
// line uses strides 20 and 1, its transpose 1 and 20.
PackedMatrix::PackedMatrix(const float* source, int numRows, int numColumns, int rowStride, int columnStride)
    : rows(numRows), columns(numColumns), narrow(numColumns < 8)
{
    const auto at = [&](int k, int n) {
        return source[static_cast<std::ptrdiff_t>(k) * rowStride + static_cast<std::ptrdiff_t>(n) * columnStride];
    };
    if (rows <= 0 || columns <= 0)
        return;
    if (narrow)
    {
        // Each column becomes one contiguous run of rows floats, as the dot products read it.
        packed = Tensor({columns, rows});
        for (int n = 0; n < columns; ++n)
            for (int k = 0; k < rows; ++k)
                packed.data()[static_cast<std::ptrdiff_t>(n) * rows + k] = at(k, n);
    }
    else
    {
        // Rounds up: 20 columns take 2 panels, the second with 4 real columns and 12 of padding.
        const int panels = (columns + panelWidth - 1) / panelWidth;
        packed = Tensor({panels, rows, panelWidth});
        // The padding must be zero because the allZero test below scans it along with the real
        // values.
        packed.zero();
        // With 10 rows, element k = 3, n = 18 lies in panel 1, lane 2, at (1 x 10 + 3) x 16 + 2 =
        // 210.
        for (int n = 0; n < columns; ++n)
            for (int k = 0; k < rows; ++k)
                packed.data()[(static_cast<std::ptrdiff_t>(n / panelWidth) * rows + k) * panelWidth + n % panelWidth] = at(k, n);
    }
    // Negative zero counts as zero here, while a NaN makes the result false.
    allZero = std::all_of(packed.data(), packed.data() + packed.getNumElements(), [](float v) { return v == 0.0f; });
}

// a holds numRows rows of rows values each, lda apart. It must not overlap c, since a wide product
// reads a again for every panel after writing results for earlier ones.
void PackedMatrix::run(int numRows, const float* a, int lda, float* c, int ldc, const float* row, bool accumulate) const
{
    // A matrix of 0 rows is not turned away: its sums are empty, so c still receives the start
    // values.
    if (numRows <= 0 || columns <= 0)
        return;
    const Job job{numRows, rows, columns, packed.data(), a, lda, c, ldc, row, accumulate};
    const Kernels& k = kernels();
    (narrow ? k.narrow : k.wide)(job);
}
} // namespace quen::neural
