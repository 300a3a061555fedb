// Real FFT of the vector-library stand-in, on FFTW3 in single precision.
//
// FFTW plans are immutable once made and may be executed from any thread through the new-array
// interface, so the process keeps one pair of plans per order and every specification of that
// order points at them. Planning (the only FFTW call that is not thread-safe) happens under one
// mutex, with FFTW_ESTIMATE so that a new size costs microseconds, not a measurement; a second
// instance of the same size costs nothing. The plans live until the process ends, which keeps a
// specification's memory plain bytes that the caller frees with ippsFree, as with IPP.

#include "platform/ipp/ipp.h"

#include <fftw3.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

struct IppsFFTSpec_R_32f
{
    std::uint32_t magic;
    int order;
    int size;
    float forwardScale;
    float inverseScale;
    fftwf_plan forward;
    fftwf_plan inverse;
    int alignment; // fftwf_alignment_of the arrays the plans were made for
};

namespace
{
constexpr std::uint32_t specMagic = 0x52464654; // "RFFT"
constexpr int maxOrder = 27;
constexpr std::size_t bufferAlignment = 64;

struct PlanPair
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    int alignment = 0;
};

std::mutex planMutex;
std::array<PlanPair, maxOrder + 1> planCache{};

bool makePlans(int order, PlanPair& result)
{
    const std::lock_guard<std::mutex> lock(planMutex);
    PlanPair& plans = planCache[static_cast<std::size_t>(order)];
    if (plans.forward == nullptr)
    {
        const int n = 1 << order;
        auto* real = fftwf_alloc_real(static_cast<std::size_t>(n));
        auto* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
        if (real == nullptr || spectrum == nullptr)
        {
            fftwf_free(real);
            fftwf_free(spectrum);
            return false;
        }
        // ESTIMATE planning leaves the arrays untouched; the inverse may overwrite its input,
        // which the transform below never hands it directly.
        plans.forward = fftwf_plan_dft_r2c_1d(n, real, spectrum, FFTW_ESTIMATE);
        plans.inverse = fftwf_plan_dft_c2r_1d(n, spectrum, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        plans.alignment = fftwf_alignment_of(real);
        fftwf_free(real);
        fftwf_free(spectrum);
        if (plans.forward == nullptr || plans.inverse == nullptr)
            return false;
    }
    result = plans;
    return true;
}

bool validFlag(int flag)
{
    return flag == IPP_FFT_DIV_FWD_BY_N || flag == IPP_FFT_DIV_INV_BY_N || flag == IPP_FFT_DIV_BY_SQRTN
        || flag == IPP_FFT_NODIV_BY_ANY;
}

const IppsFFTSpec_R_32f* validSpec(const IppsFFTSpec_R_32f* spec)
{
    return spec != nullptr && spec->magic == specMagic ? spec : nullptr;
}

Ipp8u* alignUp(Ipp8u* p)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return p + ((bufferAlignment - address % bufferAlignment) % bufferAlignment);
}

// The work buffer holds two aligned arrays of N + 2 floats, for inputs or outputs whose alignment
// differs from the plans' or that alias each other.
int workBytes(int size)
{
    const std::size_t floats = static_cast<std::size_t>(size) + 2;
    const std::size_t array = (floats * sizeof(float) + bufferAlignment - 1) / bufferAlignment * bufferAlignment;
    return static_cast<int>(2 * array + bufferAlignment);
}

// The two work arrays of a transform; allocated for the call only when it needs them and the
// caller passed no buffer.
class WorkBuffer
{
public:
    WorkBuffer(Ipp8u* given, int size, bool needed)
        : owned(needed && given == nullptr ? ippsMalloc_8u(workBytes(size)) : nullptr)
    {
        Ipp8u* base = given != nullptr ? given : owned;
        if (needed && base != nullptr)
        {
            const std::size_t floats = static_cast<std::size_t>(size) + 2;
            const std::size_t array = (floats * sizeof(float) + bufferAlignment - 1) / bufferAlignment * bufferAlignment;
            first = reinterpret_cast<float*>(alignUp(base));
            second = reinterpret_cast<float*>(reinterpret_cast<Ipp8u*>(first) + array);
        }
    }
    ~WorkBuffer() { ippsFree(owned); }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    bool valid() const { return first != nullptr; }

    float* first = nullptr;
    float* second = nullptr;

private:
    Ipp8u* owned;
};

void scale(float* data, int count, float factor)
{
    if (factor != 1.0f)
        for (int i = 0; i < count; ++i)
            data[i] *= factor;
}
} // namespace

extern "C" {

IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm, int* pSpecSize, int* pSpecBufferSize,
                               int* pBufferSize)
{
    if (pSpecSize == nullptr || pSpecBufferSize == nullptr || pBufferSize == nullptr)
        return ippStsNullPtrErr;
    if (order < 0 || order > maxOrder)
        return ippStsFftOrderErr;
    if (!validFlag(flag))
        return ippStsFftFlagErr;
    *pSpecSize = static_cast<int>(sizeof(IppsFFTSpec_R_32f) + bufferAlignment);
    *pSpecBufferSize = 0;
    *pBufferSize = workBytes(1 << order);
    return ippStsNoErr;
}

IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm, Ipp8u* pSpec,
                            Ipp8u*)
{
    if (ppFFTSpec == nullptr || pSpec == nullptr)
        return ippStsNullPtrErr;
    if (order < 0 || order > maxOrder)
        return ippStsFftOrderErr;
    if (!validFlag(flag))
        return ippStsFftFlagErr;

    PlanPair plans;
    if (!makePlans(order, plans))
        return ippStsMemAllocErr;

    const int n = 1 << order;
    auto* spec = reinterpret_cast<IppsFFTSpec_R_32f*>(alignUp(pSpec));
    spec->magic = specMagic;
    spec->order = order;
    spec->size = n;
    spec->forwardScale = flag == IPP_FFT_DIV_FWD_BY_N ? 1.0f / static_cast<float>(n)
                       : flag == IPP_FFT_DIV_BY_SQRTN ? 1.0f / std::sqrt(static_cast<float>(n))
                       : 1.0f;
    spec->inverseScale = flag == IPP_FFT_DIV_INV_BY_N ? 1.0f / static_cast<float>(n)
                       : flag == IPP_FFT_DIV_BY_SQRTN ? 1.0f / std::sqrt(static_cast<float>(n))
                       : 1.0f;
    spec->forward = plans.forward;
    spec->inverse = plans.inverse;
    spec->alignment = plans.alignment;
    *ppFFTSpec = spec;
    return ippStsNoErr;
}

IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    const IppsFFTSpec_R_32f* spec = validSpec(pFFTSpec);
    if (pSrc == nullptr || pDst == nullptr || spec == nullptr)
        return ippStsNullPtrErr;

    const int n = spec->size;
    const bool directIn = fftwf_alignment_of(const_cast<float*>(pSrc)) == spec->alignment && pSrc != pDst;
    const bool directOut = fftwf_alignment_of(pDst) == spec->alignment;
    const bool needsWork = !(directIn && directOut);
    WorkBuffer work(pBuffer, n, needsWork);
    if (needsWork && !work.valid())
        return ippStsMemAllocErr;

    float* in = const_cast<float*>(pSrc); // the forward plan preserves its input
    if (!directIn)
    {
        std::memcpy(work.first, pSrc, static_cast<std::size_t>(n) * sizeof(float));
        in = work.first;
    }
    float* out = directOut ? pDst : work.second;
    fftwf_execute_dft_r2c(spec->forward, in, reinterpret_cast<fftwf_complex*>(out));
    if (!directOut)
        std::memcpy(pDst, out, static_cast<std::size_t>(n + 2) * sizeof(float));
    scale(pDst, n + 2, spec->forwardScale);
    return ippStsNoErr;
}

IppStatus ippsFFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    const IppsFFTSpec_R_32f* spec = validSpec(pFFTSpec);
    if (pSrc == nullptr || pDst == nullptr || spec == nullptr)
        return ippStsNullPtrErr;

    const int n = spec->size;
    WorkBuffer work(pBuffer, n, true);
    if (!work.valid())
        return ippStsMemAllocErr;

    // The complex-to-real transform overwrites its input, which belongs to the caller: it always
    // runs on a copy in the work buffer.
    std::memcpy(work.first, pSrc, static_cast<std::size_t>(n + 2) * sizeof(float));
    const bool directOut = fftwf_alignment_of(pDst) == spec->alignment;
    float* out = directOut ? pDst : work.second;
    fftwf_execute_dft_c2r(spec->inverse, reinterpret_cast<fftwf_complex*>(work.first), out);
    if (!directOut)
        std::memcpy(pDst, out, static_cast<std::size_t>(n) * sizeof(float));
    scale(pDst, n, spec->inverseScale);
    return ippStsNoErr;
}

} // extern "C"
