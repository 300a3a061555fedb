#pragma once

// Estimates the reverberation time of a signal from its successive magnitude spectra.
//
// The estimator keeps the band power (1 kHz to 10 kHz) of the last H spectra, H covering about
// 0.2 s, and compares the newer half of them with the older half. When the newer half is weaker
// and its spectral shape has not changed (a free decay rather than new material), the decay rate
// between the two halves gives a reverberation time, entered into a histogram of 0.1 s bins. The
// estimate is the weighted mean of the strong histogram bins; the histogram accumulates from the
// last reset.
//
//     ReverbTimeEstimator estimator;
//     estimator.prepare(format, fftSize / 2 + 1, hop);
//     for (each analysed frame)
//         t60 = estimator.update(magnitudes);   // channels x bins, seconds
//
// The two halves are the H/2 newest spectra and the H/2 before them, summed afresh from the ring
// for every spectrum, so that loud material leaves no rounding residue behind when it leaves.
//
// Threading: one thread at a time (the engine calls it under its processing lock).
// Allocation: prepare and reset allocate; update does not.

#include "framework/ChannelFormat.h"
#include "framework/Signal.h"

#include <cstdint>
#include <vector>

namespace quen::audio
{
class ReverbTimeEstimator
{
public:
    ReverbTimeEstimator() = default;
    virtual ~ReverbTimeEstimator() = default;

    // Takes the format's channel count and sample rate, the bins per spectrum and the samples
    // between two spectra; sets the history length and the band, then resets.
    void prepare(const ChannelFormat& format, int binCount, int hop);
    void prepare(int numChannels, double sampleRate, int binCount, int hop);

    // Empties the history, both sums and the histogram. Does nothing before a prepare with at least
    // one channel and a positive sample rate.
    void reset();

    // Adds one magnitude spectrum (at least the prepared channels x bins) and returns the current
    // estimate in seconds: 0.1 while no decay has been seen.
    float update(const Signal<>& magnitude);

    int getHistoryLength() const { return historyLength; }
    // Bins [getBandStart(), getBandEnd()) form the analysed band.
    int getBandStart() const { return bandStart; }
    int getBandEnd() const { return bandEnd; }
    const std::vector<float>& getHistogram() const { return histogram; }

    static constexpr float historySeconds = 0.1f;
    static constexpr int histogramSize = 120;

private:
    float computeEstimate() const;

    int numChannels = 0;
    double sampleRate = 0.0;
    int binCount = 0;
    int hop = 0;
    int historyLength = 0;
    std::vector<Signal<>> history; // ring of band powers, channels x bins each
    std::uint32_t writeIndex = 0;
    Signal<> olderSum;
    Signal<> newerSum;
    Signal<> logNewer; // work rows for the shape comparison
    Signal<> logOlder;
    int bandStart = 0;
    int bandEnd = 0;
    std::vector<float> histogram;
};
} // namespace quen::audio
