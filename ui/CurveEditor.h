#pragma once

// A plot of curves and draggable handles over a grid, in a value space where x and y run from 0 at
// the left/bottom to 1 at the right/top (the margins inset that space inside the component).
//
//     CurveEditor editor;
//     editor.setCurve(0, Curve(points, juce::Colours::white, juce::Colour(0x40ffffffu), 1.5f));
//     CurveEditor::Handle h;
//     h.x = 0.5f; h.y = 0.5f; h.size = 12.0f; h.selectable = true;
//     editor.setHandle(7, h);
//     editor.addListener(&myListener);      // told of presses, drags, releases, double-clicks
//
// Curves, handles and hit tests go in ascending id order: later ids are drawn on top, and of two
// handles hit at the same distance the lower id wins.
//
// Values outside [-2, 2] are drawn as -2 or 2; the inverse mappings give [0, 1]. A component whose
// value area has no extent (narrower or lower than its margins) draws only its background and
// frame, and its inverse mappings give the middle, 0.5.
//
// Threading: message thread only, except the curve table, which is guarded by a lock (setCurve and
// removeCurve may replace curves while a repaint is under way on the message thread).

#include "framework/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

class Axis;

// One polyline in value space with an optional filled area down (or up) to a baseline.
class Curve
{
public:
    Curve() = default;
    Curve(const juce::Array<juce::Point<float>>& points, juce::Colour lineColour, juce::Colour fillColour,
          float lineThickness);
    // Row 0 of values, sample i at x = i / n (n samples): the same x as a frequency grid of one
    // frequency per column at i / n, so curves computed on such a grid line up with it.
    Curve(const quen::audio::Signal<>& values, juce::Colour lineColour, juce::Colour fillColour, float lineThickness);
    virtual ~Curve() = default;
    Curve(const Curve&) = default;
    Curve& operator=(const Curve&) = default;

    juce::Array<juce::Point<float>> points;
    juce::Colour fillColour{0x00000000u}; // alpha 0: no fill
    juce::Colour lineColour{0xff000000u}; // alpha 0: no line
    float lineThickness = 1.5f;
    float fillBaseline = 0.0f; // value-space y of the fill's other edge
};

class CurveEditor : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x2001300,
        outlineColourId = 0x2001301,
        gridColourId = 0x2001302,
        labelTextColourId = 0x2001303,
    };

    enum HandleShape
    {
        circle = 1,
        square = 2,
        triangle = 3,
        tee = 4,
    };

    enum HandleFlags
    {
        horizontalGuide = 1, // a line through the handle across the whole width
        verticalGuide = 16,  // a line through the handle across the whole height
    };

    enum InteractionState
    {
        idle = 0,
        pressedOnHandle = 1,
        draggingHandle = 2,
        rubberBand = 3,
    };

    // Pixels the mouse must move beyond a press before a handle is dragged.
    static constexpr int dragThreshold = 3;

    struct Handle
    {
        float x = 0.0f;
        float y = 0.0f;
        float size = 0.0f;        // marker size in pixels
        int shape = circle;       // any other value draws no marker
        int orientation = 2;      // quarter turns
        juce::Colour colour{0xff000000u};
        int flags = 0;            // HandleFlags
        juce::String label;       // drawn centred on the marker
        bool selected = false;    // drawn with a white outline
        bool selectable = false;

        bool operator==(const Handle&) const = default;
    };

    // Notifications run from the last registered listener to the first.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A handle was pressed; changes to handle are stored.
        virtual void handleDragStarted(CurveEditor*, int /*id*/, Handle& /*handle*/) {}
        // The mouse was released while a handle was active.
        virtual void handleDragEnded(CurveEditor*, int /*id*/, const Handle& /*handle*/) {}
        // After a press and on every drag step; changes to handle (pinning x or y, ...) are stored.
        virtual void handleMoved(CurveEditor*, int /*id*/, Handle& /*handle*/) {}
        // The active handle changed; -1 is none.
        virtual void activeHandleChanged(CurveEditor*, int /*id*/) {}
        virtual void handleDoubleClicked(CurveEditor*, int /*id*/, const Handle& /*handle*/) {}
        virtual void backgroundDoubleClicked(CurveEditor*, const juce::Point<float>& /*value*/) {}
        // Mouse released with no active handle, at the (clamped) value position.
        virtual void backgroundClicked(CurveEditor*, const juce::Point<float>& /*value*/,
                                       const juce::ModifierKeys& /*modifiers*/)
        {
        }
        // The crosshair's text at a value position; leave text empty to let others answer.
        virtual void getCrosshairText(CurveEditor*, const juce::Point<float>& /*value*/, juce::String& text)
        {
            text = {};
        }
    };

    CurveEditor();
    ~CurveEditor() override;

    // ---- curves (under the curve lock) ----
    // Stores a copy under id, replacing any curve there; callers repaint.
    void setCurve(int id, const Curve& curve);
    // Removes id and repaints; nothing (and no repaint) when id holds no curve.
    void removeCurve(int id);
    bool hasCurve(int id) const;
    // A copy, or the default curve.
    Curve getCurve(int id) const;
    std::vector<int> getCurveIds() const;

    // ---- handles ----
    void setHandle(int id, const Handle& handle);
    void removeHandle(int id);
    bool hasHandle(int id) const;
    // A copy, or the default record.
    Handle getHandle(int id) const;
    std::vector<int> getHandleIds() const;
    void deselectAllHandles();
    // The handle under p (pixels), -1 when none: the nearest of those whose square of twice the
    // marker size holds p; of equal distances the lower id.
    int handleAt(juce::Point<int> p) const;

    // ---- grid, read-out, listeners ----
    void setGridValues(const std::vector<float>& yValues, const std::vector<float>& xValues);
    const std::vector<float>& getYGridValues() const { return yGridValues; }
    const std::vector<float>& getXGridValues() const { return xGridValues; }
    void setReadoutText(const juce::String& text) { readoutText = text; }
    const juce::String& getReadoutText() const { return readoutText; }
    bool isReadoutVisible() const { return readoutVisible; }
    bool isCrosshairVisible() const { return crosshairVisible; }
    juce::Point<float> getReadoutPosition() const { return readoutPosition; }
    // Null and listeners already present are ignored. Listeners must outlive the editor.
    void addListener(Listener* listener);

    int getActiveHandle() const { return activeHandle; }
    int getHoverHandle() const { return hoverHandle; }
    int getInteractionState() const { return interactionState; }
    juce::Rectangle<int> getSelectionRect() const { return selectionRect; }

    // ---- mappings between value space and pixels ----
    float valueToX(float value) const;
    float valueToY(float value) const;
    float xToValue(float px) const;
    float yToValue(float py) const;
    // Whether the value area has an extent in both directions (the component exceeds its margins).
    bool hasValueArea() const;
    // A value limited to [-2, 2]; NaN gives -2.
    static float clampValue(float value);

    // The unit marker of a shape turned by orientation quarter turns (y downwards); empty for
    // unknown shapes.
    static juce::Path markerPath(int shape, int orientation);

    // ---- juce::Component ----
    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;

    // Set by clients directly.
    bool multiSelectEnabled = false;
    bool crosshairEnabled = false;
    float marginX = 0.0f;
    float marginY = 0.0f;
    Axis* xAxis = nullptr; // not owned; its tick positions replace xGridValues
    Axis* yAxis = nullptr; // not owned; its tick positions replace yGridValues

protected:
    // Hooks for derived editors, called before the listeners hear of the same event.
    virtual void handleMoving(int id, Handle& handle);
    virtual void activeHandleChanged(int id);
    virtual void handleDoubleClicked(int id, const Handle& handle);
    virtual void backgroundDoubleClicked(const juce::Point<float>& value);
    virtual void backgroundClicked(const juce::Point<float>& value, const juce::ModifierKeys& modifiers);
    virtual void getCrosshairText(const juce::Point<float>& value, juce::String& text);

    // Shows (and fills in) or hides the Alt crosshair read-out at a pixel position.
    void updateCrosshair(bool show, juce::Point<float> position);

    const juce::Array<Listener*>& getListeners() const { return listeners; }
    void setInteractionState(int state) { interactionState = state; }

private:
    void notifyActiveHandleChanged(int id);
    void paintGrid(juce::Graphics& g);
    void paintCurves(juce::Graphics& g);
    void paintMarkers(juce::Graphics& g);
    void paintReadout(juce::Graphics& g);
    void paintInnerShadow(juce::Graphics& g);

    juce::Array<Listener*> listeners;
    std::map<int, Curve> curves; // guarded by curveLock
    juce::CriticalSection curveLock;
    std::map<int, Handle> handles;
    int activeHandle = -1;
    int hoverHandle = -1;
    int interactionState = idle;
    juce::Point<int> dragStart;
    juce::Rectangle<int> selectionRect;
    juce::String readoutText;
    bool readoutVisible = false;
    juce::Point<float> readoutPosition;
    bool crosshairVisible = false;
    std::vector<float> yGridValues;
    std::vector<float> xGridValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CurveEditor)
};
