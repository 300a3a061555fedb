// The equaliser curve editor as its client sees it: bands stored and selected, their handles, the
// curves drawn from them with the engine's band functions, the mouse and wheel gestures with the
// listener calls they produce, the read-out texts in any numeric locale and translation, the
// spectrum, shade and grid, and a picture of the whole display.
#include "ui/EqualizerCurveEditor.h"

#include "framework/EqBandResponses.h"
#include "tests/ui/CurveTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Axis.h"
#include "ui/DarkTheme.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace
{
using curvetest::MouseStep;
using Band = EqualizerCurveEditor::Band;
using E = EqualizerCurveEditor;
using Signal = quen::audio::Signal<>;

// One line per band, rounded, so a position that falls between two pixels does not upset the
// comparison of events. A default band of 100 Hz reads "100.0 0.0 1.00 12.0": hertz, decibels,
// octaves, dB per octave. Listening adds " L" and bypass " B". Type, channel and resonance are
// left out, so a change of these alone gives the same text as before.
std::string bandText(const Band& b)
{
    // snprintf cuts the text at the buffer's end instead of running past it, so a very large value
    // shortens the line.
    char text[96];
    std::snprintf(text, sizeof text, "%.1f %.1f %.2f %.1f%s%s", static_cast<double>(b.frequency),
                  static_cast<double>(b.gain), static_cast<double>(b.bandwidth), static_cast<double>(b.slope),
                  b.listen ? " L" : "", b.bypass ? " B" : "");
    return text;
}

// Records every notification; as a client does, it applies monitoring requests to the selected
// band and may bound the slope it is told about.
class Client : public EqualizerCurveEditor::Listener
{
public:
    std::vector<std::string> events;
    // While true, a request is answered from inside the callback, which is what makes a "changed"
    // event follow each "monitor" event in the expected lists.
    bool applyMonitoring = true;
    // Infinity as the default makes std::min a no-op, so slopes pass through as the editor
    // proposed them until a test sets a finite bound.
    float maximumSlope = std::numeric_limits<float>::infinity();

    // The band comes by reference and the editor goes on with what the listener leaves in it. The
    // slope is bounded before the event is recorded, so the text shows the value that counts.
    void bandChanged(E*, int id, Band& band) override
    {
        band.slope = std::min(band.slope, maximumSlope);
        events.push_back("changed " + std::to_string(id) + " " + bandText(band));
    }
    void bandDoubleClicked(E*, int id) override { events.push_back("double " + std::to_string(id)); }
    void bandSelected(E*, int id) override { events.push_back("selected " + std::to_string(id)); }
    void addBandRequested(E*, float frequency, float gain) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "add %.1f %.1f", static_cast<double>(frequency), static_cast<double>(gain));
        events.push_back(text);
    }
    // Re-enters the editor through setBand while it is still notifying. The request is recorded
    // first, so "monitor 1 0" stands before the "changed ... L" that it causes.
    void monitoringRequested(E* editor, bool listen, bool bypass) override
    {
        events.push_back(std::string("monitor ") + (listen ? "1" : "0") + " " + (bypass ? "1" : "0"));
        if (!applyMonitoring)
            return;
        // A copy of the whole stored band, so that setting the two flags leaves frequency, gain
        // and the rest as they are.
        Band b = editor->getBand(editor->getSelectedBand());
        b.listen = listen;
        b.bypass = bypass;
        editor->setBand(editor->getSelectedBand(), b);
    }
    void bandGesture(bool starting, E*, int id) override
    {
        events.push_back(std::string("gesture ") + (starting ? "begin " : "end ") + std::to_string(id));
    }
};

// Fields without a parameter keep the defaults of the record: 1 octave and 12 dB/oct, as the
// expected texts show, and no bypass or listening. Tests that need another value set it on the
// returned copy.
Band makeBand(int type, float frequency, float gain = 0.0f, juce::Colour colour = juce::Colours::orange)
{
    Band b;
    b.type = type;
    b.frequency = frequency;
    b.gain = gain;
    b.colour = colour;
    return b;
}

// The pixel of a handle's marker centre.
juce::Point<int> pixelOf(const CurveEditor& editor, int handle)
{
    // The casts cut off the fraction, so a press lands on the pixel that contains the centre, up
    // to one pixel left of it or above it. A handle at y 0.5 on the 168-pixel display gives row
    // 84. Tests that drag to a computed position round instead.
    const auto h = editor.getHandle(handle);
    return {static_cast<int>(editor.valueToX(h.x)), static_cast<int>(editor.valueToY(h.y))};
}

// The modifiers belong to the single step, so a test can press with a key held and release without
// it.
MouseStep at(MouseStep::Kind kind, int x, int y, juce::ModifierKeys mods = curvetest::none)
{
    return {kind, x, y, mods};
}

MouseStep wheel(float dx, float dy, juce::ModifierKeys mods = curvetest::none)
{
    return {MouseStep::wheel, 200, 80, mods, dx, dy};
}

// The display at the product's size: 20 Hz .. 20 kHz, -10 .. 10 dB.
struct Display
{
    // The size has to be set before bands are stored, because handle offsets and curve columns are
    // derived from the width: 404 pixels give 404 curve points and an offset of 9 / 404. The
    // listener joins here too, so the notifications of the first setBand are already recorded.
    Display()
    {
        editor.setBounds(0, 0, 404, 168);
        editor.addListener(&client);
    }
    E editor;
    Client client;
};

// The frequency at the left edge of each of n columns on the logarithmic 20 Hz .. 20 kHz axis.
// Column 0 is 20 Hz; the last of 404 is about 19661 Hz, since i / n stays below 1. The editor's
// points use the same x of i / 404, which lets a test compare them column by column.
std::vector<float> columnFrequencies(int n)
{
    std::vector<float> f;
    for (int i = 0; i < n; ++i)
        f.push_back(20.0f * std::pow(1000.0f, static_cast<float>(i) / static_cast<float>(n)));
    return f;
}
} // namespace

// ---- bands and selection --------------------------------------------------------------------------

TEST(EqualizerBandsStored, NotifyOnlyOnChangeAndSelectOnlyBandsWithAHandle)
{
    Display d;
    d.client.applyMonitoring = false;

    d.editor.setBand(5, Band()); // the default record for a new id: nothing stored
    EXPECT_FALSE(d.editor.hasBand(5));

    // Types 8, 9 and -1 lie outside the handle-bearing types. Such bands are stored and notified
    // like others, but the automatic selection of a first band passes them over.
    d.editor.setBand(8, makeBand(8, 100.0f));
    d.editor.setBand(9, makeBand(9, 200.0f)); // any type from 8 has no handle
    d.editor.setBand(7, makeBand(-1, 200.0f));
    EXPECT_EQ(d.editor.getSelectedBand(), -1);
    EXPECT_FALSE(d.editor.hasHandle(8));
    EXPECT_FALSE(d.editor.hasHandle(9));

    // The first band with a handle becomes the selected one by itself. Its "changed" event comes
    // before "selected", so a client has seen the band's data when it hears of the selection.
    d.editor.setBand(3, makeBand(E::Bell, 1000.0f, 2.0f));
    d.editor.setBand(3, makeBand(E::Bell, 1000.0f, 2.0f)); // equal: nothing
    d.editor.setBand(1, makeBand(E::LowShelf, 100.0f));   // one is selected already
    EXPECT_EQ(d.client.events, (std::vector<std::string>{"changed 8 100.0 0.0 1.00 12.0", "changed 9 200.0 0.0 1.00 12.0",
                                                          "changed 7 200.0 0.0 1.00 12.0", "changed 3 1000.0 2.0 1.00 12.0",
                                                          "selected 3", "changed 1 100.0 0.0 1.00 12.0"}));
    EXPECT_EQ(d.editor.getSelectedBand(), 3);
    // Ids come back in ascending order, not in the order 8, 9, 7, 3, 1 in which the bands were
    // stored.
    EXPECT_EQ(d.editor.getBandIds(), (std::vector<int>{1, 3, 7, 8, 9}));

    // Clearing has to take the derived items along: curves 4096 to 4100 are the selected band's
    // curve and the sums, 8192 and 8193 the width handles of the bell that was selected.
    d.editor.clearBands();
    EXPECT_EQ(d.editor.getSelectedBand(), -1);
    EXPECT_TRUE(d.editor.getBandIds().empty());
    for (int id = 4096; id <= 4100; ++id)
        EXPECT_FALSE(d.editor.hasCurve(id)) << id;
    for (int id : {1, 3, 8192, 8193})
        EXPECT_FALSE(d.editor.hasHandle(id)) << id;
}

TEST(EqualizerBandsStored, HandlesFollowTypeChannelBypassAndSelection)
{
    const struct
    {
        const char* name;
        int type;
        // Matters to the four pass and notch types alone; shelves, bell and tilt sit at their gain
        // with either setting.
        bool atTop;
        int shape;
        float size, y;
        int flags;
    } cases[] = {
        {"low shelf", E::LowShelf, true, CurveEditor::circle, 12.0f, 0.8f, 0},
        {"bell", E::Bell, true, CurveEditor::circle, 12.0f, 0.8f, 0},
        {"high shelf", E::HighShelf, true, CurveEditor::circle, 12.0f, 0.8f, 0},
        {"tilt", E::Tilt, true, CurveEditor::circle, 12.0f, 0.8f, 0},
        {"high pass at the top", E::HighPass, true, CurveEditor::triangle, 24.0f, 1.0f, CurveEditor::verticalGuide},
        {"notch at the top", E::Notch, true, CurveEditor::triangle, 24.0f, 1.0f, CurveEditor::verticalGuide},
        {"band pass at the top", E::BandPass, true, CurveEditor::triangle, 24.0f, 1.0f, CurveEditor::verticalGuide},
        {"low pass at the top", E::LowPass, true, CurveEditor::triangle, 24.0f, 1.0f, CurveEditor::verticalGuide},
        {"high pass at mid-height", E::HighPass, false, CurveEditor::square, 12.0f, 0.5f, CurveEditor::verticalGuide},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Display d;
        // Written before setBand, because the handles are built while the band is stored. A later
        // write to such a plain field needs a call of updateBandHandles.
        d.editor.passMarkersAtTop = c.atTop;
        // On -10 .. 10 dB, 6 dB is (6 + 10) / 20 = 0.8. The pass types get the same gain, and
        // their expected y of 1.0 or 0.5 shows that they ignore it.
        d.editor.setBand(2, makeBand(c.type, 200.0f, 6.0f)); // 6 dB is y 0.8
        const auto h = d.editor.getHandle(2);
        EXPECT_EQ(h.shape, c.shape);
        EXPECT_EQ(h.size, c.size);
        EXPECT_FLOAT_EQ(h.y, c.y);
        EXPECT_EQ(h.flags, c.flags);
        // The axis is logarithmic over three decades, and 200 Hz is one decade above 20 Hz, hence
        // a third.
        EXPECT_FLOAT_EQ(h.x, 1.0f / 3.0f); // 200 Hz on 20 .. 20000 Hz
        EXPECT_EQ(h.orientation, 0);
        EXPECT_TRUE(h.selectable);
        EXPECT_FALSE(h.selected); // selection marks need multi-selection
    }

    Display d;
    const struct
    {
        int channel;
        const char* label;
    } labels[] = {{E::allChannels, ""}, {E::midChannel, "M"}, {E::sideChannel, "S"}, {E::leftChannel, "L"},
                  {E::rightChannel, "R"}};
    for (int i = 0; i < 5; ++i)
    {
        Band b = makeBand(E::Bell, 100.0f * static_cast<float>(i + 1));
        b.channel = labels[i].channel;
        // The last band is the bypassed one, so bands 0 and 4 give one example each of a handle in
        // its own colour and in the bypass colour.
        b.bypass = i == 4;
        d.editor.setBand(i, b);
        EXPECT_EQ(d.editor.getHandle(i).label, labels[i].label);
    }
    EXPECT_EQ(d.editor.getHandle(0).colour, juce::Colours::orange);
    EXPECT_EQ(d.editor.getHandle(4).colour, juce::Colour(0x80ffffffu)); // bypassed: translucent white

    // A band turned into a type without handle loses its handle; handles without band up to 12286
    // go, client handles from 12287 stay.
    d.editor.setHandle(500, CurveEditor::Handle());
    // 12286 and 12287 stand on the two sides of the boundary between ids that the editor manages
    // and ids that are left to the client.
    d.editor.setHandle(12286, CurveEditor::Handle());
    d.editor.setHandle(12287, CurveEditor::Handle());
    // Storing a changed band rebuilds the handles, and this is the step that sweeps out 500 and
    // 12286 as well as the handle of band 3.
    d.editor.setBand(3, makeBand(8, 400.0f));
    EXPECT_FALSE(d.editor.hasHandle(3));
    EXPECT_FALSE(d.editor.hasHandle(500));
    EXPECT_FALSE(d.editor.hasHandle(12286));
    EXPECT_TRUE(d.editor.hasHandle(12287));

    // With multi-selection the selected band's handle is marked.
    d.editor.multiSelectEnabled = true;
    // The flag is a plain field and does nothing by itself; the marks appear when the handles are
    // rebuilt. Band 0 is the selected one because it was stored first.
    d.editor.updateBandHandles();
    EXPECT_TRUE(d.editor.getHandle(0).selected);
    EXPECT_FALSE(d.editor.getHandle(1).selected);
}

TEST(EqualizerBandsStored, SelectedBandGetsItsWidthSlopeAndResonanceHandles)
{
    // Bell at 1 kHz, 1 octave, 12 dB/oct on a 404-pixel display: the handles stand 9 pixels
    // (9 / 404 in value units) outside the frequencies they stand for.
    Display d;
    // One octave around 1 kHz has its edges at 707 and 1414 Hz, x 0.5161 and 0.6165; moved out by
    // 9 / 404 = 0.0223 they give the width handles. A slope handle stands for the edge times or
    // divided by 1 + 12 / slope. At 12 dB/oct that is a factor of 2, so 353.6 and 2828 Hz, moved
    // out in the same way.
    d.editor.setBand(0, makeBand(E::Bell, 1000.0f));
    const struct
    {
        int id;
        float x;
        int shape, orientation;
    } bell[] = {
        {E::lowerBandwidthHandle, 0.493874f, CurveEditor::triangle, 1},
        {E::upperBandwidthHandle, 0.638772f, CurveEditor::triangle, 3},
        {E::lowerSlopeHandle, 0.393531f, CurveEditor::triangle, 1},
        {E::upperSlopeHandle, 0.739116f, CurveEditor::triangle, 3},
    };
    for (const auto& h : bell)
    {
        const auto handle = d.editor.getHandle(h.id);
        EXPECT_NEAR(handle.x, h.x, 1e-5) << h.id;
        EXPECT_FLOAT_EQ(handle.y, 0.5f) << h.id;
        EXPECT_EQ(handle.shape, h.shape) << h.id;
        EXPECT_EQ(handle.orientation, h.orientation) << h.id;
        EXPECT_FALSE(handle.selectable) << h.id;
    }
    EXPECT_FALSE(d.editor.hasHandle(E::resonanceHandle));

    // Which extra handles each type has.
    const struct
    {
        const char* name;
        int type;
        bool fixedSlope, atTop;
        // Ids in ascending order, to match the loop that collects them: 8192 and 8193 set the
        // width, 8194 and 8195 the slope below and above, 8196 the resonance. A type has a slope
        // handle on both sides or on one, depending on where its flank lies.
        std::vector<int> extras;
        // Left at 0 in rows without a slope handle, where nothing is compared with it.
        int slopeShape;
    } cases[] = {
        {"bell, fixed slope", E::Bell, true, true, {8192, 8193}, 0},
        {"notch", E::Notch, false, true, {8192, 8193, 8194, 8195}, CurveEditor::triangle},
        {"high shelf", E::HighShelf, false, true, {8194, 8196}, CurveEditor::triangle},
        {"low pass", E::LowPass, false, false, {8194, 8196}, CurveEditor::tee},
        {"low shelf", E::LowShelf, false, true, {8195, 8196}, CurveEditor::triangle},
        {"high pass", E::HighPass, false, true, {8195, 8196}, CurveEditor::triangle},
        {"tilt", E::Tilt, false, true, {8195}, CurveEditor::triangle},
        {"tilt, fixed slope", E::Tilt, true, true, {}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Display one;
        // Switched on for all rows, so a row without 8196 shows that the type has no resonance
        // handle and not that it is hidden.
        one.editor.resonanceHandleVisible = true;
        one.editor.passMarkersAtTop = c.atTop;
        Band b = makeBand(c.type, 1000.0f);
        b.fixedSlope = c.fixedSlope;
        one.editor.setBand(0, b);
        std::vector<int> extras;
        for (int id = 8192; id <= 8196; ++id)
            if (one.editor.hasHandle(id))
                extras.push_back(id);
        EXPECT_EQ(extras, c.extras);
        for (int id : {8194, 8195})
        {
            // Which handles exist was checked just above against the table; this loop compares the
            // shape of those that do.
            if (one.editor.hasHandle(id))
            {
                EXPECT_EQ(one.editor.getHandle(id).shape, c.slopeShape);
            }
        }
    }

    // The resonance handle stands above a boost and below a cut, 4 handle offsets away.
    Display shelf;
    shelf.editor.resonanceHandleVisible = true;
    Band low = makeBand(E::LowShelf, 200.0f, 4.0f);
    // The handle stands at gain plus resonance, away from 0 dB. With +4 and 2 dB that is 6 dB, y
    // 0.8, plus four offsets; with -4 dB it is -6 dB, y 0.2, minus four offsets. The marker is
    // turned round between the two cases.
    low.resonance = 2.0f;
    shelf.editor.setBand(0, low);
    EXPECT_NEAR(shelf.editor.getHandle(E::resonanceHandle).y, 0.8f + 4.0f * 9.0f / 404.0f, 1e-6);
    EXPECT_EQ(shelf.editor.getHandle(E::resonanceHandle).orientation, 2);
    low.gain = -4.0f;
    shelf.editor.setBand(0, low);
    EXPECT_NEAR(shelf.editor.getHandle(E::resonanceHandle).y, 0.2f - 4.0f * 9.0f / 404.0f, 1e-6);
    EXPECT_EQ(shelf.editor.getHandle(E::resonanceHandle).orientation, 0);
}

// ---- curves from the bands ------------------------------------------------------------------------

TEST(EqualizerCurves, SelectedBandCurveIsTheEnginesResponseForEveryTypeAndListenState)
{
    using namespace quen::audio;
    using Response = std::function<quen::audio::Signal<>(const std::vector<float>&)>;
    // Band: 1 kHz, +6 dB, 1.5 octaves, 18 dB/oct (order 3), resonance 2 dB.
    const float f0 = 1000.0f, g = 6.0f, bw = 1.5f, n = 3.0f, r = 2.0f;
    const struct
    {
        const char* name;
        int type;
        // The second function is what a listener hears of the band: a shelf is heard as the pass
        // filter of its own side, a bell or notch as its band, a high or low pass as the part it
        // removes. Band pass and tilt sound the same in both states.
        Response normal, listening;
    } cases[] = {
        {"low shelf", E::LowShelf, [&](auto& f) { return lowShelfResponse(f, g, f0, n, r); },
         [&](auto& f) { return lowPassResponse(f, f0, n, r); }},
        {"bell", E::Bell, [&](auto& f) { return peakResponse(f, g, f0, bw, n); },
         [&](auto& f) { return bandPassResponse(f, f0, bw, n); }},
        {"high shelf", E::HighShelf, [&](auto& f) { return highShelfResponse(f, g, f0, n, r); },
         [&](auto& f) { return highPassResponse(f, f0, n, r); }},
        {"high pass", E::HighPass, [&](auto& f) { return highPassResponse(f, f0, n, r); },
         [&](auto& f) { return lowPassResponse(f, f0, n, r); }},
        {"notch", E::Notch, [&](auto& f) { return bandStopResponse(f, f0, bw, n); },
         [&](auto& f) { return bandPassResponse(f, f0, bw, n); }},
        {"band pass", E::BandPass, [&](auto& f) { return bandPassResponse(f, f0, bw, n); },
         [&](auto& f) { return bandPassResponse(f, f0, bw, n); }},
        {"low pass", E::LowPass, [&](auto& f) { return lowPassResponse(f, f0, n, r); },
         [&](auto& f) { return highPassResponse(f, f0, n, r); }},
        {"tilt", E::Tilt, [&](auto& f) { return tiltResponse(f, g, f0, n); },
         [&](auto& f) { return tiltResponse(f, g, f0, n); }},
    };
    const auto frequencies = columnFrequencies(404);
    for (const auto& c : cases)
        for (bool listen : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (listen ? ", listening" : ""));
            Display d;
            // Maps decibels to y as (dB + 40) / 60, so 0 dB lies at two thirds. The expected y is
            // not held within 0 .. 1: a high pass far below its corner comes out negative, and a
            // curve clamped to the display would fail.
            d.editor.setGainRange({-40.0f, 20.0f});
            Band b = makeBand(c.type, f0, g);
            b.bandwidth = bw;
            // The engine functions take an order and the band a slope; one order is 6 dB/oct, so
            // order 3 becomes 18 dB/oct.
            b.slope = 6.0f * n;
            b.resonance = r;
            b.listen = listen;
            d.editor.setBand(0, b);
            const Curve curve = d.editor.getCurve(E::selectedBandCurveId);
            // Stops the test here on a wrong size, because the loop below indexes up to point 403.
            ASSERT_EQ(curve.points.size(), 404);
            const quen::audio::Signal<> expected = (listen ? c.listening : c.normal)(frequencies);
            // Both ends, and columns on either side of 1 kHz, which falls between columns 228 and
            // 229; 180 and 250 look at the flanks near it.
            for (int i : {0, 101, 180, 202, 250, 303, 403})
            {
                EXPECT_FLOAT_EQ(curve.points[i].x, static_cast<float>(i) / 404.0f);
                // The response is a linear magnitude, so it is turned into decibels before the
                // range is applied.
                const float db = 20.0f * std::log10(expected.getReadPointer(0)[i]);
                EXPECT_NEAR(curve.points[i].y, (db + 40.0f) / 60.0f, 1e-4) << i;
            }
            EXPECT_EQ(curve.lineThickness, 0.5f);
            // From 0 dB (y 2/3 of this range) while playing, from the bottom while listening.
            EXPECT_FLOAT_EQ(curve.fillBaseline, listen ? 0.0f : 40.0f / 60.0f);
        }
}

TEST(EqualizerCurves, SumsFollowChannelsListeningAndBypass)
{
    // The mid sum, 4100, is drawn whenever there are bands and none of them listens, even if the
    // band is on the left channel alone. The other sums appear when a band uses their channel,
    // left and right together.
    const std::vector<int> selectedAndMid{4096, 4100};
    const struct
    {
        const char* name;
        std::vector<Band> bands;
        std::vector<int> curves;
    } cases[] = {
        {"no bands", {}, {}},
        {"one band on all channels", {makeBand(E::Bell, 1000.0f, 3.0f)}, selectedAndMid},
        {"a side band adds the side sum",
         {makeBand(E::Bell, 1000.0f, 3.0f), [] { Band b = makeBand(E::Bell, 300.0f); b.channel = E::sideChannel; return b; }()},
         {4096, 4099, 4100}},
        {"a left band adds left and right",
         {[] { Band b = makeBand(E::Bell, 300.0f); b.channel = E::leftChannel; return b; }()},
         {4096, 4097, 4098, 4100}},
        {"listening removes every sum",
         {makeBand(E::Bell, 1000.0f, 3.0f), [] { Band b = makeBand(E::HighPass, 300.0f); b.channel = E::sideChannel; b.listen = true; return b; }()},
         {4096}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Display d;
        for (std::size_t i = 0; i < c.bands.size(); ++i)
            d.editor.setBand(static_cast<int>(i), c.bands[i]);
        std::vector<int> curves;
        // The filter keeps other curves, such as the Nyquist shade, out of the comparison. The
        // tables list ids in the ascending order in which the editor returns them.
        for (int id : d.editor.getCurveIds())
            if (id >= 4096 && id <= 4100)
                curves.push_back(id);
        EXPECT_EQ(curves, c.curves);
    }

    // The mid sum multiplies a band on all channels fully and a left band at half weight; a
    // bypassed band does not count.
    Display d;
    // With a plain bell, a left shelf and a bypassed cut, each of the three rules shows in the
    // result: were the -9 dB bell counted, the sums near 5 kHz would drop clearly.
    d.editor.setBand(0, makeBand(E::Bell, 1000.0f, 6.0f));
    Band left = makeBand(E::LowShelf, 200.0f, 6.0f);
    left.channel = E::leftChannel;
    d.editor.setBand(1, left);
    d.editor.setBand(2, [] { Band b = makeBand(E::Bell, 5000.0f, -9.0f); b.bypass = true; return b; }());
    const auto f = columnFrequencies(404);
    // 1 octave and order 2 are the band's defaults, 12 dB/oct being two orders of 6. The same goes
    // for the resonance of 0 in the shelf.
    const Signal bell = quen::audio::peakResponse(f, 6.0f, 1000.0f, 1.0f, 2.0f);
    const Signal shelf = quen::audio::lowShelfResponse(f, 6.0f, 200.0f, 2.0f, 0.0f);
    const Curve mid = d.editor.getCurve(E::midSumCurveId);
    const Curve leftSum = d.editor.getCurve(E::leftSumCurveId);
    for (int i : {50, 150, 250, 350})
    {
        const float b = bell.getReadPointer(0)[i], s = shelf.getReadPointer(0)[i];
        // Half weight is the mean of the filtered and the untouched side, (s + 1) / 2, in linear
        // terms and not in decibels. Deep in the +6 dB shelf s is about 2, so the mid gain is
        // about 1.5, or 3.5 dB, while the left sum shows the full 6 dB.
        EXPECT_NEAR(mid.points[i].y, d.editor.gainToY(20.0f * std::log10(b * (s + 1.0f) / 2.0f)), 1e-5) << i;
        EXPECT_NEAR(leftSum.points[i].y, d.editor.gainToY(20.0f * std::log10(b * s)), 1e-5) << i;
    }
    EXPECT_EQ(leftSum.lineColour, juce::Colour(0x80ff0000u));
    EXPECT_EQ(d.editor.getCurve(E::rightSumCurveId).lineColour, juce::Colour(0x80008000u));
    EXPECT_EQ(mid.fillBaseline, 0.0f);

    // A client's colour recomputes the curves.
    d.editor.setColour(E::sumCurveColourId, juce::Colour(0xff123456u));
    EXPECT_EQ(d.editor.getCurve(E::midSumCurveId).lineColour, juce::Colour(0xff123456u));

    // Only bypassed bands: a flat 0 dB sum; a bypassed selected band is drawn in translucent white
    // by a theme.
    uitest::TestTheme theme;
    Display off;
    off.editor.setLookAndFeel(&theme);
    off.editor.setBand(0, [] { Band b = makeBand(E::Bell, 1000.0f, 6.0f); b.bypass = true; return b; }());
    // A product over no active bands is 1, which is 0 dB and y 0.5 on the default range. The curve
    // stays and is flat; it does not disappear.
    for (const auto& p : off.editor.getCurve(E::midSumCurveId).points)
        ASSERT_FLOAT_EQ(p.y, 0.5f);
    EXPECT_EQ(off.editor.getCurve(E::selectedBandCurveId).lineColour, juce::Colour(0x80ffffffu));
    off.editor.setLookAndFeel(nullptr);
}

TEST(EqualizerCurves, SpectrumShadeAndGrid)
{
    Display d;
    // A flat spectrum at -45 dB sits in the middle of -90 .. 0 dB; a level range with equal ends
    // puts it in the middle too instead of dividing by zero.
    const Signal flat(2, 1024, std::pow(10.0f, -45.0f / 20.0f));
    d.editor.setSpectrum(0, flat, d.editor.getLevelRange(), 48000.0, juce::Colours::red, juce::Colours::red, 1.5f);
    Curve spectrum = d.editor.getCurve(0);
    ASSERT_GT(spectrum.points.size(), 100);
    // Several bins can share a pixel column at the high end, so the curve may have fewer points
    // than bins but no more than the display has columns.
    EXPECT_LE(spectrum.points.size(), 404);
    EXPECT_NEAR(spectrum.points[0].x, 0.0f, 1e-6);
    for (const auto& p : spectrum.points)
        ASSERT_NEAR(p.y, 0.5f, 1e-5);
    // The same id again replaces the earlier spectrum. Here top minus bottom of the range is 0,
    // the case that would otherwise divide by zero.
    d.editor.setSpectrum(0, flat, {-20.0f, -20.0f}, 48000.0, juce::Colours::red, juce::Colours::red, 1.5f);
    for (const auto& p : d.editor.getCurve(0).points)
        ASSERT_EQ(p.y, 0.5f);
    // An empty signal is the way to remove a spectrum; the curve goes away and does not stay
    // behind with its old points.
    d.editor.setSpectrum(0, Signal(), d.editor.getLevelRange(), 48000.0, juce::Colours::red, juce::Colours::red, 1.5f);
    EXPECT_FALSE(d.editor.hasCurve(0));

    // The shade: none without a sample rate; from 22050 Hz up at 44.1 kHz on a range to 48 kHz.
    d.editor.setFrequencyRange({20.0f, 48000.0f});
    EXPECT_FALSE(d.editor.hasCurve(E::nyquistCurveId));
    // A plain field as well, so the shade has to be updated by hand after it. Half of 44.1 kHz is
    // 22050 Hz, inside the range to 48 kHz.
    d.editor.sampleRate = 44100.0;
    d.editor.updateNyquistShade();
    ASSERT_TRUE(d.editor.hasCurve(E::nyquistCurveId));
    // Half of 96 kHz is 48 kHz, exactly the end of the range, so nothing is left to shade and the
    // earlier curve has to be taken away.
    d.editor.sampleRate = 96000.0;
    d.editor.updateNyquistShade();
    EXPECT_FALSE(d.editor.hasCurve(E::nyquistCurveId));

    // Grid: decade lines from the range, gain lines from a positive step only.
    d.editor.setFrequencyRange({20.0f, 20000.0f});
    // Counted by decade: 20 to 90 Hz give 8 lines, 100 to 900 Hz 9, 1 to 9 kHz 9, and 10 kHz one,
    // 27 in all. The end at 20 kHz gets no line. Index 9 is then 200 Hz.
    EXPECT_EQ(d.editor.getXGridValues().size(), 27u);
    EXPECT_FLOAT_EQ(d.editor.getXGridValues()[0], d.editor.frequencyToX(20.0f));
    EXPECT_FLOAT_EQ(d.editor.getXGridValues()[9], 1.0f / 3.0f); // 200 Hz
    EXPECT_EQ(d.editor.getYGridValues().size(), 11u);
    // The step is a fraction of the height, not a number of decibels. Multiples of 0.125 strictly
    // between 0 and 1 run from 0.125 to 0.875, which makes 7; the edges get no line.
    d.editor.setGridStep(0.125f);
    EXPECT_EQ(d.editor.getYGridValues().size(), 7u);
    // NaN is in the list because a test for "less than or equal to zero" is false for it and would
    // let it through. A refused step leaves both the stored value and the lines as they were.
    for (float refused : {0.0f, -0.25f, std::numeric_limits<float>::quiet_NaN()})
    {
        d.editor.setGridStep(refused);
        EXPECT_EQ(d.editor.getGridStep(), 0.125f);
        EXPECT_EQ(d.editor.getYGridValues().size(), 7u);
    }
    d.editor.setFrequencyGridVisible(false);
    d.editor.updateGrid();
    EXPECT_TRUE(d.editor.getXGridValues().empty());

    // The gain axis gets the editor's labels.
    Axis gainAxis;
    gainAxis.setBounds(0, 0, 44, 1000);
    // The axis stays owned by the test; the editor gets a pointer and writes ticks to it when the
    // range is set, even though this range is the one it has already.
    d.editor.gainAxis = &gainAxis;
    d.editor.setGainRange({-10.0f, 10.0f});
    std::vector<std::string> labels;
    for (const auto& t : gainAxis.getTicks())
        labels.push_back(t.text.toStdString());
    // Twelve equal parts of 20 dB, about 1.67 dB each, rounded to whole numbers: -10, -8.33, -6.67
    // become -10, -8, -7. The labels do not follow the grid step of 0.125 set above.
    EXPECT_EQ(labels, (std::vector<std::string>{"-10", "-8", "-7", "-5", "-3", "-2", "0", "2", "3", "5", "7", "8", "10"}));
}

// ---- mouse and wheel ------------------------------------------------------------------------------

namespace
{
struct EqMouseCase
{
    const char* name;
    // Whether the keyboard strip is shown, which changes what a press near the bottom edge means.
    bool keyboard;
    std::vector<MouseStep> steps;
    // The full list in order, compared as a whole, so an extra or repeated notification fails a
    // case just as a missing one does.
    std::vector<std::string> events;
};

class EqualizerMouse : public ::testing::TestWithParam<EqMouseCase>
{
};

// Bell 0 (selected) at 1 kHz, 0 dB: pixel (229, 84). High pass 1 at 100 Hz: pixel (94, 1), a
// triangle reaching 24 pixels down. Bell 8191 at 5 kHz, +5 dB: pixel (323, 42).
constexpr int bellX = 229, bellY = 84, passX = 94, passY = 10, lastX = 323, lastY = 42;
} // namespace

TEST_P(EqualizerMouse, GesturesNotifyTheClientInOrder)
{
    const auto& c = GetParam();
    Display d;
    d.editor.keyboardVisible = c.keyboard;
    // Stored first, so that it is the selected band when the gesture starts; cases that expect no
    // "selected" event depend on this.
    d.editor.setBand(0, makeBand(E::Bell, 1000.0f));
    d.editor.setBand(1, makeBand(E::HighPass, 100.0f));
    d.editor.setBand(8191, makeBand(E::Bell, 5000.0f, 5.0f));
    // The table uses fixed pixels. If the size or the mapping changes, the test stops here instead
    // of pressing beside the handles.
    ASSERT_EQ(pixelOf(d.editor, 0), juce::Point<int>(bellX, bellY));
    ASSERT_EQ(pixelOf(d.editor, 8191), juce::Point<int>(lastX, lastY));
    // Storing the bands has produced events of its own; they go, so that the list holds the
    // gesture's alone.
    d.client.events.clear();

    curvetest::MouseDriver mouse(d.editor);
    for (const auto& step : c.steps)
        mouse.run(step);
    EXPECT_EQ(d.client.events, c.events);
}

// A dragged handle goes to the pointer itself and does not keep the distance at which it was
// grabbed. Pixel (260, 40) is x 259 / 403 = 0.6427, or 1694.6 Hz, and y 1 - 39 / 167 = 0.766, or
// 5.3 dB. For the same reason the high pass dragged straight down ends at 98.5 Hz: pixel 94 lies
// just left of its true centre. A drag reports once per move and once more at the release.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EqualizerMouse,
    ::testing::Values(
        EqMouseCase{"PressOnTheSelectedBand", false, {at(MouseStep::down, bellX, bellY), at(MouseStep::up, bellX, bellY)}, {}},
        EqMouseCase{"PressSelectsAnotherBand",
                    false,
                    {at(MouseStep::down, passX, passY), at(MouseStep::up, passX, passY)},
                    {"selected 1"}},
        // Band 8191 is stored and drawn, but a press does not select it.
        EqMouseCase{"PressOnBand8191", false, {at(MouseStep::down, lastX, lastY), at(MouseStep::up, lastX, lastY)}, {}},
        EqMouseCase{"DragABell",
                    false,
                    {at(MouseStep::down, bellX, bellY), at(MouseStep::drag, 260, 40), at(MouseStep::up, 260, 40)},
                    {"changed 0 1694.6 5.3 1.00 12.0", "changed 0 1694.6 5.3 1.00 12.0"}},
        // Pass types keep 0 dB whatever the vertical move.
        EqMouseCase{"DragAHighPassDown",
                    false,
                    {at(MouseStep::down, passX, passY), at(MouseStep::drag, passX, 120), at(MouseStep::up, passX, 120)},
                    {"selected 1", "changed 1 98.5 0.0 1.00 12.0", "changed 1 98.5 0.0 1.00 12.0"}},
        // Modifier presses are momentary: the release asks for the states before the press.
        EqMouseCase{"ShiftPressBypasses",
                    false,
                    {at(MouseStep::down, bellX, bellY, curvetest::shift), at(MouseStep::up, bellX, bellY)},
                    {"monitor 0 1", "changed 0 1000.0 0.0 1.00 12.0 B", "monitor 0 0", "changed 0 1000.0 0.0 1.00 12.0"}},
        EqMouseCase{"CtrlPressListens",
                    false,
                    {at(MouseStep::down, bellX, bellY, curvetest::ctrl), at(MouseStep::up, bellX, bellY)},
                    {"monitor 1 0", "changed 0 1000.0 0.0 1.00 12.0 L", "monitor 0 0", "changed 0 1000.0 0.0 1.00 12.0"}},
        EqMouseCase{"RightButtonListens",
                    false,
                    {at(MouseStep::down, bellX, bellY, curvetest::rightButton), at(MouseStep::up, bellX, bellY)},
                    {"monitor 1 0", "changed 0 1000.0 0.0 1.00 12.0 L", "monitor 0 0", "changed 0 1000.0 0.0 1.00 12.0"}},
        EqMouseCase{"CtrlShiftPressAsksNothing",
                    false,
                    {at(MouseStep::down, bellX, bellY, juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier)),
                     at(MouseStep::up, bellX, bellY)},
                    {}},
        EqMouseCase{"CtrlDuringADragListensUntilRelease",
                    false,
                    {at(MouseStep::down, bellX, bellY), at(MouseStep::drag, 260, 40), at(MouseStep::modifiers, 260, 40, curvetest::ctrl),
                     at(MouseStep::up, 260, 40)},
                    {"changed 0 1694.6 5.3 1.00 12.0", "changed 0 1694.6 5.3 1.00 12.0", "monitor 1 0",
                     "changed 0 1694.6 5.3 1.00 12.0 L", "monitor 0 0", "changed 0 1694.6 5.3 1.00 12.0"}},
        // Before a drag passes the threshold, modifier changes ask nothing.
        EqMouseCase{"CtrlBeforeTheDragAsksNothing",
                    false,
                    {at(MouseStep::down, bellX, bellY), at(MouseStep::modifiers, bellX, bellY, curvetest::ctrl), at(MouseStep::up, bellX, bellY)},
                    {}},
        EqMouseCase{"WheelWidensABell",
                    false,
                    {wheel(0.0f, 0.5f)},
                    {"gesture begin 0", "changed 0 1000.0 0.0 1.25 12.0", "gesture end 0", "changed 0 1000.0 0.0 1.25 12.0"}},
        EqMouseCase{"SidewaysWheelSteepensABell",
                    false,
                    {wheel(0.5f, 0.0f)},
                    {"gesture begin 0", "changed 0 1000.0 0.0 1.00 15.0", "gesture end 0", "changed 0 1000.0 0.0 1.00 15.0"}},
        EqMouseCase{"ShiftWheelRaisesABell",
                    false,
                    {wheel(0.0f, 0.5f, curvetest::shift)},
                    {"gesture begin 0", "changed 0 1000.0 0.5 1.00 12.0", "gesture end 0", "changed 0 1000.0 0.5 1.00 12.0"}},
        EqMouseCase{"CtrlWheelSteepensABell",
                    false,
                    {wheel(0.0f, -0.5f, curvetest::ctrl)},
                    {"gesture begin 0", "changed 0 1000.0 0.0 1.00 9.0", "gesture end 0", "changed 0 1000.0 0.0 1.00 9.0"}},
        EqMouseCase{"WheelSteepensAHighPass",
                    false,
                    {at(MouseStep::down, passX, passY), at(MouseStep::up, passX, passY), wheel(0.0f, 0.5f)},
                    {"selected 1", "gesture begin 1", "changed 1 100.0 0.0 1.00 15.0", "gesture end 1",
                     "changed 1 100.0 0.0 1.00 15.0"}},
        EqMouseCase{"DoubleClickOnABand",
                    false,
                    {at(MouseStep::down, bellX, bellY), at(MouseStep::up, bellX, bellY), at(MouseStep::doubleClick, bellX, bellY)},
                    {"double 0"}},
        EqMouseCase{"DoubleClickOnTheBackground",
                    false,
                    {at(MouseStep::down, 350, 150), at(MouseStep::up, 350, 150), at(MouseStep::doubleClick, 350, 150)},
                    {"add 7925.8 -7.8"}},
        // A press on the keyboard strip offers the selected band the note's frequency (B5 here) and
        // stores nothing itself.
        EqMouseCase{"KeyboardPressOffersTheNote",
                    true,
                    {at(MouseStep::down, 229, 160), at(MouseStep::up, 229, 160)},
                    {"changed 0 987.8 0.0 1.00 12.0"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(EqualizerListeners, AClientOfBothKindsJoinsBothLists)
{
    // Two separate interfaces with their own lists: drag starts come from the general curve
    // editor, selections from the equaliser. The object is handed over by its equaliser side alone
    // and has to be found for both.
    struct Both : CurveEditor::Listener, EqualizerCurveEditor::Listener
    {
        std::vector<std::string> calls;
        void handleDragStarted(CurveEditor*, int id, CurveEditor::Handle&) override
        {
            calls.push_back("started " + std::to_string(id));
        }
        void bandSelected(E*, int id) override { calls.push_back("selected " + std::to_string(id)); }
    } both;
    E editor;
    // Same size as the other displays, so that passX and passY hit the high pass here too.
    editor.setBounds(0, 0, 404, 168);
    editor.addListener(static_cast<E::Listener*>(&both));
    editor.addListener(static_cast<E::Listener*>(&both)); // once only
    editor.setBand(0, makeBand(E::Bell, 1000.0f));
    editor.setBand(1, makeBand(E::HighPass, 100.0f));
    curvetest::MouseDriver mouse(editor);
    mouse.run(at(MouseStep::down, passX, passY));
    // A single "selected 1" shows that the second registration was ignored. The selection comes
    // before the drag start, so a client knows the new band when the drag begins.
    EXPECT_EQ(both.calls, (std::vector<std::string>{"selected 0", "selected 1", "started 1"}));
}

TEST(EqualizerDrag, ExtraHandlesSetWidthSlopeAndResonance)
{
    // Dragging the upper width handle of a 1 kHz bell to about 2 kHz gives about 2 octaves (the
    // ratio 2 is each edge's distance from the centre); the lower one to about 500 Hz as well.
    const struct
    {
        const char* name;
        int handle;
        float targetHz;
        // A pointer to member, so one loop can check the width in some rows and the slope in
        // others.
        float Band::*field;
        // The mouse moves in whole pixels, and one pixel is about 1.7 % in frequency, or 0.025
        // octave. A width counts that twice, once per edge, so half a pixel of rounding fits well
        // within 0.06.
        float expected, tolerance;
    } cases[] = {
        {"upper width", E::upperBandwidthHandle, 2000.0f, &Band::bandwidth, 2.0f, 0.06f},
        {"lower width", E::lowerBandwidthHandle, 500.0f, &Band::bandwidth, 2.0f, 0.06f},
        // The slope handles measure from the band's edges (707 and 1414 Hz): 12 / (4 - 1) dB/oct at
        // four times as far.
        {"upper slope", E::upperSlopeHandle, 5657.0f, &Band::slope, 4.0f, 0.2f},
        {"lower slope", E::lowerSlopeHandle, 176.8f, &Band::slope, 4.0f, 0.2f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Display d;
        d.editor.setBand(0, makeBand(E::Bell, 1000.0f));
        curvetest::MouseDriver mouse(d.editor);
        const auto from = pixelOf(d.editor, c.handle);
        const bool upper = c.handle == E::upperBandwidthHandle || c.handle == E::upperSlopeHandle;
        // The handle stands one offset outside the frequency it stands for. The offset is added
        // for an upper handle and taken away for a lower one, so that the frequency read back is
        // the target and not the pointer's own.
        const float x = d.editor.frequencyToX(c.targetHz) + (upper ? 1.0f : -1.0f) * d.editor.getHandleOffset();
        const int px = juce::roundToInt(d.editor.valueToX(x));
        mouse.run(at(MouseStep::down, from.x, from.y));
        mouse.run(at(MouseStep::drag, px, from.y));
        EXPECT_NEAR(d.editor.getBand(0).*c.field, c.expected, c.tolerance);
        // The handle snaps to what the band now is.
        EXPECT_NEAR(d.editor.getHandle(c.handle).x, x, 2.0f / 403.0f);
        mouse.run(at(MouseStep::up, px, from.y));
    }

    // A slope handle dragged onto (or past) its reference frequency asks for an infinite slope;
    // the client bounds it.
    Display d;
    // Pixel 100 is about 109 Hz, far left of the upper edge at 1414 Hz from which this handle
    // measures. No finite slope fits there, so the editor proposes infinity and the client's
    // std::min brings it to 48.
    d.client.maximumSlope = 48.0f;
    d.editor.setBand(0, makeBand(E::Bell, 1000.0f));
    curvetest::MouseDriver mouse(d.editor);
    const auto slope = pixelOf(d.editor, E::upperSlopeHandle);
    mouse.run(at(MouseStep::down, slope.x, slope.y));
    mouse.run(at(MouseStep::drag, 100, slope.y));
    EXPECT_EQ(d.editor.getBand(0).slope, 48.0f);
    mouse.run(at(MouseStep::up, 100, slope.y));

    // The resonance handle of a +4 dB low shelf dragged to the height of 7 dB: 3 dB resonance.
    Display shelf;
    shelf.editor.resonanceHandleVisible = true;
    shelf.editor.setBand(0, makeBand(E::LowShelf, 200.0f, 4.0f));
    curvetest::MouseDriver shelfMouse(shelf.editor);
    const auto res = pixelOf(shelf.editor, E::resonanceHandle);
    // The target is built as the editor places the handle: the height of gain plus resonance, then
    // four offsets further from 0 dB. At 7 dB over a gain of 4 dB, 3 dB are left for the
    // resonance.
    const int py = juce::roundToInt(shelf.editor.valueToY(shelf.editor.gainToY(7.0f) + 4.0f * shelf.editor.getHandleOffset()));
    shelfMouse.run(at(MouseStep::down, res.x, res.y));
    shelfMouse.run(at(MouseStep::drag, res.x, py));
    // One pixel is 20 / 167 = 0.12 dB, so rounding to the nearest costs at most 0.06 dB.
    EXPECT_NEAR(shelf.editor.getBand(0).resonance, 3.0f, 0.1f);
    EXPECT_FLOAT_EQ(shelf.editor.getBand(0).gain, 4.0f);

    // A high pass dragged down keeps its handle at the top.
    Display pass;
    pass.editor.setBand(1, makeBand(E::HighPass, 100.0f));
    curvetest::MouseDriver passMouse(pass.editor);
    passMouse.run(at(MouseStep::down, passX, passY));
    // Moves sideways as well as down: the frequency may follow, but neither the marker's height
    // nor the stored gain may.
    passMouse.run(at(MouseStep::drag, passX + 20, 150));
    EXPECT_EQ(pass.editor.getHandle(1).y, 1.0f);
    EXPECT_EQ(pass.editor.getBand(1).gain, 0.0f);
}

// ---- read-out texts -------------------------------------------------------------------------------

namespace
{
struct ReadoutCase
{
    const char* name;
    Band band;
    int handle; // pressed: the band (0) or one of its extra handles
    const char* text;
    // The expected text under the German locale and translation. Numbers keep the decimal point,
    // so a row differs from the English text in the word for octave at most.
    const char* german;
};

// Works on its own copy and returns it, so a row can set a field that makeBand has no parameter
// for inside the table's initialiser.
Band with(Band b, std::function<void(Band&)> change)
{
    change(b);
    return b;
}

// Other tests pick rows 3 and 4 by index for the width and slope units, so new rows belong at the
// end. The note named is the nearest one: 1000 Hz lies closest to B5 at 987.8 Hz. 25 Hz lies below
// A0 at 27.5 Hz and gets none.
const ReadoutCase readoutCases[] = {
    {"bell", makeBand(E::Bell, 1000.0f, -3.0f), 0, "1000.0 Hz (B5), -3.0 dB", "1000.0 Hz (B5), -3.0 dB"},
    {"high pass", makeBand(E::HighPass, 440.0f), 0, "440.0 Hz (A4)", "440.0 Hz (A4)"},
    {"below A0: no note", makeBand(E::LowShelf, 25.0f, 1.3f), 0, "25.0 Hz, 1.3 dB", "25.0 Hz, 1.3 dB"},
    {"width", with(makeBand(E::Bell, 1000.0f), [](Band& b) { b.bandwidth = 1.5f; }), E::upperBandwidthHandle,
     "1.50 oct.", "1.50 Okt."},
    {"slope", with(makeBand(E::HighShelf, 1000.0f), [](Band& b) { b.slope = 18.0f; }), E::lowerSlopeHandle,
     "18.0 dB / oct.", "18.0 dB / Okt."},
    {"resonance", with(makeBand(E::LowPass, 1000.0f), [](Band& b) { b.resonance = 2.5f; }), E::resonanceHandle,
     "2.5 dB", "2.5 dB"},
};

// A new display per row, so no text is carried over. The button is still down when the text is
// read, and which quantity it shows depends on the handle that was pressed.
std::string pressAndRead(const ReadoutCase& c)
{
    Display d;
    // Set before the band is stored, so that the handle of the resonance row exists when its pixel
    // is asked for.
    d.editor.resonanceHandleVisible = true;
    d.editor.setBand(0, c.band);
    curvetest::MouseDriver mouse(d.editor);
    const auto p = pixelOf(d.editor, c.handle);
    mouse.run(at(MouseStep::down, p.x, p.y));
    return d.editor.getReadoutText().toStdString();
}

// A German numeric locale (decimal comma) for the test's process, made with localedef when the
// system has none; restored afterwards.
class GermanNumbers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only number formatting is switched; messages and sorting keep their locale. setlocale
        // returns null when the locale is not installed.
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr)
            return check();
        // One made earlier in the build folder, or made now.
        const juce::File folder = juce::File(RECLARUS_UI_SCREENSHOT_DIR).getParentDirectory().getChildFile("locale");
        ::setenv("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        {
            // localedef does not create missing parent folders for its output.
            folder.createDirectory();
            // The path is quoted for the shell because the build folder may have spaces in its
            // name.
            const auto command = "localedef -i de_DE -f UTF-8 '" + folder.getChildFile("de_DE.UTF-8").getFullPathName() +
                                 "' >/dev/null 2>&1";
            if (std::system(command.toRawUTF8()) == 0)
                std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
        // The result is judged by how a number prints and not by the return values above, so every
        // way through SetUp ends in this one check.
        check();
    }
    // GTEST_SKIP leaves this function but not its caller, so the call has to be the last thing
    // SetUp does on either path. A skip raised during SetUp keeps the test body from running.
    void check()
    {
        // What the locale does to C formatting (and did to the read-out when it formatted through it).
        if (juce::String::formatted("%.1f", 440.0) != "440,0")
            GTEST_SKIP() << "no German numeric locale on this system";
    }
    void TearDown() override
    {
        // "C" is the locale a C++ program starts with. TearDown also runs after a skip, so the
        // tests that follow in the same process find the decimal point and no translation.
        std::setlocale(LC_NUMERIC, "C");
        juce::LocalisedStrings::setCurrentMappings(nullptr);
    }
};
} // namespace

TEST(EqualizerReadout, TextsOfThePressedHandle)
{
    for (const auto& c : readoutCases)
        EXPECT_EQ(pressAndRead(c), c.text) << c.name;

    // Pressing the background keeps the text of the last band; no selected band: empty.
    Display d;
    EXPECT_EQ(d.editor.getReadoutText(), "");
    // The note name starts at A0, and zero has no logarithm to derive a note from; both cases fall
    // back to the plain frequency.
    EXPECT_EQ(d.editor.frequencyText(25.0f), "25.0 Hz");
    EXPECT_EQ(d.editor.frequencyText(261.63f), "261.6 Hz (C4)");
    EXPECT_EQ(d.editor.frequencyText(0.0f), "0.0 Hz");
}

TEST_F(GermanNumbers, NumbersKeepTheirPointAndOnlyUnitsAreTranslated)
{
    // JUCE takes ownership of the object and deletes it when other mappings are set, which
    // TearDown does. The flag false keeps the lookup of keys case-sensitive.
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
        "language: German\n\"oct.\" = \"Okt.\"\n\"dB / oct.\" = \"dB / Okt.\"\n\"dB\" = \"dB\"\n", false));
    for (const auto& c : readoutCases)
        EXPECT_EQ(pressAndRead(c), c.german) << c.name;

    // The crosshair's text too.
    Display d;
    d.editor.crosshairEnabled = true;
    // Chosen to give round values: y 0.75 is 0.75 * 20 - 10 = 5 dB, and 440 Hz is exactly A4. No
    // band is stored, so the text can come from the pointer alone.
    const juce::Point<float> p(d.editor.valueToX(d.editor.frequencyToX(440.0f)), d.editor.valueToY(0.75f));
    // Calls the handler directly with a hand-made event, with Alt held and no click or drag, so no
    // window or real pointer is needed.
    d.editor.mouseMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, curvetest::alt,
                                        juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &d.editor,
                                        &d.editor, juce::Time(), p, juce::Time(), 0, false));
    EXPECT_EQ(d.editor.getReadoutText(), "440.0 Hz (A4), 5.0 dB");
}

TEST_F(GermanNumbers, ATranslatedUnitIsTextNotAFormat)
{
    // A hostile or careless translation file: conversions in a unit stay as they are.
    juce::LocalisedStrings::setCurrentMappings(
        new juce::LocalisedStrings("\"oct.\" = \"%n%s%s Okt.\"\n\"dB / oct.\" = \"%99999d\"\n", false));
    // The unit is joined to the finished number. Used as a format, %n and %s would reach for
    // arguments that nobody passed, and %99999d would pad to a huge width.
    EXPECT_EQ(pressAndRead(readoutCases[3]), "1.50 %n%s%s Okt.");
    EXPECT_EQ(pressAndRead(readoutCases[4]), "18.0 %99999d");
}

// ---- pixels ---------------------------------------------------------------------------------------

TEST(EqualizerPixels, NyquistShadeTintsRightOfHalfTheSampleRate)
{
    Display d;
    // With background, outline and grid all black, any other colour in the picture comes from the
    // shade.
    for (int id : {CurveEditor::backgroundColourId, CurveEditor::outlineColourId, CurveEditor::gridColourId})
        d.editor.setColour(id, juce::Colours::black);
    d.editor.setFrequencyGridVisible(false);
    // The step is a fraction of the height, so the first line would lie at 2, outside 0 .. 1.
    d.editor.setGridStep(2.0f); // no gain lines
    d.editor.sampleRate = 44100.0;
    // Setting the range refreshes the shade too, so the sample rate has to be in place first; then
    // no separate update is needed.
    d.editor.setFrequencyRange({20.0f, 48000.0f});
    const auto image = uitest::snapshot(d.editor);
    // 22050 Hz lies at x 0.9001 of the range: pixel 363.7.
    const juce::Colour tint(0xff330000u);
    // The boxes stop short of the edge at 363.7 on both sides, at 366 and at 360, so the blended
    // column between them is not counted. Both counts equal the full area: no pixel may deviate by
    // more than the tolerance.
    EXPECT_EQ(uitest::countPixels(image, {366, 5, 30, 150}, tint, 2), 30 * 150);
    EXPECT_EQ(uitest::countPixels(image, {5, 5, 355, 150}, juce::Colours::black, 0), 355 * 150);
}

TEST(EqualizerPixels, PictureOfTheDisplayWithBandsAndSpectra)
{
    // The product's display: 404 x 168, five bands, three spectra, the keyboard strip and the shade
    // above half of 44.1 kHz, under the dark theme.
    Display d;
    DarkTheme theme;
    d.editor.setLookAndFeel(&theme);
    d.editor.keyboardVisible = true;
    // Before the range, so that setting the range to 24 kHz draws the shade from 22050 Hz.
    d.editor.sampleRate = 44100.0;
    d.editor.setFrequencyRange({20.0f, 24000.0f});
    d.editor.setGridStep(0.125f);

    const int bins = 1025;
    // Level is the value at 100 Hz and tilt the fall per octave: with -20 and 3 a spectrum is at
    // -23 dB at 200 Hz before the wobble. The channel number shifts the phase of the wobble, so
    // left and right differ.
    const auto spectrum = [&](float tilt, float level, float wobble) {
        Signal s(2, bins);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < bins; ++i)
            {
                // Bin 0 is 0 Hz, whose logarithm is minus infinity; the floor of 20 Hz keeps it
                // and the lowest bins finite. The last bin, 1024, is 22050 Hz.
                const float hz = std::max(static_cast<float>(i) * 22050.0f / static_cast<float>(bins - 1), 20.0f);
                const float db = level - tilt * std::log2(hz / 100.0f) + wobble * std::sin(static_cast<float>(i) * 0.37f + static_cast<float>(c));
                s.getWritePointer(c)[i] = std::pow(10.0f, db / 20.0f);
            }
        return s;
    };
    const auto levels = d.editor.getLevelRange();
    d.editor.setSpectrum(0, spectrum(3.0f, -20.0f, 4.0f), levels, 44100.0, juce::Colour(0u), juce::Colour(0x80bbac60u), 1.5f);
    d.editor.setSpectrum(1, spectrum(3.5f, -28.0f, 3.0f), levels, 44100.0, juce::Colour(0u), juce::Colour(0x80a0a0a0u), 1.5f);
    d.editor.setSpectrum(2, spectrum(4.0f, -40.0f, 2.0f), levels, 44100.0, juce::Colour(0xffeeac18u), juce::Colour(0u), 1.5f);

    // Stored before band 0 on purpose: the first band with a handle is selected, so this bell gets
    // the extra handles and the curve of its own.
    d.editor.setBand(1, makeBand(E::Bell, 800.0f, -4.0f, juce::Colour(0xff40c0ffu)));
    d.editor.setBand(0, makeBand(E::LowShelf, 120.0f, 5.0f, juce::Colour(0xffff8040u)));
    d.editor.setBand(2, makeBand(E::Bell, 3000.0f, 6.0f, juce::Colour(0xff80ff80u)));
    d.editor.setBand(3, makeBand(E::HighShelf, 9000.0f, -3.0f, juce::Colour(0xffff60c0u)));
    d.editor.setBand(4, makeBand(E::HighPass, 40.0f, 0.0f, juce::Colour(0xffc0c0ffu)));
    // Press the selected bell so that its read-out shows.
    curvetest::MouseDriver mouse(d.editor);
    const auto p = pixelOf(d.editor, 1);
    // Left pressed, without a release, so that picture and text are taken in the middle of the
    // gesture.
    mouse.run(at(MouseStep::down, p.x, p.y));

    const auto image = uitest::snapshot(d.editor);
    // Saved before the checks, so the picture can be looked at when one of them fails.
    const auto file = uitest::saveScreenshot(image, "equalizer_display");
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(d.editor.getReadoutText(), "800.0 Hz (G5), -4.0 dB");
    // The keyboard strip's white keys along the bottom.
    EXPECT_GT(uitest::countPixels(image, {0, 168 - 12, 404, 10}, juce::Colours::white, 4), 1000);
    // The theme is declared after the display and is therefore destroyed first, so the editor has
    // to let go of it here.
    d.editor.setLookAndFeel(nullptr);
}
