#pragma once

// A short-time Fourier transform processor: cuts the incoming audio into overlapping frames of N
// samples (hop N / O), windows and transforms each frame, hands the spectrum to the subclass
// (processSpectrum), transforms the spectra it returns back, windows them again and overlap-adds
// them into the output stream.
//
//     class Identity : public BaseSpectralProcessor
//     {
//         void processSpectrum(std::list<ComplexSignal>& outputs, const ComplexSignal& spectrum,
//                              const Signal<>&, bool) override { appendOutputSpectrum(outputs) = spectrum; }
//     };
//     Identity stft;
//     stft.setFrameSize(2048, 512);
//     Signal<> y = stft.process(x, false); // the input, later: see getLatencyInfo
//
// Output length per call follows the frames: one returned spectrum per frame gives one hop of
// output per consumed hop once O frames are queued. A re-blocking queue primed with the reported
// latency (N + N / O) of silence never runs dry, and with frames returned unchanged the output is
// the input delayed by exactly that latency. Until a frame size is set (N = 0) the processor
// passes its input through. After reset or flush the next frame is preceded by O - 1 priming
// frames that stand for the frames that would have started before the stream.
//
// The framework's windows are a square-root Hann window of 2N / O samples centred in the frame,
// scaled so that a sinusoid of amplitude A shows a peak of about A and that analysis x synthesis
// x N adds up to 1 over the hops. A subclass that replaces updateWindows keeps that contract.
//
// Errors: setFrameSize refuses frame sizes that are not powers of two, hops of 0 or beyond the
// frame, and overlaps below 2 (their window would not fit the frame) with std::invalid_argument;
// process refuses input with more channels than the windows have rows and spectra of the wrong
// size from processSpectrum; IPP failures throw the IPP exception. The lock is released on the way
// out.
//
// Threading: process, reset, flush, setFrameSize and the subclass's format handling run under
// processingLock (recursive: the subclass's own process holds it already; its editor takes it
// briefly to copy analysis data), so processSpectrum runs with the lock held.
// Allocation: setFrameSize, setMaximumBlockSize, updateWindows and reserveFramesPerCall make
// everything that blocks up to the maximum block size need, the FFT set-up included. From the
// first block on process allocates nothing of its own as long as blocks stay within that size, the
// caller drops each returned block before the next call, and processSpectrum fills the spectra
// that appendOutputSpectrum hands out, no more per frame than reserved (a spectrum appended with
// push_back costs its list node); the caller's input block is copied, never kept.

#include "framework/BaseAudioProcessor.h"
#include "framework/RealFft.h"
#include "framework/Signal.h"
#include "framework/SampleRing.h"
#include "framework/SignalPool.h"

#include <list>
#include <mutex>

namespace quen::audio
{
class BaseSpectralProcessor : public BaseAudioProcessor
{
public:
    BaseSpectralProcessor() = default;
    ~BaseSpectralProcessor() override = default;

    // latency N + N / O (N + N when O < 2).
    LatencyInfo getLatencyInfo() override;

    // Also makes the work storage for blocks of up to this many samples.
    void setMaximumBlockSize(int size) override;

    // Both forget the queued input and frames; the next frame is primed again.
    void reset() override;
    void flush() override;

    using BaseAudioProcessor::process;
    Signal<> process(const Signal<>& input, bool bypass) override;

    // Appends zero or more output spectra (N / 2 + 1 bins, at most the input's channels) for one
    // input frame. windowedFrame is the frame after the analysis window.
    virtual void processSpectrum(std::list<ComplexSignal>& outputs, const ComplexSignal& spectrum,
                                 const Signal<>& windowedFrame, bool bypass) = 0;

    // Builds both windows from N, O and the input format's channel count (one row per channel,
    // at least one).
    virtual void updateWindows();

    // N = fftSize (0: pass-through), O = fftSize / hop; then updateWindows and reset.
    void setFrameSize(int newFftSize, int hop);

    int getFftSize() const { return fftSize; }
    int getOverlapFactor() const { return overlapFactor; }
    const Signal<>& getAnalysisWindow() const { return analysisWindow; }
    const Signal<>& getSynthesisWindow() const { return synthesisWindow; }

protected:
    // Appends an element to outputs, reusing a list node and spectrum block of an earlier frame,
    // and returns it. Assign a spectrum to it (shared, not copied), or resize it and write into
    // it: a block that is large enough and no longer shared is written without allocating.
    ComplexSignal& appendOutputSpectrum(std::list<ComplexSignal>& outputs);

    // How many spectra processSpectrum may return for one frame, at most, beyond the usual one
    // (a subclass that sometimes returns a backlog); the storage for them is made now.
    void reserveFramesPerCall(int extraSpectra);

    bool primingPending = true;
    int fftSize = 0;
    int overlapFactor = 1;
    Signal<> analysisWindow;
    Signal<> synthesisWindow;
    RealFft fft;
    std::list<Signal<>> frameQueue; // processed time frames, oldest first
    SampleRing inputFifo;
    std::recursive_mutex processingLock;

private:
    // Windows, transforms and hands one frame to processSpectrum; appends the resulting time
    // frames to frameQueue.
    void processFrame(const Signal<>& frame, bool bypass);
    // Sums the hop of output that the O oldest frames overlap in, into output from start.
    void overlapAddOldest(Signal<>& output, int start, int hop);
    void dropQueuedFrames();
    // The FFT set-up, the input ring, spare frames and spectra and the output blocks for the
    // current frame size, channel count and maximum block size.
    void prepareStorage();

    // Work blocks and spare list nodes, kept between calls so that running costs no allocation.
    Signal<> frameBlock;
    Signal<> primingFrame;
    Signal<> windowedFrame;
    ComplexSignal frameSpectrum;
    std::list<ComplexSignal> frameOutputs;
    std::list<ComplexSignal> spareSpectra;
    std::list<Signal<>> spareFrames;
    SignalPool<> outputBlocks;
    int extraSpectraPerFrame = 0;
};
} // namespace quen::audio
