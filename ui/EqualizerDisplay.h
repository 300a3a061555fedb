#pragma once

// The arithmetic behind what the equaliser editor draws, free of any component: band responses
// from the engine's band functions, channel sums, spectrum decimation, grid lines, axis labels and
// the keyboard strip. The editor maps the results into its value space and stores them as curves.
//
//     auto r = eqdisplay::bandResponse(band, frequencies);          // linear gain per frequency
//     auto s = eqdisplay::channelSum(eqdisplay::midBit, bands, responses, n);
//
// Threading: pure functions, callable from any thread.

#include "ui/Axis.h"
#include "ui/EqualizerCurveEditor.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace eqdisplay
{
using Band = EqualizerCurveEditor::Band;
using Signal = quen::audio::Signal<>;

// Channel-mask bits and their sum curves.
enum ChannelBit
{
    leftBit = 0,
    rightBit = 1,
    sideBit = 2,
    midBit = 3,
};
int sumCurveId(int bit);

// Fractions along a range: log10(f / min) / log10(max / min) and (v - min) / (max - min). A range
// whose ends are equal (or that has no finite logarithmic span) gives the middle, 0.5.
float logFraction(float value, juce::Range<float> range);
float linearFraction(float value, juce::Range<float> range);

// The band's linear magnitude at each frequency, or the region it acts on while listening.
Signal bandResponse(const Band& band, const std::vector<float>& frequencies);

// The channels a set of bands acts on as ChannelBit flags; the mid bit is always set.
int channelMask(const std::map<int, Band>& bands);

// The product over the bands (id order) of each band's response at its weight for the sum's
// channel: full, half ((r + 1) / 2) or none; bypassed bands count as 1. Empty without bands.
Signal channelSum(int bit, const std::map<int, Band>& bands, const std::map<int, Signal>& responses, int n);

// A spectrum's points over columns on a logarithmic frequency range: (frequency, magnitude) pairs,
// the magnitude the largest channel average of the bins the column covers. A column reaching the
// last bin or beyond has magnitude 0.
std::vector<std::pair<float, float>> decimateSpectrum(const Signal& magnitudes, double sampleRate,
                                                      juce::Range<float> frequencies, int columns);

// Vertical grid lines: 10, 20 .. 90, 100, 200 .. inside the range, up to below its top decade end.
std::vector<float> gridFrequencies(juce::Range<float> frequencies);
// Horizontal grid lines at step, 2 step, ... below 1 (at most maxGridLines; none for a step that
// is not positive).
constexpr int maxGridLines = 1024;
std::vector<float> gridLines(double step);
// Labels at the fractions 0, d, 2d, .. 1 of a range, each the rounded value there.
std::vector<Axis::Tick> rangeLabels(juce::Range<float> range, float d);

// The keyboard strip along the bottom of a width x height display.
struct KeyboardStrip
{
    juce::RectangleList<float> whiteKeys;
    juce::RectangleList<float> blackKeys;
    std::optional<juce::Point<float>> dot; // on the key of selectedNote when it is shown (not for noNote)
};
KeyboardStrip keyboardStrip(int width, int height, juce::Range<float> frequencies, float tuning, int selectedNote);
} // namespace eqdisplay
