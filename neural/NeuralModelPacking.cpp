/*
 * Interleaves audio blocks into the network's tensors and splits its output back into one block
 * per frame. The allocating process forwards to the one that fills the caller's vector, which
 * packs a single frame into the member packed, calls run and hands the result to unpackOutput.
 * Because packed is shared by successive calls, two process calls on one model must not overlap.
 * packFrames builds a tensor of its own and leaves that member alone.
 */
#include "neural/NeuralModel.h"

#include "framework/IppCalls.h"

#include <algorithm>

// The packing between signal blocks (channels x samples) and the network's tensors
// ({frames, bins, channels}).

namespace quen::neural
{
std::vector<audio::Signal<>> NeuralModel::process(const audio::Signal<>& block)
{
    std::vector<audio::Signal<>> frames;
    process(block, frames); // a new vector ends up holding exactly the frames
    return frames;
}

std::span<const audio::Signal<>> NeuralModel::process(const audio::Signal<>& block,
                                                      std::vector<audio::Signal<>>& frames)
{
    const int bins = header.numBins;
    const int channels = block.getNumChannels();
    const int used = std::min(bins, block.getNumSamples());
    packed.reshape({1, bins, channels});
    // Earlier handles to this storage, such as one kept by the output layer, must not see the new
    // frame, so sharing ends before the first write.
    packed.makeUnique();
    float* values = packed.data();
    for (int l = 0; l < used; ++l)
        for (int k = 0; k < channels; ++k)
            values[l * channels + k] = block.getReadPointer(k)[l];
    // The buffer is reused between calls, so bins beyond a short block would otherwise keep an
    // earlier frame's values.
    if (bins > used)
        ipp::zero(values + static_cast<std::ptrdiff_t>(used) * channels, (bins - used) * channels);
    return unpackOutput(run(packed), block.getNumSamples(), frames);
}

Tensor NeuralModel::packFrames(const std::vector<audio::Signal<>>& blocks) const
{
    const int bins = header.numBins;
    const int channels = blocks.empty() ? 0 : blocks.front().getNumChannels();
    Tensor result({static_cast<int>(blocks.size()), bins, channels});
    // Zeroing first covers blocks with fewer samples than bins or fewer channels than the first
    // block; surplus channels are dropped.
    result.zero();
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        const audio::Signal<>& block = blocks[i];
        const int used = std::min(bins, block.getNumSamples());
        const int rows = std::min(channels, block.getNumChannels());
        float* frame = result.data() + static_cast<std::ptrdiff_t>(i) * bins * channels;
        for (int l = 0; l < used; ++l)
            for (int k = 0; k < rows; ++k)
                frame[l * channels + k] = block.getReadPointer(k)[l];
    }
    return result;
}

std::vector<audio::Signal<>> NeuralModel::unpackOutput(const Tensor& t, int length) const
{
    std::vector<audio::Signal<>> blocks;
    unpackOutput(t, length, blocks); // a new vector ends up holding exactly the frames
    return blocks;
}

std::span<const audio::Signal<>> NeuralModel::unpackOutput(const Tensor& t, int length,
                                                           std::vector<audio::Signal<>>& blocks) const
{
    // No output is normal while the network is still filling up; the caller's blocks stay
    // untouched.
    if (t.getNumElements() == 0)
        return {blocks.data(), 0};

    length = std::max(length, 0);
    const int frames = t.dim(0);
    const int tensorBins = t.dim(1);
    const int channels = t.dim(2);
    // Never read past the tensor's own bins, whatever numBins says.
    const int bins = std::min(header.numBins, tensorBins);
    const int copied = std::min(bins, length);
    // 1025 bins give a tail of 16, and 40 bins give 1, so the divisor below is never 0.
    const int tailBins = std::max(1, bins / 64);

    // The vector only grows; surplus blocks keep their storage, and the returned span excludes
    // them.
    if (blocks.size() < static_cast<std::size_t>(frames))
        blocks.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
        audio::Signal<>& block = blocks[static_cast<std::size_t>(i)];
        block.resize(channels, length); // keeps storage that is large enough
        for (int k = 0; k < channels; ++k)
        {
            float* samples = block.getWritePointer(k); // a private copy first when the caller shares it
            // Frames are spaced by the tensor's own bin count, even when fewer bins are copied.
            const float* frame = t.data() + static_cast<std::ptrdiff_t>(i) * tensorBins * channels;
            for (int l = 0; l < copied; ++l)
                samples[l] = frame[static_cast<std::ptrdiff_t>(l) * channels + k];
            if (bins < length)
            {
                float tail = 0.0f;
                if (bins > 0)
                {
                    float sum = 0.0f;
                    // Here bins < length, so all bins were copied and samples already holds the
                    // ones averaged. With 1025 bins and length 1030, samples 1009 to 1024 are
                    // averaged into 1025 to 1029.
                    for (int l = bins - tailBins; l < bins; ++l)
                        sum += samples[l];
                    tail = sum / static_cast<float>(tailBins);
                }
                std::fill(samples + bins, samples + length, tail);
            }
        }
    }
    return {blocks.data(), static_cast<std::size_t>(frames)};
}
} // namespace quen::neural
