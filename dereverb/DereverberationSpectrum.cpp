// The per-frame work of the dereverberation engine: the reverb estimates and the output spectra.

#include "dereverb/Dereverberation.h"

#include <algorithm>
#include <cmath>

namespace quen::audio
{
namespace
{
float decibelsToGainInDouble(float decibels)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(decibels) / 20.0));
}
} // namespace

Dereverberation::Estimate Dereverberation::chooseEstimate() const
{
    if (processingMode.getTypedValue() == ProcessingMode::Other)
        return Estimate::Conventional;
    return hasNetwork() ? Estimate::Neural : Estimate::Passing;
}

void Dereverberation::processSpectrum(std::list<ComplexSignal>& outputs, const ComplexSignal& spectrum,
                                      const Signal<>&, bool)
{
    const int ch = spectrum.getNumChannels();
    const int bins = spectrum.getNumSamples();
    const float dryGain = enableDrySignal.getTypedValue() ? decibelsToGainInDouble(outputDryLevel.getTypedValue()) : 0.0f;
    const float reverbGain =
        enableReverbSignal.getTypedValue() ? decibelsToGainInDouble(outputReverbLevel.getTypedValue()) : 0.0f;

    // A change of estimate first settles the frames still waiting for the network, with what it
    // delivered for them and a zero reverb mask for the rest, so that no backlog is left.
    const Estimate next = chooseEstimate();
    if (next != currentEstimate)
    {
        while (pendingFrames.count > 0)
        {
            Signal<>* mask = pendingEstimates.count > 0 ? &pendingEstimates.front() : nullptr;
            emitFrame(outputs, pendingFrames.front(), mask, dryGain, reverbGain);
            pendingFrames.pop();
            if (mask != nullptr)
                pendingEstimates.pop();
        }
        pendingEstimates.clear();
        if (next == Estimate::Neural)
            model.reset(); // its delay starts again from this frame
        currentEstimate = next;
    }

    // The frame: its spectrum, magnitude and level ratio.
    PendingFrame& frame = pendingFrames.push();
    if (frame.spectrum.getNumChannels() != ch || frame.spectrum.getNumSamples() != bins)
    {
        frame.spectrum = ComplexSignal(ch, bins);
        frame.magnitude = Signal<>(ch, bins);
    }
    double level = 0.0;
    for (int c = 0; c < ch; ++c)
    {
        const std::complex<float>* x = spectrum.getReadPointer(c);
        std::complex<float>* stored = frame.spectrum.getWritePointer(c);
        float* m = frame.magnitude.getWritePointer(c);
        for (int k = 0; k < bins; ++k)
        {
            stored[k] = x[k];
            m[k] = std::sqrt(x[k].real() * x[k].real() + x[k].imag() * x[k].imag());
            level += m[k];
        }
    }
    const auto frameLevel = static_cast<float>(level);
    frame.levelRatio = frameLevel / (previousLevel + 1e-12f);
    previousLevel = frameLevel;

    if (estimateReverbTime.getTypedValue())
    {
        float minimum = 0.0f;
        float maximum = 0.0f;
        reverbTime.getRange(minimum, maximum);
        const float t = reverbTimeEstimator.update(frame.magnitude);
        reverbTime.setValue(t < minimum ? minimum : std::min(maximum, t)); // no listener hears it
    }

    switch (next)
    {
    case Estimate::Neural:
        estimateReverbNeural(frame.magnitude);
        break;
    case Estimate::Conventional:
        estimateReverbConventional(frame.magnitude, frame.levelRatio);
        break;
    case Estimate::Passing:
    case Estimate::None:
        break;
    }

    // A frame leaves once it has waited the delay of the estimate in use; an estimate that has not
    // come by then is taken as a zero reverb mask.
    const int delay = next == Estimate::Neural ? std::max(0, networkLatencyFrames.load()) : 0;
    while (pendingFrames.count > delay)
    {
        Signal<>* mask = pendingEstimates.count > 0 ? &pendingEstimates.front() : nullptr;
        emitFrame(outputs, pendingFrames.front(), mask, dryGain, reverbGain);
        pendingFrames.pop();
        if (mask != nullptr)
            pendingEstimates.pop();
    }
    // Estimates beyond the frames waiting (a network that returned more than one frame per frame)
    // are dropped, oldest first.
    while (pendingEstimates.count > pendingFrames.count)
        pendingEstimates.pop();
}

void Dereverberation::emitFrame(std::list<ComplexSignal>& outputs, PendingFrame& frame, const Signal<>* mask,
                                float dryGain, float reverbGain)
{
    const int ch = frame.spectrum.getNumChannels();
    const int bins = frame.spectrum.getNumSamples();
    if (gainMask.getNumChannels() != ch || gainMask.getNumSamples() != bins)
        gainMask = Signal<>(ch, bins);
    if (maskState.getNumChannels() != ch || maskState.getNumSamples() != bins)
    {
        maskState = Signal<>(ch, bins);
        maskStateValid = false;
    }

    if (mask != nullptr)
    {
        // The smoothed mask rises at once and falls by the share w of the difference: it holds
        // while the level falls and follows fully when the level jumps by 1.8 times or more.
        const float w = std::clamp(frame.levelRatio - 0.8f, 0.0f, 1.0f);
        for (int c = 0; c < ch; ++c)
        {
            const float* e = mask->getReadPointer(c);
            float* state = maskState.getWritePointer(c);
            float* g = gainMask.getWritePointer(c);
            if (!maskStateValid)
                std::copy_n(e, bins, state);
            for (int k = 0; k < bins; ++k)
            {
                const float d = e[k] - state[k];
                const float s = (state[k] + std::max(d, 0.0f)) + w * std::min(d, 0.0f);
                state[k] = s;
                g[k] = std::min(std::max(s, 0.0f), 1.0f);
            }
        }
        maskStateValid = true;
        if (spectralSmoothing.getTypedValue() >= 1.0f)
            applySpectralSmoothing(gainMask);
    }
    else
    {
        // No estimate: nothing is removed, and the next estimate starts the smoothing afresh.
        gainMask.fill(0.0f);
        maskStateValid = false;
    }

    ComplexSignal& out = appendOutputSpectrum(outputs);
    if (out.getNumChannels() != ch || out.getNumSamples() != bins)
        out.resize(ch, bins);
    if (inputSpectrum.getNumChannels() != ch || inputSpectrum.getNumSamples() != bins)
    {
        inputSpectrum = Signal<>(ch, bins);
        outputSpectrum = Signal<>(ch, bins);
    }
    for (int c = 0; c < ch; ++c)
    {
        const float* g = gainMask.getReadPointer(c);
        const float* emphasis = emphasisWeights.getReadPointer(std::min(c, emphasisWeights.getNumChannels() - 1));
        const float* m = frame.magnitude.getReadPointer(c);
        const std::complex<float>* x = frame.spectrum.getReadPointer(c);
        std::complex<float>* y = out.getWritePointer(c);
        float* shownOutput = outputSpectrum.getWritePointer(c);
        for (int k = 0; k < bins; ++k)
        {
            const float dryMask = std::min(std::max(1.0f - emphasis[k] * g[k], 0.0f), 1.0f);
            const float gain = g[k] * reverbGain + dryMask * dryGain;
            shownOutput[k] = m[k] * gain;
            y[k] = x[k] * gain; // the input's phase, the magnitude scaled by the gain
        }
        std::copy_n(m, bins, inputSpectrum.getWritePointer(c));
    }
    displayValid = true;
}

void Dereverberation::estimateReverbNeural(const Signal<>& magnitude)
{
    const int ch = magnitude.getNumChannels();
    const int bins = magnitude.getNumSamples();
    // The mean magnitude over the channels, scaled by N / 2.
    const float scale = static_cast<float>(fftSize) / (static_cast<float>(ch) * 2.0f);
    if (networkInput.getNumSamples() != bins)
        networkInput = Signal<>(1, bins);
    float* x = networkInput.getWritePointer(0);
    std::fill(x, x + bins, 0.0f);
    for (int c = 0; c < ch; ++c)
    {
        const float* m = magnitude.getReadPointer(c);
        for (int k = 0; k < bins; ++k)
            x[k] += m[k];
    }
    for (int k = 0; k < bins; ++k)
        x[k] *= scale;

    const Signal<>* last = nullptr;
    for (const Signal<>& dry : model.process(networkInput, networkOutput))
    {
        if (dry.isEmpty() || dry.getNumChannels() < 1)
            continue;
        Signal<>& reverbMask = pendingEstimates.push();
        if (reverbMask.getNumChannels() != ch || reverbMask.getNumSamples() != bins)
            reverbMask = Signal<>(ch, bins);
        const float* p = dry.getReadPointer(0);
        const int length = std::min(bins, dry.getNumSamples());
        for (int c = 0; c < ch; ++c)
        {
            float* e = reverbMask.getWritePointer(c);
            for (int k = 0; k < length; ++k)
                e[k] = 1.0f - p[k];
            std::fill(e + length, e + bins, 1.0f);
        }
        last = &reverbMask;
    }
    if (last != nullptr && reverbMagnitude.getNumChannels() == ch && reverbMagnitude.getNumSamples() == bins)
    {
        // For the display only: the last mask applied to the frame just analysed.
        for (int c = 0; c < ch; ++c)
        {
            const float* e = last->getReadPointer(c);
            const float* m = magnitude.getReadPointer(c);
            float* r = reverbMagnitude.getWritePointer(c);
            for (int k = 0; k < bins; ++k)
                r[k] = e[k] * m[k];
        }
    }
}

void Dereverberation::estimateReverbConventional(const Signal<>& magnitude, float levelRatio)
{
    const int ch = magnitude.getNumChannels();
    const int bins = magnitude.getNumSamples();
    const double sampleRate = getInputFormat().sampleRate;
    const float smoothingStep = 1.0f - 0.9f; // 0.10000002 in single precision

    // Attack follows rises of the level, release its falls; the release is at least a 100 ms
    // half-life per hop.
    const float attack = std::clamp(levelRatio - 1.0f, 0.0f, 1.0f);
    attackCoefficient = attack > attackCoefficient ? attack : 0.9f * attackCoefficient + smoothingStep * attack;
    const float release = 0.3f * std::clamp(1.0f - levelRatio, 0.0f, 1.0f);
    releaseCoefficient =
        release > releaseCoefficient ? release : 0.9f * releaseCoefficient + smoothingStep * release;
    const float releaseFrames = releaseTimeMs / 1000.0f * static_cast<float>(overlapFactor);
    const auto minimumRelease =
        static_cast<float>(1.0 - std::pow(0.5, fftSize / (static_cast<double>(releaseFrames) * sampleRate)));
    releaseCoefficient = std::max(releaseCoefficient, minimumRelease);

    // Decay per hop for the reverb time, and the level of the reverb relative to the input.
    const float framesPerT60 = static_cast<float>(overlapFactor) * reverbTime.getTypedValue();
    const auto decay =
        static_cast<float>(1.0 - std::pow(0.001, fftSize / (static_cast<double>(framesPerT60) * sampleRate)));
    const float level = decibelsToGainInDouble(inputReverbLevel.getTypedValue());

    if (reverbMagnitude.getNumChannels() != ch || reverbMagnitude.getNumSamples() != bins)
        reverbMagnitude = Signal<>(ch, bins, 0.0f);
    if (conventionalState.getNumChannels() != ch || conventionalState.getNumSamples() != bins)
    {
        conventionalState = Signal<>(ch, bins);
        conventionalStateValid = false;
    }
    if (smoothedMagnitude.getNumChannels() != ch || smoothedMagnitude.getNumSamples() != bins)
    {
        smoothedMagnitude = Signal<>(ch, bins);
        smoothedMagnitudeValid = false;
    }
    Signal<>& reverbMask = pendingEstimates.push();
    if (reverbMask.getNumChannels() != ch || reverbMask.getNumSamples() != bins)
        reverbMask = Signal<>(ch, bins);

    for (int c = 0; c < ch; ++c)
    {
        const float* m = magnitude.getReadPointer(c);
        float* reverb = reverbMagnitude.getWritePointer(c);
        float* state = conventionalState.getWritePointer(c);
        float* smoothed = smoothedMagnitude.getWritePointer(c);
        float* e = reverbMask.getWritePointer(c);
        // After a reset each state starts from its first value.
        if (!conventionalStateValid)
            for (int k = 0; k < bins; ++k)
                state[k] = std::max((m[k] - reverb[k]) / (m[k] + 1e-12f), -0.2f);
        if (!smoothedMagnitudeValid)
            std::copy_n(m, bins, smoothed);
        const float a = attackCoefficient;
        const float b = releaseCoefficient;
        for (int k = 0; k < bins; ++k)
        {
            const float mk = m[k];
            float r = reverb[k];
            // The share of the magnitude above the current reverb magnitude.
            const float above = std::max((mk - r) / (mk + 1e-12f), -0.2f);
            const float delta = above - state[k];
            const float s = (state[k] + a * std::max(delta, 0.0f)) + b * std::min(delta, 0.0f);
            state[k] = s;
            // The reverb magnitude jumps up to the scaled input and decays towards it.
            const float excess = level * mk - r;
            r = r + (std::max(excess, 0.0f) + decay * std::min(excess, 0.0f));
            const float sm = 0.7f * smoothed[k] + 0.3f * mk;
            smoothed[k] = sm;
            reverb[k] = r - std::max(0.7f * r - sm, 0.0f);
            e[k] = 1.0f - std::min(std::max(s, 0.0f), 1.0f);
        }
    }
    conventionalStateValid = true;
    smoothedMagnitudeValid = true;
}
} // namespace quen::audio
