/*
 * Fills blocks with Hann windows or their square roots; the formula sits in one helper, so both
 * kinds share the same half-sample offset.
 */
#include "framework/Windows.h"

#include <cmath>
#include <numbers>

namespace quen::audio
{
namespace
{
double hann(int i, int length)
{
    // For length 4 the values are about 0.146, 0.854, 0.854 and 0.146; at hop 2 the overlapping
    // pairs, 0.146 and 0.854, add up to 1.
    return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / length);
}
} // namespace

Signal<> makeSqrtHannWindow(int length)
{
    Signal<> window(1, length);
    for (int i = 0; i < length; ++i)
        window.getWritePointer(0)[i] = static_cast<float>(std::sqrt(hann(i, length)));
    return window;
}

Signal<> makeHannWindow(int numChannels, int length)
{
    Signal<> window(numChannels, length);
    writeHannWindow(window);
    return window;
}

void writeHannWindow(Signal<>& window)
{
    const int length = window.getNumSamples();
    for (int c = 0; c < window.getNumChannels(); ++c)
    {
        float* w = window.getWritePointer(c);
        for (int i = 0; i < length; ++i)
            w[i] = static_cast<float>(hann(i, length));
    }
}
} // namespace quen::audio
