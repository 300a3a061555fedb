#pragma once

// Pixel probes for the theme tests: drawing into an offscreen image and comparing colours.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace uitest
{
// An ARGB image of the size, transparent, with draw's painting.
inline juce::Image render(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

// The largest difference of two colours in any channel, alpha included.
inline int colourDistance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getAlpha() - b.getAlpha()), std::abs(a.getRed() - b.getRed()),
                     std::abs(a.getGreen() - b.getGreen()), std::abs(a.getBlue() - b.getBlue())});
}
} // namespace uitest

// Expects a colour within tolerance of expected (a juce::Colour or an ARGB number) in every channel.
#define EXPECT_COLOUR_NEAR(actual, expected, tolerance)                                                        \
    EXPECT_LE(uitest::colourDistance((actual), juce::Colour(expected)), tolerance)                             \
        << (actual).toDisplayString(true) << " vs " << juce::Colour(expected).toDisplayString(true)
