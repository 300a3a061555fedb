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
// Threading: one thread at a time. Allocation: prepare makes the work blocks and the FFT set-up
// for a design size and channel count; a design into a private taps block then allocates nothing
// (designs of other sizes or more channels make what they need). The returning overloads
// allocate their result.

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
    // The same into taps (resized to channels x numTaps).
    void designMinimumPhase(int numTaps, const Signal<>& magnitudes, Signal<>& taps);

    // The minimum phase in radians that belongs to magnitudes, written into phases (resized to
    // channels x bins).
    void computeMinimumPhase(const Signal<>& magnitudes, Signal<>& phases);

    // Makes the work blocks and the FFT set-up for designs of size n (bins n / 2 + 1) with up to
    // numChannels channels.
    void prepare(int n, int numChannels);

private:
    // magnitudes with NaN and infinite values replaced by 0, into usable.
    void copyUsable(const Signal<>& magnitudes);
    void minimumPhaseOfUsable(int n, Signal<>& phases);

    RealFft fft;
    Signal<> usable;
    Signal<> logMagnitude;
    Signal<> sequence;
    ComplexSignal cepstrum;
    Signal<> phaseWork;
    ComplexSignal spectrum;
    Signal<> window; // the fade-out window of windowTaps taps over windowLength samples, one row
    int windowTaps = -1;
    int windowLength = -1;
};

// One channel of length samples r[n] = (from + to) / 2 - ((to - from) / 2) cos(pi n / length): a
// half-cosine from `from` towards `to` (reached at n = length, not included). For length < 2, or
// when from equals to, every sample is from.
Signal<> makeCosineRamp(int length, float from, float to);

// One channel of length samples: makeCosineRamp(numTaps, 1, 0) in the first numTaps samples,
// zeros after, all multiplied by 1 / length. numTaps must not exceed length.
Signal<> makeFadeOutWindow(int numTaps, int length);
} // namespace quen::audio
