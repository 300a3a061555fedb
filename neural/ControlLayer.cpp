/*
 * Adds the current bias to all elements of a tensor in one call and forwards the result in the
 * same shape.
 */
#include "neural/ControlLayer.h"

#include "framework/IppCalls.h"

namespace quen::neural
{
bool ControlLayer::process(const Tensor& input, BaseLayer*)
{
    output.reshape(input.getShape());
    output.makeUnique();
    ipp::addConstant(input.data(), bias, output.data(), input.getNumElements());
    return forward(output);
}
} // namespace quen::neural
