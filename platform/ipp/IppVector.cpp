// Element-wise kernels and reductions of the vector-library stand-in.
//
// The loops are kept plain (one pass, no branches in the body) so that g++ vectorises them at -O3.
// Source and destination may alias exactly (in-place use), so no pointer is declared restrict;
// the compiler adds its own overlap check in front of the vector loop.

#include "platform/ipp/ipp.h"

#include <cmath>
#include <cstring>

namespace
{
// The fold over an empty pack is false, and it stops at the first null pointer it finds.
template <typename... Pointers>
bool anyNull(const Pointers*... pointers)
{
    return ((pointers == nullptr) || ...);
}

// The length comes first because a parameter pack has to be last. Pointers are tested before the
// length, so a null pointer with len 0 reports ippStsNullPtrErr, not ippStsSizeErr.
template <typename... Pointers>
IppStatus checkArguments(int len, const Pointers*... pointers)
{
    if (anyNull(pointers...))
        return ippStsNullPtrErr;
    return len <= 0 ? ippStsSizeErr : ippStsNoErr;
}

// The return leaves the kernel that uses the macro, so it must stand before the first read or
// write through an argument. Pass the length first, then each pointer the kernel touches,
// including the ones for scalar results.
#define QUEN_IPP_CHECK(...)                                   \
    do                                                        \
    {                                                         \
        if (const IppStatus s = checkArguments(__VA_ARGS__))  \
            return s;                                         \
    } while (false)

// Reductions keep eight independent float lanes (so the loop vectorises without reordering one
// sum) and fold them into a double every few thousand elements, which keeps long sums accurate.
template <typename Term>
double accumulate(int len, Term term)
{
    constexpr int lanes = 8;
    // A multiple of lanes, so that only the last chunk can have elements left over for the scalar
    // loop.
    constexpr int chunk = 4096;
    double total = 0.0;
    for (int start = 0; start < len; start += chunk)
    {
        const int end = start + chunk < len ? start + chunk : len;
        // The lanes restart at zero for each chunk, so a float lane adds up at most 512 terms,
        // plus up to 7 leftovers in lane 0, before it goes into the double.
        float partial[lanes] = {};
        int i = start;
        for (; i + lanes <= end; i += lanes)
            for (int l = 0; l < lanes; ++l)
                partial[l] += term(i + l);
        // Leftovers go to lane 0. With len 4101 the second chunk holds 5 elements, too few for a
        // round of eight, so all 5 are added here.
        for (; i < end; ++i)
            partial[0] += term(i);
        for (const float p : partial)
            total += p;
    }
    return total;
}
} // namespace

extern "C" {

IppStatus ippsCopy_8u(const Ipp8u* pSrc, Ipp8u* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    // memmove also allows partly overlapping ranges.
    std::memmove(pDst, pSrc, static_cast<std::size_t>(len));
    return ippStsNoErr;
}

IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    std::memmove(pDst, pSrc, static_cast<std::size_t>(len) * sizeof(Ipp32f));
    return ippStsNoErr;
}

IppStatus ippsZero_32f(Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pDst);
    std::memset(pDst, 0, static_cast<std::size_t>(len) * sizeof(Ipp32f));
    return ippStsNoErr;
}

IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = val;
    return ippStsNoErr;
}

IppStatus ippsFlip_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    // In place, the copying loop below would read elements it had already overwritten: {1, 2, 3}
    // would become {3, 2, 3}. Equal pointers therefore swap pairs from both ends inwards.
    if (pSrc == pDst)
    {
        // With an odd length the indices meet at the middle element, which stays where it is.
        for (int i = 0, j = len - 1; i < j; ++i, --j)
        {
            const Ipp32f t = pDst[i];
            pDst[i] = pDst[j];
            pDst[j] = t;
        }
        return ippStsNoErr;
    }
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc[len - 1 - i];
    return ippStsNoErr;
}

// Writes magn * cos(phase + 2 pi * rFreq * i), with rFreq in cycles per sample, and leaves the
// next phase in *pPhase so that consecutive blocks join without a jump. With rFreq 0.25, phase 0
// and len 5 the output is about magn, 0, -magn, 0, magn and the stored phase is pi / 2. The hint
// has no effect.
IppStatus ippsTone_32f(Ipp32f* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase, IppHintAlgorithm)
{
    QUEN_IPP_CHECK(len, pDst, pPhase);
    constexpr double twoPi = 6.283185307179586476925286766559;
    // A rejected call changes neither pDst nor *pPhase. The upper phase bound is 2 pi rounded to
    // float, the same bound the final store uses: a next phase that rounds up to it is stored as
    // 0, so the following call accepts it.
    if (magn <= 0.0f || rFreq < 0.0f || rFreq >= 0.5f || *pPhase < 0.0f || *pPhase >= static_cast<float>(twoPi))
        return ippStsBadArgErr;
    const double phase = *pPhase;
    // Each angle is computed from i in double instead of by repeated addition, so rounding errors
    // do not build up along the block.
    const double step = twoPi * rFreq;
    for (int i = 0; i < len; ++i)
        pDst[i] = static_cast<Ipp32f>(magn * std::cos(phase + step * i));
    // The phase at which a following call continues, wrapped into [0, 2 pi).
    double next = std::fmod(phase + step * len, twoPi);
    if (next < 0.0)
        next += twoPi;
    *pPhase = static_cast<Ipp32f>(next) < static_cast<Ipp32f>(twoPi) ? static_cast<Ipp32f>(next) : 0.0f;
    return ippStsNoErr;
}

IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc1, pSrc2, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc1[i] + pSrc2[i];
    return ippStsNoErr;
}

// The first source is the one subtracted: pSrc1 {1} and pSrc2 {5} give 4.
IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc1, pSrc2, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc2[i] - pSrc1[i];
    return ippStsNoErr;
}

IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc1, pSrc2, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc1[i] * pSrc2[i];
    return ippStsNoErr;
}

IppStatus ippsDiv_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc1, pSrc2, pDst);
    // Zeros are counted before anything is written, because pDst may be pSrc1 and the divisors
    // would then be gone. Zero divisors do not stop the division: those elements become infinity
    // or NaN, and the caller gets a positive warning, not an error.
    int zeroDivisors = 0;
    for (int i = 0; i < len; ++i)
        zeroDivisors += pSrc1[i] == 0.0f ? 1 : 0;
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc2[i] / pSrc1[i];
    return zeroDivisors != 0 ? ippStsDivByZero : ippStsNoErr;
}

IppStatus ippsAddC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc[i] + val;
    return ippStsNoErr;
}

IppStatus ippsSubC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc[i] - val;
    return ippStsNoErr;
}

IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc[i] * val;
    return ippStsNoErr;
}

IppStatus ippsDivC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    // A zero constant would spoil every element, so this is an error and pDst stays untouched,
    // unlike the per-element warning of ippsDiv_32f.
    if (val == 0.0f)
        return ippStsDivByZeroErr;
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc[i] / val;
    return ippStsNoErr;
}

IppStatus ippsDivCRev_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    // Counted in a pass of its own, since an in-place call overwrites the divisors in the next
    // loop.
    int zeroDivisors = 0;
    for (int i = 0; i < len; ++i)
        zeroDivisors += pSrc[i] == 0.0f ? 1 : 0;
    for (int i = 0; i < len; ++i)
        pDst[i] = val / pSrc[i];
    return zeroDivisors != 0 ? ippStsDivByZero : ippStsNoErr;
}

// Adds to what pSrcDst already holds, so the caller must fill or zero it before the first call.
IppStatus ippsAddProduct_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc1, pSrc2, pSrcDst);
    for (int i = 0; i < len; ++i)
        pSrcDst[i] += pSrc1[i] * pSrc2[i];
    return ippStsNoErr;
}

IppStatus ippsAddProductC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pSrcDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pSrcDst);
    for (int i = 0; i < len; ++i)
        pSrcDst[i] += pSrc[i] * val;
    return ippStsNoErr;
}

IppStatus ippsAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = std::fabs(pSrc[i]);
    return ippStsNoErr;
}

IppStatus ippsLn_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    IppStatus status = ippStsNoErr;
    for (int i = 0; i < len; ++i)
    {
        const Ipp32f x = pSrc[i];
        // A negative argument outranks a zero wherever it occurs: both {0, -1} and {-1, 0} return
        // ippStsLnNegArg. The logarithm is stored either way, minus infinity for 0 and NaN for a
        // negative value.
        if (x < 0.0f)
            status = ippStsLnNegArg;
        else if (x == 0.0f && status == ippStsNoErr)
            status = ippStsLnZeroArg;
        pDst[i] = std::log(x);
    }
    return status;
}

IppStatus ippsExp_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    // Results too large for a float become infinity, and the status is still ippStsNoErr.
    for (int i = 0; i < len; ++i)
        pDst[i] = std::exp(pSrc[i]);
    return ippStsNoErr;
}

IppStatus ippsThreshold_LTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level, Ipp32f value)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    // The comparison is strict, so a value equal to the level is kept. NaN compares false and
    // passes through.
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc[i] < level ? value : pSrc[i];
    return ippStsNoErr;
}

IppStatus ippsThreshold_GTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level, Ipp32f value)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc[i] > level ? value : pSrc[i];
    return ippStsNoErr;
}

IppStatus ippsThreshold_LTValGTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f levelLT, Ipp32f valueLT,
                                       Ipp32f levelGT, Ipp32f valueGT)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    // Equal levels are allowed; crossed ones are refused before anything is written.
    if (levelLT > levelGT)
        return ippStsBadArgErr;
    for (int i = 0; i < len; ++i)
    {
        const Ipp32f x = pSrc[i];
        // Both tests look at the source value, so a replacement is not checked against the other
        // level. With levels -1 and 1, -3 becomes valueLT and 0.5 stays.
        pDst[i] = x < levelLT ? valueLT : (x > levelGT ? valueGT : x);
    }
    return ippStsNoErr;
}

IppStatus ippsSum_32f(const Ipp32f* pSrc, int len, Ipp32f* pSum, IppHintAlgorithm)
{
    QUEN_IPP_CHECK(len, pSrc, pSum);
    *pSum = static_cast<Ipp32f>(accumulate(len, [pSrc](int i) { return pSrc[i]; }));
    return ippStsNoErr;
}

// The squares are formed in float before they reach the double total, so elements beyond about
// 1.8e19 in magnitude give infinity. {3, 4} sums to 25 and gives 5.
IppStatus ippsNorm_L2_32f(const Ipp32f* pSrc, int len, Ipp32f* pNorm)
{
    QUEN_IPP_CHECK(len, pSrc, pNorm);
    *pNorm = static_cast<Ipp32f>(std::sqrt(accumulate(len, [pSrc](int i) { return pSrc[i] * pSrc[i]; })));
    return ippStsNoErr;
}

IppStatus ippsMaxAbs_32f(const Ipp32f* pSrc, int len, Ipp32f* pMaxAbs)
{
    QUEN_IPP_CHECK(len, pSrc, pMaxAbs);
    // Zero is a valid start because absolute values are not negative. NaN elements lose the
    // comparison and are passed over.
    Ipp32f largest = 0.0f;
    for (int i = 0; i < len; ++i)
    {
        const Ipp32f a = std::fabs(pSrc[i]);
        largest = a > largest ? a : largest;
    }
    *pMaxAbs = largest;
    return ippStsNoErr;
}

IppStatus ippsDotProd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, int len, Ipp32f* pDp)
{
    QUEN_IPP_CHECK(len, pSrc1, pSrc2, pDp);
    *pDp = static_cast<Ipp32f>(accumulate(len, [pSrc1, pSrc2](int i) { return pSrc1[i] * pSrc2[i]; }));
    return ippStsNoErr;
}

// Complex kernels work on the interleaved floats, which keeps the loops vectorisable.

IppStatus ippsMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc1, pSrc2, pDst);
    for (int i = 0; i < len; ++i)
    {
        // All four parts are read before the first store, because pDst may be a source and writing
        // re would spoil the im line. (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
        const Ipp32f ar = pSrc1[i].re, ai = pSrc1[i].im, br = pSrc2[i].re, bi = pSrc2[i].im;
        pDst[i].re = ar * br - ai * bi;
        pDst[i].im = ar * bi + ai * br;
    }
    return ippStsNoErr;
}

IppStatus ippsMulC_32fc(const Ipp32fc* pSrc, Ipp32fc val, Ipp32fc* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    for (int i = 0; i < len; ++i)
    {
        // Copied first for in-place use, as in ippsMul_32fc.
        const Ipp32f ar = pSrc[i].re, ai = pSrc[i].im;
        pDst[i].re = ar * val.re - ai * val.im;
        pDst[i].im = ar * val.im + ai * val.re;
    }
    return ippStsNoErr;
}

IppStatus ippsAddProduct_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pSrcDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc1, pSrc2, pSrcDst);
    for (int i = 0; i < len; ++i)
    {
        // Local copies keep the im line correct even when pSrcDst is also one of the factors.
        const Ipp32f ar = pSrc1[i].re, ai = pSrc1[i].im, br = pSrc2[i].re, bi = pSrc2[i].im;
        pSrcDst[i].re += ar * br - ai * bi;
        pSrcDst[i].im += ar * bi + ai * br;
    }
    return ippStsNoErr;
}

IppStatus ippsMagnitude_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    // The squares are float, so very large parts overflow to infinity although the magnitude
    // itself might fit.
    for (int i = 0; i < len; ++i)
        pDst[i] = std::sqrt(pSrc[i].re * pSrc[i].re + pSrc[i].im * pSrc[i].im);
    return ippStsNoErr;
}

IppStatus ippsPhase_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrc, pDst);
    // Angles lie between -pi and pi; a zero value gives an angle of zero magnitude or pi, by the
    // signs of its parts, and no error.
    for (int i = 0; i < len; ++i)
        pDst[i] = std::atan2(pSrc[i].im, pSrc[i].re);
    return ippStsNoErr;
}

IppStatus ippsPolarToCart_32fc(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32fc* pDst, int len)
{
    QUEN_IPP_CHECK(len, pSrcMagn, pSrcPhase, pDst);
    for (int i = 0; i < len; ++i)
    {
        // Undoes ippsMagnitude_32fc and ippsPhase_32fc up to rounding: magnitude 2 and phase pi /
        // 2 give about 0 + 2i.
        const Ipp32f m = pSrcMagn[i], p = pSrcPhase[i];
        pDst[i].re = m * std::cos(p);
        pDst[i].im = m * std::sin(p);
    }
    return ippStsNoErr;
}

} // extern "C"
