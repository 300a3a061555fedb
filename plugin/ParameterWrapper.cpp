#include "plugin/ParameterWrapper.h"

namespace quen
{
ParameterWrapper::ParameterWrapper(std::shared_ptr<audio::BaseAudioProcessor> owner, int processorIndex)
    : processor(std::move(owner)), index(processorIndex)
{
    refreshParameterInfo();
    processor->addListener(this);
}

ParameterWrapper::~ParameterWrapper()
{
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
    return maximumLength >= 1 ? text.substring(0, maximumLength) : text;
}

float ParameterWrapper::getValueForText(const juce::String& text) const
{
    const float plain = text.getFloatValue();
    if (!ParameterMapping::isUsable(plain))
        return getValue();
    return toNormalised(plain);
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
    refreshParameterInfo();
}
} // namespace quen
