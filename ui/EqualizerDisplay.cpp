/*
 * Turns equaliser bands and spectra into numbers ready for drawing. Each band's response is worked
 * out first; channelSum then multiplies the responses, looked up by band id, into one curve per
 * channel bit, with channelMask telling which bits the bands call for and sumCurveId giving the
 * curve's id. The responses handed to channelSum need at least n points over the same frequencies,
 * or the products mix unrelated points. Spectrum points, grid lines, labels and keys are separate
 * calculations, and nothing is kept between calls.
 */
#include "ui/EqualizerDisplay.h"

#include "framework/EqBandResponses.h"

#include <algorithm>
#include <cmath>

namespace eqdisplay
{
// Bits other than left, right and side fall through to the mid curve, so the result is a valid
// curve id for any input.
int sumCurveId(int bit)
{
    switch (bit)
    {
    case leftBit:
        return EqualizerCurveEditor::leftSumCurveId;
    case rightBit:
        return EqualizerCurveEditor::rightSumCurveId;
    case sideBit:
        return EqualizerCurveEditor::sideSumCurveId;
    default:
        return EqualizerCurveEditor::midSumCurveId;
    }
}

// Not clamped: over 20 .. 20000 the span is 3 decades, so 200 gives 1/3 and 10 gives about -0.1,
// left of the display.
float logFraction(float value, juce::Range<float> range)
{
    const float span = std::log10(range.getEnd() / range.getStart());
    // Equal ends give a span of 0, a start of 0 an infinite one and ends of opposite sign NaN;
    // each would otherwise spoil the division below.
    if (!(span != 0.0f) || !std::isfinite(span))
        return 0.5f;
    return std::log10(value / range.getStart()) / span;
}

// The linear counterpart, also unclamped: 5 in -10 .. 10 gives 0.75. Callers drawing with y
// downwards have to flip it themselves.
float linearFraction(float value, juce::Range<float> range)
{
    const float span = range.getEnd() - range.getStart();
    if (!(span != 0.0f) || !std::isfinite(span))
        return 0.5f;
    return (value - range.getStart()) / span;
}

// Listening swaps the band's own curve for a filter that passes the region it works on: a low
// shelf becomes a low pass, while a high pass becomes the low pass that lets through what it
// normally removes. Gain plays no part then. Band pass and tilt look the same in both states.
Signal bandResponse(const Band& band, const std::vector<float>& f)
{
    using namespace quen::audio;
    using T = EqualizerCurveEditor::BandType;
    // Filter order at 6 dB per octave each, so a slope of 12 gives order 2.
    const float order = band.slope / 6.0f;
    const bool listen = band.listen;
    switch (band.type)
    {
    case T::LowShelf:
        return listen ? lowPassResponse(f, band.frequency, order, band.resonance)
                      : lowShelfResponse(f, band.gain, band.frequency, order, band.resonance);
    case T::Bell:
        return listen ? bandPassResponse(f, band.frequency, band.bandwidth, order)
                      : peakResponse(f, band.gain, band.frequency, band.bandwidth, order);
    case T::HighShelf:
        return listen ? highPassResponse(f, band.frequency, order, band.resonance)
                      : highShelfResponse(f, band.gain, band.frequency, order, band.resonance);
    case T::HighPass:
        return listen ? lowPassResponse(f, band.frequency, order, band.resonance)
                      : highPassResponse(f, band.frequency, order, band.resonance);
    case T::Notch:
        return listen ? bandPassResponse(f, band.frequency, band.bandwidth, order)
                      : bandStopResponse(f, band.frequency, band.bandwidth, order);
    case T::BandPass:
        return bandPassResponse(f, band.frequency, band.bandwidth, order);
    case T::LowPass:
        return listen ? highPassResponse(f, band.frequency, order, band.resonance)
                      : lowPassResponse(f, band.frequency, order, band.resonance);
    case T::Tilt:
        return tiltResponse(f, band.gain, band.frequency, order);
    // Types without a response of their own give a linear gain of 1, which leaves a product
    // unchanged.
    default:
        return Signal(1, static_cast<int>(f.size()), 1.0f);
    }
}

// Bypass is not looked at here, so a bypassed side band still asks for the side curve although it
// adds nothing to it.
int channelMask(const std::map<int, Band>& bands)
{
    int mask = 0;
    for (const auto& [id, band] : bands)
    {
        switch (band.channel)
        {
        case EqualizerCurveEditor::midChannel:
            mask |= 1 << midBit;
            break;
        case EqualizerCurveEditor::sideChannel:
            mask |= (1 << midBit) | (1 << sideBit);
            break;
        // A band on one side makes the two sides differ, so both curves are asked for: the
        // affected one and the one it leaves alone.
        case EqualizerCurveEditor::leftChannel:
        case EqualizerCurveEditor::rightChannel:
            mask |= (1 << leftBit) | (1 << rightBit);
            break;
        default:
            break;
        }
    }
    // Added last so that an empty map, or one with bands on all channels alone, still yields the
    // mid curve.
    return mask | (1 << midBit);
}

namespace
{
// How strongly a band enters a sum; channelSum turns half into the mean of the response and 1.
enum class Weight
{
    none,
    half,
    full
};

// How much a band on channel counts in the sum of bit.
Weight weightFor(int bit, int channel)
{
    using C = EqualizerCurveEditor::BandChannel;
    if (channel == C::allChannels)
        return Weight::full;
    // A band counts fully in its own channel and not at all in the opposite one, left against
    // right or mid against side. Across the two pairs it counts half: a left band is full in left,
    // none in right, half in mid and in side.
    switch (bit)
    {
    case leftBit:
        return channel == C::leftChannel ? Weight::full
               : (channel == C::midChannel || channel == C::sideChannel) ? Weight::half
                                                                          : Weight::none;
    case rightBit:
        return channel == C::rightChannel ? Weight::full
               : (channel == C::midChannel || channel == C::sideChannel) ? Weight::half
                                                                          : Weight::none;
    case sideBit:
        return channel == C::sideChannel ? Weight::full
               : (channel == C::leftChannel || channel == C::rightChannel) ? Weight::half
                                                                            : Weight::none;
    default:
        return channel == C::midChannel ? Weight::full
               : (channel == C::leftChannel || channel == C::rightChannel) ? Weight::half
                                                                            : Weight::none;
    }
}
} // namespace

Signal channelSum(int bit, const std::map<int, Band>& bands, const std::map<int, Signal>& responses, int n)
{
    Signal sum;
    for (const auto& [id, band] : bands)
    {
        // Created on the first band, before the skip below, so that bypassed bands alone give a
        // flat line at 1 while no bands give an empty signal.
        if (sum.isEmpty())
            sum = Signal(1, n, 1.0f);
        const auto response = responses.find(id);
        // A band without a response, or with one shorter than n, is left out like a bypassed one,
        // since the product needs n points.
        if (band.bypass || response == responses.end() || response->second.getNumSamples() < n)
            continue;
        switch (weightFor(bit, band.channel))
        {
        case Weight::full:
            sum *= response->second;
            break;
        case Weight::half:
            // A linear gain of 2 counts as 1.5 and a gain of 0 as 0.5, so a full cut on one side
            // lowers the sum by half and no further.
            sum *= (response->second + 1.0f) * 0.5f;
            break;
        case Weight::none:
            break;
        }
    }
    return sum;
}

std::vector<std::pair<float, float>> decimateSpectrum(const Signal& magnitudes, double sampleRate,
                                                      juce::Range<float> frequencies, int columns)
{
    std::vector<std::pair<float, float>> points;
    const int bins = magnitudes.getNumSamples();
    const int channels = magnitudes.getNumChannels();
    if (magnitudes.isEmpty() || channels < 1 || columns < 1)
        return points;

    // Channels are averaged per bin before the peak is taken, so the peak is one of the averages,
    // not of a single channel.
    const auto average = [&](int bin) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += magnitudes.getReadPointer(c)[bin];
        return sum / static_cast<float>(channels);
    };

    const double fmin = frequencies.getStart();
    const double ratio = std::pow(static_cast<double>(frequencies.getEnd()) / fmin, 1.0 / columns);
    // The extra 1 Hz keeps the divisor above zero for a sample rate of 0.
    const double top = sampleRate * 0.5 + 1.0;
    int current = std::clamp(juce::roundToInt(fmin / top * bins), 0, bins - 1);
    for (int k = 0; k < columns; ++k)
    {
        // Columns are equal frequency ratios: 20 .. 20000 over 300 columns gives a ratio of about
        // 1.023, and column 100 lies at 200 Hz. The last column stays one ratio short of the end.
        const double q = fmin * std::pow(ratio, k);
        const int end = std::max(juce::roundToInt(q / top * bins), 0);
        // At low frequencies one bin spans several columns; skipping until the next bin begins
        // gives one point per bin instead of a staircase. With 1024 bins at 48000 Hz, 20 Hz lands
        // on bin 1 and the columns below about 35 Hz add nothing more.
        if (end == current && k > 0)
            continue;
        float v = 0.0f;
        if (end < bins)
        {
            // The bins from the current one up to end - 1; the first column takes at least its own.
            const int last = k == 0 ? std::max(end - 1, current) : end - 1;
            for (int bin = current; bin <= last; ++bin)
                v = std::max(v, average(bin));
            // Moves on only inside the spectrum. Past its end current stays behind, so each
            // further column adds a point of magnitude 0 and the curve runs along the bottom.
            current = end;
        }
        points.emplace_back(static_cast<float>(q), v);
    }
    return points;
}

std::vector<float> gridFrequencies(juce::Range<float> frequencies)
{
    std::vector<float> result;
    const float fmin = frequencies.getStart();
    const float fmax = frequencies.getEnd();
    if (!(fmax > 10.0f))
        return result;
    float q = 10.0f;
    float step = 10.0f;
    for (;;)
    {
        if (fmin <= q && q <= fmax)
            result.push_back(q);
        // Tested after q is stored, so 100 itself still belongs to the steps of 10 and the next
        // line is 200, not 110.
        if (q >= 10.0f * step)
            step *= 10.0f;
        // A line exactly at the top is left out: for 20 .. 20000 the last one is 10000.
        if (!(fmax > q + step))
            break;
        q += step;
    }
    return result;
}

std::vector<float> gridLines(double step)
{
    std::vector<float> lines;
    if (!(step > 0.0))
        return lines;
    // Step 0.25 gives 0.25, 0.5 and 0.75. The count limit keeps a tiny step from filling memory.
    for (double value = step; value < 1.0 && static_cast<int>(lines.size()) < maxGridLines; value += step)
        lines.push_back(static_cast<float>(value));
    return lines;
}

std::vector<Axis::Tick> rangeLabels(juce::Range<float> range, float d)
{
    std::vector<Axis::Tick> labels;
    // Written as a negated comparison so that NaN is refused along with zero and negative steps.
    if (!(d > 0.0f))
        return labels;
    // 0, d, 2d .. up to 1 inclusive: counted, so that rounding of a running sum adds no extra label.
    const int count = juce::roundToInt(1.0f / d);
    // With d = 0.25 over -10 .. 10 the labels are -10, -5, 0, 5 and 10. The last fraction is 1
    // only if 1 / d is whole: 0.3 ends at 0.9.
    for (int k = 0; k <= count; ++k)
    {
        const float fraction = static_cast<float>(k) * d;
        const float value = range.getStart() + (range.getEnd() - range.getStart()) * fraction;
        labels.push_back({juce::String(juce::roundToInt(value)), fraction});
    }
    return labels;
}

// Walks whole octaves from A, seven equally wide white keys each, and clips the keys to a 2 pixel
// margin. Black keys straddle the border between two white ones.
KeyboardStrip keyboardStrip(int width, int height, juce::Range<float> frequencies, float tuning, int selectedNote)
{
    KeyboardStrip strip;
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const auto note = [tuning](float hz) {
        return juce::roundToInt(12.0f * std::log(hz / tuning) / std::log(2.0f));
    };
    // Note numbers need finite, positive frequencies (an infinite top would walk without end).
    const auto usable = [](float hz) { return hz > 0.0f && std::isfinite(hz); };
    if (!usable(frequencies.getStart()) || !usable(frequencies.getEnd()) || !usable(tuning))
        return strip;
    const int nMin = note(frequencies.getStart());
    const int nMax = note(frequencies.getEnd());
    const float seventh = std::pow(2.0f, 1.0f / 7.0f);
    const auto pixel = [&](float hz) { return w * logFraction(hz, frequencies); };
    // Notes here are relative to A4 while i counts A4 as 48; 37 is 48 - 11 and 59 is 48 + 11, so
    // the octaves cover both ends. For 20 .. 20000 at 440 the notes are -54 and 66, giving octaves
    // -1 .. 9.
    for (int octave = (nMin + 37) / 12; octave < (nMax + 59) / 12; ++octave)
    {
        int i = 12 * octave; // an A
        // Starts half a white key below the A, which centres that key on its pitch: for A4 at 440
        // the edges are about 419 and 462 Hz.
        float lower = tuning * std::pow(2.0f, static_cast<float>(i) / 12.0f - 4.0f) / std::pow(2.0f, 1.0f / 14.0f);
        for (int key = 0; key < 7; ++key) // A B C D E F G
        {
            const float a = pixel(lower);
            const float b = pixel(lower * seventh);
            const float x0 = std::min(a, b);
            const float kw = std::abs(b - a);
            const float left = std::max(2.0f, x0 + 0.5f);
            const float right = std::min(w - 2.0f, x0 + 0.5f + std::max(kw - 1.0f, 0.0f));
            const juce::Rectangle<float> white(left, h - 22.5f, right - left, 21.0f);
            if (right > left)
                strip.whiteKeys.add(white);
            if (selectedNote == i)
                strip.dot = juce::Point<float>(x0 + kw / 2.0f, h - 5.0f);
            // i counts semitones, so it moves once per white key and once more per black key: 7 +
            // 5 makes the 12 of an octave.
            ++i;
            if (key != 1 && key != 4) // no black key after B and E
            {
                const float blackLeft = std::max(2.0f, x0 + 0.75f * kw);
                const float blackRight = std::min(w - 2.0f, x0 + 1.25f * kw);
                if (blackRight > blackLeft)
                    strip.blackKeys.add(juce::Rectangle<float>(blackLeft, h - 23.0f, blackRight - blackLeft, 11.0f));
                // The black key's note is the one after the white key's.
                if (selectedNote == i)
                    strip.dot = juce::Point<float>(x0 + kw, h - 16.0f);
                ++i;
            }
            lower *= seventh;
        }
    }
    return strip;
}
} // namespace eqdisplay
