#include "framework/SignalPool.h"

namespace quen::audio
{
template <typename T>
Signal<T>& SignalPool<T>::acquire(int numChannels, int numSamples)
{
    // The first free block from the cursor on (its storage grows when too small); a new block
    // when none is free.
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        const std::size_t index = (cursor + i) % blocks.size();
        if (blocks[index].getStorageUseCount() == 1)
        {
            cursor = index;
            blocks[index].resize(numChannels, numSamples);
            return blocks[index];
        }
    }
    cursor = blocks.size();
    Signal<T>& block = blocks.emplace_back();
    block.resize(numChannels, numSamples);
    return block;
}

template <typename T>
void SignalPool<T>::reserve(int count, int numChannels, int numSamples)
{
    // Held handles make the blocks acquired here count as busy until all of them exist.
    std::deque<Signal<T>> held;
    for (int i = 0; i < count; ++i)
        held.push_back(acquire(numChannels, numSamples));
}

template class SignalPool<float>;
template class SignalPool<std::complex<float>>;
} // namespace quen::audio
