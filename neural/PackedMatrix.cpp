#include "neural/PackedMatrix.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RECLARUS_HAVE_X86_KERNELS 1
#define RECLARUS_TARGET_AVX2 __attribute__((target("avx2,fma")))
#endif

namespace quen::neural
{
namespace
{
constexpr int panelWidth = PackedMatrix::panelWidth;
constexpr int tileRows = 6;

// ---- portable kernels -------------------------------------------------------------------------

void wideProductPortable(int numRows, int k, int n, const float* packed, const float* a, int lda, float* c, int ldc)
{
    for (int column = 0; column < n; column += panelWidth)
    {
        const float* panel = packed + static_cast<std::ptrdiff_t>(column / panelWidth) * k * panelWidth;
        const int width = std::min(panelWidth, n - column);
        for (int m = 0; m < numRows; ++m)
        {
            const float* row = a + static_cast<std::ptrdiff_t>(m) * lda;
            float sum[panelWidth] = {};
            for (int i = 0; i < k; ++i)
            {
                const float x = row[i];
                const float* b = panel + static_cast<std::ptrdiff_t>(i) * panelWidth;
                for (int j = 0; j < panelWidth; ++j)
                    sum[j] += x * b[j];
            }
            float* out = c + static_cast<std::ptrdiff_t>(m) * ldc + column;
            for (int j = 0; j < width; ++j)
                out[j] += sum[j];
        }
    }
}

void narrowProductPortable(int numRows, int k, int n, const float* packed, const float* a, int lda, float* c, int ldc)
{
    for (int m = 0; m < numRows; ++m)
    {
        const float* row = a + static_cast<std::ptrdiff_t>(m) * lda;
        for (int j = 0; j < n; ++j)
        {
            const float* b = packed + static_cast<std::ptrdiff_t>(j) * k;
            float sum[8] = {};
            int i = 0;
            for (; i + 8 <= k; i += 8)
                for (int l = 0; l < 8; ++l)
                    sum[l] += row[i + l] * b[i + l];
            float total = ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
            for (; i < k; ++i)
                total += row[i] * b[i];
            c[static_cast<std::ptrdiff_t>(m) * ldc + j] += total;
        }
    }
}

// ---- AVX2 + FMA kernels -----------------------------------------------------------------------

#ifdef RECLARUS_HAVE_X86_KERNELS
// rows x 16 outputs: c[r][0..width) += sum over i of a[r][i] x panel[i][0..16).
template <int rows>
RECLARUS_TARGET_AVX2 void wideTileAvx2(int k, const float* panel, const float* a, int lda, float* c, int ldc, int width)
{
    __m256 low[rows];
    __m256 high[rows];
    const float* row[rows];
    for (int r = 0; r < rows; ++r)
    {
        low[r] = _mm256_setzero_ps();
        high[r] = _mm256_setzero_ps();
        row[r] = a + static_cast<std::ptrdiff_t>(r) * lda;
    }
    for (int i = 0; i < k; ++i)
    {
        const __m256 b0 = _mm256_load_ps(panel + static_cast<std::ptrdiff_t>(i) * panelWidth);
        const __m256 b1 = _mm256_load_ps(panel + static_cast<std::ptrdiff_t>(i) * panelWidth + 8);
#pragma GCC unroll 6
        for (int r = 0; r < rows; ++r)
        {
            const __m256 x = _mm256_broadcast_ss(row[r] + i);
            low[r] = _mm256_fmadd_ps(x, b0, low[r]);
            high[r] = _mm256_fmadd_ps(x, b1, high[r]);
        }
    }
    if (width == panelWidth)
    {
        for (int r = 0; r < rows; ++r)
        {
            float* out = c + static_cast<std::ptrdiff_t>(r) * ldc;
            _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), low[r]));
            _mm256_storeu_ps(out + 8, _mm256_add_ps(_mm256_loadu_ps(out + 8), high[r]));
        }
    }
    else
    {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i maskLow = _mm256_cmpgt_epi32(_mm256_set1_epi32(width), lanes);
        const __m256i maskHigh = _mm256_cmpgt_epi32(_mm256_set1_epi32(width - 8), lanes);
        for (int r = 0; r < rows; ++r)
        {
            float* out = c + static_cast<std::ptrdiff_t>(r) * ldc;
            _mm256_maskstore_ps(out, maskLow, _mm256_add_ps(_mm256_maskload_ps(out, maskLow), low[r]));
            _mm256_maskstore_ps(out + 8, maskHigh, _mm256_add_ps(_mm256_maskload_ps(out + 8, maskHigh), high[r]));
        }
    }
}

RECLARUS_TARGET_AVX2 void wideProductAvx2(int numRows, int k, int n, const float* packed, const float* a, int lda,
                                          float* c, int ldc)
{
    for (int column = 0; column < n; column += panelWidth)
    {
        const float* panel = packed + static_cast<std::ptrdiff_t>(column / panelWidth) * k * panelWidth;
        const int width = std::min(panelWidth, n - column);
        int m = 0;
        for (; m + tileRows <= numRows; m += tileRows)
            wideTileAvx2<tileRows>(k, panel, a + static_cast<std::ptrdiff_t>(m) * lda, lda,
                                   c + static_cast<std::ptrdiff_t>(m) * ldc + column, ldc, width);
        const float* aRest = a + static_cast<std::ptrdiff_t>(m) * lda;
        float* cRest = c + static_cast<std::ptrdiff_t>(m) * ldc + column;
        switch (numRows - m)
        {
            case 5: wideTileAvx2<5>(k, panel, aRest, lda, cRest, ldc, width); break;
            case 4: wideTileAvx2<4>(k, panel, aRest, lda, cRest, ldc, width); break;
            case 3: wideTileAvx2<3>(k, panel, aRest, lda, cRest, ldc, width); break;
            case 2: wideTileAvx2<2>(k, panel, aRest, lda, cRest, ldc, width); break;
            case 1: wideTileAvx2<1>(k, panel, aRest, lda, cRest, ldc, width); break;
            default: break;
        }
    }
}

RECLARUS_TARGET_AVX2 float horizontalSum(__m256 v)
{
    const __m128 folded = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 pairs = _mm_add_ps(folded, _mm_movehl_ps(folded, folded));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}

RECLARUS_TARGET_AVX2 void narrowProductAvx2(int numRows, int k, int n, const float* packed, const float* a, int lda,
                                            float* c, int ldc)
{
    for (int m = 0; m < numRows; ++m)
    {
        const float* row = a + static_cast<std::ptrdiff_t>(m) * lda;
        for (int j = 0; j < n; ++j)
        {
            const float* b = packed + static_cast<std::ptrdiff_t>(j) * k;
            __m256 sum0 = _mm256_setzero_ps();
            __m256 sum1 = _mm256_setzero_ps();
            int i = 0;
            for (; i + 16 <= k; i += 16)
            {
                sum0 = _mm256_fmadd_ps(_mm256_loadu_ps(row + i), _mm256_loadu_ps(b + i), sum0);
                sum1 = _mm256_fmadd_ps(_mm256_loadu_ps(row + i + 8), _mm256_loadu_ps(b + i + 8), sum1);
            }
            if (i + 8 <= k)
            {
                sum0 = _mm256_fmadd_ps(_mm256_loadu_ps(row + i), _mm256_loadu_ps(b + i), sum0);
                i += 8;
            }
            float total = horizontalSum(_mm256_add_ps(sum0, sum1));
            for (; i < k; ++i)
                total += row[i] * b[i];
            c[static_cast<std::ptrdiff_t>(m) * ldc + j] += total;
        }
    }
}

bool processorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

using Product = void (*)(int numRows, int k, int n, const float* packed, const float* a, int lda, float* c, int ldc);

struct Kernels
{
    Product wide;
    Product narrow;
};

std::atomic<bool> portableOnly{false};

const Kernels& kernels()
{
    static const Kernels portable{wideProductPortable, narrowProductPortable};
#ifdef RECLARUS_HAVE_X86_KERNELS
    static const Kernels vector{wideProductAvx2, narrowProductAvx2};
    static const bool haveVector = processorHasAvx2();
    if (haveVector && !portableOnly.load(std::memory_order_relaxed))
        return vector;
#endif
    return portable;
}
} // namespace

void PackedMatrix::usePortableKernels(bool portable)
{
    portableOnly.store(portable, std::memory_order_relaxed);
}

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
        packed = Tensor({columns, rows});
        for (int n = 0; n < columns; ++n)
            for (int k = 0; k < rows; ++k)
                packed.data()[static_cast<std::ptrdiff_t>(n) * rows + k] = at(k, n);
    }
    else
    {
        const int panels = (columns + panelWidth - 1) / panelWidth;
        packed = Tensor({panels, rows, panelWidth});
        packed.zero();
        for (int n = 0; n < columns; ++n)
            for (int k = 0; k < rows; ++k)
                packed.data()[(static_cast<std::ptrdiff_t>(n / panelWidth) * rows + k) * panelWidth + n % panelWidth] = at(k, n);
    }
    allZero = std::all_of(packed.data(), packed.data() + packed.getNumElements(), [](float v) { return v == 0.0f; });
}

void PackedMatrix::multiplyAccumulate(int numRows, const float* a, int lda, float* c, int ldc) const
{
    if (numRows <= 0 || rows <= 0 || columns <= 0)
        return;
    const Kernels& k = kernels();
    (narrow ? k.narrow : k.wide)(numRows, rows, columns, packed.data(), a, lda, c, ldc);
}
} // namespace quen::neural
