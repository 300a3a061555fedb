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

} // namespace

void FirDesigner::prepare(int n, int numChannels)
{
    const int bins = n / 2 + 1;
    fft.init(n);
    usable.resize(numChannels, bins);
    logMagnitude.resize(numChannels, bins);
    sequence.resize(numChannels, n);
    cepstrum.resize(numChannels, bins);
    phaseWork.resize(numChannels, bins);
    spectrum.resize(numChannels, bins);
}

void FirDesigner::copyUsable(const Signal<>& magnitudes)
{
    usable.resize(magnitudes.getNumChannels(), magnitudes.getNumSamples());
    for (int c = 0; c < magnitudes.getNumChannels(); ++c)
    {
        const float* m = magnitudes.getReadPointer(c);
        float* u = usable.getWritePointer(c);
        for (int k = 0; k < magnitudes.getNumSamples(); ++k)
            u[k] = std::isfinite(m[k]) ? m[k] : 0.0f;
    }
}

void FirDesigner::computeMinimumPhase(const Signal<>& magnitudes, Signal<>& phases)
{
    const int n = designSize(magnitudes);
    copyUsable(magnitudes);
    minimumPhaseOfUsable(n, phases);
}

void FirDesigner::minimumPhaseOfUsable(int n, Signal<>& phases)
{
    const int bins = n / 2 + 1;
    const int channels = usable.getNumChannels();

    // The log magnitude, floored so that zeros give no infinities.
    logMagnitude.resize(channels, bins);
    for (int c = 0; c < channels; ++c)
    {
        float* l = logMagnitude.getWritePointer(c);
        ipp::multiplyByConstant(usable.getReadPointer(c), 1.0f / static_cast<float>(n), l, bins);
        ipp::clampMin(l, l, 1e-10f, bins);
        ipp::ln(l, l, bins);
    }

    // Its even continuation to N points: l[0 .. N/2], then l[N/2 - 1] down to l[1].
    sequence.resize(channels, n);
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
    cepstrum.resize(channels, bins);
    fft.forward(sequence, cepstrum);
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
    Signal<> taps;
    designMinimumPhase(numTaps, magnitudes, taps);
    return taps;
}

void FirDesigner::designMinimumPhase(int numTaps, const Signal<>& magnitudes, Signal<>& taps)
{
    const int n = designSize(magnitudes);
    if (numTaps < 1 || numTaps > n)
        throw std::invalid_argument("FirDesigner: the tap count must lie between 1 and the design size "
                                    + std::to_string(n));
    copyUsable(magnitudes);
    const int channels = usable.getNumChannels();
    const int bins = n / 2 + 1;

    if (windowTaps != numTaps || windowLength != n)
    {
        window = makeFadeOutWindow(numTaps, n);
        windowTaps = numTaps;
        windowLength = n;
    }
    minimumPhaseOfUsable(n, phaseWork);
    spectrum.resize(channels, bins);
    for (int c = 0; c < channels; ++c)
        ipp::check(ippsPolarToCart_32fc(usable.getReadPointer(c), phaseWork.getReadPointer(c),
                                        reinterpret_cast<Ipp32fc*>(spectrum.getWritePointer(c)), bins));
    fft.inverse(spectrum, sequence);
    for (int c = 0; c < channels; ++c)
    {
        float* r = sequence.getWritePointer(c);
        const float* w = window.getReadPointer(0);
        for (int i = 0; i < n; ++i)
            r[i] *= w[i]; // also the 1 / N that the inverse transform leaves out
    }

    taps.resize(channels, numTaps);
    taps.copyRangeFrom(0, sequence, 0, numTaps);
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
