/*
 * Draws curves and handles over a value area that runs from 0 to 1 on both axes, and turns mouse
 * gestures into handle moves, selections and listener calls. Curves and handles are kept by id;
 * curveLock guards the curves, while the handles have no lock. mouseDown picks the active handle
 * or starts a rubber band, mouseDrag moves the handle or reselects, and mouseUp reports the end
 * and returns interactionState to idle. Painting reads the same state, with handle centres mapped
 * by valueToX and valueToY just as hit testing maps them.
 */
#include "ui/CurveEditor.h"

#include "ui/Axis.h"
#include "ui/BaseTheme.h"

#include <cmath>

namespace
{
const juce::Colour selectedOutline{0xffffffffu};
const juce::Colour rubberBandFill{0x1affffffu};    // white at 0.1
const juce::Colour rubberBandOutline{0x4cffffffu}; // white at 0.3
const juce::Colour readoutBox{0x80ffffffu};        // white at 0.5
const juce::Colour crosshairGrey{0xff808080u};
constexpr float readoutFontHeight = 13.0f;

// A third of the way to white, alpha unchanged.
juce::Colour hoverColour(juce::Colour c)
{
    const auto lighten = [](juce::uint8 v) {
        // A channel of 128 becomes 170: 255 less two thirds of the remaining 127, truncated. A
        // channel of 255 stays as it is.
        return static_cast<juce::uint8>(static_cast<int>(255.0f - (255.0f - static_cast<float>(v)) * 0.6666667f));
    };
    return juce::Colour(lighten(c.getRed()), lighten(c.getGreen()), lighten(c.getBlue()), c.getAlpha());
}
} // namespace

// ---- Curve ----------------------------------------------------------------------------------------

Curve::Curve(const juce::Array<juce::Point<float>>& newPoints, juce::Colour line, juce::Colour fill, float thickness)
    : points(newPoints), fillColour(fill), lineColour(line), lineThickness(thickness)
{
}

Curve::Curve(const quen::audio::Signal<>& values, juce::Colour line, juce::Colour fill, float thickness)
    : fillColour(fill), lineColour(line), lineThickness(thickness)
{
    // A signal without samples or channels leaves the curve without points, and paintCurves skips
    // it.
    if (values.isEmpty() || values.getNumChannels() < 1)
        return;
    const int n = values.getNumSamples();
    const float* row = values.getReadPointer(0);
    points.ensureStorageAllocated(n);
    // Four samples get x = 0, 0.25, 0.5 and 0.75. The last x stays below 1, but paintCurves still
    // draws that point at the right edge.
    for (int i = 0; i < n; ++i)
        points.add({static_cast<float>(i) / static_cast<float>(n), row[i]});
}

// ---- CurveEditor: tables ----------------------------------------------------------------------------

CurveEditor::CurveEditor()
{
    setSize(320, 200);
}

CurveEditor::~CurveEditor() = default;

// Adds the curve or replaces the one with this id. It asks for no repaint, unlike removeCurve, so
// the change shows when the editor is next painted.
void CurveEditor::setCurve(int id, const Curve& curve)
{
    const juce::ScopedLock lock(curveLock);
    curves.insert_or_assign(id, curve);
}

void CurveEditor::removeCurve(int id)
{
    const juce::ScopedLock lock(curveLock);
    if (curves.erase(id) > 0)
        repaint();
}

bool CurveEditor::hasCurve(int id) const
{
    const juce::ScopedLock lock(curveLock);
    return curves.count(id) > 0;
}

// Returns a copy, which stays valid after the lock is released; an unknown id gives a default
// Curve.
Curve CurveEditor::getCurve(int id) const
{
    const juce::ScopedLock lock(curveLock);
    const auto it = curves.find(id);
    return it != curves.end() ? it->second : Curve();
}

std::vector<int> CurveEditor::getCurveIds() const
{
    const juce::ScopedLock lock(curveLock);
    std::vector<int> ids;
    for (const auto& entry : curves)
        ids.push_back(entry.first);
    return ids;
}

// The handle table takes no lock, so it must be used on the thread that paints and receives the
// mouse. Ids must not be negative, because a negative activeHandle means that none is active.
void CurveEditor::setHandle(int id, const Handle& handle)
{
    handles.insert_or_assign(id, handle);
}

void CurveEditor::removeHandle(int id)
{
    handles.erase(id);
}

bool CurveEditor::hasHandle(int id) const
{
    return handles.count(id) > 0;
}

// An unknown id gives a default Handle. mouseDown relies on this when it looks up -1 after a press
// on the background.
CurveEditor::Handle CurveEditor::getHandle(int id) const
{
    const auto it = handles.find(id);
    return it != handles.end() ? it->second : Handle();
}

std::vector<int> CurveEditor::getHandleIds() const
{
    std::vector<int> ids;
    for (const auto& entry : handles)
        ids.push_back(entry.first);
    return ids;
}

void CurveEditor::deselectAllHandles()
{
    for (auto& entry : handles)
        entry.second.selected = false;
}

// Returns the handle whose centre is nearest to p among those whose hit box contains it, or -1.
// The box reaches a full size to each side of the centre, so it is twice as wide as the marker:
// size 10 at x = 100 is hit from 90 to 109.
int CurveEditor::handleAt(juce::Point<int> p) const
{
    int found = -1;
    int bestDistance = 0;
    for (const auto& [id, handle] : handles)
    {
        const int s = static_cast<int>(handle.size);
        const int cx = static_cast<int>(valueToX(handle.x));
        const int cy = static_cast<int>(valueToY(handle.y));
        if (p.x < cx - s || p.x >= cx + s || p.y < cy - s || p.y >= cy + s)
            continue;
        const int distance = static_cast<int>(std::hypot(static_cast<double>(p.x - cx), static_cast<double>(p.y - cy)));
        // Distances are whole pixels, and on a tie the handle met first in the table stays.
        if (found < 0 || distance < bestDistance)
        {
            found = id;
            bestDistance = distance;
        }
    }
    return found;
}

// These values serve as the grid of an axis direction that has no Axis attached; paintGrid prefers
// the ticks of an attached one.
void CurveEditor::setGridValues(const std::vector<float>& yValues, const std::vector<float>& xValues)
{
    yGridValues = yValues;
    xGridValues = xValues;
}

void CurveEditor::addListener(Listener* listener)
{
    // A listener is held once however often it is added. Calls run from the last added to the
    // first, so one that leaves the list during its own call does not shift those still to come.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

// ---- mappings -------------------------------------------------------------------------------------

float CurveEditor::clampValue(float value)
{
    // Values may lie outside 0 to 1, so a curve can run out of view, but stop at -2 and 2 to bound
    // the coordinates. NaN fails the first comparison and becomes -2.
    return value >= -2.0f ? (value <= 2.0f ? value : 2.0f) : -2.0f;
}

bool CurveEditor::hasValueArea() const
{
    // The same widths that xToValue and yToValue divide by; paint draws no contents unless both
    // are positive.
    return static_cast<float>(getWidth()) - 1.0f - 2.0f * marginX > 0.0f &&
           static_cast<float>(getHeight()) - 1.0f - 2.0f * marginY > 0.0f;
}

float CurveEditor::valueToX(float value) const
{
    // With a width of 101 and no margin, 0 lands at 1, 0.5 at 51 and 1 at 101.
    return (static_cast<float>(getWidth()) - 1.0f - 2.0f * marginX) * clampValue(value) + 1.0f + marginX;
}

float CurveEditor::valueToY(float value) const
{
    // Flipped, since pixel y grows downwards: with a height of 101 and no margin, 1 lands at 1 and
    // 0 at 101.
    return (static_cast<float>(getHeight()) - 1.0f - 2.0f * marginY) * (1.0f - clampValue(value)) + 1.0f + marginY;
}

float CurveEditor::xToValue(float px) const
{
    const float span = static_cast<float>(getWidth()) - 1.0f - 2.0f * marginX;
    // Without any span the middle is returned instead of dividing by zero.
    if (!(span > 0.0f))
        return 0.5f;
    // The inverse of valueToX within 0 to 1. The limit keeps a handle inside the value area when
    // the pointer is dragged beyond it.
    return juce::jlimit(0.0f, 1.0f, (px - 1.0f - marginX) / span);
}

float CurveEditor::yToValue(float py) const
{
    const float span = static_cast<float>(getHeight()) - 1.0f - 2.0f * marginY;
    if (!(span > 0.0f))
        return 0.5f;
    return juce::jlimit(0.0f, 1.0f, 1.0f - (py - 1.0f - marginY) / span);
}

juce::Path CurveEditor::markerPath(int shape, int orientation)
{
    // Shapes are built around the origin, at most 1 wide, so that paintMarkers can scale them by
    // the handle's size and then move them. The triangle's tip and the tee's stem point down at
    // orientation 0; each further step turns them a quarter clockwise.
    juce::Path path;
    switch (shape)
    {
    case circle:
        path.addEllipse(-0.5f, -0.5f, 1.0f, 1.0f);
        break;
    case square:
        path.addRectangle(-0.5f, -0.5f, 1.0f, 1.0f);
        break;
    case triangle:
        path.addTriangle(-0.5f, -0.25f, 0.0f, 0.25f, 0.5f, -0.25f);
        break;
    case tee:
        path.startNewSubPath(-0.5f, -0.25f);
        path.lineTo(0.5f, -0.25f);
        path.lineTo(0.5f, -0.05f);
        path.lineTo(0.1f, -0.05f);
        path.lineTo(0.1f, 0.25f);
        path.lineTo(-0.1f, 0.25f);
        path.lineTo(-0.1f, -0.05f);
        path.lineTo(-0.5f, -0.05f);
        path.closeSubPath();
        break;
    default:
        // An unknown shape yields an empty path: no marker appears, though guides and label are
        // still drawn.
        return path;
    }
    path.applyTransform(juce::AffineTransform::rotation(static_cast<float>(orientation) *
                                                        juce::MathConstants<float>::halfPi));
    return path;
}

// ---- painting -------------------------------------------------------------------------------------

void CurveEditor::paint(juce::Graphics& g)
{
    g.setColour(findColour(backgroundColourId));
    g.fillRect(g.getClipBounds());

    // Without a value area only the background, frame and inner shadow are painted. Otherwise the
    // order runs from back to front: grid, rubber band, guides, curves, markers, readout.
    if (hasValueArea())
    {
        paintGrid(g);
        if (interactionState == rubberBand)
        {
            g.setColour(rubberBandFill);
            g.fillRect(selectionRect);
            g.setColour(rubberBandOutline);
            g.drawRect(selectionRect.toFloat(), 1.0f);
        }
        const auto w = static_cast<float>(getWidth());
        const auto h = static_cast<float>(getHeight());
        for (const auto& [id, handle] : handles)
        {
            g.setColour(handle.colour);
            if ((handle.flags & horizontalGuide) != 0)
                g.drawLine(0.0f, valueToY(handle.y), w, valueToY(handle.y), 1.0f);
            if ((handle.flags & verticalGuide) != 0)
                g.drawLine(valueToX(handle.x), 0.0f, valueToX(handle.x), h, 1.0f);
        }
        paintCurves(g);
        paintMarkers(g);
        // Must follow paintMarkers, which switches the readout on and places it beside the active
        // handle.
        if (readoutVisible)
            paintReadout(g);
    }

    g.setColour(findColour(outlineColourId));
    g.drawRect(getLocalBounds().toFloat(), 1.0f);
    paintInnerShadow(g);
}

void CurveEditor::paintGrid(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(findColour(gridColourId));
    // Tick fractions are used directly as values, so the grid shares the 0 to 1 scale of the
    // curves. The lines run across the margins to the edges.
    for (float v : xAxis != nullptr ? xAxis->getTickPositions() : xGridValues)
    {
        const float x = valueToX(v);
        g.drawLine(x, 0.0f, x, h, 0.5f);
    }
    for (float v : yAxis != nullptr ? yAxis->getTickPositions() : yGridValues)
    {
        const float y = valueToY(v);
        g.drawLine(0.0f, y, w, y, 0.5f);
    }
}

void CurveEditor::paintCurves(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    // Held while the curves are drawn, so a setCurve from another thread waits until the last one
    // is done.
    const juce::ScopedLock lock(curveLock);
    for (const auto& [id, curve] : curves)
    {
        const int n = curve.points.size();
        if (n < 2)
            continue;
        const auto& p = curve.points;
        // The first and last points sit on the left and right edges whatever their x.
        const auto addInterior = [&](juce::Path& path) {
            for (int i = 1; i < n - 1; ++i)
                path.lineTo(valueToX(p[i].x), valueToY(p[i].y));
            path.lineTo(w, valueToY(p[n - 1].y));
        };
        if (curve.lineColour.getAlpha() != 0)
        {
            juce::Path line;
            line.startNewSubPath(0.0f, valueToY(p[0].y));
            addInterior(line);
            g.setColour(curve.lineColour);
            g.strokePath(line, juce::PathStrokeType(curve.lineThickness, juce::PathStrokeType::mitered,
                                                    juce::PathStrokeType::butt));
        }
        // The area closes along the baseline. The shift makes a fillBaseline of 0 end at the
        // component's height and one of 1 at y = 1, margins included; 0.5 is not shifted.
        if (curve.fillColour.getAlpha() != 0 && !g.getClipBounds().isEmpty())
        {
            // The baseline extends through the margin at the top or bottom.
            const float base = valueToY(clampValue(curve.fillBaseline)) - (2.0f * curve.fillBaseline - 1.0f) * marginY;
            juce::Path area;
            area.startNewSubPath(0.0f, base);
            area.lineTo(0.0f, valueToY(p[0].y));
            addInterior(area);
            area.lineTo(w, base);
            area.closeSubPath();
            g.setColour(curve.fillColour);
            g.fillPath(area);
        }
    }
}

void CurveEditor::paintMarkers(juce::Graphics& g)
{
    for (const auto& [id, handle] : handles)
    {
        const float cx = valueToX(handle.x);
        const float cy = valueToY(handle.y);
        const juce::Colour colour = id == hoverHandle ? hoverColour(handle.colour) : handle.colour;
        juce::Path marker = markerPath(handle.shape, handle.orientation);
        // Scaling comes before the move, as it works about the origin. The path itself is scaled,
        // so the outline below keeps its 2.5 pixels for any handle size.
        marker.applyTransform(juce::AffineTransform::scale(handle.size).translated(cx, cy));
        // Stroked before the fill, which covers the inner half and leaves a rim of about 1.25
        // pixels.
        if (handle.selected)
        {
            g.setColour(selectedOutline);
            g.strokePath(marker, juce::PathStrokeType(2.5f));
        }
        g.setColour(colour);
        g.fillPath(marker);
        if (handle.label.isNotEmpty())
        {
            g.setColour(findColour(labelTextColourId));
            g.setFont(juce::Font(handle.size));
            g.drawText(handle.label,
                       juce::Rectangle<float>(cx - handle.size / 2.0f, cy - handle.size / 2.0f, handle.size, handle.size),
                       juce::Justification::centred, false);
        }
        // Holds during a press, a drag or a rubber band that has caught a handle. This changes the
        // readout's state while painting.
        if (interactionState != idle && id == activeHandle)
        {
            // Below a handle in the upper half, above one in the lower half.
            readoutVisible = true;
            // The position is the vertical centre of the text box. For size 10 it lies 28 pixels
            // below the handle's centre or 20 above it.
            readoutPosition = handle.y > 0.5f ? juce::Point<float>(cx, cy + 2.0f * handle.size + 8.0f)
                                              : juce::Point<float>(cx, cy - 2.0f * handle.size);
        }
    }
}

void CurveEditor::paintReadout(juce::Graphics& g)
{
    // Without text nothing is drawn here, not even the crosshair lines.
    if (readoutText.isEmpty())
        return;
    const juce::Font font(readoutFontHeight);
    const int w = static_cast<int>(std::ceil(font.getStringWidthFloat(readoutText))) + 2;
    const int h = static_cast<int>(readoutFontHeight);
    const int width = getWidth();
    int x = 0;
    int y = 0;
    if (crosshairVisible)
    {
        g.setColour(crosshairGrey);
        g.fillRect(0, static_cast<int>(readoutPosition.y), width, 1);
        g.fillRect(static_cast<int>(readoutPosition.x), 0, 1, getHeight());
        // The text sits right of the vertical line while it fits, otherwise left of it. In a width
        // of 320 with a box of 60, a line at 250 puts the box at 251, and a line at 270 puts it at
        // 210.
        x = static_cast<float>(width) > static_cast<float>(w) + readoutPosition.x ? static_cast<int>(readoutPosition.x) + 1
                                                                                  : static_cast<int>(readoutPosition.x) - w;
        y = 1;
        g.fillRect(x, y, w, h);
    }
    else
    {
        x = static_cast<int>(readoutPosition.x) - w / 2;
        y = static_cast<int>(readoutPosition.y - 6.5f);
        // The right edge is corrected first and the left one last, so a text wider than the editor
        // starts at 0 and loses its end.
        if (x + w > width)
            x = width - w;
        if (x < 0)
            x = 0;
        g.setColour(readoutBox);
        g.fillRect(x, y, w, h);
    }
    g.setColour(juce::Colours::black);
    g.setFont(font);
    g.drawText(readoutText, x, y, w, h, juce::Justification::topLeft, false);
}

void CurveEditor::paintInnerShadow(juce::Graphics& g)
{
    BaseTheme* theme = BaseTheme::of(*this);
    if (theme == nullptr)
        return;
    const juce::Colour shadow = theme->getInnerShadowColour();
    if (shadow.getAlpha() == 0)
        return;
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // The shadow fades out over 6 pixels, along the top here and along the left edge below.
    g.setGradientFill(juce::ColourGradient(shadow, 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, 6.0f, false));
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, w, 6.0f));
    g.setGradientFill(juce::ColourGradient(shadow, 0.0f, 0.0f, juce::Colours::transparentBlack, 6.0f, 0.0f, false));
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, 6.0f, h));
}

// ---- mouse ----------------------------------------------------------------------------------------

void CurveEditor::updateCrosshair(bool show, juce::Point<float> position)
{
    if (show && crosshairEnabled)
    {
        grabKeyboardFocus();
        crosshairVisible = readoutVisible = true;
        setMouseCursor(juce::MouseCursor::NoCursor);
        readoutPosition = position;
        const juce::Point<float> value(xToValue(position.x), yToValue(position.y));
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->getCrosshairText(this, value, readoutText);
        // The editor's own hook is asked only if the text is still empty after the listeners'
        // turn.
        if (readoutText.isEmpty())
            getCrosshairText(value, readoutText);
    }
    else
    {
        setMouseCursor(juce::MouseCursor::NormalCursor);
        crosshairVisible = readoutVisible = false;
        repaint();
    }
}

void CurveEditor::notifyActiveHandleChanged(int id)
{
    // The subclass hook runs before the listeners hear of the change.
    activeHandleChanged(id);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->activeHandleChanged(this, id);
}

void CurveEditor::mouseMove(const juce::MouseEvent& event)
{
    // Hover and crosshair stay frozen during a gesture. A move repaints when the hovered handle
    // changes or a readout is showing.
    if (interactionState == idle)
    {
        const int h = handleAt(event.getPosition());
        if (h != hoverHandle)
        {
            hoverHandle = h;
            repaint();
        }
        updateCrosshair(event.mods.isAltDown(), event.position);
    }
    if (readoutVisible)
        repaint();
}

void CurveEditor::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    // Lets Alt show or hide the crosshair while the mouse is still, but not in the middle of a
    // gesture.
    updateCrosshair(modifiers.isAltDown() && interactionState == idle, getMouseXYRelative().toFloat());
}

void CurveEditor::mouseExit(const juce::MouseEvent&)
{
    interactionState = idle;
    readoutVisible = false;
    repaint();
}

void CurveEditor::mouseDown(const juce::MouseEvent& event)
{
    const int h = handleAt(event.getPosition());
    // Pressing the handle that is already active neither announces a change nor clears the
    // selection.
    if (h != activeHandle)
    {
        activeHandle = h;
        const Handle pressed = getHandle(h);
        // A plain press on an unselected handle starts a new selection; Shift or Ctrl adds to the
        // present one. Pressing a selected handle keeps the others selected.
        if (!pressed.selected && pressed.selectable && !event.mods.isShiftDown() && !event.mods.isCtrlDown() &&
            multiSelectEnabled)
            deselectAllHandles();
        notifyActiveHandleChanged(activeHandle);
    }

    if (activeHandle < 0)
    {
        // Without multiple selection a press on the background starts no gesture; mouseUp still
        // reports the click.
        if (!multiSelectEnabled)
            return;
        interactionState = rubberBand;
        activeHandle = -1;
        notifyActiveHandleChanged(-1);
        deselectAllHandles();
        dragStart = event.getPosition();
        selectionRect = {dragStart.x, dragStart.y, 0, 0};
        setMouseCursor(juce::MouseCursor::NormalCursor);
        crosshairVisible = readoutVisible = false;
        repaint();
        return;
    }

    interactionState = pressedOnHandle;
    Handle record = getHandle(activeHandle);
    record.selected = record.selectable && multiSelectEnabled;
    // Copied so that the calls and the store below use the same id even if activeHandle changes
    // meanwhile.
    const int id = activeHandle;
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->handleDragStarted(this, id, record);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->handleMoved(this, id, record);
    // Stored after the calls, so it replaces whatever a listener has set for this id through
    // setHandle.
    setHandle(id, record);
    setMouseCursor(juce::MouseCursor::NormalCursor);
    crosshairVisible = readoutVisible = false;
    repaint();
}

void CurveEditor::mouseDrag(const juce::MouseEvent& event)
{
    // Small movements during a click do not move the handle. With a threshold of 3, a distance of
    // 3.4 rounds to 3 and is ignored, while 3.6 starts the drag. Once started, it goes on even if
    // the pointer returns.
    if (activeHandle >= 0 && interactionState == pressedOnHandle &&
        juce::roundToInt(event.position.getDistanceFrom(event.mouseDownPosition)) > dragThreshold)
        interactionState = draggingHandle;

    if (activeHandle >= 0 && interactionState == draggingHandle)
    {
        const int id = activeHandle;
        Handle record = getHandle(id);
        const bool alt = event.mods.isAltDown();
        const bool shift = event.mods.isShiftDown();
        // Alt alone pins x (moves vertically only), Alt with Shift pins y.
        if (!alt || shift)
            record.x = xToValue(static_cast<float>(event.x));
        if (!alt || !shift)
            record.y = yToValue(static_cast<float>(event.y));
        // The hook gets the record by reference before the listeners and the store, so a subclass
        // can restrict or snap the move here.
        handleMoving(id, record);
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->handleMoved(this, id, record);
        setHandle(id, record);
        repaint();
    }
    else if (interactionState == rubberBand)
    {
        // Built from two opposite corners, so the band may be drawn in any direction.
        selectionRect = juce::Rectangle<int>(dragStart, event.getPosition());
        for (auto& [id, handle] : handles)
        {
            const juce::Point<int> centre(juce::roundToInt(valueToX(handle.x)), juce::roundToInt(valueToY(handle.y)));
            // A handle counts by its centre alone, and the selection is worked out anew on each
            // drag event: a handle that the band leaves is deselected again.
            if (selectionRect.contains(centre))
            {
                handle.selected = handle.selectable;
                // The first handle caught becomes active and stays so even if the band later
                // leaves it. mouseUp then reports the end of a drag instead of a background click.
                if (activeHandle < 0)
                {
                    activeHandle = id;
                    notifyActiveHandleChanged(id);
                }
            }
            else
            {
                handle.selected = false;
            }
        }
        repaint();
    }
}

void CurveEditor::mouseUp(const juce::MouseEvent& event)
{
    readoutVisible = false;
    // A rubber band that caught no handle also ends here and counts as a click at the point of
    // release.
    if (activeHandle < 0)
    {
        const juce::Point<float> value(xToValue(static_cast<float>(event.x)), yToValue(static_cast<float>(event.y)));
        backgroundClicked(value, event.mods);
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->backgroundClicked(this, value, event.mods);
    }
    else
    {
        const int id = activeHandle;
        const Handle record = getHandle(id);
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->handleDragEnded(this, id, record);
        repaint();
    }
    // Reset after the calls, so listeners still run while the gesture counts as in progress.
    if (interactionState != idle)
    {
        interactionState = idle;
        repaint();
    }
}

void CurveEditor::mouseDoubleClick(const juce::MouseEvent& event)
{
    // A third quick click would arrive here as well and report the double click again.
    if (event.getNumberOfClicks() > 2)
        return;
    // Uses the handle chosen by mouseDown instead of testing the position again.
    if (activeHandle >= 0)
    {
        const int id = activeHandle;
        const Handle record = getHandle(id);
        handleDoubleClicked(id, record);
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked(i)->handleDoubleClicked(this, id, record);
        return;
    }
    const juce::Point<float> value(xToValue(static_cast<float>(event.x)), yToValue(static_cast<float>(event.y)));
    backgroundDoubleClicked(value);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->backgroundDoubleClicked(this, value);
}

// ---- hooks ----------------------------------------------------------------------------------------

void CurveEditor::handleMoving(int, Handle&)
{
}

void CurveEditor::activeHandleChanged(int)
{
}

void CurveEditor::handleDoubleClicked(int, const Handle&)
{
}

// For subclasses; runs before the listeners, with the position as a value from 0 to 1.
void CurveEditor::backgroundDoubleClicked(const juce::Point<float>&)
{
}

void CurveEditor::backgroundClicked(const juce::Point<float>&, const juce::ModifierKeys&)
{
}

void CurveEditor::getCrosshairText(const juce::Point<float>&, juce::String& text)
{
    // Leaves the text empty, so without a listener or subclass that supplies one no crosshair is
    // drawn.
    text = {};
}
