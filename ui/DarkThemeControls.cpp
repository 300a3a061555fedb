// DarkTheme: the drawing of buttons, tick boxes, combo boxes, sliders, group components, table
// headers, toolbars and progress bars.
#include "ui/DarkTheme.h"

#include "ui/Resources.h"
#include "ui/ThemeShading.h"

#include <algorithm>
#include <cmath>

using themeshading::createVerticalGradient;
using themeshading::hasFocusWithin;
using themeshading::stateShade;

// ---- buttons -------------------------------------------------------------------------------------

void DarkTheme::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                     bool hovered, bool pressed)
{
    // Sets how far each free edge is inset, as twice the inset: 1.2 gives 0.6 px under the mouse,
    // 0.7 gives 0.35 px at rest. The disabled test comes first, so a disabled button ignores hover
    // and press.
    const float t = !button.isEnabled() ? 0.4f : (hovered || pressed ? 1.2f : 0.7f);
    const float half = t / 2.0f;
    const bool connectedLeft = button.isConnectedOnLeft();
    const bool connectedRight = button.isConnectedOnRight();
    const bool connectedTop = button.isConnectedOnTop();
    const bool connectedBottom = button.isConnectedOnBottom();
    // An edge joined to a neighbouring button is inset by just 0.1 px, so that buttons in a row or
    // column look like one strip.
    const float left = connectedLeft ? 0.1f : half;
    const float right = connectedRight ? 0.1f : half;
    const float top = connectedTop ? 0.1f : half;
    const float bottom = connectedBottom ? 0.1f : half;
    const auto width = static_cast<float>(button.getWidth());
    const auto height = static_cast<float>(button.getHeight());

    juce::Path outline;
    // A corner is rounded only when neither of the two edges that meet there is connected. A
    // button connected on its left alone keeps round right-hand corners and gets square left-hand
    // ones.
    outline.addRoundedRectangle(left, top, width - left - right, height - top - bottom, 3.0f, 3.0f,
                                !(connectedLeft || connectedTop), !(connectedRight || connectedTop),
                                !(connectedLeft || connectedBottom), !(connectedRight || connectedBottom));

    const juce::Colour face = stateShade(background, hasFocusWithin(button), pressed, hovered);
    g.setGradientFill(createVerticalGradient(face, static_cast<float>(static_cast<int>(top)),
                                             static_cast<float>(static_cast<int>(height - top - bottom))));
    g.fillPath(outline);

    // The ring needs the focus on the button itself, while the face colour above asks
    // hasFocusWithin. The size test keeps the scale below from dividing by zero.
    if (button.hasKeyboardFocus(false) && width > 0.0f && height > 0.0f)
    {
        g.setColour(juce::Colour(0xa0eeac18u));
        // Scaling about the centre pulls the outline in by about 1 px per side (a width of 100
        // gives a factor of 0.98). Without it, more than a pixel of the 3 px stroke would lie
        // beyond the button's bounds.
        g.strokePath(outline, juce::PathStrokeType(3.0f),
                     juce::AffineTransform::scale((width - 2.0f) / width, (height - 2.0f) / height, width / 2.0f,
                                                  height / 2.0f));
    }
}

juce::Font DarkTheme::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // The cap is applied before fontScale: a 20 px button gets 12 px text, and from 25 px upwards
    // the height stays at 15 times the scale.
    return juce::Font(std::min(buttonHeight * 0.6f, 15.0f) * fontScale);
}

void DarkTheme::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool hovered, bool pressed)
{
    const auto height = static_cast<float>(button.getHeight());
    // The text height f drives the whole layout, and the box side s is 1.2 times it. At a height
    // of 24, f is min(18, 14) = 14, s is 16.8 and the box starts 3.6 px down; at a height of 16, f
    // is 12 and s is 14.4.
    const float f = std::min(height * 0.75f, baseFontHeight * fontScale);
    const float s = 1.2f * f;
    const juce::Rectangle<float> box(4.0f, (height - s) / 2.0f, s, s);

    if (button.getButtonText().isNotEmpty())
    {
        drawTickBox(g, button, box.getX(), box.getY(), s, s, button.getToggleState(), button.isEnabled(), hovered,
                    pressed);
    }
    else
    {
        // With no text there is no tick box, so the glyph's colour alone shows the state: accent
        // when on, half-bright foreground when off. The state shading is applied next, and the
        // fade for a disabled button last.
        juce::Colour colour = button.getToggleState() ? button.findColour(accentColourId)
                                                      : button.findColour(foregroundColourId).withMultipliedBrightness(0.5f);
        colour = stateShade(colour, hasFocusWithin(button), pressed, hovered);
        if (!button.isEnabled())
            colour = colour.withMultipliedAlpha(0.5f);
        g.setColour(colour);
        // The glyph height is fixed at 15 and follows neither the button's height nor fontScale.
        g.setFont(juce::Font(quen::resources::iconTypeface()).withHeight(15.0f));
        g.drawText(juce::String::charToString(quen::resources::glyphs::power), box, juce::Justification::centred,
                   false);
    }

    // Both values use s cut to a whole number. For s = 16.8 the text starts at 23, just past the
    // box's right edge at 20.8, and its width is the button's width minus 25, which leaves 2 px
    // free on the right. A button 25 px wide or less shows its box or glyph alone.
    const int textX = static_cast<int>(s) + 7;
    const int textWidth = button.getWidth() - static_cast<int>(s) - 9;
    if (textWidth <= 0)
        return;
    const juce::Colour text = button.findColour(juce::ToggleButton::textColourId);
    g.setColour(button.isEnabled() ? text : text.withMultipliedAlpha(0.5f));
    g.setFont(juce::Font(f));
    g.drawFittedText(button.getButtonText(), textX, 0, textWidth, button.getHeight(),
                     juce::Justification::centredLeft, 10);
}

void DarkTheme::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                            bool ticked, bool enabled, bool hovered, bool pressed)
{
    // The mark is a square with 90% of the given width, left-aligned and centred in the height.
    // The 16.8 px box from drawToggleButton gives a side of 15.12, placed 0.84 px lower.
    const float d = 0.9f * w;
    const juce::Rectangle<float> box(x, y + (h - d) / 2.0f, d, d);
    // The component need not be a toggle button; the cast then gives null and the mark is square.
    // A toggle button in a radio group (a group id above 0) gets a round one.
    const auto* toggle = dynamic_cast<juce::ToggleButton*>(&component);
    const bool round = toggle != nullptr && toggle->getRadioGroupId() > 0;
    const bool focusWithin = hasFocusWithin(component);

    const float outlineWidth = !enabled ? 0.4f : (focusWithin || hovered || pressed ? 1.2f : 0.7f);
    // This findColour is the theme's own, not the component's, so a slider fill colour set on a
    // single button has no effect on its tick.
    juce::Colour tick = stateShade(findColour(juce::Slider::rotarySliderFillColourId), focusWithin, pressed, hovered);
    if (!enabled)
        tick = tick.withMultipliedAlpha(0.5f);

    g.setColour(juce::Colour(0x33000000u));
    if (round)
        g.fillEllipse(box);
    else
        g.fillRect(box);

    // Focus is shown by giving the outline the tick's colour, even when the box is not ticked.
    g.setColour(focusWithin ? tick : juce::Colour(0x33ffffffu));
    if (round)
        g.drawEllipse(box, outlineWidth);
    else
        g.drawRect(box, outlineWidth);

    if (ticked)
    {
        // The inner mark is 60% of the box's side. The 0.2 * d offset leaves equal margins left
        // and right, and the vertical term uses the same centre line as the box.
        const juce::Rectangle<float> inner(x + 0.2f * d, y + (h - 0.6f * d) / 2.0f, 0.6f * d, 0.6f * d);
        g.setColour(tick);
        if (round)
            g.fillEllipse(inner);
        else
            g.fillRect(inner);
    }
}

// ---- combo boxes ---------------------------------------------------------------------------------

void DarkTheme::drawComboBox(juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW,
                             int buttonH, juce::ComboBox& box)
{
    g.setGradientFill(createVerticalGradient(box.findColour(juce::ComboBox::backgroundColourId), 0.0f,
                                             static_cast<float>(height)));
    g.fillRect(0, 0, width, height);

    // Only focus on the combo box itself brings the 2 px frame; focus in a child component, such
    // as a text editor, leaves the 1 px outline.
    if (box.isEnabled() && box.hasKeyboardFocus(false))
    {
        g.setColour(box.findColour(juce::ComboBox::buttonColourId));
        g.drawRect(0, 0, width, height, 2);
    }
    else
    {
        g.setColour(box.findColour(juce::ComboBox::outlineColourId));
        g.drawRect(0, 0, width, height);
    }

    const auto bx = static_cast<float>(buttonX);
    const auto by = static_cast<float>(buttonY);
    const auto bw = static_cast<float>(buttonW);
    const auto bh = static_cast<float>(buttonH);
    juce::Path arrows;
    // Two triangles, one pointing up and one down, with a gap of a tenth of the button's height
    // between their bases. In a button 20 px high the tips lie at 5 and 15 and the bases at 9 and
    // 11.
    arrows.addTriangle(bx + 0.5f * bw, by + 0.25f * bh, bx + 0.7f * bw, by + 0.45f * bh, bx + 0.3f * bw, by + 0.45f * bh);
    arrows.addTriangle(bx + 0.5f * bw, by + 0.75f * bh, bx + 0.7f * bw, by + 0.55f * bh, bx + 0.3f * bw, by + 0.55f * bh);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId).withMultipliedAlpha(box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath(arrows);
}

// ---- sliders -------------------------------------------------------------------------------------

int DarkTheme::getSliderThumbRadius(juce::Slider& slider)
{
    // The 2 is added after the cap, so the result never exceeds 14; a slider 20 px high and 100 px
    // wide gives 12. The track uses this value as its full thickness, and both the value strip and
    // the thumb subtract 6 from it, so a slider needs at least 10 px in both directions for them
    // to have any size.
    return std::min({12, slider.getHeight() / 2, slider.getWidth() / 2}) + 2;
}

void DarkTheme::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float position,
                                           float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Here r is the thickness of the track, not a radius. The value strip lies 3 px inside it on
    // both long sides, so a 14 px track holds an 8 px strip.
    const auto r = static_cast<float>(getSliderThumbRadius(slider));
    const juce::Colour fill =
        !slider.isEnabled()
            ? juce::Colour(0x4cffffffu)
            : slider.findColour(juce::Slider::rotarySliderFillColourId).withAlpha(slider.isMouseOverOrDragging() ? 1.0f : 0.7f);
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);

    if (slider.isHorizontal())
    {
        const float ty = fy + h / 2.0f - r / 2.0f;
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x26000000u), 0.0f, ty, juce::Colour(0x40000000u), 0.0f,
                                               ty + r, false));
        // The track runs 3 px past both ends of the value range, while the strip starts exactly at
        // the range's start.
        g.fillRect(fx - 3.0f, ty, w + 6.0f, r);
        g.setColour(fill);
        g.fillRect(fx, ty + 3.0f, position - fx, r - 6.0f);
    }
    else
    {
        const float tx = fx + w / 2.0f - r / 2.0f;
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x26000000u), tx, 0.0f, juce::Colour(0x40000000u), tx + r,
                                               0.0f, false));
        g.fillRect(tx, fy - 3.0f, r, h + 6.0f);
        g.setColour(fill);
        // Vertical sliders grow upwards while y grows downwards, so the strip is filled from the
        // value's position down to the bottom end.
        g.fillRect(tx + 3.0f, position, r - 6.0f, fy + h - position);
    }
}

void DarkTheme::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float position,
                                      float minPosition, float maxPosition, juce::Slider::SliderStyle style,
                                      juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    // Half the thumb's width: the largest radius, 14, gives 8 and so a 16 by 22.4 px thumb in the
    // shape built below.
    const float u = static_cast<float>(getSliderThumbRadius(slider) - 6);
    // Focus, press and hover are each masked with the enabled state, so a disabled thumb does not
    // react to the mouse or the focus.
    const juce::Colour knob = stateShade(slider.findColour(juce::Slider::thumbColourId),
                                         slider.hasKeyboardFocus(false) && enabled,
                                         slider.isMouseButtonDown() && enabled,
                                         slider.isMouseOverOrDragging() && enabled);
    const float outline = enabled ? 0.8f : 0.3f;
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);

    // Styles other than the two plain linear ones are finished inside this block. Those with three
    // values get a sphere for the current value and then the two pointers on top; a style that
    // matches none of the tests gets no thumb.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        // The two- and three-value styles keep JUCE's glass spheres and pointers.
        if (style == juce::Slider::ThreeValueVertical)
            drawGlassSphere(g, fx + w * 0.5f - u, position - u, u * 2.0f, knob, outline);
        else if (style == juce::Slider::ThreeValueHorizontal)
            drawGlassSphere(g, position - u, fy + h * 0.5f - u, u * 2.0f, knob, outline);

        if (style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical)
        {
            const float sr = std::min(u, w * 0.4f);
            // The minimum's pointer sits left of the centre line and the maximum's right of it, so
            // the two stay apart when the values meet. The max and min calls keep them from
            // running over the slider's sides.
            drawGlassPointer(g, std::max(0.0f, fx + w * 0.5f - u * 2.0f), minPosition - u, u * 2.0f, knob, outline, 1);
            drawGlassPointer(g, std::min(fx + w - u * 2.0f, fx + w * 0.5f), maxPosition - sr, u * 2.0f, knob, outline,
                             3);
        }
        else if (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal)
        {
            const float sr = std::min(u, h * 0.4f);
            drawGlassPointer(g, minPosition - sr, std::max(0.0f, fy + h * 0.5f - u * 2.0f), u * 2.0f, knob, outline, 2);
            drawGlassPointer(g, maxPosition - u, std::min(fy + h - u * 2.0f, fy + h * 0.5f), u * 2.0f, knob, outline,
                             4);
        }
        return;
    }

    juce::Path shape;
    // The shape is built around the origin, so that it can be turned about its own centre and then
    // moved to the value's position. Upright it is 2u wide and 2.8u high.
    shape.addRoundedRectangle(-u, -1.4f * u, 2.0f * u, 2.8f * u, 3.0f);
    if (style == juce::Slider::LinearVertical)
    {
        // The gradient spans u on either side of the position while the shape reaches 1.4u; beyond
        // the gradient's ends its end colours simply continue.
        g.setGradientFill(createVerticalGradient(knob, static_cast<float>(static_cast<int>(position - u)),
                                                 static_cast<float>(static_cast<int>(position + u))));
        g.fillPath(shape, juce::AffineTransform::translation(fx + w / 2.0f, position));
        g.setColour(juce::Colour(0x66000000u));
        // The marker line is cut to a whole pixel, so that it stays one sharp row instead of being
        // blurred over two.
        g.fillRect(fx + (w - u) / 2.0f, static_cast<float>(static_cast<int>(position)), u, 1.0f);
    }
    else
    {
        g.setGradientFill(createVerticalGradient(knob, fy, fy + h));
        // The quarter turn must come before the move: in the other order the thumb would swing
        // around the component's origin. Turned, it is 2.8u wide and 2u high.
        g.fillPath(shape, juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                              .translated(position, fy + h / 2.0f));
        g.setColour(juce::Colour(0x66000000u));
        g.fillRect(static_cast<float>(static_cast<int>(position)), fy + (h - u) / 2.0f, 1.0f, u);
    }
}

void DarkTheme::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                                 float startAngle, float endAngle, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    const bool hot = slider.isMouseOverOrDragging() && enabled;
    const auto r = static_cast<float>(std::min(width / 2, height / 2) - 2);
    const float cx = x + width / 2.0f;
    const float cy = y + height / 2.0f;
    // The position is a proportion from 0 to 1. With angles from 1.2 pi to 2.8 pi, 0.5 gives 2 pi,
    // which is straight up, since JUCE measures these angles clockwise from the top.
    const float angle = startAngle + position * (endAngle - startAngle);

    juce::Path value;
    // The 0.8 cuts out the middle and leaves a ring from 0.8r to r. In a 60 by 60 px slider r is
    // 28, so the ring runs from 22.4 to 28.
    value.addPieSegment(cx - r, cy - r, 2.0f * r, 2.0f * r, startAngle, angle, 0.8f);
    g.setColour(!enabled ? juce::Colour(0x80808080u)
                         : slider.findColour(juce::Slider::rotarySliderFillColourId).withAlpha(hot ? 1.0f : 0.7f));
    g.fillPath(value);

    juce::Path rest;
    // The remaining arc begins exactly where the value arc ends. Drawn over the full range
    // instead, its translucent black would darken the value arc.
    rest.addPieSegment(cx - r, cy - r, 2.0f * r, 2.0f * r, angle, endAngle, 0.8f);
    g.setColour(juce::Colour(0x20000000u));
    g.fillPath(rest);

    // Press is passed as false because dragging already counts as hot, so a dragged knob looks
    // like a hovered one.
    const juce::Colour knob = stateShade(slider.findColour(juce::Slider::thumbColourId), hasFocusWithin(slider), false, hot);
    // The knob's radius is 0.72r, which leaves a gap of 0.08r to the ring: 20.16 against 22.4 for
    // r = 28.
    const float d = 1.44f * r;
    g.setGradientFill(createVerticalGradient(knob, 0.0f, static_cast<float>(height)));
    g.fillEllipse(cx - d / 2.0f, cy - d / 2.0f, d, d);

    if (!enabled)
        return;

    juce::Path pointer;
    const float third = juce::MathConstants<float>::twoPi / 3.0f;
    // Returns a point on a circle of radius 0.17r whose centre lies r/2 above the origin. An angle
    // of 0 gives the outward tip at 0.67r, still inside the knob's 0.72r, and the other two
    // corners form the base nearer the centre.
    const auto corner = [r](float t) { return juce::Point<float>(r * 0.17f * std::sin(t), -r * 0.17f * std::cos(t) - r / 2.0f); };
    pointer.addTriangle(corner(0.0f), corner(third), corner(2.0f * third));
    g.setColour(juce::Colour(0xff000000u));
    // The pointer is built pointing straight up, which is angle 0 for the arcs too, so turning it
    // by the same angle lines it up with the point where they meet.
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));
}

// ---- groups, tables, toolbars, progress bars ----------------------------------------------------

void DarkTheme::drawGroupComponentOutline(juce::Graphics& g, int width, int height, const juce::String& text,
                                          const juce::Justification&, juce::GroupComponent& group)
{
    const juce::Font font(baseFontHeight * fontScale, juce::Font::bold);
    const float th = font.getHeight();
    const float tw = font.getStringWidthFloat(text);

    juce::Path outline;
    // The title tab adds 12 px on either side of the text and 6 px above and below. The requested
    // position is ignored, so the tab is always at the top left, and an empty title still leaves a
    // tab 24 px wide.
    outline.addRoundedRectangle(0.0f, 0.0f, tw + 24.0f, th + 12.0f, std::min(5.0f, (tw + 24.0f) / 2.0f),
                                std::min(5.0f, (th + 12.0f) / 2.0f), true, true, false, false);
    // The body starts 6 px above the tab's lower edge. Both shapes are in one path and filled
    // together, so a translucent outline colour does not show darker where they overlap.
    outline.addRectangle(0.0f, th + 6.0f, static_cast<float>(width), height - (th + 12.0f));
    g.setColour(group.findColour(juce::GroupComponent::outlineColourId));
    g.fillPath(outline);

    g.setColour(group.findColour(juce::GroupComponent::textColourId));
    g.setFont(font);
    g.drawText(text, 0, 0, static_cast<int>(tw + 24.0f), static_cast<int>(th + 12.0f), juce::Justification::centred,
               false);
}

void DarkTheme::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const int width = header.getWidth();
    const int height = header.getHeight();
    g.setColour(juce::Colour(0x80000000u));
    g.fillRect(0, height - 1, width, 1);

    const juce::Colour panel = header.findColour(panelColourId);
    g.setColour(panel);
    // The fill stops one pixel short of the bottom, so that it does not cover the dark line drawn
    // before it.
    g.fillRect(0, 0, width, height - 1);

    g.setColour(panel.darker(0.2f));
    // Counts visible columns only, in step with getColumnPosition, which takes an index among the
    // visible ones. The rectangle it returns is a temporary, so cutting off its last pixel column
    // does not alter the layout.
    for (int i = header.getNumColumns(true); --i >= 0;)
        g.fillRect(header.getColumnPosition(i).removeFromRight(1));
}

void DarkTheme::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name,
                                      int, int width, int height, bool hovered, bool pressed, int flags)
{
    // Press wins over hover; with neither, the background from drawTableHeaderBackground stays
    // visible.
    if (pressed)
        g.fillAll(header.findColour(accentColourId));
    else if (hovered)
        g.fillAll(header.findColour(panelColourId));

    juce::Rectangle<int> area(4, 0, std::max(0, width - 8), height);
    if ((flags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0)
    {
        juce::Path arrow;
        // Since y grows downwards, the tip at -0.8 makes the arrow point up for a forwards sort,
        // and 0.8 makes it point down for a backwards one.
        arrow.addTriangle(0.0f, 0.0f, 0.5f, (flags & juce::TableHeaderComponent::sortedForwards) != 0 ? -0.8f : 0.8f,
                          1.0f, 0.0f);
        // Taking the arrow's place out of the area also shortens it for the name drawn below, so
        // the two cannot overlap. A 24 px header gives up 12 px, reduced to 8 by 20 for the arrow.
        // In a very narrow column the place is empty and the arrow is skipped, as there is nothing
        // to scale it to.
        const auto place = area.removeFromRight(std::min(area.getWidth(), height / 2)).reduced(2).toFloat();
        g.setColour(juce::Colour(0x99000000u));
        if (!place.isEmpty())
            g.fillPath(arrow, arrow.getTransformToScaleToFit(place, true));
    }

    g.setColour(pressed ? juce::Colours::black : juce::Colours::white);
    g.setFont(juce::Font(height * 0.5f));
    g.drawFittedText(name, area, juce::Justification::centredLeft, 1);
}

void DarkTheme::paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar& toolbar)
{
    const juce::Colour background = toolbar.findColour(juce::Toolbar::backgroundColourId);
    const bool vertical = toolbar.isVertical();
    // The shading runs across the bar's short side, from 10% brighter to 10% darker: left to right
    // on a vertical toolbar, top to bottom on a horizontal one.
    g.setGradientFill(juce::ColourGradient(background.withMultipliedBrightness(1.1f), 0.0f, 0.0f,
                                           background.withMultipliedBrightness(0.9f),
                                           vertical ? width - 1.0f : 0.0f, vertical ? 0.0f : height - 1.0f, false));
    g.fillAll();
}

void DarkTheme::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                const juce::String& text)
{
    const juce::Colour background = bar.findColour(juce::ProgressBar::backgroundColourId);
    const juce::Colour foreground = bar.findColour(juce::ProgressBar::foregroundColourId);
    g.fillAll(background);
    g.setColour(foreground);

    // Any value outside this range, exactly 1.0 included, selects the moving stripes instead of a
    // bar.
    if (progress >= 0.0 && progress < 1.0)
    {
        // The bar keeps a 1 px margin, so its full length is the width minus 2: at a width of 202,
        // a progress of 0.25 gives 50 px.
        const double length = std::min(std::max(progress * (width - 2.0), 0.0), width - 2.0);
        g.fillRect(1.0f, 1.0f, static_cast<float>(length), height - 2.0f);
    }
    else
    {
        // Stripes that move one pixel every 15 ms.
        const int stripeWidth = height * 2;
        // A height of zero would make the remainder below a division by zero.
        if (stripeWidth > 0)
        {
            // The shift wraps after one stripe period, so the movement has no visible jump. At a
            // height of 20 the period is 40 px and takes 600 ms.
            const int shift = static_cast<int>(juce::Time::getMillisecondCounter() / 15) % stripeWidth;
            juce::Path stripes;
            // Each stripe fills half a period and leans, with its foot half a period left of its
            // top. The loop therefore runs past the right edge, since a stripe whose top is
            // already outside can still reach the lower right corner.
            for (auto sx = static_cast<float>(-shift); sx < static_cast<float>(width + stripeWidth); sx += stripeWidth)
                stripes.addQuadrilateral(sx, 0.0f, sx + stripeWidth * 0.5f, 0.0f, sx, static_cast<float>(height),
                                         sx - stripeWidth * 0.5f, static_cast<float>(height));
            g.fillPath(stripes);
        }
    }

    if (text.isNotEmpty())
    {
        // The text can lie over the bar and the background at once, so its colour is chosen to
        // contrast with both.
        g.setColour(juce::Colour::contrasting(background, foreground));
        g.setFont(juce::Font(height * 0.6f * fontScale));
        g.drawText(text, 0, 0, width, height, juce::Justification::centred, false);
    }
}
