#pragma once

// A processor's parameters: float, enumeration and on/off parameters, owned by the concrete
// processor as members and registered by index in its parameter table (BaseAudioProcessor.h).
//
//     TypedProcessorParameter<float> gain;
//     gain.initialise("Gain", "dB", {-24.0f, 24.0f}, 0.0f, 1, linearScale);
//     gain.setValue(30.0f);                 // stores 24 and raises the changed flag
//
//     // audio thread, at the start of a block:
//     if (gain.consumeChange())             // clears the flag first ...
//         applyGain(gain.getTypedValue());  // ... then reads: a change made in between stays flagged
//
// setValue per kind: float clamps to [minimum, maximum]; enumerations and on/off parameters round
// to the nearest integer (ties to even) and clamp. NaN and infinities are refused: the value and
// the changed flag stay as they were.
//
// Texts: getText writes the formatter's text, or the value with getDecimals() digits after the
// point, a blank and the unit ("12.50 dB"). Enumeration and on/off parameters format through their
// choices; a value outside them gives the translation of "Invalid" at the time of the call.
//
// Threading: value and changed are atomic. setValue stores the value, then sets changed (both
// sequentially consistent), so it may run on any thread while the audio thread consumes changes.
// Everything else (name, unit, range, decimals, formatter, flags) is written while the processor
// is constructed and only read afterwards; the gesture flag belongs to the message thread.
// Allocation: initialise and getText allocate; setValue, getValue and consumeChange do not.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace quen::audio
{
// How the host adapter maps a parameter's range to its normalised 0..1.
enum ParameterScale : std::int32_t
{
    linearScale = 0,
    logarithmicScale = 1,
};

// The description of one parameter. Default-constructed it is the record of a missing parameter
// (empty texts, range and default 0, 2 decimals, not valid, automatable).
struct ParameterInfo
{
    std::string name;
    std::string unit;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    std::int32_t decimals = 2;
    std::int32_t scale = linearScale;
    bool discrete = false;
    bool valid = false;
    bool meta = false;
    bool automatable = true;
};

class ProcessorParameter
{
public:
    using Formatter = std::function<std::string(float)>;

    ProcessorParameter() = default;
    virtual ~ProcessorParameter() = default;
    ProcessorParameter(const ProcessorParameter&) = delete;
    ProcessorParameter& operator=(const ProcessorParameter&) = delete;

    virtual float getValue() const = 0;
    virtual float getDefaultValue() const = 0;
    // Stores the value as the kind says and raises the changed flag; refuses NaN and infinities.
    virtual void setValue(float value) = 0;
    virtual void getRange(float& minimum, float& maximum) const = 0;
    virtual int getDecimals() const { return decimals; }

    // The changed flag: raised by every accepted setValue, also one that leaves the value as it was.
    bool isChanged() const { return changed.load(); }
    // Clears the flag in one atomic exchange and returns whether it was raised. Read the value
    // after this call, never before: a setValue that lands in between raises the flag again.
    bool consumeChange() { return changed.exchange(false); }

    // The formatter's text for value, or the number with its decimals and unit.
    std::string getText(float value) const;
    ParameterInfo getInfo() const;

    const std::string& getName() const { return name; }
    const std::string& getUnit() const { return unit; }
    int getScale() const { return scale; }
    const Formatter& getFormatter() const { return formatter; }
    bool isDiscrete() const { return discrete; }
    bool isMeta() const { return meta; }
    bool isAutomatable() const { return automatable; }
    bool isInGesture() const { return inGesture; }

    // For the owning processor's constructor, after initialise.
    void setFormatter(Formatter newFormatter) { formatter = std::move(newFormatter); }
    void setDiscrete(bool isDiscreteParameter) { discrete = isDiscreteParameter; }
    void setMeta(bool isMetaParameter) { meta = isMetaParameter; }
    void setAutomatable(bool isAutomatableParameter) { automatable = isAutomatableParameter; }

    // Sets or clears the gesture flag (message thread).
    void setInGesture(bool isInGesture) { inGesture = isInGesture; }

protected:
    void raiseChanged() { changed.exchange(true); }

    std::string name;
    std::string unit;
    std::int32_t scale = linearScale;
    Formatter formatter;
    std::int32_t decimals = 0;
    bool discrete = false;
    bool meta = false;
    bool automatable = true;

private:
    std::atomic<bool> changed{false};
    bool inGesture = false;
};

// The formatter of enumeration and on/off parameters: the choice at the value rounded to the
// nearest integer (ties to even), or the translation of "Invalid" outside the choices.
ProcessorParameter::Formatter makeChoiceFormatter(std::vector<std::string> choices);

// Rounds to the nearest integer, ties to even, in double precision.
double roundToEven(float value);

template <typename T, typename = void>
class TypedProcessorParameter;

// A continuous parameter: setValue clamps to the range.
template <>
class TypedProcessorParameter<float, void> : public ProcessorParameter
{
public:
    struct Range
    {
        float minimum = 0.0f;
        float maximum = 0.0f;
    };

    // Stores the texts, range, decimals and scale; the default becomes the value as it is (not
    // clamped, changed not raised). Keeps the flags and any formatter.
    void initialise(const std::string& newName, const std::string& newUnit, const Range& range, float newDefault,
                    int newDecimals, int newScale);

    float getValue() const override { return value.load(); }
    float getDefaultValue() const override { return defaultValue; }
    void setValue(float x) override;
    void getRange(float& rangeMinimum, float& rangeMaximum) const override;

    float getTypedValue() const { return value.load(); }

private:
    std::atomic<float> value{0.0f};
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

// A choice among the enumerators 0 .. n-1 of an enumeration type, stored as its integer.
template <typename E>
class TypedProcessorParameter<E, std::enable_if_t<std::is_enum_v<E>>> : public ProcessorParameter
{
public:
    static_assert(sizeof(E) == 4, "enumeration parameters store 32-bit values");

    TypedProcessorParameter() { discrete = true; }

    // Range 0 .. choices - 1, default and value 0; the choice formatter over a copy of choices.
    void initialise(const std::string& newName, const std::string& newUnit, const std::vector<std::string>& newChoices)
    {
        name = newName;
        unit = newUnit;
        choices = newChoices;
        minimum = E{};
        maximum = static_cast<E>(static_cast<int>(choices.size()) - 1);
        defaultValue = E{};
        value.store(E{});
        formatter = makeChoiceFormatter(choices);
    }

    float getValue() const override { return static_cast<float>(static_cast<std::int32_t>(value.load())); }
    float getDefaultValue() const override { return static_cast<float>(static_cast<std::int32_t>(defaultValue)); }

    void setValue(float x) override
    {
        if (!std::isfinite(x))
            return;
        const double n = roundToEven(x);
        const auto low = static_cast<std::int32_t>(minimum);
        const auto high = static_cast<std::int32_t>(maximum);
        E stored = maximum;
        if (n < low)
            stored = minimum;
        else if (n < high)
            stored = static_cast<E>(static_cast<std::int32_t>(n));
        value.store(stored);
        raiseChanged();
    }

    void getRange(float& rangeMinimum, float& rangeMaximum) const override
    {
        rangeMinimum = static_cast<float>(static_cast<std::int32_t>(minimum));
        rangeMaximum = static_cast<float>(static_cast<std::int32_t>(maximum));
    }

    E getTypedValue() const { return value.load(); }
    const std::vector<std::string>& getChoices() const { return choices; }

private:
    std::atomic<E> value{E{}};
    E defaultValue{};
    E minimum{};
    E maximum{};
    std::vector<std::string> choices;
};

// The storage of on/off parameters (BoolProcessorParameter).
template <>
class TypedProcessorParameter<bool, void> : public ProcessorParameter
{
public:
    TypedProcessorParameter() { discrete = true; }

    float getValue() const override { return value.load() ? 1.0f : 0.0f; }
    float getDefaultValue() const override { return defaultValue ? 1.0f : 0.0f; }
    // On when x rounds (ties to even) to a non-zero integer, then clamped to the range.
    void setValue(float x) override;
    void getRange(float& rangeMinimum, float& rangeMaximum) const override;

    bool getTypedValue() const { return value.load(); }

protected:
    std::atomic<bool> value{false};
    bool defaultValue = false;
    bool minimum = false;
    bool maximum = false;
};

class BoolProcessorParameter : public TypedProcessorParameter<bool>
{
public:
    // The choices are the translations of "Off" and "On" at this moment; default and value are
    // newDefault.
    void initialise(const std::string& newName, const std::string& newUnit, bool newDefault);

    const std::vector<std::string>& getChoices() const { return choices; }

private:
    std::vector<std::string> choices;
};
} // namespace quen::audio
