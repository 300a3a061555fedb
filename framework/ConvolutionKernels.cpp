/*
 * Runs the two inner loops of a block convolver: a multiply-add of split spectra and a time-domain
 * FIR. One macro holds both bodies and is expanded twice, giving a Generic and an Avx2 version of
 * each. The public functions pick a version by a flag set during static initialisation and pass
 * their arguments on unchanged. The loops work in the caller's buffers and check no argument, so
 * sizes and overlaps are the caller's to get right.
 */
#include "framework/ConvolutionKernels.h"

namespace quen::audio::kernels
{
namespace
{
// Eight floats, read and written at any float's address; on plain x86-64 the compiler works them as
// two SSE halves.
using Vector = float __attribute__((vector_size(32), aligned(4), may_alias));

// The same source compiled twice: for plain x86-64 and for AVX2 with FMA.
#define QUEN_CONVOLUTION_KERNELS(suffix, attributes)                                                               \
    attributes void multiplyAccumulate##suffix(const float* xBase, int xStep, const int* xSlots, const float* hBase, \
                                               int hStep, int count, int imOffset, float* __restrict accRe,        \
                                               float* __restrict accIm, int bins)                                  \
    {                                                                                                              \
        for (int m = 0; m < count; ++m)                                                                            \
        {                                                                                                          \
            const float* __restrict xr = xBase + static_cast<long>(xSlots[m]) * xStep;                             \
            const float* __restrict xi = xr + imOffset;                                                            \
            const float* __restrict hr = hBase + static_cast<long>(m) * hStep;                                     \
            const float* __restrict hi = hr + imOffset;                                                            \
            for (int i = 0; i < bins; ++i)                                                                         \
            {                                                                                                      \
                accRe[i] += xr[i] * hr[i] - xi[i] * hi[i];                                                         \
                accIm[i] += xr[i] * hi[i] + xi[i] * hr[i];                                                         \
            }                                                                                                      \
        }                                                                                                          \
    }                                                                                                              \
                                                                                                                   \
    attributes void directConvolve##suffix(const float* __restrict x, const float* __restrict h, int taps,         \
                                           float* __restrict y, int count)                                         \
    {                                                                                                              \
        /* 32 outputs stay in four vector registers while the taps pass. */                                       \
        int i = 0;                                                                                                 \
        for (; i + 32 <= count; i += 32)                                                                           \
        {                                                                                                          \
            Vector a0 = {}, a1 = {}, a2 = {}, a3 = {};                                                             \
            for (int t = 0; t < taps; ++t)                                                                         \
            {                                                                                                      \
                const float* p = x + i + t;                                                                        \
                const float tap = h[t];                                                                            \
                a0 += tap * *reinterpret_cast<const Vector*>(p);                                                                               \
                a1 += tap * *reinterpret_cast<const Vector*>(p + 8);                                                                           \
                a2 += tap * *reinterpret_cast<const Vector*>(p + 16);                                                                          \
                a3 += tap * *reinterpret_cast<const Vector*>(p + 24);                                                                          \
            }                                                                                                      \
            *reinterpret_cast<Vector*>(y + i) = a0;                                                                                      \
            *reinterpret_cast<Vector*>(y + i + 8) = a1;                                                                                  \
            *reinterpret_cast<Vector*>(y + i + 16) = a2;                                                                                 \
            *reinterpret_cast<Vector*>(y + i + 24) = a3;                                                                                 \
        }                                                                                                          \
        for (; i + 8 <= count; i += 8)                                                                             \
        {                                                                                                          \
            Vector a = {};                                                                                         \
            for (int t = 0; t < taps; ++t)                                                                         \
                a += h[t] * *reinterpret_cast<const Vector*>(x + i + t);                                                                       \
            *reinterpret_cast<Vector*>(y + i) = a;                                                                                       \
        }                                                                                                          \
        for (; i < count; ++i)                                                                                     \
        {                                                                                                          \
            float sum = 0.0f;                                                                                      \
            for (int t = 0; t < taps; ++t)                                                                         \
                sum += h[t] * x[i + t];                                                                            \
            y[i] = sum;                                                                                            \
        }                                                                                                          \
    }

// The empty attribute argument leaves this expansion on the build's own target. The next one may
// use AVX2 and FMA instructions, which fault on a processor without them, so the Avx2 names may be
// called only behind hasAvx2. FMA rounds a product and sum once instead of twice, so the two
// versions can differ in the last bits. In directConvolve a count of 45 splits into one pass of 32
// (outputs 0 to 31), one of 8 (32 to 39) and five single outputs (40 to 44); no pass reads beyond
// x[count + taps - 2].
QUEN_CONVOLUTION_KERNELS(Generic, )
QUEN_CONVOLUTION_KERNELS(Avx2, __attribute__((target("avx2,fma"))))
#undef QUEN_CONVOLUTION_KERNELS

// Decided once at start-up, so that no call pays for the check or a guarded static.
const bool useAvx2 = [] {
    // Fills the processor data that the feature tests below read, so it has to run before them.
    __builtin_cpu_init();
    // Both features are required because the Avx2 versions are compiled with both enabled. Until
    // this initialiser has run the flag is zero, so a call from another file's static initialiser
    // takes the Generic path, which needs neither.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}();

bool hasAvx2() { return useAvx2; }
} // namespace

// The sums are added to what accRe and accIm hold, so a caller who wants this sum alone zeroes
// them first. The slot list lets stored input spectra stay in place: with xSlots {2, 0, 1},
// response 0 meets slot 2, response 1 slot 0 and response 2 slot 1. For a bin with X = 1 + 2i and
// H = 3 + 4i, accRe gains 3 - 8 = -5 and accIm gains 4 + 6 = 10. The accumulators must overlap
// neither each other nor the inputs, since the loops are compiled under a __restrict promise.
void multiplyAccumulate(const float* xBase, int xStep, const int* xSlots, const float* hBase, int hStep, int count,
                        int imOffset, float* accRe, float* accIm, int bins)
{
    if (hasAvx2())
        multiplyAccumulateAvx2(xBase, xStep, xSlots, hBase, hStep, count, imOffset, accRe, accIm, bins);
    else
        multiplyAccumulateGeneric(xBase, xStep, xSlots, hBase, hStep, count, imOffset, accRe, accIm, bins);
}

// With the taps reversed, both pointers move forward: for reversedTaps {1, 2, 3} and x {4, 5, 6,
// 7}, y[0] = 4 + 10 + 18 = 32 and y[1] = 5 + 12 + 21 = 38. x must hold count + taps - 1 floats,
// here 4 for two outputs. y is overwritten, not added to, and must overlap neither x nor the taps.
void directConvolve(const float* x, const float* reversedTaps, int taps, float* y, int count)
{
    if (hasAvx2())
        directConvolveAvx2(x, reversedTaps, taps, y, count);
    else
        directConvolveGeneric(x, reversedTaps, taps, y, count);
}
} // namespace quen::audio::kernels
