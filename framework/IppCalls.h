#pragma once

// Checked calls of the vector library and the thin wrappers that the neural layers and the editor
// call directly.
//
// Every call of a primitive goes through check(): a negative status (an error) throws
// std::runtime_error("IPP exception: " + the status text); a warning or success returns. The
// wrappers do nothing for a length <= 0 (maxAbs excepted, which reports IPP's size error).
//
// Threading: stateless, callable from any thread. Allocation: none, unless an exception is thrown.

#include "platform/ipp/ipp.h"

namespace quen::ipp
{
// Throws the exception for a negative status. Kept out of line so that check() stays small.
[[noreturn]] void throwStatus(IppStatus status);

inline void check(IppStatus status)
{
    if (status < 0) [[unlikely]]
        throwStatus(status);
}

// Runs the module-load initialisation (CPU dispatch, flush-to-zero, denormals-are-zero) for the
// calling thread. It runs once by itself when the module loads; calling it again is harmless.
void initialiseForThisThread();

void copy(const float* source, float* destination, int length);
void zero(float* destination, int length);
void subtractConstant(const float* source, float value, float* destination, int length);
void multiplyByConstant(const float* source, float value, float* destination, int length);
void ln(const float* source, float* destination, int length);
float maxAbs(const float* source, int length);
void add(const float* a, const float* b, float* destination, int length);
void addConstant(const float* source, float value, float* destination, int length);
void addProductOfConstant(const float* source, float value, float* accumulator, int length);
// destination = dividend / divisor, element by element (IPP's order: divisor first).
void divide(const float* divisor, const float* dividend, float* destination, int length);
void exp(const float* source, float* destination, int length);
void clamp(const float* source, float* destination, float low, float high, int length);
void clampMin(const float* source, float* destination, float minimum, int length);
void clampMax(const float* source, float* destination, float maximum, int length);
} // namespace quen::ipp
