/*
 * Connects a processor parameter to the host in both directions. Host calls are converted through
 * the mapping and read or set the processor's own value, so no second copy of it is kept here. In
 * the other direction, listener callbacks turn processor gestures and the changes inside them into
 * host notifications. The cached description and mapping are read together and must be refreshed
 * whenever the parameter's range may have changed.
 */
#include "plugin/ParameterWrapper.h"

#include "framework/Translation.h"

namespace quen
{
ParameterWrapper::ParameterWrapper(std::shared_ptr<audio::BaseAudioProcessor> owner, int processorIndex)
    : processor(std::move(owner)), index(processorIndex)
{
    // The description and mapping are filled before the wrapper becomes a listener, so a callback
    // finds them ready.
    refreshParameterInfo();
    processor->addListener(this);
}

ParameterWrapper::~ParameterWrapper()
{
    // The processor must not keep a pointer to a destroyed listener; the shared reference keeps it
    // alive until this call is done.
    processor->removeListener(this);
}

void ParameterWrapper::refreshParameterInfo()
{
    info = processor->getParameterInfo(index);
    float minimum = 0.0f, maximum = 0.0f;
    processor->getParameterRange(index, minimum, maximum);
    mapping = ParameterMapping(minimum, maximum, info.scale == audio::logarithmicScale);
}

float ParameterWrapper::getValue() const
{
    return toNormalised(processor->getParameterValue(index));
}

void ParameterWrapper::setValue(float normalised)
{
    if (!ParameterMapping::isUsable(normalised))
        return;
    processor->setParameterValue(index, fromNormalised(normalised), this, true);
}

float ParameterWrapper::getDefaultValue() const
{
    return toNormalised(info.defaultValue);
}

juce::String ParameterWrapper::getName(int maximumLength) const
{
    return juce::String::fromUTF8(info.name.c_str()).substring(0, maximumLength);
}

juce::String ParameterWrapper::getLabel() const
{
    return juce::String::fromUTF8(info.unit.c_str());
}

int ParameterWrapper::getNumSteps() const
{
    // Both ends count as steps: a range of 0 to 3 gives 4.
    if (info.discrete)
        return juce::roundToInt(info.maximum - info.minimum) + 1;
    return AudioProcessorParameter::getNumSteps();
}

bool ParameterWrapper::isDiscrete() const
{
    return info.discrete;
}

juce::String ParameterWrapper::getText(float normalised, int maximumLength) const
{
    const auto text = juce::String::fromUTF8(processor->getParameterText(index, fromNormalised(normalised)).c_str());
    // A limit below 1 means the whole text.
    return maximumLength >= 1 ? text.substring(0, maximumLength) : text;
}

float ParameterWrapper::getValueForText(const juce::String& text) const
{
    const juce::String typed = text.trim();
    if (info.discrete)
    {
        // A choice by its own text, ignoring case: as the host shows it (the current language), or
        // in English, which the translation hook that made the choices turns into the same text.
        // The English is tried as typed and capitalised like the choices ("other" -> "Other").
        const juce::String capitalised = typed.substring(0, 1).toUpperCase() + typed.substring(1).toLowerCase();
        const juce::String english = juce::String::fromUTF8(editing::translate(typed.toStdString()).c_str());
        const juce::String englishCapitalised = juce::String::fromUTF8(editing::translate(capitalised.toStdString()).c_str());
        const int first = juce::roundToInt(info.minimum);
        const int last = juce::roundToInt(info.maximum);
        // Texts are tried before numbers, so a choice that reads "12 dB" is found by its text and
        // not taken as the value 12. A range of more than 1024 values skips the search and accepts
        // numbers only.
        for (int value = first; value <= last && last - first < 1024; ++value)
        {
            const auto choice = juce::String::fromUTF8(processor->getParameterText(index, static_cast<float>(value)).c_str()).trim();
            if (choice.equalsIgnoreCase(typed) || choice.equalsIgnoreCase(english) || choice.equalsIgnoreCase(englishCapitalised))
                return toNormalised(static_cast<float>(value));
        }
        // A number still selects by value; text that is neither leaves the value as it is.
        if (!startsWithNumber(typed))
            return getValue();
    }
    // Reads the leading number and ignores what follows: "-6 dB" in a linear range of -80 to 0
    // gives (-6 + 80) / 80 = 0.925. Numbers beyond the range end up at its nearest end.
    const float plain = typed.getFloatValue();
    if (!ParameterMapping::isUsable(plain))
        return getValue();
    return toNormalised(plain);
}

bool ParameterWrapper::startsWithNumber(const juce::String& text)
{
    auto p = text.trimStart().getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    return juce::CharacterFunctions::isDigit(*p);
}

bool ParameterWrapper::isAutomatable() const
{
    return info.automatable;
}

bool ParameterWrapper::isMetaParameter() const
{
    return info.meta;
}

void ParameterWrapper::parameterChanged(int changedIndex, float, const void* source)
{
    if (!inGesture || changedIndex != index || source == processor.get() || source == this)
        return;
    // The host hears the value the parameter stored, not the one that was asked for.
    sendValueChangedMessageToListeners(toNormalised(processor->getParameterValue(index)));
}

void ParameterWrapper::parameterGestureBegin(int gestureIndex)
{
    if (gestureIndex != index)
        return;
    // The host gesture opens before the flag lets parameterChanged send values, so the host hears
    // the begin first. JUCE's debug builds assert that begins and ends come in pairs.
    beginChangeGesture();
    inGesture = true;
}

void ParameterWrapper::parameterGestureEnd(int gestureIndex)
{
    if (gestureIndex != index)
        return;
    endChangeGesture();
    inGesture = false;
}

void ParameterWrapper::formatsChanged(const audio::ChannelFormat&, const audio::ChannelFormat&)
{
    // With an old range the same plain value would map to a different host position, so the
    // mapping is rebuilt along with the description.
    refreshParameterInfo();
}
} // namespace quen
