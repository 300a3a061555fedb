#pragma once

// The causal two-dimensional convolution over time (frames) and frequency (bins), channels last
// (type code 2).
//
// The layer keeps its last KT input frames in a ring (frames before the first read as zeros).
// It emits for input frame n when n >= timeOffset and n - timeOffset is a multiple of timeStride;
// on the other frames it passes a flush on. Output bin i of F_in / freqStride bins is centred on
// input bin c = freqStride - 1 + i x freqStride:
//
//     out[i][:] = bias + sum over l, j, k of weights[l][j][k][:] x frame(n - KT + 1 + l)[c + j - KF / 2][k]
//
// with bins outside the frame reading as zero. The record holds the weights (version 4096 files
// as [time][frequency][output][input], later ones as [time][frequency][input][output]), the bias
// and five int8 values: time stride, frequency stride, time dilation, frequency dilation, time
// offset. A dilation expands the kernel at load, with zero taps between the stored ones.
//
// Inside, each ring row carries KF / 2 zero bins in front and (KF + 1) / 2 - 1 behind, so that
// the KF x Cin inputs of every output bin are one contiguous run; a time tap is then one matrix
// product of the strided runs with that tap's weights (PackedMatrix).
//
// Threading: as BaseLayer. Allocation: the ring and the output are allocated at the first frame;
// process, flush and reset allocate nothing after it.

#include "neural/BaseLayer.h"
#include "neural/PackedMatrix.h"

#include <cstdint>
#include <vector>

namespace quen::neural
{
class ConvLayer : public BaseLayer
{
public:
    // Reads the record after the name and type; version is the file's format version. Throws
    // std::runtime_error for a stride or dilation below 1, a weight tensor that is not
    // four-dimensional, or a kernel that would expand beyond maxLayerFloats.
    ConvLayer(const LayerMap& layers, files::InputStream& stream, int version);

    bool process(const Tensor& input, BaseLayer* sender) override;
    void reset() override;
    LayerDescription describeOutput(std::span<const FrameFormat> inputFormats) const override;
    std::int64_t getHeldFloats() const override;

    // The kernel after the load-time conversions: {KT, KF, Cin, Cout}.
    const Tensor& getWeights() const { return weights; }
    const Tensor& getBias() const { return bias; }
    int getTimeStride() const { return timeStride; }
    int getFreqStride() const { return freqStride; }
    int getTimeDilation() const { return timeDilation; }
    int getFreqDilation() const { return freqDilation; }
    int getTimeOffset() const { return timeOffset; }

private:
    bool step();

    Tensor weights;
    Tensor bias;
    int timeStride = 1;
    int freqStride = 1;
    int timeDilation = 1;
    int freqDilation = 1;
    int timeOffset = 0;
    std::int64_t frameCount = 0;
    int kt = 0;
    int kf = 0;
    int cin = 0;
    int cout = 0;

    std::vector<PackedMatrix> taps; // per time tap: the (KF x Cin) x Cout matrix of its weights
    Tensor ring;                    // {KT, padded bins, Cin}; frame n in row n mod KT
    Tensor output;                  // {1, F_out, Cout}
    int inputBins = -1;             // F_in, fixed at the first frame (-1 before it)
    int paddedBins = 0;
};
} // namespace quen::neural
