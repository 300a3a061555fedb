#pragma once

// The inner loops of block convolution, on plain arrays, each with an AVX2/FMA version chosen at
// run time on processors that have it (the build itself targets plain x86-64).
//
// Spectra here are split ("planar"): the real parts of a spectrum's bins in one array and the
// imaginary parts in another, which keeps the complex multiply-add a straight vector loop.
//
// Threading: pure functions. Allocation: none.

namespace quen::audio::kernels
{
// accRe/accIm[i] += sum over m < count of X_m[i] x H_m[i] for i < bins, where spectrum m of a
// sequence starts at re + m x step (real parts) and re + m x step + imOffset (imaginary parts).
// The input spectra are read in the order of xSlots (count slot indices into xBase, each slot
// xStep floats apart), the responses consecutively from hBase.
void multiplyAccumulate(const float* xBase, int xStep, const int* xSlots, const float* hBase, int hStep, int count,
                        int imOffset, float* accRe, float* accIm, int bins);

// y[i] = sum over t < taps of reversedTaps[t] x x[i + t] for i < count: a direct FIR whose input
// x starts taps - 1 samples before the first output.
void directConvolve(const float* x, const float* reversedTaps, int taps, float* y, int count);
} // namespace quen::audio::kernels
