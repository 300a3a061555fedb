#include "framework/ConvolutionKernels.h"

namespace quen::audio::kernels
{
namespace
{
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
        constexpr int width = 16; /* outputs kept in registers while the taps pass */                              \
        int i = 0;                                                                                                 \
        for (; i + width <= count; i += width)                                                                     \
        {                                                                                                          \
            float acc[width] = {};                                                                                 \
            for (int t = 0; t < taps; ++t)                                                                         \
            {                                                                                                      \
                const float tap = h[t];                                                                            \
                for (int j = 0; j < width; ++j)                                                                    \
                    acc[j] += tap * x[i + t + j];                                                                  \
            }                                                                                                      \
            for (int j = 0; j < width; ++j)                                                                        \
                y[i + j] = acc[j];                                                                                 \
        }                                                                                                          \
        for (; i < count; ++i)                                                                                     \
        {                                                                                                          \
            float sum = 0.0f;                                                                                      \
            for (int t = 0; t < taps; ++t)                                                                         \
                sum += h[t] * x[i + t];                                                                            \
            y[i] = sum;                                                                                            \
        }                                                                                                          \
    }

QUEN_CONVOLUTION_KERNELS(Generic, )
QUEN_CONVOLUTION_KERNELS(Avx2, __attribute__((target("avx2,fma"))))
#undef QUEN_CONVOLUTION_KERNELS

// Decided once at start-up, so that no call pays for the check or a guarded static.
const bool useAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}();

bool hasAvx2() { return useAvx2; }
} // namespace

void multiplyAccumulate(const float* xBase, int xStep, const int* xSlots, const float* hBase, int hStep, int count,
                        int imOffset, float* accRe, float* accIm, int bins)
{
    if (hasAvx2())
        multiplyAccumulateAvx2(xBase, xStep, xSlots, hBase, hStep, count, imOffset, accRe, accIm, bins);
    else
        multiplyAccumulateGeneric(xBase, xStep, xSlots, hBase, hStep, count, imOffset, accRe, accIm, bins);
}

void directConvolve(const float* x, const float* reversedTaps, int taps, float* y, int count)
{
    if (hasAvx2())
        directConvolveAvx2(x, reversedTaps, taps, y, count);
    else
        directConvolveGeneric(x, reversedTaps, taps, y, count);
}
} // namespace quen::audio::kernels
