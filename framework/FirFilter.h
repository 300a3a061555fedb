#pragma once

// A multichannel FIR filter without latency: non-uniformly partitioned FFT convolution of a stream
// with one or more long impulse responses at once.
//
// Each impulse response gives one output stream; all responses have the same channel count and
// length, and channel c of the input is filtered with channel c of each response. The first taps
// run as a direct convolution of 128 taps or, when the host block is a power of two of at least
// 128 samples, as an FFT partition the size of the block. The rest of the response is cut into
// segments of equal FFT partitions (Garcia, "Optimal filter partition for efficient convolution
// with short input/output delay", AES 113th Convention, 2002): every segment keeps the spectra of
// its recent input windows in a frequency-domain delay line, so that it needs one forward
// transform per channel and one inverse transform per channel and output for each of its blocks,
// however many partitions it has, and its partitions' products are summed as spectra. The segment
// sizes and counts minimise a measured cost per sample for the head in use, under the condition
// that a segment of block size P starts at tap 2P or later: the input of one of its blocks is then
// complete P samples before its output is due, and the block's transforms are spread evenly over
// the host blocks of that time (the scheduling of Gardner, "Efficient convolution without
// input-output delay", JAES 43(3), 1995; see also Wefers, "Partitioned convolution algorithms for
// real-time auralization", 2015), so that no host block carries a long segment's whole work.
//
//     FirFilter filter;
//     filter.setImpulseResponse(ir);             // ir: channels x taps
//     Signal<> y = filter.process(block);        // block: the same channels, any length
//
// A response may be swapped while audio runs: the input history stays, and results already
// computed for coming samples (with the old response) are still delivered, so the change blends
// in over at most the response's length. A response of the same counts can also be staged and
// have its spectra made in bounded steps (stageImpulseResponse, advanceStagedResponse), then
// swapped in between two blocks. Block sizes may change from call to call; a change of the head
// (a new power-of-two block size, or leaving one) re-plans the segments and recomputes their
// spectra from the kept response and the input history in that call.
//
// Errors: std::invalid_argument for unusable responses and for input blocks whose channel count
// is not the responses'; std::logic_error for processing before any response was set; IPP
// failures throw the IPP exception. A refused call changes nothing.
//
// Threading: one thread at a time. Allocation and FFT set-up: setImpulseResponses and blocks
// longer than any before (beyond 4096 samples) allocate and set up the transforms of every layout
// that block sizes up to that length can choose; processMulti into the caller's private output
// blocks, a change of the block size up to that length, staging and swapping a response of the
// same counts allocate nothing and never set up a transform. The returning overloads allocate
// their result.

#include "framework/Signal.h"

#include <memory>
#include <vector>

namespace quen::audio
{
class RealFft;

class FirFilter
{
public:
    // Taps that the direct head covers, and the size of the first tail partition.
    static constexpr int headTaps = 128;

    // count FFT partitions of blockSize taps from tapOffset on, sharing one frequency-domain delay
    // line. A segment at tap offset 0 is the head partition and its companions: it computes one
    // block in every call, of the call's own samples.
    struct Segment
    {
        int blockSize = 0;
        int tapOffset = 0;
        int count = 0;

        bool operator==(const Segment&) const = default;
    };

    // The segments for a response of length taps with the given head (-1: the direct head of
    // headTaps taps; otherwise a power-of-two head partition size of at least headTaps), channel
    // and output count: the layout of least estimated cost per sample in which every segment
    // after the head starts at least two of its block sizes into the response.
    static std::vector<Segment> chooseSegments(int length, int headSize, int channels, int outputs);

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
    // A response of the current channel count and length can be staged for a filter of one
    // output and have its spectra made in bounded steps (one channel each), then swapped in
    // between two blocks without allocating. The staged taps are copies; a re-plan in between
    // makes the spectra of the staged channels again, one per step.
    //
    // Copies row channel of ir and makes that channel's spectra. False, staging nothing, for other
    // counts.
    bool stageChannel(int channel, const Signal<>& ir);
    // Copies every row of ir; advanceStagedResponse makes the spectra. False for other counts.
    bool stageImpulseResponse(const Signal<>& ir);
    // Makes the spectra of one staged channel that lacks them, or, when every channel is staged
    // and made, swaps the staged response in and returns true. False while steps remain and
    // without a staged response.
    bool advanceStagedResponse();
    // Some channel is staged, and every channel is.
    bool hasStagedResponse() const;
    bool isStagedResponseComplete() const;
    void discardStagedResponse();

    // The tail's tap ranges in order of their tap offset: 128 at 128, then doubling sizes, the
    // last one shorter (the response-change granularity; the segments compute them).
    const std::vector<int>& getPartitionSizes() const { return partitionSizes; }
    // A tail range is active while the head does not cover it (offset at least the head size).
    bool isTailPartitionActive(int index) const;
    // The head partition's size; -1 while the direct head runs.
    int getHeadPartitionSize() const { return headPartitionSize; }
    // The segments in use, in order of their tap offset.
    std::vector<Segment> getSegments() const;
    int getRingLength() const { return ringLength; }

private:
    struct Level; // a segment at work: its delay line, response spectra and schedule

    void chooseHead(int blockSize);
    int planIndex(int headSize) const;
    void preparePlans();
    void rebuild();
    void bootstrap(Level& level);
    void runLevels(int blockSize);
    void runUnit(Level& level, int unit, long long ready, long long notBefore);
    void transformWindow(const Level& level, int channel, long long end, float* destination);
    float* productSum(const Level& level, int output, int channel);
    void accumulateChunk(const Level& level, int output, int channel, int step);
    void finishBlock(const Level& level, int output, int channel, long long ready, long long notBefore);
    void computeResponseSpectra(const Level& level, int output, int channel, const Signal<>& ir, float* pool);
    void updateReversedHeads();
    void growRing(int newLength);
    void writeToRing(const Signal<>& input);
    // Copies count samples of channel c from absolute input position start on (zeros before the
    // first input) into destination.
    void readInput(long long start, int count, int channel, float* destination) const;
    void processDirectHead(std::vector<Signal<>>& outputs);
    void forgetHistory();

    Signal<> inputRing;
    int maxBlockSize = 4096;
    int ringLength = 4096;
    int writePosition = 0;
    long long inputCount = 0; // samples written since the history was last forgotten
    int numChannels = -1;
    std::vector<Signal<>> impulseResponses; // private copies, overwritten in place by a staged swap
    int irChannels = 0;
    int numOutputs = 0;
    int lastBlockSize = -1;
    int headPartitionSize = -1;
    int coveredTaps = 0;
    std::vector<Signal<>> reversedHeads;
    Signal<> headScratch;
    std::vector<int> partitionSizes;

    // The layouts of every head that block sizes up to maxBlockSize can choose (index 0: direct
    // head; index i: head partition of 64 x 2^i), the transforms they need and the storage of the
    // largest, made by setImpulseResponses.
    std::vector<std::vector<Segment>> plans;
    std::vector<std::unique_ptr<RealFft>> ffts; // by order
    std::vector<Level> levels;              // capacity of the largest plan
    Signal<> responseSpectra;               // planar spectra of every level's partitions
    Signal<> stagedSpectra;                 // the staged response's, swapped with responseSpectra
    Signal<> inputSpectra;                  // the delay lines
    Signal<> outputRing;                    // (output, channel) rows of results for coming samples
    int outputRingMask = 0;
    Signal<> timeScratch;                   // 2 x largest block: a window, then a product
    ComplexSignal spectrumScratch;          // largest block + 1 bins, interleaved
    Signal<> productSums;                   // planar product sums of the blocks in progress
    std::vector<int> slotOrder;             // delay-line slots of one block's partitions

    // The staged response.
    Signal<> stagedResponse;
    std::vector<char> stagedCopied; // per channel: its taps are staged
    std::vector<char> stagedMade;   // per channel: its spectra are made for the current segments

    Signal<> centeredInput; // processCentered's extended signal and its filtered form
    std::vector<Signal<>> centeredOutputs;
};
} // namespace quen::audio
