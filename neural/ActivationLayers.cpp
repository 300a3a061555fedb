/*
 * Runs the element-wise activations: process sizes the tensors, lets the derived layer's compute
 * fill the output and forwards it.
 */
#include "neural/ActivationLayers.h"

#include "framework/IppCalls.h"

#include <algorithm>

namespace quen::neural
{
bool ActivationLayer::process(const Tensor& input, BaseLayer*)
{
    const int n = input.getNumElements();
    output.reshape(input.getShape());
    output.makeUnique();
    // Layers that need no scratch ignore the work pointer, so their scratch tensor is never sized.
    if (needsScratch())
        scratch.reshape({n});
    compute(input.data(), output.data(), scratch.data(), n);
    return forward(output);
}

void ReLULayer::compute(const float* x, float* y, float*, int n) const
{
    ipp::clampMin(x, y, 0.0f, n);
}

// The base constructor reads the input name first, which leaves the stream at alpha.
LeakyReLULayer::LeakyReLULayer(const LayerMap& layers, files::InputStream& stream)
    : ActivationLayer(reluLayerType, layers, stream), alpha(record::readFloat(stream))
{
}

void LeakyReLULayer::compute(const float* x, float* y, float*, int n) const
{
    // max(x, 0) + alpha min(x, 0) in one pass, written without branches so that it vectorises
    // (alpha is copied so that the compiler need not reload it after every store).
    const float a = alpha;
    for (int i = 0; i < n; ++i)
        y[i] = std::max(x[i], 0.0f) + a * std::min(x[i], 0.0f);
}

void ELULayer::compute(const float* x, float* y, float* work, int n) const
{
    // For x = -1, y goes from -1 to 0.368 - 1 = -0.632, and adding max(x, 0) = 0 keeps it. x is
    // read again in the fourth step, so y must not overlap it.
    ipp::clampMax(x, y, 0.0f, n);
    ipp::exp(y, work, n);
    ipp::subtractConstant(work, 1.0f, y, n);
    ipp::clampMin(x, work, 0.0f, n);
    ipp::add(work, y, y, n);
}

void SigmoidLayer::compute(const float* x, float* y, float* work, int n) const
{
    // The limit keeps exp finite; infinity divided by infinity would give NaN.
    ipp::clamp(x, y, -10.0f, 10.0f, n);
    ipp::exp(y, work, n);
    ipp::addConstant(work, 1.0f, y, n);
    ipp::divide(y, work, y, n);
}

void LogLayer::compute(const float* x, float* y, float*, int n) const
{
    // The floor keeps the logarithm finite: zero and negative inputs give about -6.9.
    ipp::clampMin(x, y, 0.001f, n);
    ipp::ln(y, y, n);
}
} // namespace quen::neural
