/*
 * Turns blocks of any length into overlapping spectral frames and back. process queues samples in
 * inputFifo; processFrame windows and transforms each complete frame, lets the subclass answer
 * with spectra and appends their inverse transforms to frameQueue. Once more than O frames wait
 * there, overlapAddOldest sums the O oldest into one hop of output, and the oldest goes back to
 * spareFrames, so list nodes and their blocks circulate. The recursive processingLock guards this
 * state, and until setFrameSize has set a size, process just returns its input.
 */
#include "framework/BaseSpectralProcessor.h"

#include "framework/IppCalls.h"
#include "framework/Windows.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quen::audio
{
LatencyInfo BaseSpectralProcessor::getLatencyInfo()
{
    std::lock_guard lock(processingLock);
    LatencyInfo info;
    // The hop on top of N comes from process waiting for more than N samples: with N = 2048 and O
    // = 4, blocks of 512 give their first output on the sixth call, 2560 samples late. With N = 0
    // the result is 0.
    info.latency = overlapFactor < 2 ? fftSize + fftSize : fftSize + fftSize / overlapFactor;
    return info;
}

void BaseSpectralProcessor::reset()
{
    std::lock_guard lock(processingLock);
    inputFifo.clear();
    dropQueuedFrames();
    primingPending = true;
}

void BaseSpectralProcessor::flush()
{
    reset();
}

void BaseSpectralProcessor::setMaximumBlockSize(int size)
{
    std::lock_guard lock(processingLock);
    BaseAudioProcessor::setMaximumBlockSize(size);
    prepareStorage();
}

void BaseSpectralProcessor::reserveFramesPerCall(int extraSpectra)
{
    std::lock_guard lock(processingLock);
    extraSpectraPerFrame = std::max(0, extraSpectra);
    prepareStorage();
}

void BaseSpectralProcessor::prepareStorage()
{
    if (fftSize < 1)
        return;
    const int rows = std::max(1, inputFormat.getNumChannels());
    const int bins = fftSize / 2 + 1;
    const int hop = fftSize / overlapFactor;
    const int block = std::max(getMaximumBlockSize(), 1);
    fft.init(fftSize);
    inputFifo.prepare(rows, fftSize + block + hop);
    frameBlock.resize(rows, fftSize);
    primingFrame.resize(rows, fftSize);
    windowedFrame.resize(rows, fftSize);
    frameSpectrum.resize(rows, bins);

    // Frames of one call: those of the block and the priming, each with its backlog of spectra.
    const int spectraPerFrame = 1 + extraSpectraPerFrame;
    // With block = 512, hop = 512, O = 4 and no extra spectra this is 1 + 4 + 1 = 6 frames; the
    // loop below makes O more nodes, for the frames that stay queued between calls.
    const int framesPerCall = (block / hop + overlapFactor + 1) * spectraPerFrame;
    while (static_cast<int>(spareFrames.size() + frameQueue.size()) < framesPerCall + overlapFactor)
        spareFrames.emplace_back();
    for (Signal<>& frame : spareFrames)
        frame.resize(rows, fftSize);
    while (static_cast<int>(spareSpectra.size() + frameOutputs.size()) < spectraPerFrame)
        spareSpectra.emplace_back();
    for (ComplexSignal& spectrum : spareSpectra)
        spectrum.resize(rows, bins);
    outputBlocks.reserve(2, rows, framesPerCall * hop);
}

void BaseSpectralProcessor::setFrameSize(int newFftSize, int hop)
{
    if (newFftSize < 0 || (newFftSize & (newFftSize - 1)) != 0)
        throw std::invalid_argument("BaseSpectralProcessor: the frame size must be a power of two, or 0");
    if (newFftSize > 0)
    {
        if (hop < 1 || hop > newFftSize)
            throw std::invalid_argument("BaseSpectralProcessor: the hop must lie between 1 and the frame size");
        // The window spans 2N / O samples, which must fit the frame.
        if (newFftSize / hop < 2)
            throw std::invalid_argument("BaseSpectralProcessor: frames must overlap at least twice");
    }

    std::lock_guard lock(processingLock);
    fftSize = newFftSize;
    // Integer division, and the working hop is later taken as N / O, so it can differ from the one
    // asked for: 2048 with hop 700 gives O = 2 and a hop of 1024. O = 1 for N = 0 keeps divisions
    // by O defined.
    overlapFactor = newFftSize > 0 ? newFftSize / hop : 1;
    updateWindows();
    // Must precede prepareStorage, which resizes spare frames but not queued ones: reset first
    // moves the queue into the spare list.
    reset();
    prepareStorage();
}

void BaseSpectralProcessor::updateWindows()
{
    std::lock_guard lock(processingLock);
    if (fftSize < 1)
    {
        analysisWindow = Signal<>();
        synthesisWindow = Signal<>();
        return;
    }
    if (overlapFactor < 2)
        throw std::logic_error("BaseSpectralProcessor: the window of an overlap below 2 does not fit the frame");

    // A square-root Hann window of 2N / O samples centred in a frame of zeros.
    const int length = 2 * fftSize / overlapFactor;
    Signal<> frame(1, fftSize, 0.0f);
    frame.copyFrom((fftSize - length) / 2, makeSqrtHannWindow(length));
    const float sum = frame.getChannelSums()[0];

    const int rows = std::max(1, inputFormat.getNumChannels());
    const float analysisScale = 2.0f / sum;
    analysisWindow = (frame * analysisScale).replicateFirstChannel(rows);
    // The scale cancels in the product of both windows, leaving the squared square-root Hann, a
    // Hann window two hops long, divided by N. Such Hann windows, one hop apart, add up to 1.
    synthesisWindow = (frame * (1.0f / (static_cast<float>(fftSize) * analysisScale))).replicateFirstChannel(rows);
}

Signal<> BaseSpectralProcessor::process(const Signal<>& input, bool bypass)
{
    std::lock_guard lock(processingLock);
    if (fftSize < 1)
        return input;

    const int channels = input.getNumChannels();
    if (channels > analysisWindow.getNumChannels())
        throw std::invalid_argument("BaseSpectralProcessor: the input has " + std::to_string(channels)
                                    + " channels, the windows " + std::to_string(analysisWindow.getNumChannels()));
    const int hop = fftSize / overlapFactor;

    // A copy: the caller may write into its block again without paying for copy on write.
    inputFifo.write(input);

    // Strictly more than N: a frame waits for one sample beyond its end, which the reported
    // latency counts on. Each pass discards one hop and leaves the overlap for the next frame.
    while (inputFifo.getNumSamples() > fftSize)
    {
        frameBlock.resize(inputFifo.getNumChannels(), fftSize);
        inputFifo.peek(frameBlock);
        inputFifo.discard(hop);

        if (primingPending)
        {
            // The frames that would have started before the stream: silence, then the beginning.
            for (int i = 1; i < overlapFactor; ++i)
            {
                // With N = 2048 and hop 512 the three priming frames end in the first 512, 1024
                // and 1536 samples. With the first real frame they make up the O frames that the
                // first output hop sums.
                const int known = i * hop;
                primingFrame.resize(frameBlock.getNumChannels(), fftSize);
                primingFrame.fill(0.0f, 0, fftSize - known);
                primingFrame.copyRangeFrom(fftSize - known, frameBlock, 0, known);
                processFrame(primingFrame, bypass);
            }
            primingPending = false;
        }
        processFrame(frameBlock, bypass);
    }

    const int queued = static_cast<int>(frameQueue.size());
    Signal<>& output = outputBlocks.acquire(channels, hop * std::max(0, queued - overlapFactor));
    for (int start = 0; static_cast<int>(frameQueue.size()) > overlapFactor; start += hop)
    {
        overlapAddOldest(output, start, hop);
        spareFrames.splice(spareFrames.end(), frameQueue, frameQueue.begin());
    }
    return output;
}

ComplexSignal& BaseSpectralProcessor::appendOutputSpectrum(std::list<ComplexSignal>& outputs)
{
    if (spareSpectra.empty())
        outputs.emplace_back();
    else
        outputs.splice(outputs.end(), spareSpectra, spareSpectra.begin());
    return outputs.back();
}

void BaseSpectralProcessor::processFrame(const Signal<>& frame, bool bypass)
{
    const int rows = frame.getNumChannels();
    const int bins = fftSize / 2 + 1;

    windowedFrame.resize(rows, fftSize);
    windowedFrame.copyFrom(0, frame);
    windowedFrame *= analysisWindow;
    frameSpectrum.resize(rows, bins);
    fft.forward(windowedFrame, frameSpectrum);

    // Spectra handed back from the last frame return to the spare list first; blocks still shared
    // with someone else are let go rather than written over later.
    const auto recycleOutputs = [this] {
        for (ComplexSignal& spectrum : frameOutputs)
            if (spectrum.getStorageUseCount() > 1)
                spectrum = ComplexSignal();
        spareSpectra.splice(spareSpectra.end(), frameOutputs);
    };
    // Normally finds nothing, since the call at the end empties the list; after an exception in
    // between it removes leftovers that would otherwise be queued with this frame.
    recycleOutputs();
    processSpectrum(frameOutputs, frameSpectrum, windowedFrame, bypass);

    for (const ComplexSignal& spectrum : frameOutputs)
    {
        // Fewer channels than the input are allowed: overlapAddOldest adds nothing for the missing
        // rows, which stay silent.
        if (spectrum.getNumSamples() != bins || spectrum.getNumChannels() > rows)
            throw std::logic_error("BaseSpectralProcessor: processSpectrum returned a spectrum of "
                                   + std::to_string(spectrum.getNumChannels()) + " x " + std::to_string(spectrum.getNumSamples())
                                   + " values for frames of " + std::to_string(rows) + " x " + std::to_string(bins));
        if (spareFrames.empty())
            frameQueue.emplace_back();
        else
            frameQueue.splice(frameQueue.end(), spareFrames, spareFrames.begin());
        Signal<>& timeFrame = frameQueue.back();
        timeFrame.resize(spectrum.getNumChannels(), fftSize);
        fft.inverse(spectrum, timeFrame);
        timeFrame *= synthesisWindow;
    }
    recycleOutputs();
}

void BaseSpectralProcessor::overlapAddOldest(Signal<>& output, int start, int hop)
{
    output.fill(0.0f, start, start + hop);
    auto frame = frameQueue.begin();
    for (int i = 0; i < overlapFactor; ++i, ++frame)
    {
        // The oldest frame gives its last hop, the newest its first: for O = 4 and hop 512 the
        // offsets are 1536, 1024, 512 and 0, the same moment of the stream in each frame. At least
        // O frames must be queued, as the loop in process ensures.
        const int offset = (overlapFactor - 1 - i) * hop;
        const int rows = std::min(frame->getNumChannels(), output.getNumChannels());
        for (int c = 0; c < rows; ++c)
        {
            float* destination = output.getWritePointer(c) + start;
            ipp::add(frame->getReadPointer(c) + offset, destination, destination, hop);
        }
    }
}

void BaseSpectralProcessor::dropQueuedFrames()
{
    // Moves the list nodes, so the blocks are kept for reuse instead of being freed.
    spareFrames.splice(spareFrames.end(), frameQueue);
}
} // namespace quen::audio
