// The curve editor: its mappings at the edges and for sizes without a value area, curves built
// from blocks, id order of curves and handles, hit testing, the mouse state machine as a host of
// listeners sees it, and the pixels its Part fixes (line and fill, selected outline, read-out).
#include "ui/CurveEditor.h"

#include "tests/ui/CurveTestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using curvetest::MouseStep;
using curvetest::xy;
using Handle = CurveEditor::Handle;

// Every listener notification as text, in order.
class Recorder : public CurveEditor::Listener
{
public:
    // Filled in call order and compared as a whole, so a missing, extra or swapped notification
    // fails a case just as a wrong value does.
    std::vector<std::string> events;
    // Handed to the editor by getCrosshairText. It stays empty unless a test sets it before the
    // mouse event.
    std::string crosshairText;

    // h is mutable here and in handleMoved, but the recorder leaves it alone, so the logged
    // numbers are the editor's own.
    void handleDragStarted(CurveEditor*, int id, Handle& h) override { add("started", id, h); }
    void handleDragEnded(CurveEditor*, int id, const Handle& h) override { add("ended", id, h); }
    void handleMoved(CurveEditor*, int id, Handle& h) override { add("moved", id, h); }
    void activeHandleChanged(CurveEditor*, int id) override { events.push_back("active " + std::to_string(id)); }
    void handleDoubleClicked(CurveEditor*, int id, const Handle& h) override { add("double", id, h); }
    void backgroundDoubleClicked(CurveEditor*, const juce::Point<float>& v) override
    {
        events.push_back("background double " + xy(v.x, v.y));
    }
    void backgroundClicked(CurveEditor*, const juce::Point<float>& v, const juce::ModifierKeys&) override
    {
        events.push_back("background click " + xy(v.x, v.y));
    }
    // Answers through the reference and logs nothing, so a crosshair query leaves no trace in
    // events.
    void getCrosshairText(CurveEditor*, const juce::Point<float>&, juce::String& text) override
    {
        text = crosshairText;
    }

private:
    // Formats the handle at the moment of the call, so a later move can't change text already
    // logged. The result looks like "moved 1 0.499 0.501": what, id, then x and y from xy().
    void add(const char* what, int id, const Handle& h)
    {
        events.push_back(std::string(what) + " " + std::to_string(id) + " " + xy(h.x, h.y));
    }
};

// A handle whose marker centre lands on pixel (px, py) of a 320 x 200 editor without margins.
Handle handleAtPixel(int px, int py, float size = 12.0f, bool selectable = true)
{
    // Inverts the editor's mapping for this one size: pixel x = 1 + 319 * value and pixel y = 200
    // - 199 * value. The extra quarter puts the centre at px + 0.25, so a float error can't drop
    // it to the pixel before when it is cut to an integer. For (160, 100) the values are 159.25 /
    // 319 = 0.499 and 1 - 99.25 / 199 = 0.501. With another size or with margins the marker lands
    // elsewhere.
    Handle h;
    h.x = (static_cast<float>(px) - 1.0f + 0.25f) / 319.0f;
    h.y = 1.0f - (static_cast<float>(py) - 1.0f + 0.25f) / 199.0f;
    h.size = size;
    h.selectable = selectable;
    return h;
}

// Lets the tests write a curve's points as a nested brace list; the order of the list is kept.
juce::Array<juce::Point<float>> pts(std::initializer_list<juce::Point<float>> points)
{
    juce::Array<juce::Point<float>> result;
    for (const auto& p : points)
        result.add(p);
    return result;
}

// An editor whose colours are plain black, so that pixels show only what is drawn on top.
class PlainEditor : public CurveEditor
{
public:
    PlainEditor()
    {
        // Outline, grid and labels are black like the background, so they can't be mistaken for a
        // curve, marker or read-out when pixels are counted.
        for (int id : {backgroundColourId, outlineColourId, gridColourId, labelTextColourId})
            setColour(id, juce::Colours::black);
    }
};
} // namespace

// ---- mappings -------------------------------------------------------------------------------------

TEST(CurveEditorMapping, ValuesAndPixelsAtTheEdges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        int width, height;
        float marginX, marginY;
        // One value is fed to both axes; x and y are the pixels expected for it. Without margins x
        // = 1 + value * (width - 1) and y = height - value * (height - 1), with value limited to
        // -2..2 first. So 3.0 counts as 2: 1 + 2 * 319 = 639 and 200 - 2 * 199 = -198. A margin is
        // taken off at both ends: 320 - 1 - 2 * 10 leaves a span of 299, from 11 to 310.
        float value, x, y;
    } forward[] = {
        {"origin", 320, 200, 0, 0, 0.0f, 1.0f, 200.0f},
        {"top right", 320, 200, 0, 0, 1.0f, 320.0f, 1.0f},
        {"middle", 320, 200, 0, 0, 0.5f, 160.5f, 100.5f},
        {"clamped above 2", 320, 200, 0, 0, 3.0f, 639.0f, -198.0f},
        {"clamped below -2", 320, 200, 0, 0, -2.5f, -637.0f, 598.0f},
        {"NaN drawn at -2", 320, 200, 0, 0, nan, -637.0f, 598.0f},
        {"margins, origin", 320, 200, 10, 5, 0.0f, 11.0f, 195.0f},
        {"margins, top right", 320, 200, 10, 5, 1.0f, 310.0f, 6.0f},
    };
    for (const auto& c : forward)
    {
        SCOPED_TRACE(c.name);
        // A new editor for each row, so margins from one row can't reach the next.
        CurveEditor editor;
        editor.setSize(c.width, c.height);
        // The margins are set after the size, so these rows pass only if the mapping uses the
        // margins as they stand at the time of the call.
        editor.marginX = c.marginX;
        editor.marginY = c.marginY;
        EXPECT_FLOAT_EQ(editor.valueToX(c.value), c.x);
        EXPECT_FLOAT_EQ(editor.valueToY(c.value), c.y);
    }

    const struct
    {
        const char* name;
        int width, height;
        float marginX, marginY;
        // Pixel (px, py) goes in, value (x, y) is expected. This direction clamps to 0..1, not to
        // -2..2 as the forward one does, so the two don't round-trip outside the value area: 3.0
        // maps to pixel 639, which reads back as 1.0.
        float px, py, x, y;
    } inverse[] = {
        {"first pixel", 320, 200, 0, 0, 1.0f, 200.0f, 0.0f, 0.0f},
        {"last pixel", 320, 200, 0, 0, 320.0f, 1.0f, 1.0f, 1.0f},
        {"beyond the edges clamp", 320, 200, 0, 0, -50.0f, 900.0f, 0.0f, 0.0f},
        {"beyond the other edges", 320, 200, 0, 0, 900.0f, -50.0f, 1.0f, 1.0f},
        {"margins", 320, 200, 10, 5, 11.0f, 6.0f, 0.0f, 1.0f},
        // No value area: the middle, never NaN or infinity.
        {"narrower than its margins", 20, 200, 10, 0, 15.0f, 100.5f, 0.5f, 0.5f},
        {"one pixel wide and high", 1, 1, 0, 0, 0.0f, 0.0f, 0.5f, 0.5f},
        {"no size", 0, 0, 0, 0, 3.0f, 3.0f, 0.5f, 0.5f},
        {"lower than its margins", 320, 10, 0, 6, 160.5f, 5.0f, 0.5f, 0.5f},
    };
    // In the rows without a value area the span is zero or negative, for example 20 - 1 - 2 * 10 =
    // -1, and dividing by it would give a useless value. Where the other axis still has a span it
    // is probed at its centre, so 0.5 is right for that axis too.
    for (const auto& c : inverse)
    {
        SCOPED_TRACE(c.name);
        CurveEditor editor;
        editor.setSize(c.width, c.height);
        editor.marginX = c.marginX;
        editor.marginY = c.marginY;
        EXPECT_FLOAT_EQ(editor.xToValue(c.px), c.x);
        EXPECT_FLOAT_EQ(editor.yToValue(c.py), c.y);
    }
}

TEST(CurveEditorMapping, AnEditorWithoutValueAreaDrawsOnlyItsBackgroundAndFrame)
{
    PlainEditor editor;
    editor.setSize(16, 40);
    // The horizontal span is 16 - 1 - 20 = -5, while the height of 40 alone would be enough. One
    // axis without a span must be enough to suppress the contents.
    editor.marginX = 10.0f; // wider margins than the component
    // Grid, curve and marker get colours other than black, so any of them being painted would
    // lower the count of black pixels below.
    editor.setColour(CurveEditor::gridColourId, juce::Colours::white);
    editor.setGridValues({0.5f}, {0.5f});
    editor.setCurve(0, Curve(pts({{0.0f, 0.5f}, {1.0f, 0.5f}}), juce::Colours::red, juce::Colours::blue, 4.0f));
    Handle h;
    h.x = h.y = 0.5f;
    h.size = 12.0f;
    h.colour = juce::Colours::green;
    editor.setHandle(1, h);
    // Checks the premise first: with a value area the black count would fail for a different
    // reason.
    ASSERT_FALSE(editor.hasValueArea());

    const auto image = uitest::snapshot(editor);
    // Leaves out the outermost ring of pixels, where the frame is. The remaining 14 x 38 pixels
    // must all be black.
    const auto inside = image.getBounds().reduced(1);
    EXPECT_EQ(uitest::countPixels(image, inside, juce::Colours::black), inside.getWidth() * inside.getHeight());
}

// ---- curves from blocks ---------------------------------------------------------------------------

TEST(Curve, BuiltFromABlockPlacesSampleIAtIOverN)
{
    // The same x as a frequency grid of one frequency per column at i / n, so a response computed on
    // that grid lines up with the grid's own lines and handles.
    quen::audio::Signal<> values(2, 4);
    for (int i = 0; i < 4; ++i)
    {
        // Row 0 holds 0.1, 0.2, 0.3, 0.4 and row 1 a constant -1, so a curve that read or mixed in
        // the second row would show wrong y values.
        values.getWritePointer(0)[i] = 0.1f * static_cast<float>(i + 1);
        values.getWritePointer(1)[i] = -1.0f;
    }
    const Curve curve(values, juce::Colours::red, juce::Colours::blue, 2.0f);
    // An assertion, not an expectation: the loop below indexes four points and would say nothing
    // useful with another count.
    ASSERT_EQ(curve.points.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        // With n = 4 the x values are 0, 0.25, 0.5 and 0.75. The last sample does not reach 1, as
        // it would with i / (n - 1).
        EXPECT_FLOAT_EQ(curve.points[i].x, static_cast<float>(i) / 4.0f);
        EXPECT_FLOAT_EQ(curve.points[i].y, 0.1f * static_cast<float>(i + 1)); // row 0 only
    }
    EXPECT_EQ(curve.lineColour, juce::Colours::red);
    EXPECT_EQ(curve.fillColour, juce::Colours::blue);
    EXPECT_EQ(curve.lineThickness, 2.0f);
    // The constructor takes no baseline, so this pins the default: the fill goes down to value 0.
    EXPECT_EQ(curve.fillBaseline, 0.0f);

    // One sample: a defined point, not 0 / 0.
    const Curve one(quen::audio::Signal<>(1, 1, 0.25f), juce::Colours::red, juce::Colours::blue, 1.0f);
    // 0 / 1 gives x = 0, whereas a spacing of i / (n - 1) would divide by zero here.
    ASSERT_EQ(one.points.size(), 1);
    EXPECT_EQ(one.points[0], juce::Point<float>(0.0f, 0.25f));
    // An empty block: no points.
    EXPECT_TRUE(Curve(quen::audio::Signal<>(), juce::Colours::red, juce::Colours::blue, 1.0f).points.isEmpty());
    // A block with a row but no samples must act like a default-built one; neither has a sample 0
    // to read.
    EXPECT_TRUE(Curve(quen::audio::Signal<>(1, 0), juce::Colours::red, juce::Colours::blue, 1.0f).points.isEmpty());
}

TEST(Curve, ACurveOfOnePointOrWithoutColoursDrawsNothing)
{
    const auto red = juce::Colours::red;
    const auto none = juce::Colour(0x00000000u);
    const struct
    {
        const char* name;
        Curve curve;
    } cases[] = {
        {"one point", Curve(pts({{0.5f, 0.5f}}), red, red, 4.0f)},
        {"no point", Curve(pts({}), red, red, 4.0f)},
        {"transparent line and fill", Curve(pts({{0.0f, 0.5f}, {1.0f, 0.5f}}), none, none, 4.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlainEditor editor;
        editor.setSize(60, 40);
        // One point has no segment to stroke and no area to fill, even though the thickness of 4
        // and both colours would make a mark easy to see.
        editor.setCurve(0, c.curve);
        EXPECT_EQ(uitest::countPixels(uitest::snapshot(editor), {0, 0, 60, 40}, red, 60), 0);
    }
}

// ---- id order -------------------------------------------------------------------------------------

TEST(CurveEditorOrder, CurvesAndHandlesGoInAscendingIdOrder)
{
    // Ids whose hash slots (id mod 101 in a JUCE HashMap) are not in id order: 101 and 202 land in
    // slot 0, before 5 and 100.
    const int ids[] = {202, 5, 101, 100, 0};
    CurveEditor editor;
    for (int id : ids)
    {
        editor.setCurve(id, Curve(pts({{0.0f, 0.0f}, {1.0f, 1.0f}}), juce::Colours::red, juce::Colours::red, 1.0f));
        editor.setHandle(id, Handle());
    }
    const std::vector<int> ascending{0, 5, 100, 101, 202};
    // Curves and handles sit under the same ids, which also shows that the two tables don't
    // overwrite each other.
    EXPECT_EQ(editor.getCurveIds(), ascending);
    EXPECT_EQ(editor.getHandleIds(), ascending);

    // Later ids are drawn on top: curve 101 over curve 100, marker 101 over marker 100.
    PlainEditor plot;
    // Both pairs go in with the higher id first. If painting followed insertion order, 100 would
    // end up on top and both colour checks would fail.
    plot.setSize(100, 60);
    // The line is transparent and the level is 1.0, so the fill down to the baseline covers the
    // plot and the two curves overlap fully.
    plot.setCurve(101, Curve(pts({{0.0f, 1.0f}, {1.0f, 1.0f}}), juce::Colour(0u), juce::Colours::blue, 1.0f));
    plot.setCurve(100, Curve(pts({{0.0f, 1.0f}, {1.0f, 1.0f}}), juce::Colour(0u), juce::Colours::red, 1.0f));
    Handle marker;
    marker.x = 0.5f;
    marker.y = 0.5f;
    // The centre is at x = 1 + 0.5 * 99 = 50.5 and y = 60 - 0.5 * 59 = 30.5, so pixel (50, 30)
    // lies in both squares. Pixel (10, 10) is far from them and shows the curves.
    marker.size = 20.0f;
    marker.shape = CurveEditor::square;
    marker.colour = juce::Colours::yellow;
    plot.setHandle(101, marker);
    marker.colour = juce::Colours::green;
    plot.setHandle(100, marker);
    const auto image = uitest::snapshot(plot);
    EXPECT_EQ(image.getPixelAt(10, 10), juce::Colours::blue);
    EXPECT_EQ(image.getPixelAt(50, 30), juce::Colours::yellow);
}

TEST(CurveEditorOrder, CurveTableReplacesAndRemoves)
{
    CurveEditor editor;
    editor.setCurve(3, Curve(pts({{0.0f, 0.0f}}), juce::Colours::red, juce::Colours::red, 1.0f));
    editor.setCurve(3, Curve(pts({{0.0f, 0.0f}, {1.0f, 1.0f}}), juce::Colours::blue, juce::Colours::red, 2.0f));
    // Two points and a blue line mean the second record replaced the first; points are not
    // appended.
    EXPECT_EQ(editor.getCurve(3).points.size(), 2);
    EXPECT_EQ(editor.getCurve(3).lineColour, juce::Colours::blue);
    editor.removeCurve(3);
    editor.removeCurve(3); // absent: nothing
    EXPECT_FALSE(editor.hasCurve(3));
    // Reading an absent id must give an empty curve, so callers can read without asking hasCurve
    // first.
    EXPECT_TRUE(editor.getCurve(3).points.isEmpty());

    // An absent handle reads as the default record.
    EXPECT_EQ(editor.getHandle(42), Handle());
    EXPECT_EQ(editor.getHandle(42).shape, CurveEditor::circle);
    // Pins the defaults on their own: the comparison with Handle() above would still hold if a
    // default changed.
    EXPECT_EQ(editor.getHandle(42).orientation, 2);
}

// ---- hit testing ----------------------------------------------------------------------------------

TEST(CurveEditorHitTest, NearestHandleWinsAndTiesGoToTheLowerId)
{
    CurveEditor editor; // 320 x 200
    editor.setHandle(101, handleAtPixel(100, 60));
    // Stored after 101, so the win of 100 comes from its id and not from the order of insertion.
    editor.setHandle(100, handleAtPixel(100, 60)); // the same place: 100 wins at any distance
    editor.setHandle(9, handleAtPixel(200, 100));
    editor.setHandle(3, handleAtPixel(210, 100));
    // The hit square reaches size pixels each way from the centre, left and top edge included,
    // right and bottom excluded: 28 to 51 across and 138 to 161 down. With the full 12.9 around
    // 40.25 the square would go past 53, and x = 52 would hit.
    editor.setHandle(20, handleAtPixel(40, 150, 12.9f)); // size truncated to 12

    const struct
    {
        const char* name;
        // The squares of 9 and 3 overlap, so distance decides: from x = 207 it is 7 against 3,
        // from 203 it is 3 against 7. At 205 both are 5 only because the centres are taken as
        // whole pixels, 200 and 210. Measured from 200.25 and 210.25, handle 9 would be nearer and
        // there would be no tie. -1 means no handle.
        int x, y, expected;
    } cases[] = {
        {"on two handles at one place", 100, 60, 100},
        {"near two handles at one place", 104, 63, 100},
        {"nearer to the higher id", 207, 100, 3},
        {"nearer to the lower id", 203, 100, 9},
        {"equally near: lower id", 205, 100, 3},
        {"square's left edge is inside", 28, 150, 20},
        {"square's right edge is outside", 52, 150, -1},
        {"last pixel inside", 51, 161, 20},
        {"above the square", 40, 137, -1},
        {"nothing here", 300, 10, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor.handleAt({c.x, c.y}), c.expected) << c.name;
}

// ---- mouse state machine --------------------------------------------------------------------------

namespace
{
struct MouseCase
{
    // Also becomes the end of the test's name through the generator below, so names must be unique
    // and made of letters, digits or underscores.
    const char* name;
    bool multiSelect;
    std::vector<MouseStep> steps;
    // The full list expected. An event added to the editor's sequence has to be added to every
    // case it touches.
    std::vector<std::string> events;
    // Leave it empty to skip the check, or give exactly two entries, since both are indexed.
    std::vector<bool> selectedAfter; // handles 1 and 2
};

// The modifiers belong to this one step. A key meant to be held over a press and a drag must be
// passed to both.
MouseStep down(int x, int y, juce::ModifierKeys mods = curvetest::none)
{
    return {MouseStep::down, x, y, mods};
}
MouseStep drag(int x, int y, juce::ModifierKeys mods = curvetest::none)
{
    return {MouseStep::drag, x, y, mods};
}
// Carries no modifiers, even after an Alt drag. The Alt cases rely on this: a release at (200, 40)
// that still moved the handle would set x to 0.624, but the end must report the pinned 0.499.
MouseStep up(int x, int y)
{
    return {MouseStep::up, x, y, curvetest::none};
}
// One step stands for a second press, the double click and its release: on a handle the events are
// started, moved, double, ended. There is no second "active 1", because the handle is active
// already.
MouseStep doubleClick(int x, int y)
{
    return {MouseStep::doubleClick, x, y, curvetest::none};
}

// Adds nothing of its own; it gives the parameterised test its GetParam() and the suite its name.
class CurveEditorMouse : public ::testing::TestWithParam<MouseCase>
{
};
} // namespace

// Handle 1 at pixel (160, 100), value (0.499, 0.501); handle 2 at (80, 150). A drag to pixel
// (px, py) sets x = (px - 1) / 319 and y = 1 - (py - 1) / 199.
TEST_P(CurveEditorMouse, SequencesNotifyInOrder)
{
    const auto& c = GetParam();
    CurveEditor editor;
    editor.multiSelectEnabled = c.multiSelect;
    editor.setHandle(1, handleAtPixel(160, 100));
    editor.setHandle(2, handleAtPixel(80, 150));
    Recorder recorder;
    // Registered after the handles are in place, so setting them up can't add events to the log.
    editor.addListener(&recorder);
    // One driver runs the whole sequence, so a later step meets the state left by the earlier
    // ones, such as the active handle or the selection.
    curvetest::MouseDriver mouse(editor);
    for (const auto& step : c.steps)
        mouse.run(step);

    EXPECT_EQ(recorder.events, c.events);
    // Each sequence ends with a release, so a state other than idle means a gesture was not
    // closed.
    EXPECT_EQ(editor.getInteractionState(), CurveEditor::idle);
    if (!c.selectedAfter.empty())
    {
        EXPECT_EQ(editor.getHandle(1).selected, c.selectedAfter[0]);
        EXPECT_EQ(editor.getHandle(2).selected, c.selectedAfter[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CurveEditorMouse,
    ::testing::Values(
        MouseCase{"PressAndRelease",
                  false,
                  {down(160, 100), up(160, 100)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "ended 1 0.499 0.501"},
                  {}},
        // Three pixels is not beyond the threshold: no move beyond the press's.
        MouseCase{"DragUnderTheThreshold",
                  false,
                  {down(160, 100), drag(162, 101), drag(163, 100), up(163, 100)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "ended 1 0.499 0.501"},
                  {}},
        MouseCase{"DragPastTheThreshold",
                  false,
                  {down(160, 100), drag(164, 100), drag(200, 40), up(200, 40)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "moved 1 0.511 0.503",
                   "moved 1 0.624 0.804", "ended 1 0.624 0.804"},
                  {}},
        MouseCase{"AltPinsX",
                  false,
                  {down(160, 100), drag(200, 40, curvetest::alt), up(200, 40)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "moved 1 0.499 0.804",
                   "ended 1 0.499 0.804"},
                  {}},
        MouseCase{"AltShiftPinsY",
                  false,
                  {down(160, 100), drag(200, 40, curvetest::altShift), up(200, 40)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "moved 1 0.624 0.501",
                   "ended 1 0.624 0.501"},
                  {}},
        // A drag beyond the component clamps to the value space.
        MouseCase{"DragOutsideClamps",
                  false,
                  {down(160, 100), drag(-40, 400), up(-40, 400)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "moved 1 0.000 0.000",
                   "ended 1 0.000 0.000"},
                  {}},
        MouseCase{"BackgroundClick", false, {down(20, 20), up(20, 20)}, {"background click 0.060 0.905"},
                  {}},
        // A press on the background deactivates the handle pressed before.
        MouseCase{"BackgroundClickAfterAHandle",
                  false,
                  {down(160, 100), up(160, 100), down(20, 20), up(20, 20)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "ended 1 0.499 0.501", "active -1",
                   "background click 0.060 0.905"},
                  {}},
        // Without multi-selection a drag on the background selects nothing.
        MouseCase{"NoRubberBandWithoutMultiSelect",
                  false,
                  {down(60, 30), drag(170, 160), up(170, 160)},
                  {"background click 0.530 0.201"},
                  {false, false}},
        // The rubber band selects both handles; the first one met (id 1) becomes active.
        MouseCase{"RubberBandWithMultiSelect",
                  true,
                  {down(60, 30), drag(170, 160), up(170, 160)},
                  {"active -1", "active 1", "ended 1 0.499 0.501"},
                  {true, true}},
        MouseCase{"RubberBandAroundOneHandle",
                  true,
                  {down(60, 120), drag(100, 170), up(100, 170)},
                  {"active -1", "active 2", "ended 2 0.248 0.250"},
                  {false, true}},
        // With multi-selection a pressed selectable handle is marked selected.
        MouseCase{"PressSelectsWithMultiSelect",
                  true,
                  {down(160, 100), up(160, 100)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "ended 1 0.499 0.501"},
                  {true, false}},
        // Pressing another handle starts a new selection unless Shift or Ctrl is held.
        MouseCase{"PressAnotherHandleReplacesTheSelection",
                  true,
                  {down(160, 100), up(160, 100), down(80, 150), up(80, 150)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "ended 1 0.499 0.501", "active 2",
                   "started 2 0.248 0.250", "moved 2 0.248 0.250", "ended 2 0.248 0.250"},
                  {false, true}},
        MouseCase{"ShiftPressAddsToTheSelection",
                  true,
                  {down(160, 100), up(160, 100), down(80, 150, curvetest::shift), up(80, 150)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "ended 1 0.499 0.501", "active 2",
                   "started 2 0.248 0.250", "moved 2 0.248 0.250", "ended 2 0.248 0.250"},
                  {true, true}},
        MouseCase{"DoubleClickOnAHandle",
                  false,
                  {down(160, 100), up(160, 100), doubleClick(160, 100)},
                  {"active 1", "started 1 0.499 0.501", "moved 1 0.499 0.501", "ended 1 0.499 0.501",
                   "started 1 0.499 0.501", "moved 1 0.499 0.501", "double 1 0.499 0.501", "ended 1 0.499 0.501"},
                  {}},
        MouseCase{"DoubleClickOnTheBackground",
                  false,
                  {down(20, 20), up(20, 20), doubleClick(20, 20)},
                  {"background click 0.060 0.905", "background double 0.060 0.905", "background click 0.060 0.905"},
                  {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CurveEditorMouseListeners, RunLastRegisteredFirstAndMayConstrainTheHandle)
{
    struct PinX : CurveEditor::Listener
    {
        std::vector<std::string>* log = nullptr;
        // The handle comes by mutable reference, and what is written here is what the editor must
        // keep.
        void handleMoved(CurveEditor*, int, Handle& h) override
        {
            log->push_back("pin");
            h.x = 0.25f;
        }
    };
    struct Log : CurveEditor::Listener
    {
        std::vector<std::string>* log = nullptr;
        void handleMoved(CurveEditor*, int, Handle&) override { log->push_back("log"); }
    };
    std::vector<std::string> calls;
    PinX pin;
    // Both listeners share one vector, which shows the order between them. The pointers have to be
    // set before the first move, as handleMoved uses them unchecked.
    pin.log = &calls;
    Log log;
    log.log = &calls;
    CurveEditor editor;
    editor.setHandle(1, handleAtPixel(160, 100));
    editor.addListener(&pin);
    // Registered last and so called first: it sees the handle before pin has changed it. A
    // constraint that must have the last word has to be registered first.
    editor.addListener(&log);
    editor.addListener(&log); // already there: ignored
    editor.addListener(nullptr);

    curvetest::MouseDriver mouse(editor);
    mouse.run(down(160, 100));
    // Forty pixels across and sixty up is well past the threshold, so this adds a second move to
    // the one sent by the press.
    mouse.run(drag(200, 40));
    // Two moves with two listeners give four entries. Had the repeated registration counted, "log"
    // would appear twice per move.
    EXPECT_EQ(calls, (std::vector<std::string>{"log", "pin", "log", "pin"}));
    // Without the pin x would be 199 / 319 = 0.624. y still follows the mouse, so a listener can
    // hold one coordinate and leave the other free.
    EXPECT_FLOAT_EQ(editor.getHandle(1).x, 0.25f);
    EXPECT_NEAR(editor.getHandle(1).y, 1.0f - 39.0f / 199.0f, 1e-6);
}

// ---- pixels ---------------------------------------------------------------------------------------

TEST(CurveEditorPixels, FillIsDrawnOverTheLineDownToItsBaseline)
{
    PlainEditor editor;
    // The level is at y = 60 - 0.5 * 59 = 30.5, so the line covers 28.5 to 32.5 and the fill
    // starts at 30.5. Row 30 is split between the two colours, which is why rows 29 and 31 are
    // sampled.
    editor.setSize(100, 60);
    // A level line at 0.5 (pixel y 30.5), 4 pixels thick, filled down to the bottom.
    editor.setCurve(0, Curve(pts({{0.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f}}), juce::Colours::red, juce::Colours::blue, 4.0f));
    auto image = uitest::snapshot(editor);
    uitest::saveScreenshot(image, "curve_line_and_fill");
    EXPECT_EQ(image.getPixelAt(50, 20), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(50, 29), juce::Colours::red);  // the line's upper half
    EXPECT_EQ(image.getPixelAt(50, 31), juce::Colours::blue); // the fill covers its lower half
    EXPECT_EQ(image.getPixelAt(50, 50), juce::Colours::blue);
    // The line reaches both edges whatever the points' x.
    EXPECT_EQ(image.getPixelAt(1, 29), juce::Colours::red);
    // Columns 1 and 98 are the outermost ones inside the frame.
    EXPECT_EQ(image.getPixelAt(98, 29), juce::Colours::red);

    // A baseline at the top fills upwards, through the margin.
    editor.marginY = 5.0f;
    // This local hides the mouse helper up() for the rest of the test.
    Curve up(pts({{0.0f, 0.5f}, {1.0f, 0.5f}}), juce::Colour(0u), juce::Colours::blue, 1.0f);
    up.fillBaseline = 1.0f;
    editor.setCurve(0, up);
    image = uitest::snapshot(editor);
    // Value 1 is at y = 55 - 49 = 6 with this margin, so blue in row 2 means the fill runs on past
    // the value area to the component's edge.
    EXPECT_EQ(image.getPixelAt(50, 2), juce::Colours::blue);
    EXPECT_EQ(image.getPixelAt(50, 45), juce::Colours::black);
}

TEST(CurveEditorPixels, SelectedHandleHasAWhiteOutline)
{
    for (bool selected : {false, true})
    {
        PlainEditor editor;
        editor.setSize(100, 60);
        Handle h;
        h.x = h.y = 0.5f;
        h.size = 20.0f;
        h.colour = juce::Colours::green;
        h.selected = selected;
        editor.setHandle(1, h);
        const auto image = uitest::snapshot(editor);
        if (selected)
            uitest::saveScreenshot(image, "curve_selected_handle");
        // The disc spans about 40 to 61 across and 20 to 41 down, so this window holds it together
        // with a ring around it.
        const int white = uitest::countPixels(image, {30, 10, 40, 40}, juce::Colours::white, 40);
        const int green = uitest::countPixels(image, {30, 10, 40, 40}, juce::Colours::green, 8);
        // The full area is about 314 pixels; the lower bound leaves room for blended edge pixels.
        EXPECT_GT(green, 200) << selected; // a disc of diameter 20
        if (selected)
        {
            EXPECT_GT(white, 20);
            // The ring lies just outside the disc, not inside it.
            EXPECT_EQ(image.getPixelAt(50, 30), juce::Colours::green);
            EXPECT_EQ(uitest::countPixels(image, {45, 25, 10, 10}, juce::Colours::white, 40), 0);
        }
        else
        {
            // The same window without selection holds no white, so the white found in the other
            // pass comes from the outline.
            EXPECT_EQ(white, 0);
        }
    }
}

TEST(CurveEditorPixels, ReadoutBoxSitsBelowAHandleInTheUpperHalfAndStaysInside)
{
    const struct
    {
        const char* name;
        int pressX, pressY;
    } cases[] = {
        {"upper half: below", 160, 50},
        {"lower half: above", 160, 150},
        {"right edge: pushed inside", 318, 50},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlainEditor editor; // 320 x 200
        Handle h = handleAtPixel(c.pressX, c.pressY, 10.0f);
        h.colour = juce::Colours::green;
        editor.setHandle(1, h);
        curvetest::MouseDriver mouse(editor);
        mouse.run(down(c.pressX, c.pressY));
        // The text is set while the button is still down: the read-out belongs to the pressed
        // handle and goes away on release.
        editor.setReadoutText("1000.0 Hz (B5), -3.0 dB");
        auto image = uitest::snapshot(editor); // paint places the read-out at the active handle
        ASSERT_TRUE(editor.isReadoutVisible());

        // Read back from the editor, so the expected position follows the value it holds and not
        // the pixel that was pressed.
        const Handle now = editor.getHandle(1);
        const float cx = editor.valueToX(now.x);
        const float cy = editor.valueToY(now.y);
        // Below the handle the offset is 2 * size + 8, above it 2 * size, with size 10. A press at
        // row 50 has cy = 50.25 and anchor 78.25; one at row 150 has 150.25 and 130.25.
        const juce::Point<float> anchor = now.y > 0.5f ? juce::Point<float>(cx, cy + 2.0f * 10.0f + 8.0f)
                                                       : juce::Point<float>(cx, cy - 2.0f * 10.0f);
        EXPECT_EQ(editor.getReadoutPosition(), anchor);
        // Must match the font and padding of the editor's own box: the 13-point text width rounded
        // up, plus 2.
        const int w = static_cast<int>(std::ceil(juce::Font(13.0f).getStringWidthFloat(editor.getReadoutText()))) + 2;
        int x = static_cast<int>(anchor.x) - w / 2;
        // The box is centred on the anchor and then pushed back inside. At x = 318 half of it
        // would stick out, so it ends at column 320.
        x = std::max(0, std::min(x, 320 - w));
        // The anchor is the vertical middle of the 13-pixel box: 78.25 - 6.5 is cut to 71, so the
        // box takes rows 71 to 83.
        const int y = static_cast<int>(anchor.y - 6.5f);
        // White at half alpha over black: grey 128, with black text inside.
        const juce::Rectangle<int> box(x, y, w, 13);
        const int grey = uitest::countPixels(image, box, juce::Colour(0xff808080u), 6);
        // A third is enough, because the letters and their blended edges take the rest of the box.
        EXPECT_GT(grey, box.getWidth() * box.getHeight() / 3);
        EXPECT_GT(uitest::countPixels(image, box, juce::Colours::black, 30), 20);
        // Two rows just below the box, and in the next check two just above it, must have no grey.
        // Together they fix the height and position of the box.
        EXPECT_EQ(uitest::countPixels(image, box.translated(0, 15).withHeight(2), juce::Colour(0xff808080u), 6), 0);
        EXPECT_EQ(uitest::countPixels(image, box.translated(0, -4).withHeight(2), juce::Colour(0xff808080u), 6), 0);
        EXPECT_LE(box.getRight(), 320);
        if (c.pressX == 160 && c.pressY == 50)
            uitest::saveScreenshot(image, "curve_readout");

        // The release hides it.
        mouse.run(up(c.pressX, c.pressY));
        EXPECT_FALSE(editor.isReadoutVisible());
    }
}

TEST(CurveEditorPixels, AltCrosshairShowsTheListenersTextOnGreyLines)
{
    PlainEditor editor;
    editor.crosshairEnabled = true;
    Recorder recorder;
    recorder.crosshairText = "cross";
    editor.addListener(&recorder);
    const juce::Point<float> at(100.0f, 80.0f);
    // Built by hand as a plain hover: no clicks, not dragged, and the editor as both target and
    // originator, so the position is in its own coordinates.
    editor.mouseMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, curvetest::alt,
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor,
                                      juce::Time(), at, juce::Time(), 0, false));
    EXPECT_TRUE(editor.isCrosshairVisible());
    // The text can only come from the listener, so this shows the editor asked for it during the
    // move, before any painting.
    EXPECT_EQ(editor.getReadoutText(), "cross");
    const auto image = uitest::snapshot(editor);
    const juce::Colour grey(0xff808080u);
    EXPECT_EQ(image.getPixelAt(10, 80), grey);  // horizontal line
    EXPECT_EQ(image.getPixelAt(100, 190), grey); // vertical line
    // The window has 520 pixels; the text and the part beyond a short box are not grey, hence the
    // low bound.
    EXPECT_GT(uitest::countPixels(image, {101, 1, 40, 13}, grey, 4), 100); // box right of the line, at the top

    // Without the crosshair enabled Alt shows nothing.
    PlainEditor off;
    // The same listener still offers its text, so the missing read-out is due to the flag, which
    // is off by default.
    off.addListener(&recorder);
    off.mouseMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, curvetest::alt,
                                   juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &off, &off,
                                   juce::Time(), at, juce::Time(), 0, false));
    EXPECT_FALSE(off.isCrosshairVisible());
    EXPECT_FALSE(off.isReadoutVisible());
}
