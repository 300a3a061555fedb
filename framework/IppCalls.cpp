/*
 * Wraps IPP's start-up calls and float vector primitives. The vector functions hand the returned
 * status to check, and throwStatus turns a status into an exception. Except in maxAbs, a length of
 * zero or less does nothing, so callers need not test for empty rows.
 */
#include "framework/IppCalls.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

namespace quen::ipp
{
// Throws for whatever status it is given, so the caller must already have judged it a failure.
void throwStatus(IppStatus status)
{
    throw std::runtime_error(std::string("IPP exception: ") + ippGetStatusString(status));
}

void initialiseForThisThread()
{
    // The statuses are not checked: none of these calls can fail in a way the caller could mend.
    ippInit();
    // Denormal results become zero here and denormal inputs in the next call; both settings belong
    // to the calling thread alone.
    ippSetFlushToZero(1, nullptr);
    ippSetDenormAreZeros(1);
}

namespace
{
// The module-load initialisation, on the thread that loads the module.
const bool initialisedAtLoad = (initialiseForThisThread(), true);
} // namespace

void copy(const float* source, float* destination, int length)
{
    // The byte copy counts bytes in an int: long rows go in pieces.
    constexpr int maxFloatsPerCall = INT_MAX / static_cast<int>(sizeof(float));
    // With 4-byte floats a piece holds at most 536870911 samples: 600000000 samples go as
    // 536870911 and then 63089089.
    for (int done = 0; done < length; done += maxFloatsPerCall)
    {
        const int count = std::min(length - done, maxFloatsPerCall);
        check(ippsCopy_8u(reinterpret_cast<const Ipp8u*>(source + done), reinterpret_cast<Ipp8u*>(destination + done),
                          count * static_cast<int>(sizeof(float))));
    }
}

void zero(float* destination, int length)
{
    if (length > 0)
        check(ippsZero_32f(destination, length));
}

void subtractConstant(const float* source, float value, float* destination, int length)
{
    if (length > 0)
        check(ippsSubC_32f(source, value, destination, length));
}

void multiplyByConstant(const float* source, float value, float* destination, int length)
{
    if (length > 0)
        check(ippsMulC_32f(source, value, destination, length));
}

void ln(const float* source, float* destination, int length)
{
    if (length > 0)
        check(ippsLn_32f(source, destination, length));
}

float maxAbs(const float* source, int length)
{
    float result = 0.0f;
    // An empty row has no maximum, so length must be at least 1.
    check(ippsMaxAbs_32f(source, length, &result));
    return result;
}

void add(const float* a, const float* b, float* destination, int length)
{
    if (length > 0)
        check(ippsAdd_32f(a, b, destination, length));
}

void addConstant(const float* source, float value, float* destination, int length)
{
    if (length > 0)
        check(ippsAddC_32f(source, value, destination, length));
}

// Adds to what accumulator already holds, so it must be filled beforehand: 1 with source 2 and
// value 3 becomes 7.
void addProductOfConstant(const float* source, float value, float* accumulator, int length)
{
    if (length > 0)
        check(ippsAddProductC_32f(source, value, accumulator, length));
}

// The divisor comes first, as in ippsDiv_32f: divisor 2 and dividend 6 give 3.
void divide(const float* divisor, const float* dividend, float* destination, int length)
{
    if (length > 0)
        check(ippsDiv_32f(divisor, dividend, destination, length));
}

void exp(const float* source, float* destination, int length)
{
    if (length > 0)
        check(ippsExp_32f(source, destination, length));
}

void clamp(const float* source, float* destination, float low, float high, int length)
{
    // Each limit is passed twice, as threshold and as replacement: with low -1 and high 1, a
    // sample of 3 becomes 1.
    if (length > 0)
        check(ippsThreshold_LTValGTVal_32f(source, destination, length, low, low, high, high));
}

void clampMin(const float* source, float* destination, float minimum, int length)
{
    if (length > 0)
        check(ippsThreshold_LTVal_32f(source, destination, length, minimum, minimum));
}

void clampMax(const float* source, float* destination, float maximum, int length)
{
    if (length > 0)
        check(ippsThreshold_GTVal_32f(source, destination, length, maximum, maximum));
}
} // namespace quen::ipp
