#pragma once

// Equaliser bands as magnitude responses: each function evaluates one band type on a list of
// frequencies and returns the linear gain at each, in a one-channel block in the same order. None
// of them filters audio; the engine multiplies such responses into its curves and the equaliser
// editor draws its bands with the same formulas.
//
//     Signal<> g = peakResponse(frequencies, 6.0f, 1000.0f, 1.0f, 2.0f); // +6 dB bell, 1 octave
//
// Gains and corner values are in decibels, frequencies in Hz, bandwidths in octaves. Order n and
// exponent e are slopes in units of 6 dB per octave (12 dB per octave gives 2).
//
// Threading: pure functions, callable from any thread. Allocation: the result block.

#include "framework/Signal.h"

#include <vector>

namespace quen::audio
{
// Butterworth-like high pass of order n, 3.01 dB down at the cutoff when cornerResonance is 0; the
// gain at the cutoff is cornerResonance - 3.01 dB. Frequencies <= 0 give 0.
Signal<> highPassResponse(const std::vector<float>& frequencies, float cutoff, float order, float cornerResonance);
// The low pass counterpart; frequency 0 gives 1.
Signal<> lowPassResponse(const std::vector<float>& frequencies, float cutoff, float order, float cornerResonance);
// The same two into out[i] for count frequencies, without allocating.
void highPassResponse(const float* frequencies, int count, float cutoff, float order, float cornerResonance, float* out);
void lowPassResponse(const float* frequencies, int count, float cutoff, float order, float cornerResonance, float* out);

// Bell of gain dB at centre, bandwidth in octaves; a cut is the exact inverse of the boost.
Signal<> peakResponse(const std::vector<float>& frequencies, float gain, float centre, float bandwidth, float exponent);
// The same into out[i] for count frequencies, without allocating.
void peakResponse(const float* frequencies, int count, float gain, float centre, float bandwidth, float exponent,
                  float* out);

// Shelves reaching 10^(gain / 20) far on the shelf side and 1 far on the other. cornerOffset moves
// the gain at the corner frequency; it is held within what a corner resonance of -48 .. +48 dB
// can give.
Signal<> highShelfResponse(const std::vector<float>& frequencies, float gain, float frequency, float order,
                           float cornerOffset);
Signal<> lowShelfResponse(const std::vector<float>& frequencies, float gain, float frequency, float order,
                          float cornerOffset);
// The two shelves into out[i] for count frequencies, without allocating.
void highShelfResponse(const float* frequencies, int count, float gain, float frequency, float order,
                       float cornerOffset, float* out);
void lowShelfResponse(const float* frequencies, int count, float gain, float frequency, float order,
                      float cornerOffset, float* out);

// A positive gain raises the low end and lowers the high end by as many decibels; 0 dB at frequency.
Signal<> tiltResponse(const std::vector<float>& frequencies, float gain, float frequency, float order);

// 1 at the centre, falling away on both sides; the band stop is 1 minus the band pass.
Signal<> bandPassResponse(const std::vector<float>& frequencies, float centre, float bandwidth, float exponent);
Signal<> bandStopResponse(const std::vector<float>& frequencies, float centre, float bandwidth, float exponent);
} // namespace quen::audio
