#pragma once

// What the product's editor reads of the engine for its analysis display: the spectra of the last
// output frame, the learned early-reflection response and curve, and the sizes they need. The
// engine implements it; tests hand the editor a fake with prepared data.
//
//     ReclarusDisplayData& data = engine;
//     Signal<> input = data.getInputSpectrum();            // channels x bins, a copy
//     double fs = data.getDisplaySampleRate();             // 0 before the engine is prepared
//
// Threading: every operation may run on the message thread while the audio thread processes.
// Each copy is taken under the engine's processing lock and held only for the copy; designs (the
// response, the curve) are computed outside it; the flags and sizes are read locked or atomically.

#include "framework/Signal.h"

#include <vector>

namespace quen::audio
{
class ReclarusDisplayData
{
public:
    virtual ~ReclarusDisplayData() = default;

    // Magnitude spectra (channels x bins, 0 Hz .. half the sample rate); empty before the first frame.
    virtual Signal<> getInputSpectrum() = 0;
    virtual Signal<> getOutputSpectrum() = 0;
    virtual Signal<> getReverbSpectrum() = 0;

    // The learned response (channels x bin count samples); empty while nothing is learned.
    virtual Signal<> getEarlyReflectionResponse() = 0;
    virtual bool hasEarlyReflections() const = 0;
    // Half the early-reflection frame length: the response's length in samples.
    virtual int getEarlyReflectionBinCount() const = 0;
    // The early-reflection curve (one row, linear gain) at the frequencies, from the current settings.
    virtual Signal<> computeEarlyReflectionCurve(const std::vector<float>& frequencies) const = 0;
    // The learned magnitudes become empty (learning starts again).
    virtual void clearEarlyReflections() = 0;

    // The rate the engine is prepared for, 0 before it is.
    virtual double getDisplaySampleRate() const = 0;
};
} // namespace quen::audio
