/*
 * Computes and draws the tick marks, labels and title of a plot's scale. A change of range,
 * mapping, position, size or custom labels goes through updateTicks, which rebuilds the tick list;
 * paint and getTickPositions then read that list, so a grid drawn from the positions agrees with
 * the labels. Stepped ticks come from a walk over round values whose step is chosen anew at each
 * one, custom ticks from thinning the owner's list. Ticks are stored as fractions of the axis and
 * become pixels in fractionToPixel.
 */
#include "ui/Axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The fraction of the axis that the values value .. value + delta cover.
double span(const quen::BaseValueMapping& mapping, double lo, double hi, double value, double delta)
{
    // Negative when the mapping falls as the value grows, so findStep compares its magnitude.
    return (mapping.map(value + delta) - lo) / (hi - lo) - (mapping.map(value) - lo) / (hi - lo);
}
} // namespace

Axis::Axis(const juce::String& name) : juce::Component(name)
{
}

void Axis::setPosition(int newPosition)
{
    position = newPosition;
    // The side decides whether label height or label width limits the spacing, so the ticks are
    // chosen again.
    updateTicks();
    repaint();
}

void Axis::setRange(double newMinimum, double newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
    updateTicks();
    repaint();
}

void Axis::setValueMapping(std::shared_ptr<quen::BaseValueMapping> newMapping)
{
    // A null mapping is accepted here; updateSteppedTicks puts the identity in its place.
    mapping = std::move(newMapping);
    updateTicks();
    repaint();
}

void Axis::setTitle(const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

void Axis::setCustomLabels(std::vector<Tick> labels)
{
    labelMode = LabelMode::custom;
    customLabels = std::move(labels);
    updateTicks();
    repaint();
}

std::vector<float> Axis::getTickPositions() const
{
    std::vector<float> positions;
    positions.reserve(ticks.size());
    for (const auto& tick : ticks)
        positions.push_back(tick.fraction);
    return positions;
}

float Axis::fractionToPixel(float fraction) const
{
    // Pixel y grows downwards, so the fraction is subtracted from the bottom. With a margin of 17
    // and a height of 200, fraction 0 lands at 183 and 1 at 17; along a width of 600 they land at
    // 17 and 583.
    if (isVertical())
        return static_cast<float>(getHeight() - margin) - static_cast<float>(getHeight() - 2 * margin) * fraction;
    return static_cast<float>(margin) + static_cast<float>(getWidth() - 2 * margin) * fraction;
}

// ---- ticks ---------------------------------------------------------------------------------------

void Axis::updateTicks()
{
    if (labelMode == LabelMode::custom)
        updateCustomTicks();
    else
        updateSteppedTicks();
}

double Axis::minimumSpacing(const juce::StringArray& labels) const
{
    // Two text heights as a fraction of the height: 24 / 240 = 0.1. Both callers return early on
    // an empty size, which would otherwise divide by zero here.
    if (isVertical())
        return 2.0 * textHeight / getHeight();

    float widest = 0.0f;
    for (const auto& label : labels)
        widest = std::max(widest, font.getStringWidthFloat(label));
    // Labels of different widths share one spacing, set by the widest: 24 pixels on a width of 600
    // give 2.5 * 24 / 600 = 0.1.
    return 2.5 * widest / getWidth();
}

void Axis::updateSteppedTicks()
{
    ticks.clear();
    // Equal ends would make every fraction a division by zero.
    if (getWidth() < 1 || getHeight() < 1 || maximum == minimum)
        return;

    if (mapping == nullptr)
        mapping = std::make_shared<quen::IdentityValueMapping>();

    // The spacing depends on the label widths, and these on the decimals of the step. A trial step
    // of a tenth of the axis breaks the circle: its labels for both ends are measured, and the
    // real steps follow from that spacing.
    const double labelStep = findStep(*mapping, minimum, maximum, minimum, 0.1);
    const double s = minimumSpacing({formatTickLabel(minimum, labelStep), formatTickLabel(maximum, labelStep)});
    ticks = computeSteppedTicks(*mapping, minimum, maximum, s);
}

void Axis::updateCustomTicks()
{
    ticks.clear();
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    juce::StringArray texts;
    for (const auto& label : customLabels)
        texts.add(label.text);
    // The spacing allows for the widest text in the whole list, even if that label is then
    // dropped.
    ticks = selectCustomTicks(customLabels, minimumSpacing(texts));
}

double Axis::findStep(const quen::BaseValueMapping& valueMapping, double rangeMinimum, double rangeMaximum,
                      double value, double minFraction)
{
    const double lo = valueMapping.map(rangeMinimum);
    const double hi = valueMapping.map(rangeMaximum);

    // About a hundredth of the range at this value, as a power of ten.
    double exponent = std::log10(0.001 / span(valueMapping, lo, hi, value, 0.001));
    // A span of zero or NaN gives no usable logarithm; the search then starts from a step of 0.01.
    exponent = std::isfinite(exponent) ? std::nearbyint(exponent) : 0.0;
    double step = std::pow(10.0, exponent - 2.0);

    // 1, 2, 5, 10, 20, 50, ...: the loop ends, as the step reaches infinity within a few thousand
    // rounds, where the span is infinite or NaN.
    static constexpr double factors[] = {2.0, 2.5, 2.0};
    // The factors turn 1 into 2, 5 and 10, then repeat. For the identity on 0 to 100 and
    // minFraction 0.1 the step starts at 1 and grows through 2 and 5 to 10, whose span of 0.1 is
    // no longer too small. A NaN span compares false and ends the loop.
    for (int i = 0; std::abs(span(valueMapping, lo, hi, value, step)) < minFraction; i = (i + 1) % 3)
        step *= factors[i];
    return step;
}

juce::String Axis::formatTickLabel(double value, double step)
{
    // A step of 0.05 has magnitude -2 and so gives two decimals; a step of 10 has magnitude 1 and
    // gives an integer.
    const double magnitude = std::floor(std::log10(step));
    const double decimals = std::isfinite(magnitude) ? -magnitude : 0.0;
    if (decimals >= 1.0)
        return juce::String(value, static_cast<int>(std::min(decimals, 20.0)));

    const double rounded = std::round(value);   // half away from zero
    // The bound lies just below the largest 64-bit integer, as converting a larger double would be
    // undefined.
    if (std::abs(rounded) < 9.0e18)
        return juce::String(static_cast<juce::int64>(rounded));
    return juce::String(rounded);
}

std::vector<Axis::Tick> Axis::computeSteppedTicks(const quen::BaseValueMapping& valueMapping, double rangeMinimum,
                                                  double rangeMaximum, double minFraction)
{
    std::vector<Tick> result;
    const double lo = valueMapping.map(rangeMinimum);
    const double hi = valueMapping.map(rangeMaximum);
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return result;

    double step = findStep(valueMapping, rangeMinimum, rangeMaximum, rangeMinimum, minFraction);
    // Rounds towards zero to a multiple of the step. A minimum of 25 with step 10 starts at 20,
    // which the fraction test below drops; a minimum of -95 starts at -90.
    double t = std::trunc(rangeMinimum / step) * step;

    for (int iteration = 0; t <= rangeMaximum && iteration < maxTickIterations; ++iteration)
    {
        const auto f = static_cast<float>((valueMapping.map(t) - lo) / (hi - lo));
        // Also rejects NaN, so a range whose ends map to the same coordinate yields no ticks.
        if (f >= 0.0f && f <= 1.0f)
            result.push_back({formatTickLabel(t, step), f});

        // The step adapts to the mapping as the value grows. The index stays in double: a value
        // divided by a small step exceeds any integer type.
        const double limit = t + 0.95 * step;
        step = findStep(valueMapping, rangeMinimum, rangeMaximum, t, minFraction);
        double next = (std::trunc(t / step) + 1.0) * step;
        // Keeps a change of step from crowding two labels. At 40, with an old step of 20 and a new
        // one of 50, the next multiple is 50, below the limit of 59, so the walk goes on to 100.
        // This also catches a quotient that rounded down and led back to t.
        if (next < limit)
            next += step;

        // A step below the spacing of doubles at t leaves the value where it was: move by the
        // step itself, and stop when even that does not move it.
        if (!(next > t))
            next = t + step;
        if (!(next > t))
            break;
        t = next;
    }
    return result;
}

std::vector<Axis::Tick> Axis::selectCustomTicks(const std::vector<Tick>& labels, double minFraction)
{
    std::vector<Tick> result;
    // Starts far enough below the axis that a first label at fraction 0 is taken for any
    // minFraction under 1.
    double last = -1.0;
    for (const auto& label : labels)
    {
        // Measured from the last label taken, not the last one seen: with minFraction 0.1,
        // fractions 0, 0.05 and 0.12 keep the first and the third.
        if (std::abs(label.fraction - last) > minFraction)
        {
            result.push_back(label);
            last = label.fraction;
        }
    }
    return result;
}

// ---- drawing -------------------------------------------------------------------------------------

void Axis::paint(juce::Graphics& g)
{
    // An empty or reversed range draws nothing, not even the title.
    if (maximum - minimum <= 0.0)
        return;

    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto length = static_cast<float>(tickLength);
    const auto gap = static_cast<float>(labelGap);
    const auto textH = static_cast<float>(textHeight);

    g.setFont(font);
    for (const auto& tick : ticks)
    {
        const float e = fractionToPixel(tick.fraction);
        const float labelWidth = font.getStringWidthFloat(tick.text);

        juce::Line<float> line;
        juce::Point<float> box;
        // Each mark touches the edge that faces the plot: on a left axis 50 wide it runs from 44
        // to 50, and a label 20 wide starts at 22. The default case serves bottom and any other
        // number, as position is a plain int.
        switch (position)
        {
            case left:
                line = {w, e, w - length, e};
                box = {w - length - labelWidth - gap, e - textH / 2.0f};
                break;
            case top:
                line = {e, h - length, e, h};
                box = {e - labelWidth / 2.0f, h - length - textH};
                break;
            case right:
                line = {0.0f, e, length, e};
                box = {length + gap, e - textH / 2.0f};
                break;
            default:
                line = {e, 0.0f, e, length};
                box = {e - labelWidth / 2.0f, length};
                break;
        }

        g.setColour(findColour(tickColourId));
        g.drawLine(line, 0.5f);
        g.setColour(findColour(textColourId));
        g.drawText(tick.text,
                   juce::Rectangle<float>(std::trunc(box.x), std::trunc(box.y), labelWidth, textH),
                   juce::Justification::centredLeft, false);
    }

    g.setColour(findColour(textColourId));
    const int width = getWidth();
    const int height = getHeight();
    switch (position)
    {
        case left:
        case right:
        {
            const int x = position == left ? textHeight : width - textHeight;
            // Confines the quarter turn about the title's anchor to this block; the title then
            // reads from bottom to top.
            juce::Graphics::ScopedSaveState state(g);
            g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, static_cast<float>(x),
                                                           static_cast<float>(height / 2)));
            g.drawSingleLineText(title, x, height / 2, juce::Justification::horizontallyCentred);
            break;
        }
        case top:
            g.drawSingleLineText(title, width / 2, static_cast<int>(textHeight * 1.6),
                                 juce::Justification::horizontallyCentred);
            break;
        default:
            g.drawSingleLineText(title, width / 2, height - textHeight, juce::Justification::horizontallyCentred);
            break;
    }
}

void Axis::resized()
{
    // The spacing is a fraction of the size, so a new size can admit more or fewer labels.
    updateTicks();
}

bool Axis::hitTest(int, int)
{
    return false;
}
