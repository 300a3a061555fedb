#include "framework/FirDesigner.h"

#include "framework/IppCalls.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace quen::audio
{
namespace
{
// N = 2 (bins - 1), refused unless it is a power of two of at least 2.
int designSize(const Signal<>& magnitudes)
{
    const int bins = magnitudes.getNumSamples();
    const int n = 2 * (bins - 1);
    if (bins < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument("FirDesigner: the magnitudes need N / 2 + 1 bins for a power of two N >= 2");
    return n;
}

// magnitudes with NaN and infinite values replaced by 0; the block itself when all are finite.
Signal<> withoutNonFiniteValues(const Signal<>& magnitudes)
{
    Signal<> result = magnitudes;
    for (int c = 0; c < magnitudes.getNumChannels(); ++c)
        for (int k = 0; k < magnitudes.getNumSamples(); ++k)
            if (!std::isfinite(magnitudes.getReadPointer(c)[k]))
                result.getWritePointer(c)[k] = 0.0f;
    return result;
}
} // namespace

void FirDesigner::computeMinimumPhase(const Signal<>& magnitudes, Signal<>& phases)
{
    const int n = designSize(magnitudes);
    const int bins = n / 2 + 1;
    const int channels = magnitudes.getNumChannels();

    // The log magnitude, floored so that zeros give no infinities.
    Signal<> logMagnitude = withoutNonFiniteValues(magnitudes) * (1.0f / static_cast<float>(n));
    logMagnitude = ln(clampMin(logMagnitude, 1e-10f));

    // Its even continuation to N points: l[0 .. N/2], then l[N/2 - 1] down to l[1].
    Signal<> sequence(channels, n);
    for (int c = 0; c < channels; ++c)
    {
        const float* l = logMagnitude.getReadPointer(c);
        float* s = sequence.getWritePointer(c);
        ipp::copy(l, s, bins);
        if (bins > 2)
            ipp::check(ippsFlip_32f(l + 1, s + bins, bins - 2));
    }

    // The real cepstrum, turned into the Hilbert transform of the log magnitude: multiplied by
    // j / N with its DC term removed, then transformed back.
    ComplexSignal cepstrum = fft.forward(sequence);
    for (int c = 0; c < channels; ++c)
    {
        auto* values = reinterpret_cast<Ipp32fc*>(cepstrum.getWritePointer(c));
        ipp::check(ippsMulC_32fc(values, Ipp32fc{0.0f, 1.0f / static_cast<float>(n)}, values, bins));
        values[0] = Ipp32fc{0.0f, 0.0f};
    }
    fft.inverse(cepstrum, sequence);

    phases.resize(channels, bins);
    phases.copyRangeFrom(0, sequence, 0, bins);
}

Signal<> FirDesigner::designMinimumPhase(int numTaps, const Signal<>& magnitudes)
{
    const int n = designSize(magnitudes);
    if (numTaps < 1 || numTaps > n)
        throw std::invalid_argument("FirDesigner: the tap count must lie between 1 and the design size "
                                    + std::to_string(n));
    const Signal<> usable = withoutNonFiniteValues(magnitudes);
    const int channels = usable.getNumChannels();

    const Signal<> window = makeFadeOutWindow(numTaps, n).replicateFirstChannel(channels);
    Signal<> phases;
    computeMinimumPhase(usable, phases);
    Signal<> response = fft.inverse(fromPolar(usable, phases));
    response *= window; // also the 1 / N that the inverse transform leaves out

    Signal<> taps(channels, numTaps);
    taps.copyRangeFrom(0, response, 0, numTaps);
    return taps;
}

void FirDesigner::designMinimumPhase(int numTaps, const float* magnitudes, int bins, float* taps)
{
    const int n = 2 * (bins - 1);
    if (bins < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument("FirDesigner: the magnitudes need N / 2 + 1 bins for a power of two N >= 2");
    if (numTaps < 1 || numTaps > n)
        throw std::invalid_argument("FirDesigner: the tap count must lie between 1 and the design size "
                                    + std::to_string(n));
    if (fft.getSize() != n)
        fft.init(n);
    if (rowSequence.getNumSamples() != n || windowTaps != numTaps)
    {
        rowMagnitude = Signal<>(1, bins);
        rowLog = Signal<>(1, bins);
        rowSequence = Signal<>(1, n);
        rowResponse = Signal<>(1, n);
        rowSpectrum = ComplexSignal(1, bins);
        rowWindow = makeFadeOutWindow(numTaps, n);
        windowTaps = numTaps;
    }

    // The steps of the block form on one row, with the same primitives.
    float* usable = rowMagnitude.getWritePointer(0);
    for (int k = 0; k < bins; ++k)
        usable[k] = std::isfinite(magnitudes[k]) ? magnitudes[k] : 0.0f;
    float* l = rowLog.getWritePointer(0);
    ipp::check(ippsMulC_32f(usable, 1.0f / static_cast<float>(n), l, bins));
    ipp::check(ippsThreshold_LTVal_32f(l, l, bins, 1e-10f, 1e-10f));
    ipp::check(ippsLn_32f(l, l, bins));

    float* sequence = rowSequence.getWritePointer(0);
    ipp::copy(l, sequence, bins);
    if (bins > 2)
        ipp::check(ippsFlip_32f(l + 1, sequence + bins, bins - 2));
    std::complex<float>* spectrum = rowSpectrum.getWritePointer(0);
    fft.forward(sequence, spectrum);
    auto* values = reinterpret_cast<Ipp32fc*>(spectrum);
    ipp::check(ippsMulC_32fc(values, Ipp32fc{0.0f, 1.0f / static_cast<float>(n)}, values, bins));
    values[0] = Ipp32fc{0.0f, 0.0f};
    fft.inverse(spectrum, sequence); // the phases, in its first bins values

    ipp::check(ippsPolarToCart_32fc(usable, sequence, values, bins));
    float* response = rowResponse.getWritePointer(0);
    fft.inverse(spectrum, response);
    ipp::check(ippsMul_32f(response, rowWindow.getReadPointer(0), response, n));
    ipp::copy(response, taps, numTaps);
}

Signal<> makeCosineRamp(int length, float from, float to)
{
    Signal<> ramp(1, length, from);
    const float magnitude = std::abs(to - from) / 2.0f;
    if (length < 2 || magnitude == 0.0f)
        return ramp;

    // -magnitude cos(pi n / length), as a tone starting at phase pi.
    Signal<> tone(1, length);
    float phase = std::numbers::pi_v<float>;
    ipp::check(ippsTone_32f(tone.getWritePointer(0), length, magnitude, 0.5f / static_cast<float>(length), &phase,
                            ippAlgHintFast));
    ramp.fill((from + to) / 2.0f);
    if (to > from)
        ramp += tone;
    else
        ramp -= tone;
    return ramp;
}

Signal<> makeFadeOutWindow(int numTaps, int length)
{
    if (numTaps < 0 || numTaps > length)
        throw std::invalid_argument("makeFadeOutWindow: the fade must fit the window");
    Signal<> window(1, length, 0.0f);
    window.copyFrom(0, makeCosineRamp(numTaps, 1.0f, 0.0f));
    window *= 1.0f / static_cast<float>(length);
    return window;
}
} // namespace quen::audio
