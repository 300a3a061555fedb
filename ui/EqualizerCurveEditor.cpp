/*
 * Lets the user shape equalizer bands by dragging handles over a plot of gain against frequency.
 * The bands map is the source: setBand() stores a band, tells the listeners and rebuilds handles,
 * response curves and readout. Gestures feed it: handleMoving() and mouseWheelMove() turn a
 * movement into a changed Band, offer it to the listeners, which may alter it, and pass the result
 * to setBand(). Only the band in selectedBand gets the extra handles for bandwidth, slope and
 * resonance. Positions are fractions of the plot, so a new range means placing handles and curves
 * again.
 */
#include "ui/EqualizerCurveEditor.h"

#include "ui/Axis.h"
#include "ui/BaseTheme.h"
#include "ui/EqualizerDisplay.h"

#include <cmath>

namespace
{
const juce::Colour bypassedColour{0x80ffffffu};
const juce::Colour nyquistShade{0x33ff0000u};
constexpr float bandHandleSize = 12.0f;
constexpr float passHandleSize = 24.0f;
constexpr int keyboardStripHeight = 24;

// These types have no gain to drag: handleMoving() holds it at 0 and updateBandHandles() puts
// their handle at a fixed height. Notch and BandPass also satisfy hasBandwidth(), so the two tests
// overlap.
bool isPassType(int type)
{
    using T = EqualizerCurveEditor::BandType;
    return type == T::HighPass || type == T::Notch || type == T::BandPass || type == T::LowPass;
}

// Decides which bands get bandwidth handles, and whether slope is measured from the band edges or
// from the band's own frequency.
bool hasBandwidth(int type)
{
    using T = EqualizerCurveEditor::BandType;
    return type == T::Bell || type == T::Notch || type == T::BandPass;
}

// A number with a fixed count of decimals, whatever the process's numeric locale.
juce::String fixed(float value, int decimals)
{
    return juce::String(static_cast<double>(value), decimals);
}

// The number, a space and the translated unit (units are marked with NEEDS_TRANS where they are
// named, for the translation check).
juce::String withUnit(float value, int decimals, const char* unit)
{
    return fixed(value, decimals) + " " + juce::translate(unit);
}
} // namespace

EqualizerCurveEditor::EqualizerCurveEditor() = default;

EqualizerCurveEditor::~EqualizerCurveEditor() = default;

// ---- bands ----------------------------------------------------------------------------------------

void EqualizerCurveEditor::setBand(int id, const Band& band)
{
    // An unchanged band stops here, which also ends the recursion when a listener answers
    // bandChanged by calling setBand() with the same value.
    if (band == getBand(id))
        return;
    // Stored before the listeners are told, so getBand() inside a callback returns the new value.
    // Each listener gets a fresh copy, and what it changes there does not reach the map.
    bands.insert_or_assign(id, band);
    notify([&](Listener& l) {
        Band copy = band;
        l.bandChanged(this, id, copy);
    });
    // With nothing selected, the first band whose type has a handle becomes the selection. This
    // comes before the updates below, which draw the extra handles and the curve of the selected
    // band.
    if (selectedBand < 0 && typeHasHandle(band.type))
    {
        selectedBand = id;
        notify([&](Listener& l) { l.bandSelected(this, id); });
    }
    updateBandHandles();
    updateResponseCurves();
    updateReadoutText();
}

EqualizerCurveEditor::Band EqualizerCurveEditor::getBand(int id) const
{
    const auto it = bands.find(id);
    // An unknown id yields a default Band, so a caller that must tell the two apart uses
    // hasBand().
    return it != bands.end() ? it->second : Band();
}

bool EqualizerCurveEditor::hasBand(int id) const
{
    return bands.count(id) > 0;
}

std::vector<int> EqualizerCurveEditor::getBandIds() const
{
    std::vector<int> ids;
    for (const auto& entry : bands)
        ids.push_back(entry.first);
    return ids;
}

void EqualizerCurveEditor::clearBands()
{
    // Once the map is empty, updateBandHandles() drops the handles of the former bands, as no id
    // passes hasBand() any more.
    bands.clear();
    for (int id : {leftSumCurveId, rightSumCurveId, sideSumCurveId, midSumCurveId, selectedBandCurveId})
        removeCurve(id);
    updateBandHandles();
    updateResponseCurves();
    selectedBand = -1;
}

bool EqualizerCurveEditor::isAnyBandListening() const
{
    for (const auto& entry : bands)
        if (entry.second.listen)
            return true;
    return false;
}

void EqualizerCurveEditor::updateBandHandles()
{
    // The extra handles are dropped every time and built again below, since another selection or
    // type may need fewer of them. A band's handle goes here only when its band is gone; ids above
    // lastEditorHandleId that are not extra handles stay.
    for (int id : getHandleIds())
        if ((id >= lowerBandwidthHandle && id <= resonanceHandle) || (id <= lastEditorHandleId && !hasBand(id)))
            removeHandle(id);

    for (const auto& [id, band] : bands)
    {
        if (!typeHasHandle(band.type))
        {
            removeHandle(id);
            continue;
        }
        // Starts from the existing handle because its selected flag has to survive the rebuild
        // when several handles can be selected.
        Handle h = getHandle(id);
        h.label = band.channel == midChannel     ? "M"
                  : band.channel == sideChannel  ? "S"
                  : band.channel == leftChannel  ? "L"
                  : band.channel == rightChannel ? "R"
                                                 : "";
        h.colour = band.bypass ? bypassedColour : band.colour;
        h.orientation = 0;
        h.x = frequencyToX(band.frequency);
        h.selectable = true;
        h.selected = multiSelectEnabled && (h.selected || id == selectedBand);
        if (isPassType(band.type))
        {
            h.flags = verticalGuide;
            h.shape = passMarkersAtTop ? triangle : square;
            h.size = passMarkersAtTop ? passHandleSize : bandHandleSize;
            h.y = passMarkersAtTop ? 1.0f : 0.5f;
        }
        else
        {
            h.flags = 0;
            h.shape = circle;
            h.size = bandHandleSize;
            h.y = gainToY(band.gain);
        }
        setHandle(id, h);
    }

    const auto selected = bands.find(selectedBand);
    if (selected == bands.end() || !typeHasHandle(selected->second.type))
        return;
    const Band& b = selected->second;
    const float f = b.frequency;
    // The band edges lie half the bandwidth to each side: 2 octaves around 1000 Hz give a factor
    // of 2, so 500 and 2000 Hz. A slope of 12 gives a slopeFactor of 2 and one of 24 gives 1.5, so
    // steeper slopes have closer handles. handleMoving() inverts both formulas, and they must
    // change together.
    const float widthFactor = std::pow(2.0f, b.bandwidth / 2.0f);
    const float slopeFactor = 12.0f / b.slope + 1.0f;
    const float o = handleOffset;
    const int slopeShape = passMarkersAtTop ? triangle : tee;
    const auto extra = [&](int id, float x, int shape, int orientation) {
        Handle h;
        h.x = x;
        h.y = gainToY(b.gain);
        h.size = bandHandleSize;
        h.shape = shape;
        h.orientation = orientation;
        h.colour = b.bypass ? bypassedColour : b.colour;
        setHandle(id, h);
    };

    if (hasBandwidth(b.type))
    {
        // The offset pushes each handle outwards from the exact edge; handleMoving() takes it off
        // again before converting to a frequency.
        extra(lowerBandwidthHandle, frequencyToX(f / widthFactor) - o, triangle, 1);
        extra(upperBandwidthHandle, frequencyToX(f * widthFactor) + o, triangle, 3);
    }
    if (!b.fixedSlope)
    {
        if (hasBandwidth(b.type))
        {
            // Here the slope handles count from the band edges: 1000 Hz, bandwidth 2 and slope 12
            // put the upper one at 1000 * 2 * 2 = 4000 Hz.
            extra(lowerSlopeHandle, frequencyToX(f / widthFactor / slopeFactor) - o, slopeShape, 1);
            extra(upperSlopeHandle, frequencyToX(f * widthFactor * slopeFactor) + o, slopeShape, 3);
        }
        else if (b.type == HighShelf || b.type == LowPass)
        {
            extra(lowerSlopeHandle, frequencyToX(f / slopeFactor) - o, slopeShape, 1);
        }
        else // LowShelf, HighPass, Tilt
        {
            extra(upperSlopeHandle, frequencyToX(f * slopeFactor) + o, slopeShape, 3);
        }
    }
    if (resonanceHandleVisible && (b.type == LowShelf || b.type == HighShelf || b.type == HighPass || b.type == LowPass))
    {
        extra(resonanceHandle, frequencyToX(f), tee, b.gain >= 0.0f ? 2 : 0);
        Handle h = getHandle(resonanceHandle);
        // extra() placed the handle at the band's gain; this shifts it by the resonance, away from
        // 0 dB. Gain 6 with resonance 3 stands at 9 dB plus the offset, gain -6 at -9 dB minus the
        // offset.
        h.y = b.gain >= 0.0f ? gainToY(b.resonance + b.gain) + 4.0f * o : gainToY(b.gain - b.resonance) - 4.0f * o;
        setHandle(resonanceHandle, h);
    }
}

// ---- ranges ---------------------------------------------------------------------------------------

void EqualizerCurveEditor::setFrequencyRange(juce::Range<float> range)
{
    // Whatever is placed by frequency has to be computed again. Spectrum curves are not among the
    // updates here: they keep their points until the next setSpectrum().
    frequencyRange = range;
    updateGrid();
    updateBandHandles();
    updateResponseCurves();
    updateNyquistShade();
    repaint();
}

void EqualizerCurveEditor::setGainRange(juce::Range<float> range)
{
    gainRange = range;
    updateGrid();
    updateBandHandles();
    updateResponseCurves();
}

void EqualizerCurveEditor::setGridStep(float step)
{
    // Written as a negation so that NaN is refused along with zero and negative steps.
    if (!(step > 0.0f))
        return;
    gridStep = step;
    updateGrid();
}

void EqualizerCurveEditor::addListener(Listener* listener)
{
    if (listener == nullptr)
        return;
    eqListeners.addIfNotAlreadyThere(listener);
    // A listener that also implements the base editor's interface is registered there too, so one
    // call covers both sets of callbacks.
    if (auto* curveListener = dynamic_cast<CurveEditor::Listener*>(listener))
        CurveEditor::addListener(curveListener);
}

// ---- mappings and notes ---------------------------------------------------------------------------

float EqualizerCurveEditor::frequencyToX(float hz) const
{
    return eqdisplay::logFraction(hz, frequencyRange);
}

float EqualizerCurveEditor::xToFrequency(float x) const
{
    // Inverse of frequencyToX() on a logarithmic axis: over 20 to 20000 Hz, x = 0.5 gives 20 *
    // 10^1.5, about 632 Hz. The range must start above 0.
    return frequencyRange.getStart() *
           std::pow(10.0f, x * std::log10(frequencyRange.getEnd() / frequencyRange.getStart()));
}

float EqualizerCurveEditor::gainToY(float db) const
{
    return eqdisplay::linearFraction(db, gainRange);
}

float EqualizerCurveEditor::yToGain(float y) const
{
    return gainRange.getStart() + gainRange.getLength() * y;
}

float EqualizerCurveEditor::yToLevel(float y) const
{
    return levelRange.getStart() + levelRange.getLength() * y;
}

int EqualizerCurveEditor::noteNumber(float hz) const
{
    // Semitones from tuning, which itself becomes note 48: with tuning at 440, 880 Hz gives 60. A
    // frequency of 0 or below makes the logarithm infinite or NaN, which must be caught before the
    // conversion to int.
    const float semitones = 12.0f * std::log(hz / tuning) / std::log(2.0f);
    if (!std::isfinite(semitones) || std::abs(semitones) > 1.0e6f)
        return noNote;
    return juce::roundToInt(semitones) + 48;
}

float EqualizerCurveEditor::noteFrequency(int note) const
{
    return tuning * std::pow(2.0f, static_cast<float>(note) / 12.0f - 4.0f);
}

juce::String EqualizerCurveEditor::noteName(int note)
{
    static const char* const names[] = {"A", "Bb", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "Ab"};
    if (note < 0)
        return {};
    // The names start at A but octave numbers change at C, hence the 57: note 48 is A with 57 / 12
    // = 4, so A4; 50 is B4, and 51 is C5, as 60 / 12 = 5.
    return juce::String(names[note % 12]) + juce::String((note - 48 + 57) / 12);
}

juce::String EqualizerCurveEditor::frequencyText(float hz) const
{
    juce::String text = fixed(hz, 1) + " Hz";
    const int note = noteNumber(hz);
    // Note 0 is four octaves below tuning, 27.5 Hz when that is 440. Frequencies that round to a
    // lower note show hertz alone.
    if (note >= 0)
        text << " (" << noteName(note) << ")";
    return text;
}

// ---- curves ---------------------------------------------------------------------------------------

void EqualizerCurveEditor::updateResponseCurves()
{
    // One frequency per pixel column, with column i at i / n, so the resolution follows the
    // component's width.
    const int n = getWidth();
    std::vector<float> frequencies(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        frequencies[static_cast<std::size_t>(i)] = xToFrequency(static_cast<float>(i) / static_cast<float>(n));

    std::map<int, quen::audio::Signal<>> responses;
    for (const auto& [id, band] : bands)
        responses.emplace(id, eqdisplay::bandResponse(band, frequencies));
    const int mask = eqdisplay::channelMask(bands);
    const bool listening = isAnyBandListening();

    BaseTheme* theme = BaseTheme::of(*this);
    // The points of a linear response over the columns.
    const auto responsePoints = [&](const quen::audio::Signal<>& r) {
        juce::Array<juce::Point<float>> points;
        points.ensureStorageAllocated(n);
        const float* values = r.getReadPointer(0);
        for (int i = 0; i < n; ++i)
            points.add({static_cast<float>(i) / static_cast<float>(n), gainToY(20.0f * std::log10(values[i]))});
        return points;
    };

    for (int bit = eqdisplay::leftBit; bit <= eqdisplay::midBit; ++bit)
    {
        const int id = eqdisplay::sumCurveId(bit);
        // A sum is drawn only for channels in the mask, and none while any band is listening. The
        // empty signal stands for both cases and removes a curve left from an earlier update.
        const auto sum = (mask & (1 << bit)) != 0 && !listening ? eqdisplay::channelSum(bit, bands, responses, n)
                                                                : quen::audio::Signal<>();
        if (sum.isEmpty())
        {
            removeCurve(id);
            continue;
        }
        // Indexed directly by the bit for every channel but midBit, so those bits must stay within
        // 0 to 2.
        static const juce::Colour fixedColours[] = {juce::Colour(0x80ff0000u), juce::Colour(0x80008000u),
                                                    juce::Colour(0xcc4682b4u)};
        Curve curve(responsePoints(sum), bit == eqdisplay::midBit ? findColour(sumCurveColourId) : fixedColours[bit],
                    findColour(sumCurveFillColourId), theme != nullptr ? theme->getCurveLineThickness() : 1.0f);
        setCurve(id, curve);
    }

    const auto selected = bands.find(selectedBand);
    if (selected == bands.end())
    {
        removeCurve(selectedBandCurveId);
        return;
    }
    const Band& band = selected->second;
    juce::Colour line = band.colour;
    juce::Colour fill{0x00000000u};
    if (theme != nullptr)
        theme->getCurveFillColours(band.bypass ? bypassedColour : band.colour, line, fill);
    Curve curve;
    // at() cannot miss: responses has an entry for each band, and the selected one was just found
    // in the map.
    if (n > 0)
        curve.points = responsePoints(responses.at(selectedBand));
    curve.lineColour = line;
    curve.fillColour = fill;
    curve.lineThickness = 0.5f;
    // While listening the region fills from the bottom; otherwise from 0 dB.
    curve.fillBaseline = band.listen ? 0.0f : gainToY(0.0f);
    setCurve(selectedBandCurveId, curve);
}

void EqualizerCurveEditor::setSpectrum(int id, const quen::audio::Signal<>& magnitudes,
                                       const juce::Range<float>& levels, double rate, const juce::Colour& lineColour,
                                       const juce::Colour& fillColour, float lineThickness)
{
    if (magnitudes.isEmpty() || magnitudes.getNumChannels() < 1)
    {
        removeCurve(id);
        repaint();
        return;
    }
    juce::Array<juce::Point<float>> points;
    // The spectrum is scaled by its own levels, not by gainRange: a magnitude of 0.1 is -20 dB,
    // which levels from -100 to 0 put at 0.8. Its frequencies share the axis of the bands.
    for (const auto& [hz, magnitude] : eqdisplay::decimateSpectrum(magnitudes, rate, frequencyRange, getWidth()))
        points.add({frequencyToX(hz), eqdisplay::linearFraction(20.0f * std::log10(magnitude), levels)});
    setCurve(id, Curve(points, lineColour, fillColour, lineThickness));
    repaint();
}

void EqualizerCurveEditor::updateNyquistShade()
{
    const auto half = static_cast<float>(sampleRate / 2.0);
    // The shade is needed only when the range reaches past half the sample rate: at 44100 Hz that
    // is 22050, so a range ending at 20000 has none. Without a positive rate there is no limit to
    // show.
    if (sampleRate > 0.0 && frequencyRange.getEnd() > half)
    {
        const float c = frequencyToX(half);
        juce::Array<juce::Point<float>> points;
        points.add(juce::Point<float>(0.0f, 0.0f), juce::Point<float>(c, 0.0f), juce::Point<float>(c, 1.0f),
                   juce::Point<float>(1.0f, 1.0f));
        setCurve(nyquistCurveId, Curve(points, juce::Colour(0x00000000u), nyquistShade, 1.5f));
    }
    else
    {
        removeCurve(nyquistCurveId);
    }
    repaint();
}

void EqualizerCurveEditor::updateGrid()
{
    std::vector<float> xValues;
    if (frequencyGridVisible)
        for (float hz : eqdisplay::gridFrequencies(frequencyRange))
            xValues.push_back(frequencyToX(hz));
    setGridValues(eqdisplay::gridLines(gridStep), xValues);

    if (gainAxis != nullptr)
        gainAxis->setCustomLabels(
            eqdisplay::rangeLabels(gainRange, gainRange.getEnd() < 6.0f ? 1.0f / 6.0f : 1.0f / 12.0f));
    if (levelAxis != nullptr)
        levelAxis->setCustomLabels(
            eqdisplay::rangeLabels(levelRange, levelRange.getStart() <= -90.0f ? 1.0f / 6.0f : 1.0f / 12.0f));
}

// ---- painting -------------------------------------------------------------------------------------

void EqualizerCurveEditor::paint(juce::Graphics& g)
{
    CurveEditor::paint(g);
    // Painted after the base class so that the strip covers the lower edge of the plot.
    if (keyboardVisible)
        paintKeyboard(g);
}

void EqualizerCurveEditor::paintKeyboard(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(findColour(backgroundColourId));
    g.fillRect(juce::Rectangle<float>(2.0f, h - 23.0f, std::max(w - 4.0f, 0.0f), 22.0f));

    const auto selected = bands.find(selectedBand);
    const int note = selected != bands.end() ? noteNumber(selected->second.frequency) : noNote;
    const auto strip = eqdisplay::keyboardStrip(getWidth(), getHeight(), frequencyRange, tuning, note);
    g.setColour(juce::Colours::white);
    g.fillRectList(strip.whiteKeys);
    g.setColour(juce::Colours::black);
    g.fillRectList(strip.blackKeys);
    // The dot needs both a position from keyboardStrip() and a selected band to take its colour
    // from.
    if (strip.dot && selected != bands.end())
    {
        g.setColour(selected->second.colour);
        g.fillEllipse(strip.dot->x - 2.0f, strip.dot->y - 2.0f, 4.0f, 4.0f);
    }
}

// ---- interaction ----------------------------------------------------------------------------------

void EqualizerCurveEditor::activeHandleChanged(int id)
{
    if (id >= 0 && id <= maxBandId)
    {
        // Only an existing band can become the selection. Grabbing a bandwidth, slope or resonance
        // handle leaves it alone, so that handle keeps acting on the band it was drawn for.
        if (id != selectedBand && hasBand(id))
        {
            selectedBand = id;
            notify([&](Listener& l) { l.bandSelected(this, id); });
        }
        updateBandHandles();
        updateResponseCurves();
        repaint();
    }
    updateReadoutText();
}

void EqualizerCurveEditor::handleMoving(int id, Handle& handle)
{
    if (hasBand(id))
    {
        Band b = getBand(id);
        b.frequency = xToFrequency(handle.x);
        b.gain = isPassType(b.type) ? 0.0f : yToGain(handle.y);
        // The listeners get b itself, and setBand() then stores what they left in it. The handle
        // is read back from the result, so a limit set by a listener also limits the handle.
        notify([&](Listener& l) { l.bandChanged(this, id, b); });
        setBand(id, b);
        handle = getHandle(id);
        repaint();
    }
    else if (selectedBand >= 0 && id <= lastEditorHandleId)
    {
        Band b = getBand(selectedBand);
        const float f = b.frequency;
        const float o = handleOffset;
        const bool upper = id == upperBandwidthHandle || id == upperSlopeHandle;
        // Takes off the offset that updateBandHandles() added. The resonance handle runs through
        // the lower case as well, but its branch does not use the ratio.
        const float q = xToFrequency(upper ? handle.x - o : handle.x + o);
        const bool slopeHandle = id == lowerSlopeHandle || id == upperSlopeHandle;
        float reference = f;
        if (slopeHandle && hasBandwidth(b.type))
        {
            const float widthFactor = std::pow(2.0f, b.bandwidth / 2.0f);
            // Slope counts from the band edge: with f 1000, bandwidth 2 and q 4000 the reference
            // is 2000 and the ratio 2, hence 12 dB per octave.
            reference = q > f ? f * widthFactor : f / widthFactor;
        }
        float ratio = upper ? (q > f ? q / reference : 1.0f) : (f > q ? reference / q : 1.0f);
        // A handle dragged inside its reference would give a ratio below 1 and so a negative
        // bandwidth; it stops at 1, a bandwidth of 0.
        ratio = std::max(ratio, 1.0f);

        if (id == resonanceHandle)
        {
            const float range = gainRange.getLength();
            // Undoes the placement in updateBandHandles(): the offset comes off, the height
            // becomes decibels again, and the distance from the gain is the resonance. A handle at
            // 9 dB over a gain of 6 gives 3.
            b.resonance = b.gain >= 0.0f ? ((handle.y - 4.0f * o) * range + gainRange.getStart()) - b.gain
                                         : b.gain - ((handle.y + 4.0f * o) * range + gainRange.getStart());
        }
        else if (id == lowerBandwidthHandle || id == upperBandwidthHandle)
        {
            // Inverse of widthFactor: an upper handle at twice the band's frequency gives ratio 2
            // and 2 octaves, one to each side.
            b.bandwidth = 2.0f * std::log(ratio) / std::log(2.0f);
        }
        else if (slopeHandle)
        {
            // A ratio of 1 (the handle on its reference frequency) gives an infinite slope, which the
            // listeners bound.
            b.slope = 12.0f / std::max(ratio - 1.0f, 0.0f);
        }
        // Kept in a local because a callback may change selectedBand before setBand() runs.
        const int band = selectedBand;
        notify([&](Listener& l) { l.bandChanged(this, band, b); });
        setBand(band, b);
        // setBand() returns early for an unchanged band, so the handles are rebuilt here in either
        // case and the dragged one goes where the stored value puts it.
        updateBandHandles();
        handle = getHandle(id);
    }
    updateReadoutText();
}

void EqualizerCurveEditor::handleDoubleClicked(int id, const Handle&)
{
    if (hasBand(id))
        notify([&](Listener& l) { l.bandDoubleClicked(this, id); });
}

void EqualizerCurveEditor::backgroundDoubleClicked(const juce::Point<float>& value)
{
    const float hz = xToFrequency(value.x);
    const float db = yToGain(value.y);
    notify([&](Listener& l) { l.addBandRequested(this, hz, db); });
}

void EqualizerCurveEditor::getCrosshairText(const juce::Point<float>& value, juce::String& text)
{
    text = frequencyText(xToFrequency(value.x)) + ", " + fixed(yToGain(value.y), 1) + " dB";
}

void EqualizerCurveEditor::updateReadoutText()
{
    if (selectedBand < 0)
    {
        setReadoutText({});
        return;
    }
    const Band b = getBand(selectedBand);
    const int active = getActiveHandle();
    // The readout follows the active handle: a band's own handle shows frequency and, other than
    // for HighPass and LowPass, gain; an extra handle shows the one value it changes.
    if (active == selectedBand)
    {
        if (b.type == HighPass || b.type == LowPass)
            setReadoutText(frequencyText(b.frequency));
        else if (typeHasHandle(b.type))
            setReadoutText(frequencyText(b.frequency) + ", " + fixed(b.gain, 1) + " dB");
        else
            setReadoutText({});
    }
    else if (active == lowerBandwidthHandle || active == upperBandwidthHandle)
    {
        setReadoutText(withUnit(b.bandwidth, 2, NEEDS_TRANS("oct.")));
    }
    else if (active == lowerSlopeHandle || active == upperSlopeHandle)
    {
        setReadoutText(withUnit(b.slope, 1, NEEDS_TRANS("dB / oct.")));
    }
    else if (active == resonanceHandle)
    {
        setReadoutText(withUnit(b.resonance, 1, NEEDS_TRANS("dB")));
    }
}

void EqualizerCurveEditor::mouseDown(const juce::MouseEvent& event)
{
    // A press on the strip returns before the base class sees it, so it starts no handle drag.
    if (keyboardVisible && event.y > getHeight() - keyboardStripHeight)
    {
        if (hasBand(selectedBand) && getWidth() > 0)
        {
            const float hz = xToFrequency(static_cast<float>(event.x) / static_cast<float>(getWidth()));
            // Snaps to the nearest note: with tuning at 440, a click at 450 Hz is 0.39 semitones
            // up, rounds to 0 and becomes 440 Hz. The 48 added below matches noteFrequency(),
            // where tuning is note 48.
            const int note = juce::roundToInt(12.0f * std::log(hz / tuning) / std::log(2.0f));
            Band b = getBand(selectedBand);
            b.frequency = noteFrequency(note + 48);
            const int id = selectedBand;
            notify([&](Listener& l) { l.bandChanged(this, id, b); });
        }
        return;
    }

    CurveEditor::mouseDown(event);
    // Taken after the base class has handled the press, so it describes the band selected by then.
    // modifierKeysChanged() and mouseUp() compare against it.
    pressedBand = getBand(selectedBand);
    const auto& mods = event.mods;
    // The two modes exclude each other: Ctrl with Shift asks for neither, while the right button
    // asks for listening whatever the keys.
    const bool listen = mods.isRightButtonDown() || (mods.isCtrlDown() && !mods.isShiftDown());
    const bool bypass = mods.isShiftDown() && !mods.isCtrlDown() && !mods.isRightButtonDown();
    if ((listen && !pressedBand.listen) || (bypass && !pressedBand.bypass))
        notify([&](Listener& l) { l.monitoringRequested(this, listen, bypass); });
}

void EqualizerCurveEditor::modifierKeysChanged(const juce::ModifierKeys& mods)
{
    if (getInteractionState() != draggingHandle || selectedBand < 0)
        return;
    // A mode the band already had at the press stays on; otherwise it follows the keys, so letting
    // go of Ctrl during a drag ends the listening it began.
    const bool listen = (mods.isCtrlDown() && !mods.isShiftDown()) || pressedBand.listen;
    const bool bypass = (mods.isShiftDown() && !mods.isCtrlDown()) || pressedBand.bypass;
    const Band current = getBand(selectedBand);
    if (listen != current.listen || bypass != current.bypass)
        notify([&](Listener& l) { l.monitoringRequested(this, listen, bypass); });
}

void EqualizerCurveEditor::mouseUp(const juce::MouseEvent& event)
{
    CurveEditor::mouseUp(event);
    if (!hasBand(selectedBand))
        return;
    const Band current = getBand(selectedBand);
    // Modes switched on during the gesture last only until the button is released: if the band
    // differs from its state at the press, that state is requested again.
    if (current.listen != pressedBand.listen || current.bypass != pressedBand.bypass)
    {
        const bool listen = pressedBand.listen;
        const bool bypass = pressedBand.bypass;
        notify([&](Listener& l) { l.monitoringRequested(this, listen, bypass); });
    }
}

void EqualizerCurveEditor::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!hasBand(selectedBand))
        return;
    Band b = getBand(selectedBand);
    const float dx = wheel.deltaX;
    const float dy = wheel.deltaY;
    // With dy at 0.5, Ctrl adds 3 to the slope, Shift adds 0.5 dB of gain, and no key adds a
    // quarter octave of bandwidth, while sideways movement changes the slope.
    if (hasBandwidth(b.type))
    {
        if (event.mods.isCtrlDown())
            b.slope += 6.0f * dy;
        else if (event.mods.isShiftDown())
            b.gain += dy;
        else
        {
            b.bandwidth += 0.5f * dy;
            b.slope += 6.0f * dx;
        }
    }
    else if (typeHasHandle(b.type) && !b.fixedSlope)
    {
        b.slope += 6.0f * dy;
    }
    const int id = selectedBand;
    // The wheel has no press or release, so each movement is reported as a complete gesture around
    // the change. The listeners see b before setBand() stores it and can still adjust it.
    notify([&](Listener& l) { l.bandGesture(true, this, id); });
    notify([&](Listener& l) { l.bandChanged(this, id, b); });
    notify([&](Listener& l) { l.bandGesture(false, this, id); });
    setBand(id, b);
    repaint();
}

void EqualizerCurveEditor::resized()
{
    // Nine pixels as a fraction of the width, 0.01 at 900 pixels; the test avoids dividing by a
    // width of 0.
    handleOffset = getWidth() > 0 ? 9.0f / static_cast<float>(getWidth()) : 0.0f;
}

void EqualizerCurveEditor::colourChanged()
{
    // Colours are copied into the curves when these are built, so a new colour shows only after
    // building them again.
    updateResponseCurves();
}
