#include "dereverb/ReverbTimeEstimator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quen::audio
{
namespace
{
// Rounds to the nearest integer, ties to even (the default rounding mode).
double roundHalfEven(double x)
{
    return std::nearbyint(x);
}

// Band powers below this count as this value when their logarithm is taken.
const float powerFloor = static_cast<float>(std::pow(10.0, -9.8));
// Frames whose magnitudes have an RMS level at or below this value are not analysed.
const float silenceLevel = static_cast<float>(std::pow(10.0, -4.5));
// The largest change of the normalised log spectrum that still counts as a free decay.
constexpr float maximumShapeChange = 0.06f;
} // namespace

void ReverbTimeEstimator::prepare(const ChannelFormat& format, int newBinCount, int newHop)
{
    prepare(format.getNumChannels(), format.sampleRate, newBinCount, newHop);
}

void ReverbTimeEstimator::prepare(int newNumChannels, double newSampleRate, int newBinCount, int newHop)
{
    numChannels = std::max(0, newNumChannels);
    sampleRate = newSampleRate;
    binCount = std::max(0, newBinCount);
    hop = std::max(1, newHop);

    // Two halves of about historySeconds each; at least one spectrum per half.
    const double halfLength = sampleRate > 0.0 ? roundHalfEven(static_cast<double>(historySeconds) * sampleRate / hop) : 0.0;
    historyLength = 2 * static_cast<int>(std::clamp(halfLength, 1.0, 4096.0));

    bandStart = bandEnd = 0;
    if (sampleRate > 0.0)
    {
        const float span = static_cast<float>(binCount - 1);
        const auto k1 = static_cast<int>(roundHalfEven(static_cast<double>(2.0f * 1000.0f * span) / sampleRate));
        const auto k2 = static_cast<int>(roundHalfEven(static_cast<double>(2.0f * 10000.0f * span) / sampleRate));
        bandStart = std::clamp(k1, 0, binCount);
        bandEnd = std::clamp(k2, bandStart, binCount);
    }
    reset();
}

void ReverbTimeEstimator::reset()
{
    if (numChannels < 1 || !(sampleRate > 0.0))
        return;
    // Zeros in place where the storage is there already ("Estimate reverb time" automated resets it
    // on the audio thread); made afresh only after a preparation for other counts.
    const auto zeros = [this](Signal<>& block) {
        if (block.getNumChannels() == numChannels && block.getNumSamples() == binCount)
            block.fill(0.0f);
        else
            block = Signal<>(numChannels, binCount, 0.0f);
    };
    for (Signal<>* block : {&olderSum, &newerSum, &logNewer, &logOlder})
        zeros(*block);
    writeIndex = 0;
    history.resize(static_cast<std::size_t>(historyLength));
    for (auto& slot : history)
        zeros(slot);
    histogram.assign(static_cast<std::size_t>(histogramSize), 0.0f);
}

float ReverbTimeEstimator::update(const Signal<>& magnitude)
{
    if (history.empty())
        return 0.1f;
    if (magnitude.getNumChannels() < numChannels || magnitude.getNumSamples() < binCount)
        throw std::invalid_argument("ReverbTimeEstimator::update: spectrum smaller than prepared");

    const int width = bandEnd - bandStart;
    double squaresOfMagnitudes = 0.0;
    Signal<>& slot = history[writeIndex];
    for (int c = 0; c < numChannels; ++c)
    {
        const float* m = magnitude.getReadPointer(c);
        for (int k = 0; k < binCount; ++k)
            squaresOfMagnitudes += static_cast<double>(m[k]) * m[k];
        float* power = slot.getWritePointer(c) + bandStart;
        const float* band = m + bandStart;
        for (int k = 0; k < width; ++k)
            power[k] = band[k] * band[k];
    }

    // The newer half is the spectrum just written and the half - 1 before it, the older half the
    // half spectra before those. Summed afresh every frame: a running sum would keep the rounding
    // residue of loud spectra long after they left.
    const int half = historyLength / 2;
    double newerTotal = 0.0;
    double olderTotal = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        float* newer = newerSum.getWritePointer(c) + bandStart;
        float* older = olderSum.getWritePointer(c) + bandStart;
        std::fill(newer, newer + width, 0.0f);
        std::fill(older, older + width, 0.0f);
        for (int age = 0; age < historyLength; ++age)
        {
            const auto index = static_cast<std::size_t>((static_cast<int>(writeIndex) - age + historyLength) % historyLength);
            float* sum = age < half ? newer : older;
            const float* power = history[index].getReadPointer(c) + bandStart;
            for (int k = 0; k < width; ++k)
                sum[k] += power[k];
        }
        for (int k = 0; k < width; ++k)
        {
            newerTotal += newer[k];
            olderTotal += older[k];
        }
    }

    const float ratio = olderTotal > 0.0 ? static_cast<float>(std::sqrt(newerTotal / olderTotal)) : 1.0f;

    // Shape: the log band powers, each half normalised by its own RMS level. Outside the band both
    // sums are 0 and their logarithm is that of the floor.
    const float logFloor = std::log(powerFloor);
    const int total = numChannels * binCount;
    const double outside = static_cast<double>(total - numChannels * width);
    double squaresNewer = outside * logFloor * logFloor;
    double squaresOlder = squaresNewer;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* newer = newerSum.getReadPointer(c) + bandStart;
        const float* older = olderSum.getReadPointer(c) + bandStart;
        float* ln = logNewer.getWritePointer(c);
        float* lo = logOlder.getWritePointer(c);
        for (int k = 0; k < width; ++k)
        {
            ln[k] = std::log(std::max(newer[k], powerFloor));
            lo[k] = std::log(std::max(older[k], powerFloor));
            squaresNewer += static_cast<double>(ln[k]) * ln[k];
            squaresOlder += static_cast<double>(lo[k]) * lo[k];
        }
    }
    const auto rmsNewer = static_cast<float>(std::sqrt(squaresNewer / total));
    const auto rmsOlder = static_cast<float>(std::sqrt(squaresOlder / total));
    const float outsideDifference = logFloor / rmsNewer - logFloor / rmsOlder;
    double squaresOfDifference = outside * outsideDifference * outsideDifference;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* ln = logNewer.getReadPointer(c);
        const float* lo = logOlder.getReadPointer(c);
        for (int k = 0; k < width; ++k)
        {
            const float d = ln[k] / rmsNewer - lo[k] / rmsOlder;
            squaresOfDifference += static_cast<double>(d) * d;
        }
    }
    const auto shapeChange = static_cast<float>(std::sqrt(squaresOfDifference / total));
    const auto inputLevel = static_cast<float>(std::sqrt(squaresOfMagnitudes / total));

    if (ratio < 1.0f && shapeChange < maximumShapeChange && inputLevel > silenceLevel)
    {
        // The number of 0.1 s steps in which the decay falls by 60 dB.
        const float steps = std::nearbyint(-3.0f / std::log10(ratio));
        if (steps < static_cast<float>(histogramSize))
        {
            const int i = static_cast<int>(steps);
            histogram[static_cast<std::size_t>(i)] +=
                1.0f / (static_cast<float>(std::max(i, 1)) * std::max(ratio, 0.01f));
        }
    }

    writeIndex = (writeIndex + 1) % static_cast<std::uint32_t>(historyLength);
    return computeEstimate();
}

float ReverbTimeEstimator::computeEstimate() const
{
    const float peak = *std::max_element(histogram.begin(), histogram.end());
    float sum = 0.0f;
    float weighted = 0.0f;
    for (int i = 0; i < histogramSize; ++i)
    {
        const float value = histogram[static_cast<std::size_t>(i)];
        if (value > 0.2f * peak)
        {
            sum += value;
            weighted += static_cast<float>(i) * value * 0.1f;
        }
    }
    return sum > 0.0f ? weighted / sum : 0.1f;
}
} // namespace quen::audio
