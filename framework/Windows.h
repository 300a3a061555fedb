#pragma once

// Window functions of the spectral processing, with a half-sample offset so that they are
// symmetric about the frame's centre and never exactly zero: Hann windows at hop length / 2 add up
// to 1, and square-root Hann windows used for both analysis and synthesis do the same.
// Values are computed in double precision and stored as float.
//
// Threading: pure functions, callable from any thread. Allocation: the result block.

#include "framework/Signal.h"

namespace quen::audio
{
// One channel: w[i] = sqrt(0.5 - 0.5 cos(2 pi (i + 0.5) / length)).
Signal<> makeSqrtHannWindow(int length);

// numChannels identical rows: w[i] = 0.5 - 0.5 cos(2 pi (i + 0.5) / length).
Signal<> makeHannWindow(int numChannels, int length);
// The same into every row of window, over its own sample count; in place, allocating nothing when
// the block is private.
void writeHannWindow(Signal<>& window);
} // namespace quen::audio
