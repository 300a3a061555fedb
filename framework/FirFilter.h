#pragma once

// A multichannel FIR filter without latency: non-uniformly partitioned FFT convolution of a stream
// with one or more long impulse responses at once.
//
// Each impulse response gives one output stream; all responses have the same channel count and
// length, and channel c of the input is filtered with channel c of each response. The first 128
// taps run as a direct convolution, or, when the host block is a power of two of at least 128
// samples, as one FFT partition the size of the block; the rest of the response is cut into FFT
// partitions whose size doubles with their distance from the start (128 at tap 128, 256 at tap
// 256, ...; the last one shorter). Every partition computes as many FFT blocks per call as the
// input allows and queues the results, so all of them deliver the same output instants and the
// filter adds no latency.
//
//     FirFilter filter;
//     filter.setImpulseResponse(ir);             // ir: channels x taps
//     Signal<> y = filter.process(block);        // block: the same channels, any length
//
// A response may be swapped while audio runs: the input history and the partitions that still fit
// stay (their queued results were computed with the old response, so the change blends in over at
// most the response's length). Block sizes may change from call to call.
//
// Errors: std::invalid_argument for unusable responses and for input blocks whose channel count
// is not the responses'; std::logic_error for processing before any response was set; IPP
// failures throw the IPP exception. A refused call changes nothing.
//
// Threading: one thread at a time. Allocation: setImpulseResponses, the first block, a change of
// the block size (new head partition) and blocks longer than any before allocate; steady-state
// processMulti into the caller's private output blocks does not (the partitions recycle their
// queued blocks). The returning overloads allocate their result.

#include "framework/Signal.h"

#include <memory>
#include <vector>

namespace quen::audio
{
class FirFilter
{
public:
    // One FFT partition: taps [tapOffset, tapOffset + blockSize) of every response, computed by
    // overlap-save with 2 x blockSize point transforms. Defined in FirFilter.cpp.
    class Partition;

    // Taps that the direct head covers, and the size of the first tail partition.
    static constexpr int headTaps = 128;

    FirFilter();
    ~FirFilter();
    FirFilter(const FirFilter&) = delete;
    FirFilter& operator=(const FirFilter&) = delete;

    void setImpulseResponse(const Signal<>& ir);

    // At least one response; all with the same channel count (at least 1) and the same length (at
    // least 1 tap). The input history stays unless the number of responses or their channel count
    // changes.
    void setImpulseResponses(const std::vector<Signal<>>& irs);

    // Filters one block of any length: one block of channels x input length per response.
    std::vector<Signal<>> processMulti(const Signal<>& input);
    // The same into outputs (resized to one block per response; private blocks large enough are
    // reused without allocating).
    void processMulti(const Signal<>& input, std::vector<Signal<>>& outputs);

    // The first output of processMulti.
    Signal<> process(const Signal<>& input);

    // Filters the whole signal x in one call with the filter's delay of (taps - 1) / 2 samples
    // removed, x's first and last samples held beyond its ends: for a symmetric response of odd
    // length, zero-phase filtering. Resets the filter first.
    Signal<> processCentered(const Signal<>& x);
    // The same into result (resized to x's counts): once the filter has seen a signal of x's
    // length, a private result block large enough is filled without allocating.
    void processCentered(const Signal<>& x, Signal<>& result);

    // Silences the input history and every partition's queued results; the partitions and their
    // timing stay, so the output is silence until new input arrives, then exactly its filtering.
    void reset();

    int getNumOutputs() const { return numOutputs; }
    int getNumChannels() const { return irChannels; }
    int getLength() const { return impulseResponses.empty() ? 0 : impulseResponses[0].getNumSamples(); }
    // Block sizes of the tail partitions in order of their tap offset.
    const std::vector<int>& getPartitionSizes() const { return partitionSizes; }
    bool isTailPartitionActive(int index) const;
    // The head partition's size; -1 while the direct head runs.
    int getHeadPartitionSize() const { return headPartitionSize; }
    int getRingLength() const { return ringLength; }

private:
    void chooseHead(int blockSize);
    void applyActiveRule();
    int requiredRingLength(int blockSize) const;
    void growRing(int newLength);
    void writeToRing(const Signal<>& input);
    // Copies count samples of every channel from ring position start (wrapping) into destination.
    void readRing(int start, int count, Signal<>& destination) const;
    void processDirectHead(std::vector<Signal<>>& outputs);
    void forgetHistory();

    Signal<> inputRing;
    int maxBlockSize = 4096;
    int ringLength = 4096;
    int writePosition = 0;
    int readPosition = 0;
    int numChannels = -1;
    std::vector<Signal<>> impulseResponses;
    std::vector<std::unique_ptr<Partition>> tailPartitions;
    std::unique_ptr<Partition> headPartition;
    std::vector<Signal<>> scratchOutputs;
    int irChannels = 0;
    int numOutputs = 0;
    int lastBlockSize = -1;
    int headPartitionSize = -1;
    int coveredTaps = 0;
    std::vector<Signal<>> reversedHeads;
    Signal<> headScratch;
    std::vector<int> partitionSizes;
    Signal<> centeredInput; // processCentered's extended signal and its filtered form
    std::vector<Signal<>> centeredOutputs;
};
} // namespace quen::audio
