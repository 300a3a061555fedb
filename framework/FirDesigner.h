#pragma once

// Minimum-phase FIR design from a magnitude response given on the bins of an FFT grid.
//
// Magnitudes are a block of channels x bins, bins = N / 2 + 1 for a power-of-two design size N
// (bin k at k x sampleRate / N). The phase that belongs to them is derived from the log magnitude
// by the cepstral (Hilbert-transform) method; the impulse response is shortened to the chosen
// length with a half-cosine fade-out.
//
//     FirDesigner designer;
//     Signal<> h = designer.designMinimumPhase(512, magnitudes); // channels x 512 taps
//     filter.setImpulseResponse(h);
//
// Magnitudes that are NaN or infinite count as 0 (no gain at that bin), so a damaged curve cannot
// poison the filter; magnitudes are floored at N x 1e-10 for the logarithm.
//
// Errors: std::invalid_argument for fewer than two bins, a bin count that is not a power of two
// plus one, and a tap count outside 1 .. N; IPP failures throw the IPP exception.
//
// Threading: one thread at a time. Allocation: every design of the block form allocates its work
// blocks, the one-row form only when its size changes; the FFT is set up again only when N
// changes.

#include "framework/RealFft.h"
#include "framework/Signal.h"

namespace quen::audio
{
class FirDesigner
{
public:
    // The minimum-phase FIR with numTaps taps per channel whose magnitude response follows
    // magnitudes.
    Signal<> designMinimumPhase(int numTaps, const Signal<>& magnitudes);

    // The same design for one row of bins magnitudes, written into numTaps taps, with the same
    // results as the block form. Allocation-free once the designer has designed this bin and tap
    // count (its work blocks and fade window are kept); the first design of a size allocates.
    void designMinimumPhase(int numTaps, const float* magnitudes, int bins, float* taps);

    // The minimum phase in radians that belongs to magnitudes, written into phases (resized to
    // channels x bins).
    void computeMinimumPhase(const Signal<>& magnitudes, Signal<>& phases);

private:
    RealFft fft;
    // Work of the one-row design, kept between designs of the same size.
    Signal<> rowMagnitude, rowLog, rowSequence, rowResponse, rowWindow;
    ComplexSignal rowSpectrum;
    int windowTaps = -1;
};

// One channel of length samples r[n] = (from + to) / 2 - ((to - from) / 2) cos(pi n / length): a
// half-cosine from `from` towards `to` (reached at n = length, not included). For length < 2, or
// when from equals to, every sample is from.
Signal<> makeCosineRamp(int length, float from, float to);

// One channel of length samples: makeCosineRamp(numTaps, 1, 0) in the first numTaps samples,
// zeros after, all multiplied by 1 / length. numTaps must not exceed length.
Signal<> makeFadeOutWindow(int numTaps, int length);
} // namespace quen::audio
