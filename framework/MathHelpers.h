#pragma once

// Scalar helpers of the DSP code: rounding, powers of two, phase wrapping and decibels.
// Pure functions, callable from any thread.

#include <cstdint>

namespace quen::audio
{
// Rounds half away from zero: 2.5 gives 3, -2.5 gives -3.
std::int64_t roundToInt(double x);

// floor(log2 x) for x >= 1; 0 for x = 0 and for negative x.
int floorLog2(int x);

// The smallest power of two >= x; 1 for x <= 1. Sizes above 2^30 give 2^30.
int nextPowerOfTwo(int x);

// The power of two nearest to x, the smaller one on a tie; 0 for x <= 0.
int nearestPowerOfTwo(int x);

// x wrapped into [-pi, pi].
float wrapPhase(float x);

float decibelsToGain(float dB);

// 20 log10(gain); 0 gives negative infinity.
float gainToDecibels(float gain);
} // namespace quen::audio
