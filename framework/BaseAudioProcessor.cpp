/*
 * Supplies the default behaviour that concrete processors inherit: a sparse table of parameter
 * pointers, stored formats and block size, pass-through processing and the sending of events to
 * listeners. Derived constructors fill the table first, and later calls look parameters up by
 * index. A changed value is stored in its parameter before listeners hear of it, and formats
 * likewise. Resetting a parameter runs through the gesture form, which in turn uses the plain
 * setter, so an override of the setter sees those changes too.
 */
#include "framework/BaseAudioProcessor.h"

#include <cmath>
#include <stdexcept>

namespace quen::audio
{
// Empty bodies let a listener override just the events it needs.
void BaseAudioProcessor::Listener::parameterChanged(int, float, const void*) {}
void BaseAudioProcessor::Listener::parameterGestureBegin(int) {}
void BaseAudioProcessor::Listener::parameterGestureEnd(int) {}
void BaseAudioProcessor::Listener::stateLoaded() {}
void BaseAudioProcessor::Listener::formatsChanged(const ChannelFormat&, const ChannelFormat&) {}

BaseAudioProcessor::~BaseAudioProcessor() = default;

void BaseAudioProcessor::propertyChanged(int, const Variant&) {}

bool BaseAudioProcessor::setFormats(const ChannelFormat& input, const ChannelFormat& output)
{
    // Matching formats end here, so repeating a call with the same pair sends no second event.
    if (input.matches(inputFormat) && output.matches(outputFormat))
        return true;
    // Both members are assigned before the notification, because it hands these same members to
    // the listeners.
    inputFormat = input;
    outputFormat = output;
    notifyFormatsChanged();
    return true;
}

void BaseAudioProcessor::setMaximumBlockSize(int size)
{
    maximumBlockSize = size;
}

LatencyInfo BaseAudioProcessor::getLatencyInfo()
{
    return {};
}

int BaseAudioProcessor::getNumInputSignals()
{
    return 1;
}

int BaseAudioProcessor::getNumOutputSignals()
{
    return 1;
}

bool BaseAudioProcessor::supportsDifferentFormats()
{
    return false;
}

ProcessorParameter* BaseAudioProcessor::checkedParameter(int index) const
{
    if (index < 0 || index >= static_cast<int>(parameters.size()))
        throw std::out_of_range("Parameter index");
    return parameters[static_cast<std::size_t>(index)];
}

void BaseAudioProcessor::getParameterRange(int index, float& minimum, float& maximum)
{
    // A null entry leaves minimum and maximum as the caller set them, so initialise both before
    // the call.
    if (ProcessorParameter* parameter = checkedParameter(index))
        parameter->getRange(minimum, maximum);
}

bool BaseAudioProcessor::hasParameter(int index)
{
    // The range tests come first and short-circuit, so the table is never read outside its bounds.
    return index >= 0 && index < static_cast<int>(parameters.size()) && parameters[static_cast<std::size_t>(index)] != nullptr;
}

float BaseAudioProcessor::getParameterValue(int index)
{
    const ProcessorParameter* parameter = checkedParameter(index);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void BaseAudioProcessor::setParameterValue(int index, float value, const void* source, bool notifyListeners)
{
    ProcessorParameter* parameter = checkedParameter(index);
    // NaN has to be stopped here: the comparison below is false for NaN and would let it through
    // to the parameter.
    if (parameter == nullptr || !std::isfinite(value))
        return;
    const double difference = static_cast<double>(std::abs(parameter->getValue() - value));
    // With one decimal the threshold is 0.05: from 2.0, a request for 2.04 is dropped and 2.1 is
    // stored. An equal value always stops here, which ends echoes between listeners that set each
    // other's value.
    if (difference <= 0.5 * std::pow(10.0, -parameter->getDecimals()))
        return;
    parameter->setValue(value);
    if (notifyListeners)
        notify([&](Listener& l) { l.parameterChanged(index, value, source); });
}

void BaseAudioProcessor::setParameterValueWithGesture(int index, float value)
{
    checkedParameter(index); // a bad index throws before any gesture begins
    // Begin and end are sent even when the setter drops the value or the entry is null, so
    // listeners still get a matched pair.
    notify([&](Listener& l) { l.parameterGestureBegin(index); });
    setParameterValue(index, value, nullptr, true);
    notify([&](Listener& l) { l.parameterGestureEnd(index); });
}

void BaseAudioProcessor::resetParameter(int index)
{
    if (const ProcessorParameter* parameter = checkedParameter(index))
        setParameterValueWithGesture(index, parameter->getDefaultValue());
}

ParameterInfo BaseAudioProcessor::getParameterInfo(int index)
{
    return hasParameter(index) ? parameters[static_cast<std::size_t>(index)]->getInfo() : ParameterInfo();
}

std::string BaseAudioProcessor::getParameterText(int index, float value)
{
    return hasParameter(index) ? parameters[static_cast<std::size_t>(index)]->getText(value) : std::string();
}

int BaseAudioProcessor::getNumParameters()
{
    return static_cast<int>(parameters.size());
}

void BaseAudioProcessor::reset() {}

void BaseAudioProcessor::flush() {}

void BaseAudioProcessor::process(const std::vector<Signal<>>& inputs, std::vector<Signal<>>& outputs, bool)
{
    outputs = inputs;
}

Signal<> BaseAudioProcessor::process(const Signal<>& input, bool bypass)
{
    std::vector<Signal<>> outputs;
    // Dispatches virtually, so a processor that overrides the vector form gets its own processing
    // here as well.
    process(std::vector<Signal<>>{input}, outputs, bypass);
    return outputs.empty() ? Signal<>() : outputs.front();
}

// saveState and loadState, the processor's binary state record: ProcessorState.cpp.

std::string BaseAudioProcessor::getName()
{
    return {};
}

Guid BaseAudioProcessor::getUID()
{
    return {};
}

bool BaseAudioProcessor::hasUI()
{
    return false;
}

ProcessorUI* BaseAudioProcessor::createUI()
{
    return nullptr;
}

void BaseAudioProcessor::addListener(Listener* listener)
{
    listeners.add(listener);
}

void BaseAudioProcessor::removeListener(Listener* listener)
{
    listeners.remove(listener);
}

bool BaseAudioProcessor::beginParameterGesture(int index)
{
    if (!hasParameter(index))
        return false;
    ProcessorParameter* parameter = parameters[static_cast<std::size_t>(index)];
    if (parameter->isInGesture())
        return false;
    // Set before the notification, so a listener that queries the parameter already finds it in a
    // gesture.
    parameter->setInGesture(true);
    notify([&](Listener& l) { l.parameterGestureBegin(index); });
    return true;
}

void BaseAudioProcessor::endParameterGesture(int index)
{
    if (!hasParameter(index))
        return;
    // Listeners are told of the end even if no gesture was open.
    parameters[static_cast<std::size_t>(index)]->setInGesture(false);
    notify([&](Listener& l) { l.parameterGestureEnd(index); });
}

void BaseAudioProcessor::notifyFormatsChanged()
{
    notify([&](Listener& l) { l.formatsChanged(inputFormat, outputFormat); });
}

void BaseAudioProcessor::notifyStateLoaded()
{
    notify([](Listener& l) { l.stateLoaded(); });
}

void BaseAudioProcessor::registerParameter(int index, ProcessorParameter* parameter)
{
    if (index < 0)
        throw std::out_of_range("Parameter index");
    // Registering index 5 in an empty table makes six entries, with 0 to 4 null; getNumParameters
    // counts those gaps too.
    if (index >= static_cast<int>(parameters.size()))
        parameters.resize(static_cast<std::size_t>(index) + 1, nullptr);
    // A second registration at the same index replaces the pointer. The parameter must outlive its
    // use through this table.
    parameters[static_cast<std::size_t>(index)] = parameter;
}
} // namespace quen::audio
