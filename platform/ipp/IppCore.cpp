// Status texts, floating-point mode and aligned allocation of the vector-library stand-in.

#include "platform/ipp/ipp.h"

#include <cstdlib>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Set only where the intrinsics header is included; elsewhere setMxcsrBits does nothing and
// ippSetFlushToZero reports a mask of 0.
#define QUEN_HAS_MXCSR 1
#endif

namespace
{
constexpr std::size_t alignment = 64;

// MXCSR bits: flush-to-zero (FTZ) and denormals-are-zero (DAZ).
[[maybe_unused]] constexpr unsigned int mxcsrFlushToZero = 0x8000u;
[[maybe_unused]] constexpr unsigned int mxcsrDenormalsAreZero = 0x0040u;
[[maybe_unused]] constexpr unsigned int mxcsrUnderflowMask = 0x0800u;

// Reads the register and writes it back with just the given bits changed, so the rounding mode and
// exception masks survive. MXCSR belongs to the calling thread, so each thread that needs the mode
// must set it itself.
void setMxcsrBits([[maybe_unused]] unsigned int bits, [[maybe_unused]] bool on)
{
#ifdef QUEN_HAS_MXCSR
    const unsigned int csr = _mm_getcsr();
    _mm_setcsr(on ? (csr | bits) : (csr & ~bits));
#endif
}
} // namespace

extern "C" {

// The texts are string literals: they stay valid for the whole run and the caller must not free
// them.
const char* ippGetStatusString(IppStatus status)
{
    switch (status)
    {
        case ippStsNoErr:           return "ippStsNoErr: No errors";
        case ippStsBadArgErr:       return "ippStsBadArgErr: Incorrect arg/param of the function";
        case ippStsSizeErr:         return "ippStsSizeErr: Incorrect value for data size";
        case ippStsRangeErr:        return "ippStsRangeErr: Incorrect values for bounds: the lower bound is greater than the upper bound";
        case ippStsNullPtrErr:      return "ippStsNullPtrErr: Null pointer error";
        case ippStsMemAllocErr:     return "ippStsMemAllocErr: Not enough memory for the operation";
        case ippStsDivByZeroErr:    return "ippStsDivByZeroErr: An attempt to divide by zero";
        case ippStsFftOrderErr:     return "ippStsFftOrderErr: Invalid value for the FFT order";
        case ippStsFftFlagErr:      return "ippStsFftFlagErr: Incorrect normalization flag";
        case ippStsDivByZero:       return "ippStsDivByZero: Zero value(s) for the divisor in the Div function";
        case ippStsLnZeroArg:       return "ippStsLnZeroArg: Zero value(s) for the argument in the Ln function";
        case ippStsLnNegArg:        return "ippStsLnNegArg: Negative value(s) for the argument in the Ln function";
        default:                    return "Unknown status";
    }
}

IppStatus ippInit()
{
    // One code path for every processor: the kernels are compiled for the baseline instruction set.
    return ippStsNoErr;
}

IppStatus ippSetFlushToZero(int value, unsigned int* pUMask)
{
    // Reports 1 when underflow exceptions are masked at the time of the call; a caller that does
    // not need this passes null.
    if (pUMask != nullptr)
    {
#ifdef QUEN_HAS_MXCSR
        *pUMask = (_mm_getcsr() & mxcsrUnderflowMask) != 0 ? 1u : 0u;
#else
        *pUMask = 0;
#endif
    }
    // The underflow exception stays masked (its default); only the flush mode changes.
    setMxcsrBits(mxcsrFlushToZero, value != 0);
    return ippStsNoErr;
}

IppStatus ippSetDenormAreZeros(int value)
{
    setMxcsrBits(mxcsrDenormalsAreZero, value != 0);
    return ippStsNoErr;
}

Ipp8u* ippsMalloc_8u_L(IppSizeL len)
{
    // Rounding up adds 63 before it divides, so lengths close to the largest size_t are refused
    // first, as the sum would wrap to a tiny block. A length of 100 becomes (100 + 63) / 64 * 64 =
    // 128 bytes.
    if (len <= 0 || static_cast<std::uint64_t>(len) > std::numeric_limits<std::size_t>::max() - alignment)
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t bytes = (static_cast<std::size_t>(len) + alignment - 1) / alignment * alignment;
    return static_cast<Ipp8u*>(std::aligned_alloc(alignment, bytes));
}

Ipp8u* ippsMalloc_8u(int len)
{
    return ippsMalloc_8u_L(len);
}

Ipp32f* ippsMalloc_32f(int len)
{
    // The byte count is formed in 64 bits: 536870912 floats need 2147483648 bytes, one more than
    // an int holds.
    return len <= 0 ? nullptr : reinterpret_cast<Ipp32f*>(ippsMalloc_8u_L(IppSizeL{len} * IppSizeL{sizeof(Ipp32f)}));
}

Ipp32fc* ippsMalloc_32fc(int len)
{
    return len <= 0 ? nullptr : reinterpret_cast<Ipp32fc*>(ippsMalloc_8u_L(IppSizeL{len} * IppSizeL{sizeof(Ipp32fc)}));
}

void ippsFree(void* ptr)
{
    // Blocks from aligned_alloc go back through free, which accepts null, so an owner that holds
    // no memory may call this too.
    std::free(ptr);
}

} // extern "C"
