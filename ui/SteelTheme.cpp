/*
 * Paints a light look for the editor: tiled background, header, buttons, tick boxes, sliders and
 * group frames. The constructor fills the colour table and loads the texture and header drawing
 * once; the drawing methods then look colours up through findColour or receive them from the
 * caller. A control's method typically derives an outline thickness and a stateShade colour from
 * the enabled, focus, hover and press state, then passes its geometry to the shared panel, glass
 * or sphere routines. Changing one of those routines therefore alters several controls at once.
 */
#include "ui/SteelTheme.h"

#include "ui/Axis.h"
#include "ui/Resources.h"
#include "ui/ThemeShading.h"

#include <algorithm>
#include <cmath>

using themeshading::hasFocusWithin;
using themeshading::stateShade;

namespace
{
// The curve editors' colour ids (declared by those classes).
enum CurveEditorColourIds
{
    // These numbers repeat the ids declared by the curve editors. setColour takes a plain int, so
    // if the two sides drift apart nothing fails to compile; the colours are just stored under ids
    // that nobody looks up.
    curveBackgroundColourId = 0x2001300,
    curveOutlineColourId = 0x2001301,
    curveGridColourId = 0x2001302,
    curveLabelTextColourId = 0x2001303,
    sumCurveColourId = 0x2001400,
    sumCurveFillColourId = 0x2001401,
};

juce::Path roundedRectangle(float x, float y, float w, float h, float cornerSize)
{
    juce::Path path;
    path.addRoundedRectangle(x, y, w, h, cornerSize);
    return path;
}

void fillVertical(juce::Graphics& g, const juce::Path& path, juce::Colour top, float y1, juce::Colour bottom, float y2)
{
    // The gradient runs between y1 and y2 in the coordinates of g, not of the path. Parts of the
    // path above y1 or below y2 keep the nearer end colour.
    g.setGradientFill(juce::ColourGradient(top, 0.0f, y1, bottom, 0.0f, y2, false));
    g.fillPath(path);
}
} // namespace

SteelTheme::SteelTheme()
    : titleFont(24.0f, juce::Font::bold),
      backgroundTexture(juce::ImageCache::getFromMemory(quen::resources::steelTextureJpg.data,
                                                         static_cast<int>(quen::resources::steelTextureJpg.size))),
      headerArtwork(quen::resources::createDrawable(quen::resources::headerWavesSvg))
{
    // Colours are written as ARGB, alpha first: 0x26000000 below is black at 38/255, about 15 %
    // opacity, and 0x00000000 is fully transparent.
    const juce::Colour white(0xffffffffu);
    const juce::Colour black(0xff000000u);

    setColour(foregroundColourId, juce::Colour(0xffc3c6ccu));
    setColour(contrastColourId, black);
    setColour(accentColourId, juce::Colour(0xffeeac18u));
    setColour(panelColourId, white);
    setColour(darkBackgroundColourId, juce::Colour(0xff16161cu));
    setColour(highlightColourId, juce::Colour(0xffffde6fu));
    setColour(warningColourId, juce::Colour(0xffcd5c5cu));
    setColour(okColourId, juce::Colour(0xff40d040u));

    setColour(Axis::tickColourId, black);
    setColour(Axis::textColourId, black);
    setColour(curveBackgroundColourId, white);
    setColour(curveOutlineColourId, juce::Colour(0xff828282u));
    setColour(curveGridColourId, juce::Colour(0x26000000u));
    setColour(curveLabelTextColourId, white);
    setColour(sumCurveColourId, black);
    setColour(sumCurveFillColourId, juce::Colour(0x00000000u));

    const juce::Colour chocolate(0xffd2691eu);
    const juce::Colour sandy(0xfff4a460u);
    setColour(juce::Label::textColourId, black);
    setColour(juce::Slider::thumbColourId, chocolate);
    setColour(juce::Slider::rotarySliderFillColourId, chocolate);
    // The sandy colour's brightness is already 244/255, so multiplying by 1.3 passes 1 and is
    // clamped. The result is the same hue at full brightness, not a colour 30 % brighter.
    setColour(juce::Slider::textBoxHighlightColourId, sandy.withMultipliedBrightness(1.3f));
    setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(0x60ffffffu));
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x20000000u));
    setColour(juce::TextEditor::highlightColourId, sandy);
    setColour(juce::TextEditor::focusedOutlineColourId, sandy.withMultipliedBrightness(1.3f));
    setColour(juce::TextButton::buttonColourId, white);
    setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffffda73u));
    setColour(juce::ComboBox::buttonColourId, white);
    setColour(juce::ToggleButton::textColourId, black);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, chocolate);
}

SteelTheme::~SteelTheme() = default;

// ---- shading -------------------------------------------------------------------------------------

void SteelTheme::drawRaisedPanel(juce::Graphics& g, float x, float y, float w, float h, float cornerSize, juce::Colour c,
                                 float t)
{
    // The shading depth m is the shorter side cut to whole pixels, so the shaded band is equally
    // deep in both directions. On a 100 x 20 panel the first fill fades over the full height and
    // the second only over the rightmost 20 pixels; the rest keeps 30 % of the colour's alpha.
    const auto m = static_cast<float>(static_cast<int>(std::min(w, h)));
    const juce::Path path = roundedRectangle(x, y, w, h, cornerSize);
    fillVertical(g, path, c.withMultipliedAlpha(0.3f), y + h - m, c, y + h);
    // This second fill lies over the first, so the colour is densest at the bottom right. Together
    // with an outline that is lighter at the top, this makes the panel look raised.
    g.setGradientFill(juce::ColourGradient(c.withMultipliedAlpha(0.3f), x + w - m, y, c, x + w, y, false));
    g.fillPath(path);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x40000000u), x, y, juce::Colour(0x80000000u), x, y + m, false));
    g.strokePath(path, juce::PathStrokeType(t));
}

void SteelTheme::drawSunkenPanel(juce::Graphics& g, float x, float y, float w, float h, float cornerSize, juce::Colour c,
                                 float t)
{
    const auto m = static_cast<float>(static_cast<int>(std::min(w, h)));
    const juce::Path path = roundedRectangle(x, y, w, h, cornerSize);
    // Mirror image of the raised panel: the full colour sits at the top and left edges and thins
    // out over m pixels, and the outline is darkest at the top. The two routines need to stay
    // opposites, because a button shows a press by switching between them.
    fillVertical(g, path, c, y, c.withMultipliedAlpha(0.3f), y + m);
    g.setGradientFill(juce::ColourGradient(c, x, y, c.withMultipliedAlpha(0.3f), x + m, y, false));
    g.fillPath(path);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x80000000u), x, y, juce::Colour(0x40000000u), x, y + m, false));
    g.strokePath(path, juce::PathStrokeType(t));
}

void SteelTheme::drawGlassRoundedRectangle(juce::Graphics& g, float x, float y, float w, float h, float cornerSize,
                                           juce::Colour c, float t)
{
    // An outline as thick as the shorter side would cover the whole body. With a positive t this
    // also turns away zero and negative sizes.
    if (t >= std::min(w, h))
        return;

    const juce::Path body = roundedRectangle(x, y, w, h, cornerSize);
    // Compositing over opaque white keeps the body opaque even when c is translucent, so a
    // disabled control looks paler instead of letting the track behind it show through.
    const juce::Colour rim = juce::Colours::white.overlaidWith(c.withMultipliedAlpha(0.3f));
    juce::ColourGradient bodyGradient(rim, 0.0f, y, rim, 0.0f, y + h, false);
    bodyGradient.addColour(0.4, juce::Colours::white.overlaidWith(c));
    g.setGradientFill(bodyGradient);
    g.fillPath(body);

    // Highlight in the upper part: white fades to nothing at 30 % of the height, so the shape's
    // lower end, at 45 %, leaves no visible edge.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0.0f, y + h * 0.06f, juce::Colours::transparentWhite,
                                           0.0f, y + h * 0.3f, false));
    g.fillPath(roundedRectangle(x + w * 0.2f, y + h * 0.05f, w * 0.6f, h * 0.4f, cornerSize));

    // Radial shadow with radius w / 2. The added stops keep the inner 70 % clear, and the darkness
    // then rises to 0.5 * t times the colour's alpha: 0.4 for an opaque colour at t = 0.8. So t
    // sets the shadow's strength as well as the outline's width, and withAlpha expects a result
    // within 0 to 1.
    juce::ColourGradient shadow(juce::Colours::transparentBlack, x + w * 0.5f, y + h * 0.5f,
                                juce::Colours::black.withAlpha(0.5f * t * c.getFloatAlpha()), x, y + h * 0.5f, true);
    shadow.addColour(0.7, juce::Colours::transparentBlack);
    shadow.addColour(0.8, juce::Colours::black.withAlpha(0.1f * t));
    g.setGradientFill(shadow);
    g.fillPath(body);

    g.setColour(juce::Colours::black.withAlpha(0.5f * c.getFloatAlpha()));
    g.strokePath(body, juce::PathStrokeType(t));
}

// ---- BaseTheme -----------------------------------------------------------------------------------

void SteelTheme::drawPanelBackground(juce::Graphics& g, int width, int height)
{
    // Tiles are anchored at the origin of g. With the 350 x 350 texture, a 736 x 400 area shows
    // parts of three columns and two rows.
    g.setTiledImageFill(backgroundTexture, 0, 0, 1.0f);
    g.fillRect(0, 0, width, height);
}

void SteelTheme::drawProcessorHeader(juce::Graphics& g, int width, int height, int, const juce::String& title,
                                     const juce::String&, juce::Colour)
{
    g.setColour(juce::Colours::white);
    g.fillRect(0, 0, width, height);
    // The drawing is null when its SVG did not parse; the header then stays plain white behind the
    // title.
    if (headerArtwork != nullptr)
        headerArtwork->drawWithin(g, juce::Rectangle<float>(120.0f, 8.0f, width - 118.0f, 32.0f),
                                  juce::RectanglePlacement::stretchToFit, 0.8f);
    // The title runs from x = 120 to 80 pixels before the right edge, so at 200 pixels or less
    // there is no room for it. At 736 it gets 536 pixels, and longer titles end in an ellipsis.
    if (width - 200 <= 0)
        return;
    g.setColour(juce::Colours::black);
    g.setFont(titleFont);
    g.drawText(title, 120, 4, width - 200, 30, juce::Justification::centredLeft, true);
}

float SteelTheme::getHeaderTextWidth(const juce::String& text)
{
    // Measures with the font that drawProcessorHeader draws the title in; the two must change
    // together or the widths will be off.
    return titleFont.getStringWidthFloat(text);
}

float SteelTheme::getCurveLineThickness()
{
    return 1.0f;
}

void SteelTheme::getCurveFillColours(juce::Colour base, juce::Colour& first, juce::Colour& second)
{
    first = base;
    second = juce::Colour(0x00000000u);
}

// ---- controls ------------------------------------------------------------------------------------

void SteelTheme::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                      bool hovered, bool pressed)
{
    const bool enabled = button.isEnabled();
    const float t = !enabled ? 0.4f : (hovered || pressed ? 1.2f : 0.7f);
    // A stroke is centred on its path, so an inset of half the thickness keeps the whole outline
    // inside the button. Sides joined to a neighbour use 0.1 instead, which lets the two buttons
    // nearly touch.
    const float half = t / 2.0f;
    const float left = button.isConnectedOnLeft() ? 0.1f : half;
    const float right = button.isConnectedOnRight() ? 0.1f : half;
    const float top = button.isConnectedOnTop() ? 0.1f : half;
    const float bottom = button.isConnectedOnBottom() ? 0.1f : half;

    // stateShade takes pressed before hovered, the reverse of this method's parameters. Both are
    // bool, so swapping them would compile unnoticed.
    juce::Colour colour = stateShade(background, hasFocusWithin(button), pressed, hovered);
    if (!enabled)
        colour = colour.withMultipliedAlpha(0.5f);

    const float w = button.getWidth() - left - right;
    const float h = button.getHeight() - top - bottom;
    if (pressed)
        drawSunkenPanel(g, left, top, w, h, 3.0f, colour, t);
    else
        drawRaisedPanel(g, left, top, w, h, 3.0f, colour, t);
}

void SteelTheme::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool hovered, bool pressed)
{
    const auto height = static_cast<float>(button.getHeight());
    // The box side s is at most 1.2 * 0.75 = 0.9 of the button's height, so it always fits
    // vertically.
    const float f = std::min(height * 0.75f, baseFontHeight);
    const float s = 1.2f * f;
    drawTickBox(g, button, 4.0f, (height - s) / 2.0f, s, s, button.getToggleState(), button.isEnabled(), hovered,
                pressed);

    // The box ends at 4 + s and the text starts at s + 7, leaving a gap of about 3 pixels, with 2
    // more kept free on the right. For s = 14 and a width of 100 the text spans 21 to 98. Very
    // narrow buttons get width 0, not a negative one.
    const int textWidth = std::max(0, button.getWidth() - static_cast<int>(s) - 9);
    const juce::Colour text = button.findColour(juce::ToggleButton::textColourId);
    g.setColour(button.isEnabled() ? text : text.withMultipliedAlpha(0.5f));
    g.setFont(juce::Font(f));
    g.drawFittedText(button.getButtonText(), static_cast<int>(s) + 7, 0, textWidth, button.getHeight(),
                     juce::Justification::centredLeft, 10);
}

void SteelTheme::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                             bool ticked, bool enabled, bool hovered, bool pressed)
{
    // The box is 0.8 of w, starts at x and is centred in h. For w = h = 10 it is 8 wide and begins
    // 1 below y; the mark is 4.8 wide, inset 1.6 on each side.
    const float d = 0.8f * w;
    const float top = y + (h - d) / 2.0f;
    // Any component may be passed in. Only a toggle button that belongs to a radio group gets the
    // round form; everything else is drawn square.
    const auto* toggle = dynamic_cast<juce::ToggleButton*>(&component);
    const bool round = toggle != nullptr && toggle->getRadioGroupId() > 0;

    const float t = !enabled ? 0.4f : (hovered || pressed ? 1.2f : 0.7f);
    // Asks the theme, not the component, so a thumb colour set on a single button has no effect on
    // its tick.
    juce::Colour tick = stateShade(findColour(juce::Slider::thumbColourId), hasFocusWithin(component), pressed, hovered);
    if (!enabled)
        tick = tick.withMultipliedAlpha(0.5f);

    const float inner = 0.6f * d;
    const float innerX = x + 0.2f * d;
    const float innerY = y + (h - inner) / 2.0f;
    if (!round)
    {
        drawSunkenPanel(g, x, top, d, d, 2.0f, juce::Colour(0x14000000u), t);
        if (ticked)
            drawGlassRoundedRectangle(g, innerX, innerY, inner, inner, 1.0f, tick, 0.3f);
        return;
    }

    juce::Path circle;
    circle.addEllipse(x, top, d, d);
    fillVertical(g, circle, juce::Colour(0x1a000000u), top, juce::Colour(0x08000000u), top + d);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x40000000u), 0.0f, top, juce::Colour(0x80000000u), 0.0f, top + d,
                                           false));
    g.strokePath(circle, juce::PathStrokeType(t));
    if (ticked)
        drawGlassSphere(g, innerX, innerY, inner, tick, 0.3f);
}

void SteelTheme::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float, float,
                                            float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The thumb radius serves as the track's thickness, and the track reaches half of it past both
    // ends: r = 8, x = 10 and width = 100 give a track from 6 to 114. The qualified call skips
    // virtual dispatch, as it does in the thumb's method, so both work from the same radius.
    const auto r = static_cast<float>(LookAndFeel_V2::getSliderThumbRadius(slider));
    const juce::Colour track(0x1a000000u);
    if (slider.isHorizontal())
        drawSunkenPanel(g, x - r / 2.0f, y + height / 2.0f - r / 2.0f, width + r, r, 2.0f, track, 0.5f);
    else
        drawSunkenPanel(g, x + width / 2.0f - r / 2.0f, y - r / 2.0f, r, height + r, 2.0f, track, 0.5f);
}

void SteelTheme::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float position,
                                       float minPosition, float maxPosition, juce::Slider::SliderStyle style,
                                       juce::Slider& slider)
{
    // Bars and sliders with two or three values keep the stock drawing; the code below handles a
    // single thumb.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V2::drawLinearSliderThumb(g, x, y, width, height, position, minPosition, maxPosition, style, slider);
        return;
    }

    const bool enabled = slider.isEnabled();
    const auto u = static_cast<float>(LookAndFeel_V2::getSliderThumbRadius(slider) - 2);
    // Each state is combined with enabled, so a disabled slider shows no focus, press or hover
    // shading.
    const juce::Colour knob = stateShade(slider.findColour(juce::Slider::thumbColourId),
                                         slider.hasKeyboardFocus(false) && enabled,
                                         slider.isMouseButtonDown() && enabled,
                                         slider.isMouseOverOrDragging() && enabled);
    const float kx = style == juce::Slider::LinearVertical ? x + width * 0.5f : position;
    const float ky = style == juce::Slider::LinearVertical ? position : y + height * 0.5f;
    drawGlassRoundedRectangle(g, kx - u, ky - u, 2.0f * u, 2.0f * u, 3.0f, knob, enabled ? 0.8f : 0.3f);
}

void SteelTheme::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                                  float startAngle, float endAngle, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    const bool hot = slider.isMouseOverOrDragging();
    const bool focusWithin = hasFocusWithin(slider);
    // The halves are whole numbers and 2 pixels stay free around the ring: a 50 x 60 area gives r
    // = 23.
    const auto r = static_cast<float>(std::min(width / 2, height / 2) - 2);
    const float cx = x + width / 2.0f;
    const float cy = y + height / 2.0f;
    // position is a proportion from 0 to 1. Angles are in radians, clockwise from twelve o'clock.
    const float angle = startAngle + position * (endAngle - startAngle);

    juce::Path value;
    // The last argument cuts the hole at 0.7 of the radius, leaving a ring. The second segment
    // starts at the same angle, so the two parts meet without overlapping.
    value.addPieSegment(cx - r, cy - r, 2.0f * r, 2.0f * r, startAngle, angle, 0.7f);
    g.setColour(!enabled ? juce::Colour(0x80808080u)
                         : slider.findColour(juce::Slider::rotarySliderFillColourId).withAlpha(hot ? 1.0f : 0.7f));
    g.fillPath(value);

    juce::Path rest;
    rest.addPieSegment(cx - r, cy - r, 2.0f * r, 2.0f * r, angle, endAngle, 0.7f);
    g.setColour(juce::Colour(0x1a000000u));
    g.fillPath(rest);

    // A diameter of 1.4 * r means a radius of 0.7 * r, exactly the ring's hole. Change this factor
    // together with the 0.7 of the two segments.
    const float d = 1.4f * r;
    const float kx = cx - d / 2.0f;
    const float ky = cy - d / 2.0f;
    const juce::Colour knob = stateShade(juce::Colour(0xff808080u), focusWithin, false, hot && enabled);
    g.setGradientFill(juce::ColourGradient(knob.withMultipliedAlpha(0.3f), kx, ky, knob, kx + d, ky + 0.3f * d, false));
    g.fillEllipse(kx, ky, d, d);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x80ffffffu), kx, ky, juce::Colour(0x80000000u), kx + d, ky + d,
                                           false));
    g.drawEllipse(kx, ky, d, d, 3.0f);

    const juce::Colour pointer = !enabled ? juce::Colour(0xff808080u)
                                          : stateShade(findColour(juce::Slider::thumbColourId), focusWithin, false, hot);
    // Zero points up and y grows downwards, hence sine for x and minus cosine for y. Subtracting 3
    // turns the centre of the 6-pixel sphere into its corner. At angle 0 and r = 20 it sits 9
    // pixels above the knob's centre.
    drawGlassSphere(g, cx + 0.45f * r * std::sin(angle) - 3.0f, cy - 0.45f * r * std::cos(angle) - 3.0f, 6.0f, pointer,
                    0.3f);
}

void SteelTheme::drawGroupComponentOutline(juce::Graphics& g, int width, int height, const juce::String& text,
                                           const juce::Justification&, juce::GroupComponent& group)
{
    const juce::Font font(baseFontHeight, juce::Font::bold);
    const float th = font.getHeight();
    const float tw = font.getStringWidthFloat(text);

    g.setColour(juce::Colour(0x40ffffffu));
    // The title's tab and the body are both translucent white, so the body starts exactly where
    // the tab ends; an overlap would show as a brighter strip. With th = 15 and height = 100 the
    // tab takes 27 pixels and the body 73.
    g.fillRoundedRectangle(0.0f, 0.0f, tw + 24.0f, th + 12.0f, 3.0f);
    g.fillRoundedRectangle(0.0f, th + 12.0f, static_cast<float>(width), height - (th + 12.0f), 3.0f);

    g.setColour(group.findColour(juce::GroupComponent::textColourId));
    g.setFont(font);
    // The title is centred in its tab whatever justification the group asks for. The casts drop
    // less than a pixel, which the 24 pixels of spare width absorb.
    g.drawText(text, 0, 0, static_cast<int>(tw + 24.0f), static_cast<int>(th + 12.0f), juce::Justification::centred,
               false);
}
