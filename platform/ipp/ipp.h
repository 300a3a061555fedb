#pragma once

// A stand-in for the part of Intel IPP's signal-processing library that this project calls.
//
// The functions carry IPP's names, operand order and status convention (0 success, negative
// error, positive warning), so that code written against IPP builds unchanged. Every function
// checks its pointers (ippStsNullPtrErr) and its length (ippStsSizeErr for len <= 0) before it
// touches memory. Source and destination may be the same array for the element-wise operations.
//
// Threading: every function may be called from any thread. The FFT's specification is read-only
// after ippsFFTInit_R_32f and may be shared; each caller passes its own work buffer.
// Allocation: only the ippsMalloc family and ippsFFTInit_R_32f (the first time an FFT order is
// used in the process) allocate; everything else is allocation-free.

#include <cstdint>

using Ipp8u = unsigned char;
using Ipp32s = std::int32_t;
using Ipp32f = float;
using Ipp64f = double;
using IppSizeL = std::int64_t;

struct Ipp32fc
{
    Ipp32f re;
    Ipp32f im;
};

using IppStatus = int;

enum : IppStatus
{
    ippStsFftFlagErr = -16,
    ippStsFftOrderErr = -15,
    ippStsDivByZeroErr = -10,
    ippStsMemAllocErr = -9,
    ippStsNullPtrErr = -8,
    ippStsRangeErr = -7,
    ippStsSizeErr = -6,
    ippStsBadArgErr = -5,
    ippStsNoErr = 0,
    ippStsDivByZero = 6,
    ippStsLnZeroArg = 7,
    ippStsLnNegArg = 8,
};

enum IppHintAlgorithm
{
    ippAlgHintNone,
    ippAlgHintFast,
    ippAlgHintAccurate
};

// FFT normalisation flags.
enum : int
{
    IPP_FFT_DIV_FWD_BY_N = 1,
    IPP_FFT_DIV_INV_BY_N = 2,
    IPP_FFT_DIV_BY_SQRTN = 4,
    IPP_FFT_NODIV_BY_ANY = 8
};

struct IppsFFTSpec_R_32f;

extern "C" {

// Status texts, of the form "ippStsSizeErr: Incorrect value for data size".
const char* ippGetStatusString(IppStatus status);

// CPU dispatch and floating-point mode of the calling thread.
IppStatus ippInit();
IppStatus ippSetFlushToZero(int value, unsigned int* pUMask);
IppStatus ippSetDenormAreZeros(int value);

// 64-byte aligned allocation; a length <= 0 or a failed allocation gives a null pointer.
Ipp8u* ippsMalloc_8u(int len);
Ipp8u* ippsMalloc_8u_L(IppSizeL len);
Ipp32f* ippsMalloc_32f(int len);
Ipp32fc* ippsMalloc_32fc(int len);
void ippsFree(void* ptr);

// Initialisation and copies.
IppStatus ippsCopy_8u(const Ipp8u* pSrc, Ipp8u* pDst, int len);
IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsZero_32f(Ipp32f* pDst, int len);
IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsFlip_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsTone_32f(Ipp32f* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase, IppHintAlgorithm hint);

// Arithmetic. Two-source operations follow IPP's order: Sub gives pSrc2 - pSrc1, Div pSrc2 / pSrc1.
IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsDiv_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsAddC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsSubC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsDivC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsDivCRev_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsAddProduct_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int len);
IppStatus ippsAddProductC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pSrcDst, int len);
IppStatus ippsAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsLn_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsExp_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);

// Thresholds: values on the wrong side of a level are replaced by a value.
IppStatus ippsThreshold_LTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level, Ipp32f value);
IppStatus ippsThreshold_GTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f level, Ipp32f value);
IppStatus ippsThreshold_LTValGTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f levelLT, Ipp32f valueLT,
                                       Ipp32f levelGT, Ipp32f valueGT);

// Reductions.
IppStatus ippsSum_32f(const Ipp32f* pSrc, int len, Ipp32f* pSum, IppHintAlgorithm hint);
IppStatus ippsNorm_L2_32f(const Ipp32f* pSrc, int len, Ipp32f* pNorm);
IppStatus ippsMaxAbs_32f(const Ipp32f* pSrc, int len, Ipp32f* pMaxAbs);
IppStatus ippsDotProd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, int len, Ipp32f* pDp);

// Complex values.
IppStatus ippsMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len);
IppStatus ippsMulC_32fc(const Ipp32fc* pSrc, Ipp32fc val, Ipp32fc* pDst, int len);
IppStatus ippsAddProduct_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pSrcDst, int len);
IppStatus ippsMagnitude_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len);
IppStatus ippsPhase_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len);
IppStatus ippsPolarToCart_32fc(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32fc* pDst, int len);

// Real FFT of size 2^order in the CCS layout: N/2 + 1 complex values (N + 2 floats), the imaginary
// parts of bins 0 and N/2 being 0. Orders 0 to 27. The specification lives in caller-provided
// memory of pSpecSize bytes; pSpecBuffer is needed only during ippsFFTInit_R_32f; pBuffer
// (pBufferSize bytes) is the work buffer of a transform and may be null, at the cost of an
// allocation per call.
IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm hint, int* pSpecSize, int* pSpecBufferSize,
                               int* pBufferSize);
IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* pSpec,
                            Ipp8u* pSpecBuffer);
IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);

} // extern "C"
