#include "framework/FirFilter.h"

#include "framework/IppCalls.h"
#include "framework/MathHelpers.h"
#include "framework/RealFft.h"
#include "framework/SignalFifo.h"
#include "framework/SignalPool.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quen::audio
{
namespace
{
// x modulo length, in [0, length), for any x.
int wrap(long long x, int length)
{
    const long long r = x % length;
    return static_cast<int>(r < 0 ? r + length : r);
}

bool isPowerOfTwo(int x) { return x > 0 && (x & (x - 1)) == 0; }

// Block sizes of the tail partitions for a response of length taps, and the taps that the head
// and these partitions cover together.
std::vector<int> tailPartitionSizes(int length, int& covered)
{
    std::vector<int> sizes;
    covered = FirFilter::headTaps;
    int size = FirFilter::headTaps;
    while (covered < length)
    {
        if (covered + size > length)
        {
            // The last partition: the power of two P' with P'/2 <= remaining < P'.
            const int remaining = length - covered;
            while (remaining < size / 2)
                size /= 2;
            sizes.push_back(size);
            covered = length;
            break;
        }
        sizes.push_back(size);
        covered += size;
        size *= 2;
    }
    return sizes;
}

Ipp32fc* asIpp(std::complex<float>* p) { return reinterpret_cast<Ipp32fc*>(p); }
const Ipp32fc* asIpp(const std::complex<float>* p) { return reinterpret_cast<const Ipp32fc*>(p); }
} // namespace

// ---- partition ---------------------------------------------------------------------------------

class FirFilter::Partition
{
public:
    Partition(int numChannels, int numOutputs, int tapOffset, int blockSize);

    // Transforms taps [tapOffset, tapOffset + blockSize) of every response.
    void setImpulseResponses(const std::vector<Signal<>>& irs);

    // Computes the FFT blocks that this call's input allows, queues them and takes
    // outputs[0].getNumSamples() samples of every output from the queues.
    void process(const FirFilter& filter, std::vector<Signal<>>& outputs);

    bool isActive() const { return active; }
    // A change of the flag empties every output queue.
    void setActive(bool shouldBeActive);

    // Sets every queued sample to zero; the fill levels stay.
    void silenceQueuedSamples();

    int getBlockSize() const { return fftSize / 2; }
    int getTapOffset() const { return tapOffset; }

private:
    int numOutputs;
    int numChannels;
    int fftSize;
    int irLength = 0;
    bool active = true;
    Signal<> timeBuffer;           // channels x 2P: the input window of one FFT block
    ComplexSignal inputSpectrum;   // channels x (P + 1)
    ComplexSignal productSpectrum; // channels x (P + 1)
    Signal<> productTime;          // channels x 2P
    std::vector<SignalFifo> outputQueues;
    std::vector<ComplexSignal> irSpectra; // per output; scaled by 1 / (2P), which the round trip needs
    int tapOffset;
    RealFft fft;
    std::vector<SignalPool<>> blockPools; // per output queue, the blocks travelling through it
    std::vector<Signal<>*> newBlocks;     // per output, this call's block (owned by its pool)
};

FirFilter::Partition::Partition(int channels, int outputs, int offset, int blockSize)
    : numOutputs(outputs),
      numChannels(channels),
      fftSize(2 * blockSize),
      timeBuffer(channels, 2 * blockSize),
      inputSpectrum(channels, blockSize + 1),
      productSpectrum(channels, blockSize + 1),
      productTime(channels, 2 * blockSize),
      outputQueues(static_cast<std::size_t>(outputs)),
      irSpectra(static_cast<std::size_t>(outputs)),
      tapOffset(offset),
      blockPools(static_cast<std::size_t>(outputs)),
      newBlocks(static_cast<std::size_t>(outputs), nullptr)
{
    fft.init(fftSize);
    for (SignalFifo& queue : outputQueues)
        queue.reserveBlocks(8);
    for (ComplexSignal& spectrum : irSpectra)
        spectrum = ComplexSignal(channels, blockSize + 1);
}

void FirFilter::Partition::setImpulseResponses(const std::vector<Signal<>>& irs)
{
    const int blockSize = getBlockSize();
    irLength = irs[0].getNumSamples();
    const int taps = std::clamp(irLength - tapOffset, 0, blockSize);
    for (int k = 0; k < numOutputs; ++k)
    {
        timeBuffer.clear();
        timeBuffer.copyRangeFrom(0, irs[static_cast<std::size_t>(k)], tapOffset, tapOffset + taps);
        ComplexSignal& spectrum = irSpectra[static_cast<std::size_t>(k)];
        fft.forward(timeBuffer, spectrum);
        const float scale = 1.0f / static_cast<float>(fftSize);
        for (int c = 0; c < numChannels; ++c)
        {
            float* values = reinterpret_cast<float*>(spectrum.getWritePointer(c));
            ipp::multiplyByConstant(values, scale, values, 2 * (blockSize + 1));
        }
    }
}

void FirFilter::Partition::process(const FirFilter& filter, std::vector<Signal<>>& outputs)
{
    const int blockSize = getBlockSize();
    const int hostBlock = outputs[0].getNumSamples();
    const int queued = static_cast<int>(outputQueues[0].getNumSamples());

    // The queue's first sample belongs to the time of the filter's read position; the blocks
    // computed now continue it as far as the current input reaches.
    const int backwards = tapOffset + blockSize - queued;
    const int numBlocks = (backwards + hostBlock) / blockSize - 1;
    if (numBlocks >= 1)
    {
        // Pool blocks sized for the most blocks any call of this host block size computes, so
        // that calls with fewer blocks reuse the same storage.
        const int mostBlocks = (tapOffset + blockSize + hostBlock) / blockSize - 1;
        for (int k = 0; k < numOutputs; ++k)
        {
            Signal<>& block = blockPools[static_cast<std::size_t>(k)].acquire(numChannels, mostBlocks * blockSize);
            block.resize(numChannels, numBlocks * blockSize);
            newBlocks[static_cast<std::size_t>(k)] = &block;
        }

        for (int i = 0; i < numBlocks; ++i)
        {
            const long long start = static_cast<long long>(filter.readPosition) + static_cast<long long>(i) * blockSize
                                  - backwards;
            filter.readRing(wrap(start, filter.ringLength), fftSize, timeBuffer);
            fft.forward(timeBuffer, inputSpectrum);
            for (int k = 0; k < numOutputs; ++k)
            {
                const ComplexSignal& irSpectrum = irSpectra[static_cast<std::size_t>(k)];
                for (int c = 0; c < numChannels; ++c)
                    ipp::check(ippsMul_32fc(asIpp(inputSpectrum.getReadPointer(c)), asIpp(irSpectrum.getReadPointer(c)),
                                            asIpp(productSpectrum.getWritePointer(c)), blockSize + 1));
                fft.inverse(productSpectrum, productTime);
                // The second half of the circular convolution is free of wrap-around.
                newBlocks[static_cast<std::size_t>(k)]->copyRangeFrom(i * blockSize, productTime, blockSize, fftSize);
            }
        }

        for (int k = 0; k < numOutputs; ++k)
            outputQueues[static_cast<std::size_t>(k)].push(*newBlocks[static_cast<std::size_t>(k)]);
    }

    for (int k = 0; k < numOutputs; ++k)
        outputQueues[static_cast<std::size_t>(k)].read(outputs[static_cast<std::size_t>(k)]);
}

void FirFilter::Partition::setActive(bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;
    active = shouldBeActive;
    for (SignalFifo& queue : outputQueues)
        queue.discard(queue.getNumSamples());
}

void FirFilter::Partition::silenceQueuedSamples()
{
    for (std::size_t k = 0; k < outputQueues.size(); ++k)
    {
        SignalFifo& queue = outputQueues[k];
        const int queued = static_cast<int>(queue.getNumSamples());
        if (queued == 0)
            continue;
        queue.discard(queued);
        Signal<>& silence = blockPools[k].acquire(numChannels, queued);
        silence.clear();
        queue.push(silence);
    }
}

// ---- filter ------------------------------------------------------------------------------------

FirFilter::FirFilter() = default;
FirFilter::~FirFilter() = default;

bool FirFilter::isTailPartitionActive(int index) const
{
    return index >= 0 && index < static_cast<int>(tailPartitions.size())
        && tailPartitions[static_cast<std::size_t>(index)]->isActive();
}

void FirFilter::setImpulseResponse(const Signal<>& ir)
{
    setImpulseResponses({ir});
}

void FirFilter::setImpulseResponses(const std::vector<Signal<>>& irs)
{
    if (irs.empty())
        throw std::invalid_argument("FirFilter: no impulse response");
    const int channels = irs[0].getNumChannels();
    const int length = irs[0].getNumSamples();
    if (channels < 1 || length < 1 || irs[0].isEmpty())
        throw std::invalid_argument("FirFilter: empty impulse response");
    for (const Signal<>& ir : irs)
        if (ir.getNumChannels() != channels || ir.getNumSamples() != length || ir.isEmpty())
            throw std::invalid_argument("FirFilter: the impulse responses differ in channel count or length");

    impulseResponses = irs;
    const int outputs = static_cast<int>(irs.size());
    if (outputs != numOutputs || channels != irChannels)
    {
        forgetHistory();
        tailPartitions.clear();
        headPartition.reset();
    }
    numOutputs = outputs;
    irChannels = channels;

    if (headPartitionSize > 0)
    {
        if (headPartition == nullptr)
            headPartition = std::make_unique<Partition>(irChannels, numOutputs, 0, headPartitionSize);
        headPartition->setImpulseResponses(impulseResponses);
    }

    const int headLength = std::min(length, headTaps);
    reversedHeads.resize(irs.size());
    for (std::size_t k = 0; k < irs.size(); ++k)
    {
        reversedHeads[k] = Signal<>(irChannels, headLength);
        for (int c = 0; c < irChannels; ++c)
            ipp::check(ippsFlip_32f(irs[k].getReadPointer(c), reversedHeads[k].getWritePointer(c), headLength));
    }

    partitionSizes = tailPartitionSizes(length, coveredTaps);
    int offset = headTaps;
    for (std::size_t i = 0; i < partitionSizes.size(); ++i)
    {
        const int size = partitionSizes[i];
        if (i >= tailPartitions.size())
            tailPartitions.push_back(nullptr);
        std::unique_ptr<Partition>& partition = tailPartitions[i];
        if (partition == nullptr || partition->getBlockSize() != size)
            partition = std::make_unique<Partition>(irChannels, numOutputs, offset, size);
        partition->setImpulseResponses(impulseResponses);
        offset += size;
    }
    tailPartitions.resize(partitionSizes.size());
    // New partitions start active; those whose taps the head partition covers must not be.
    applyActiveRule();

    // Room for every block up to maxBlockSize, so that processing does not grow the ring.
    growRing(std::max(coveredTaps + std::max(headTaps, headPartitionSize) + maxBlockSize,
                      requiredRingLength(maxBlockSize)));

    scratchOutputs.resize(irs.size());
    for (Signal<>& scratch : scratchOutputs)
        scratch.resize(irChannels, std::max(lastBlockSize, headTaps));
}

std::vector<Signal<>> FirFilter::processMulti(const Signal<>& input)
{
    std::vector<Signal<>> outputs;
    processMulti(input, outputs);
    return outputs;
}

Signal<> FirFilter::process(const Signal<>& input)
{
    std::vector<Signal<>> outputs;
    processMulti(input, outputs);
    return outputs[0];
}

void FirFilter::processMulti(const Signal<>& input, std::vector<Signal<>>& outputs)
{
    if (impulseResponses.empty())
        throw std::logic_error("FirFilter: no impulse response set");
    if (input.getNumChannels() != irChannels)
        throw std::invalid_argument("FirFilter: the input has " + std::to_string(input.getNumChannels())
                                    + " channels, the impulse responses " + std::to_string(irChannels));

    const int blockSize = input.getNumSamples();
    outputs.resize(static_cast<std::size_t>(numOutputs));
    for (Signal<>& output : outputs)
        output.resize(irChannels, blockSize);
    if (blockSize == 0)
        return;

    const int need = requiredRingLength(blockSize);
    if (ringLength < need)
        growRing(need + maxBlockSize);
    writeToRing(input);
    chooseHead(blockSize);

    if (headPartition != nullptr)
        headPartition->process(*this, outputs);
    else
        processDirectHead(outputs);

    for (Signal<>& scratch : scratchOutputs)
        scratch.resize(irChannels, blockSize);
    for (const std::unique_ptr<Partition>& partition : tailPartitions)
    {
        if (!partition->isActive())
            continue;
        partition->process(*this, scratchOutputs);
        for (std::size_t k = 0; k < outputs.size(); ++k)
            outputs[k] += scratchOutputs[k];
    }

    readPosition = (readPosition + blockSize) % ringLength;
}

void FirFilter::processDirectHead(std::vector<Signal<>>& outputs)
{
    const int blockSize = outputs[0].getNumSamples();
    const int taps = reversedHeads[0].getNumSamples();
    // Input from taps - 1 samples before the block to its last sample.
    headScratch.resize(irChannels, blockSize + taps - 1);
    readRing(wrap(static_cast<long long>(readPosition) - taps + 1, ringLength), blockSize + taps - 1, headScratch);
    for (std::size_t k = 0; k < outputs.size(); ++k)
        for (int c = 0; c < irChannels; ++c)
        {
            const float* x = headScratch.getReadPointer(c);
            const float* h = reversedHeads[k].getReadPointer(c);
            float* y = outputs[k].getWritePointer(c);
            for (int i = 0; i < blockSize; ++i)
                ipp::check(ippsDotProd_32f(x + i, h, taps, y + i));
        }
}

Signal<> FirFilter::processCentered(const Signal<>& x)
{
    Signal<> result;
    processCentered(x, result);
    return result;
}

void FirFilter::processCentered(const Signal<>& x, Signal<>& result)
{
    if (impulseResponses.empty())
        throw std::logic_error("FirFilter: no impulse response set");
    if (x.getNumChannels() != irChannels)
        throw std::invalid_argument("FirFilter: the input has " + std::to_string(x.getNumChannels())
                                    + " channels, the impulse responses " + std::to_string(irChannels));
    const int n = x.getNumSamples();
    result.resize(x.getNumChannels(), n);
    if (n == 0)
        return;

    reset();
    const int length = getLength();
    const int delay = (length - 1) / 2;
    centeredInput.resize(x.getNumChannels(), n + length - 1);
    for (int c = 0; c < x.getNumChannels(); ++c)
    {
        centeredInput.fill(x.getReadPointer(c)[0], 0, delay, c);
        centeredInput.fill(x.getReadPointer(c)[n - 1], delay + n, n + length - 1, c);
    }
    centeredInput.copyFrom(delay, x);

    processMulti(centeredInput, centeredOutputs);
    result.copyRangeFrom(0, centeredOutputs[0], length - 1, length - 1 + n);
}

void FirFilter::reset()
{
    if (!inputRing.isEmpty())
        inputRing.clear();
    if (headPartition != nullptr)
        headPartition->silenceQueuedSamples();
    for (const std::unique_ptr<Partition>& partition : tailPartitions)
        partition->silenceQueuedSamples();
}

void FirFilter::chooseHead(int blockSize)
{
    if (blockSize == lastBlockSize)
        return;
    lastBlockSize = blockSize;
    const int size = blockSize >= headTaps && isPowerOfTwo(blockSize) ? blockSize : -1;
    if (size == headPartitionSize)
        return;
    if (size < 0)
    {
        headPartition.reset();
    }
    else
    {
        auto partition = std::make_unique<Partition>(irChannels, numOutputs, 0, size);
        partition->setImpulseResponses(impulseResponses);
        headPartition = std::move(partition);
    }
    headPartitionSize = size;
    applyActiveRule();
}

void FirFilter::applyActiveRule()
{
    // A head partition of size B covers taps [0, B); the tail partitions below offset B lie inside.
    for (const std::unique_ptr<Partition>& partition : tailPartitions)
        partition->setActive(headPartitionSize < 0 || partition->getTapOffset() >= headPartitionSize);
}

int FirFilter::requiredRingLength(int blockSize) const
{
    const int block = nextPowerOfTwo(blockSize);
    return std::max(block, nextPowerOfTwo(coveredTaps)) + std::max(block, headTaps);
}

void FirFilter::forgetHistory()
{
    inputRing = Signal<>();
    readPosition = 0;
    writePosition = 0;
    numChannels = -1;
}

void FirFilter::growRing(int newLength)
{
    if (newLength <= ringLength)
        return;
    if (numChannels > 0 && !inputRing.isEmpty())
    {
        // Happens between blocks, when the read and write positions coincide: the older history
        // moves to the end, the gap at the write position is silence.
        const int gap = newLength - ringLength;
        Signal<> grown(numChannels, newLength);
        grown.copyRangeFrom(0, inputRing, 0, writePosition);
        grown.fill(0.0f, writePosition, writePosition + gap);
        grown.copyRangeFrom(writePosition + gap, inputRing, writePosition, ringLength);
        inputRing = std::move(grown);
    }
    readPosition %= newLength;
    writePosition %= newLength;
    ringLength = newLength;
}

void FirFilter::writeToRing(const Signal<>& input)
{
    const int blockSize = input.getNumSamples();
    if (numChannels < 0)
        numChannels = input.getNumChannels();
    if (blockSize > maxBlockSize)
    {
        const int newMaximum = std::max(2 * maxBlockSize, blockSize);
        growRing(ringLength + newMaximum - maxBlockSize);
        maxBlockSize = newMaximum;
    }
    if (inputRing.isEmpty())
        inputRing = Signal<>(numChannels, ringLength, 0.0f);

    const int first = std::min(blockSize, ringLength - writePosition);
    inputRing.copyRangeFrom(writePosition, input, 0, first);
    inputRing.copyRangeFrom(0, input, first, blockSize);
    writePosition = (writePosition + blockSize) % ringLength;
}

void FirFilter::readRing(int start, int count, Signal<>& destination) const
{
    const int first = std::min(count, ringLength - start);
    destination.copyRangeFrom(0, inputRing, start, start + first);
    destination.copyRangeFrom(first, inputRing, 0, count - first);
}
} // namespace quen::audio
