/*
 * Turns parameter values into text and stores the values that setValue accepts. Both setValue
 * methods here refuse non-finite input, bring the number into the range, store it and only then
 * raise the changed flag. getText prefers the formatter, which makeChoiceFormatter supplies where
 * values have named choices. initialise has to come first: until then both ends of the range are
 * zero or off, so setValue can store nothing else.
 */
#include "framework/ProcessorParameter.h"

#include "framework/Translation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quen::audio
{
double roundToEven(float value)
{
    // 0.5 gives 0, while 1.5 and 2.5 both give 2.
    return std::nearbyint(static_cast<double>(value)); // the default rounding mode: ties to even
}

std::string ProcessorParameter::getText(float value) const
{
    if (formatter)
        return formatter(value);
    char buffer[64];
    // The clamp keeps the text inside the buffer: the largest finite float has 39 digits before
    // the point, so with 20 behind it, sign and point it takes 61 characters.
    const int digits = std::clamp(getDecimals(), 0, 20);
    const int n = std::snprintf(buffer, sizeof(buffer), "%.*f", digits, static_cast<double>(value));
    std::string text = n > 0 && n < static_cast<int>(sizeof(buffer)) ? std::string(buffer, static_cast<std::size_t>(n))
                                                                     : std::to_string(value);
    return text + " " + unit;
}

ParameterInfo ProcessorParameter::getInfo() const
{
    ParameterInfo info;
    info.name = name;
    info.unit = unit;
    getRange(info.minimum, info.maximum);
    info.defaultValue = getDefaultValue();
    info.decimals = getDecimals();
    info.scale = scale;
    info.discrete = discrete;
    info.valid = true;
    info.meta = meta;
    info.automatable = automatable;
    return info;
}

ProcessorParameter::Formatter makeChoiceFormatter(std::vector<std::string> choices)
{
    return [choices = std::move(choices)](float value) -> std::string {
        const double i = roundToEven(value);
        // -0.4 rounds to -0.0, which passes the first test and picks choice 0; with two choices,
        // 1.5 rounds to 2 and is refused.
        if (i >= 0.0 && i < static_cast<double>(choices.size())) // false for NaN
            return choices[static_cast<std::size_t>(i)];
        return editing::translate("Invalid");
    };
}

void TypedProcessorParameter<float, void>::initialise(const std::string& newName, const std::string& newUnit,
                                                      const Range& range, float newDefault, int newDecimals,
                                                      int newScale)
{
    name = newName;
    unit = newUnit;
    minimum = range.minimum;
    maximum = range.maximum;
    defaultValue = newDefault;
    value.store(newDefault);
    decimals = newDecimals;
    scale = newScale;
}

void TypedProcessorParameter<float, void>::setValue(float x)
{
    if (!std::isfinite(x))
        return;
    // Store before raising: the other way round, the audio thread could clear the flag, read the
    // old value and miss the new one.
    value.store(x < minimum ? minimum : std::min(x, maximum));
    raiseChanged();
}

void TypedProcessorParameter<float, void>::getRange(float& rangeMinimum, float& rangeMaximum) const
{
    rangeMinimum = minimum;
    rangeMaximum = maximum;
}

void TypedProcessorParameter<bool, void>::setValue(float x)
{
    if (!std::isfinite(x))
        return;
    // 0.5 rounds to 0 and stays off; 0.6 turns on, and so does -1.
    const bool on = roundToEven(x) != 0.0;
    value.store(on < minimum ? minimum : std::min(on, maximum));
    raiseChanged();
}

void TypedProcessorParameter<bool, void>::getRange(float& rangeMinimum, float& rangeMaximum) const
{
    rangeMinimum = minimum ? 1.0f : 0.0f;
    rangeMaximum = maximum ? 1.0f : 0.0f;
}

void BoolProcessorParameter::initialise(const std::string& newName, const std::string& newUnit, bool newDefault)
{
    name = newName;
    unit = newUnit;
    choices = {editing::translate("Off"), editing::translate("On")};
    minimum = false;
    maximum = choices.size() != 1;
    defaultValue = newDefault;
    value.store(newDefault);
    formatter = makeChoiceFormatter(choices);
}
} // namespace quen::audio
