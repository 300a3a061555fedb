#include "framework/SignalPool.h"

namespace quen::audio
{
template <typename T>
Signal<T>& SignalPool<T>::acquire(int numChannels, int numSamples)
{
    // A free block whose storage is large enough first; any free block next (its storage is
    // replaced); a new block last.
    Signal<T>* freeBlock = nullptr;
    for (Signal<T>& block : blocks)
    {
        if (block.getStorageUseCount() != 1)
            continue;
        if (block.getCapacityChannels() >= numChannels && block.getCapacitySamples() >= numSamples)
        {
            block.resize(numChannels, numSamples);
            return block;
        }
        if (freeBlock == nullptr)
            freeBlock = &block;
    }
    if (freeBlock == nullptr)
        freeBlock = &blocks.emplace_back();
    freeBlock->resize(numChannels, numSamples);
    return *freeBlock;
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
