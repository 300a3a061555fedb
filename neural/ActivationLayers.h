#pragma once

// The element-wise activations of the network. Each keeps its output as a member, reshaped to the
// input's shape and written after makeUnique, and forwards it.
//
//     layer         code  y for an input x
//     ReLULayer       4   max(x, 0)
//     LeakyReLULayer 12   max(x, 0) + alpha min(x, 0)   (reports type 4; the record holds alpha)
//     ELULayer        5   max(x, 0) + exp(min(x, 0)) - 1
//     SigmoidLayer    6   e^z / (e^z + 1), z = x limited to -10..10
//     LogLayer       13   ln(max(x, 0.001))
//
// Threading: as BaseLayer. Allocation: the output and scratch tensors grow at the first frame of a
// new size; steady-state processing allocates nothing.

#include "neural/BaseLayer.h"

namespace quen::neural
{
// The common shape of an activation: reshape the output (and scratch) to the input, compute, forward.
class ActivationLayer : public BaseLayer
{
public:
    bool process(const Tensor& input, BaseLayer* sender) override;

protected:
    ActivationLayer(int typeCode, const LayerMap& layers, files::InputStream& stream) : BaseLayer(typeCode, layers, stream) {}

    // Computes n outputs from n inputs; work holds n floats of scratch space.
    virtual void compute(const float* x, float* y, float* work, int n) const = 0;
    virtual bool needsScratch() const { return false; }

private:
    Tensor output;
    Tensor scratch;
};

class ReLULayer : public ActivationLayer
{
public:
    ReLULayer(const LayerMap& layers, files::InputStream& stream) : ActivationLayer(reluLayerType, layers, stream) {}

private:
    void compute(const float* x, float* y, float* work, int n) const override;
};

class LeakyReLULayer : public ActivationLayer
{
public:
    // Reads the float32 alpha after the input name.
    LeakyReLULayer(const LayerMap& layers, files::InputStream& stream);
    float getAlpha() const { return alpha; }

private:
    void compute(const float* x, float* y, float* work, int n) const override;
    float alpha = 0.0f;
};

class ELULayer : public ActivationLayer
{
public:
    ELULayer(const LayerMap& layers, files::InputStream& stream) : ActivationLayer(eluLayerType, layers, stream) {}

private:
    void compute(const float* x, float* y, float* work, int n) const override;
    bool needsScratch() const override { return true; }
};

class SigmoidLayer : public ActivationLayer
{
public:
    SigmoidLayer(const LayerMap& layers, files::InputStream& stream) : ActivationLayer(sigmoidLayerType, layers, stream) {}

private:
    void compute(const float* x, float* y, float* work, int n) const override;
    bool needsScratch() const override { return true; }
};

class LogLayer : public ActivationLayer
{
public:
    LogLayer(const LayerMap& layers, files::InputStream& stream) : ActivationLayer(logLayerType, layers, stream) {}

private:
    void compute(const float* x, float* y, float* work, int n) const override;
};
} // namespace quen::neural
