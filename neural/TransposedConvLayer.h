#pragma once

// The transposed convolution (type code 3): spreads every input frame over timeStride output
// frames in time and freqStride output bins per input bin, so that a network that lowers the
// frame rate or the bin count in one place can raise it again in another.
//
// Input frame m adds to output frames m x st + t (t < KT) and output bins c0 + i x sf + j - KF / 2
// (c0 = min(KF, sf) - 1; bins outside 0..F_in x sf - 1 are dropped):
//
//     out(m st + t)[c0 + i sf + j - KF / 2][o] += sum over k of weights[t][j][o][k] x in(m)[i][k]
//
// Output frames accumulate in a ring until no later input can reach them; then they get the bias
// and wait in a queue, the first timeOffset of them being dropped. The queue releases frames one
// at a time, until one of them reaches the network's output (the rest wait for the next frame or
// flush), so that a network that halves the frame rate in one place and doubles it in another
// still gives one output frame per input frame. The record holds the weights {KT, KF, Cout, Cin},
// the bias and five int8 values: time stride, frequency stride, two values kept and not used,
// time offset.
//
// Inside, each ring row carries KF / 2 spare bins in front and (KF + 1) / 2 - 1 behind, so that a
// frequency tap is one matrix product of the input frame with that tap's weights into strided
// ring rows; the spare bins are never released.
//
// Threading: as BaseLayer. Allocation: the ring, the scratch frames and the queue's slots are
// allocated at the first frames; steady-state process, flush and reset allocate nothing.

#include "neural/BaseLayer.h"
#include "neural/FrameQueue.h"
#include "neural/PackedMatrix.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quen::neural
{
class TransposedConvLayer : public BaseLayer
{
public:
    // Reads the record after the name and type. Throws std::runtime_error for a stride below 1 or
    // a weight tensor that is not four-dimensional.
    TransposedConvLayer(const LayerMap& layers, files::InputStream& stream);

    bool process(const Tensor& input, BaseLayer* sender) override;
    void reset() override;
    // Drains the queue, then passes the flush on.
    void flush() override;
    LayerDescription describeOutput(std::span<const FrameFormat> inputFormats) const override;
    std::int64_t getHeldFloats() const override;

    // {KT, KF, Cout, Cin}, as stored.
    const Tensor& getWeights() const { return weights; }
    const Tensor& getBias() const { return bias; }
    int getTimeStride() const { return timeStride; }
    int getFreqStride() const { return freqStride; }
    int getTimeOffset() const { return timeOffset; }
    const std::array<int, 2>& getReservedValues() const { return reserved; }
    int getNumQueued() const { return queue.size(); }

private:
    bool step(const float* frame);
    bool drain();

    Tensor weights;
    Tensor bias;
    int timeStride = 1;
    int freqStride = 1;
    std::array<int, 2> reserved{};
    int timeOffset = 0;
    std::int64_t outputCount = 0;
    int kt = 0;
    int kf = 0;
    int cout = 0;
    int cin = 0;

    std::vector<PackedMatrix> taps; // per [time tap][frequency tap]: the Cin x Cout matrix
    Tensor ring;                    // {B, padded bins, Cout}; output frame m in row m mod B
    FrameQueue queue;
    int inputBins = -1;             // F_in, fixed at the first frame (-1 before it)
    int paddedBins = 0;
    int ringRows = 0;               // B = max(KT, timeStride)
};
} // namespace quen::neural
