#pragma once

// Signals that the framework's tests feed their blocks with.

#include "framework/Signal.h"

#include <random>

namespace quen::audio::testing
{
// channels x samples of uniform noise in [-1, 1), the same for the same seed.
inline Signal<> noise(int channels, int samples, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Signal<> s(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            s.getWritePointer(c)[i] = value(random);
    return s;
}
} // namespace quen::audio::testing
