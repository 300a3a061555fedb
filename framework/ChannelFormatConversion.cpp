/*
 * Mixes input channels into output channels with a gain matrix kept between calls. setFormats
 * derives that matrix from speaker positions, or setMidSideMatrix replaces it; processInto then
 * adds each input channel times its gain into a cleared output, and process wraps this with a new
 * output block. One recursive lock covers the matrix and the stored formats, which lets process
 * call processInto while holding it.
 */
#include "framework/ChannelFormatConversion.h"

#include "framework/IppCalls.h"

#include <algorithm>
#include <cmath>

namespace quen::audio
{
namespace
{
// Descriptions for every speaker type; rebuilt when they are missing or do not match the types.
void ensureDescriptions(ChannelFormat& format)
{
    const bool complete = format.descriptions.size() == format.speakerTypes.size()
                       && std::none_of(format.descriptions.begin(), format.descriptions.end(),
                                       [](const auto& d) { return d == nullptr; });
    if (!complete)
        format.updateSpeakerDescriptions();
}
} // namespace

bool ChannelFormatConversion::setFormats(const ChannelFormat& input, const ChannelFormat& output)
{
    std::lock_guard guard(lock);
    // Repeating the stored formats leaves the matrix alone, so one installed by setMidSideMatrix
    // stays in force.
    if (input.matches(inputFormat) && output.matches(outputFormat))
        return inputFormat.sampleRate == outputFormat.sampleRate;

    BaseAudioProcessor::setFormats(input, output);
    if (inputFormat.sampleRate != outputFormat.sampleRate)
    {
        matrix = Signal<>();
        return false;
    }
    ensureDescriptions(inputFormat);
    ensureDescriptions(outputFormat);

    // Depth counts only when the output has speakers at different depths.
    float lowest = 1.0f, highest = -1.0f;
    for (const auto& speaker : outputFormat.descriptions)
    {
        lowest = std::min(lowest, speaker->y);
        highest = std::max(highest, speaker->y);
    }
    // In stereo both speakers have y = 1, so depth is ignored and the surrounds fold down like
    // front speakers.
    const bool useDepth = std::abs(highest - lowest) > 0.01f;

    const int outputs = outputFormat.getNumChannels();
    const int inputs = inputFormat.getNumChannels();
    Signal<> gains(outputs, inputs, 0.0f);
    for (int j = 0; j < outputs; ++j)
    {
        const SpeakerDescription& to = *outputFormat.descriptions[static_cast<std::size_t>(j)];
        float* row = gains.getWritePointer(j);
        float sum = 0.0f;
        for (int k = 0; k < inputs; ++k)
        {
            const SpeakerDescription& from = *inputFormat.descriptions[static_cast<std::size_t>(k)];
            // Example, 5.1 into stereo left: L, C, LFE and LS get 1, R and RS get 2 - 2 = 0, and
            // after division by the sum of 4 the four gains are 0.25.
            float gain = std::min(1.0f, 2.0f - std::abs(from.x - to.x));
            if (useDepth)
                gain *= std::min(1.0f, 2.0f - std::abs(from.y - to.y));
            row[k] = gain;
            sum += gain;
        }
        // A row that no input reaches, such as left when the input is right alone, stays zero
        // instead of being divided by 0.
        if (sum > 0.0f)
            for (int k = 0; k < inputs; ++k)
                row[k] /= sum;
    }
    matrix = gains;
    return true;
}

Signal<> ChannelFormatConversion::process(const Signal<>& input, bool bypass)
{
    std::lock_guard guard(lock);
    if (bypass || input.isEmpty())
        return input;

    Signal<> output;
    processInto(input, output);
    return output;
}

void ChannelFormatConversion::processInto(const Signal<>& input, Signal<>& output)
{
    std::lock_guard guard(lock);
    const int samples = input.isEmpty() ? 0 : input.getNumSamples();
    output.resize(outputFormat.getNumChannels(), samples);
    // The mix below adds to what is there, so it must start from zero. output must not be the
    // input object itself, which would be cleared before it is read.
    output.fill(0.0f);
    if (samples == 0)
        return;
    // Only what the matrix, the input format and the block all have.
    const int rows = std::min(output.getNumChannels(), matrix.getNumChannels());
    const int columns = std::min({input.getNumChannels(), inputFormat.getNumChannels(), matrix.getNumSamples()});
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < columns; ++k)
            if (const float gain = matrix.getReadPointer(j)[k]; gain != 0.0f)
                ipp::addProductOfConstant(input.getReadPointer(k), gain, output.getWritePointer(j), samples);
}

void ChannelFormatConversion::setMidSideMatrix()
{
    std::lock_guard guard(lock);
    Signal<> midSide(2, 2, midSideGain);
    // Equal left and right samples of 1 thus give mid 1.414 and side 0. The stored formats do not
    // change and still set the output's channel count.
    midSide.getWritePointer(1)[1] = -midSideGain;
    matrix = midSide;
}

std::string ChannelFormatConversion::getName()
{
    return "Channel format converter";
}

Signal<> ChannelFormatConversion::getMatrix()
{
    std::lock_guard guard(lock);
    return matrix;
}
} // namespace quen::audio
