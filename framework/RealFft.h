#pragma once

// A real FFT of power-of-two size N applied row by row to signal blocks: forward from N samples
// to N/2 + 1 complex bins (DC to Nyquist, the imaginary parts of both 0), inverse back to N
// samples. Unscaled both ways: forward then inverse multiplies by N.
//
//     RealFft fft;
//     ComplexSignal spectrum = fft.forward(frame);   // frame: channels x 2048
//     Signal<> back = fft.inverse(spectrum);         // 2048 x frame
//
// An instance follows the size of the blocks it is given and rebuilds its set-up when that
// changes; users that alternate sizes keep one instance per size. A size that is not a power of
// two is refused with "IPP exception: ippStsSizeErr: ...".
//
// Threading: one thread at a time per instance. Allocation: init and the returning overloads
// allocate; forward and inverse into existing private blocks of the right size do not.

#include "framework/Signal.h"

#include "platform/ipp/ipp.h"

#include <memory>

namespace quen::audio
{
class RealFft
{
public:
    RealFft() = default;
    ~RealFft() = default;
    RealFft(RealFft&&) noexcept = default;
    RealFft& operator=(RealFft&&) noexcept = default;
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // Sets the instance up for n-point transforms (n a power of two >= 1).
    void init(int n);

    // Frees the set-up; the next transform sets it up again.
    void release();

    // Row c of input (N samples) to row c of output (at least N/2 + 1 bins and input's channels).
    void forward(const Signal<>& input, ComplexSignal& output);
    ComplexSignal forward(const Signal<>& input);

    // Row c of input (N/2 + 1 bins) to row c of output (at least N samples and input's channels).
    void inverse(const ComplexSignal& input, Signal<>& output);
    Signal<> inverse(const ComplexSignal& input);

    // One row on raw arrays with the size set by init (no re-initialisation): N samples to
    // N/2 + 1 bins and back. For callers that keep one instance per size and must not reach the
    // set-up (the filter's audio thread).
    void forward(const float* input, std::complex<float>* output) const;
    void inverse(const std::complex<float>* input, float* output) const;

    int getSize() const { return size; }
    int getOrder() const { return order; }

private:
    struct IppFree
    {
        void operator()(Ipp8u* p) const { ippsFree(p); }
    };
    using IppBuffer = std::unique_ptr<Ipp8u, IppFree>;

    IppsFFTSpec_R_32f* spec = nullptr; // lives in specMemory
    IppBuffer specMemory;
    IppBuffer workBuffer;
    IppBuffer initBuffer;
    int size = 0;
    int order = 0;
};
} // namespace quen::audio
