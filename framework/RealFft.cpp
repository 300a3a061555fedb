/*
 * Runs IPP's real FFT over the rows of a signal block and keeps the set-up between calls. The
 * block transforms call init when the incoming size differs from the stored one, then check the
 * output and send one row after another through the shared work buffer. The raw-pointer overloads
 * skip these steps and depend on an earlier init.
 */
#include "framework/RealFft.h"

#include "framework/IppCalls.h"
#include "framework/MathHelpers.h"

#include <new>
#include <stdexcept>

namespace quen::audio
{
namespace
{
Ipp8u* allocate(int bytes)
{
    // A size of 0 means that IPP needs no such buffer, and null stands for it.
    if (bytes <= 0)
        return nullptr;
    Ipp8u* p = ippsMalloc_8u(bytes);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// std::complex<float> is stored as real then imaginary, as in the CCS format: 8 samples give 5
// bins, or 10 floats.
const Ipp32f* asFloats(const std::complex<float>* p) { return reinterpret_cast<const Ipp32f*>(p); }
Ipp32f* asFloats(std::complex<float>* p) { return reinterpret_cast<Ipp32f*>(p); }
} // namespace

void RealFft::init(int n)
{
    release();
    // A power of two has a single bit set: 8 & 7 is 0 and passes, 12 & 11 is 8 and is refused.
    if (n <= 0 || (n & (n - 1)) != 0)
        ipp::throwStatus(ippStsSizeErr);

    const int newOrder = floorLog2(n);
    int specSize = 0, initSize = 0, workSize = 0;
    ipp::check(ippsFFTGetSize_R_32f(newOrder, IPP_FFT_NODIV_BY_ANY, ippAlgHintFast, &specSize, &initSize, &workSize));
    IppBuffer newSpecMemory(allocate(specSize));
    IppBuffer newInitBuffer(allocate(initSize));
    IppBuffer newWorkBuffer(allocate(workSize));
    IppsFFTSpec_R_32f* newSpec = nullptr;
    ipp::check(ippsFFTInit_R_32f(&newSpec, newOrder, IPP_FFT_NODIV_BY_ANY, ippAlgHintFast, newSpecMemory.get(),
                                 newInitBuffer.get()));

    // The new set-up is stored only after every IPP call has succeeded; a throw before this frees
    // the local buffers. Moving a buffer keeps its address, so spec still points into it.
    spec = newSpec;
    specMemory = std::move(newSpecMemory);
    initBuffer = std::move(newInitBuffer);
    workBuffer = std::move(newWorkBuffer);
    size = n;
    order = newOrder;
}

void RealFft::release()
{
    spec = nullptr;
    specMemory.reset();
    workBuffer.reset();
    initBuffer.reset();
    size = 0;
    order = 0;
}

void RealFft::forward(const Signal<>& input, ComplexSignal& output)
{
    if (spec == nullptr || size != input.getNumSamples())
        init(input.getNumSamples());
    if (output.getNumChannels() < input.getNumChannels() || output.getNumSamples() < size / 2 + 1)
        throw std::invalid_argument("RealFft::forward: output block too small");
    for (int c = 0; c < input.getNumChannels(); ++c)
        ipp::check(ippsFFTFwd_RToCCS_32f(input.getReadPointer(c), asFloats(output.getWritePointer(c)), spec,
                                         workBuffer.get()));
}

ComplexSignal RealFft::forward(const Signal<>& input)
{
    ComplexSignal output(input.getNumChannels(), input.getNumSamples() / 2 + 1);
    forward(input, output);
    return output;
}

void RealFft::inverse(const ComplexSignal& input, Signal<>& output)
{
    // Works back from bins to samples: 1025 bins give 2 * 1025 - 2 = 2048.
    if (spec == nullptr || input.getNumSamples() != size / 2 + 1)
        init(2 * input.getNumSamples() - 2);
    if (output.getNumChannels() < input.getNumChannels() || output.getNumSamples() < size)
        throw std::invalid_argument("RealFft::inverse: output block too small");
    for (int c = 0; c < input.getNumChannels(); ++c)
        ipp::check(ippsFFTInv_CCSToR_32f(asFloats(input.getReadPointer(c)), output.getWritePointer(c), spec,
                                         workBuffer.get()));
}

void RealFft::forward(const float* input, std::complex<float>* output) const
{
    // Although const, this writes to the instance's work buffer.
    ipp::check(ippsFFTFwd_RToCCS_32f(input, asFloats(output), spec, workBuffer.get()));
}

void RealFft::inverse(const std::complex<float>* input, float* output) const
{
    ipp::check(ippsFFTInv_CCSToR_32f(asFloats(input), output, spec, workBuffer.get()));
}

Signal<> RealFft::inverse(const ComplexSignal& input)
{
    Signal<> output(input.getNumChannels(), 2 * input.getNumSamples() - 2);
    inverse(input, output);
    return output;
}
} // namespace quen::audio
