#pragma once

// Variant: the small, shared, type-erased value of every property. It holds one value of bool,
// int, unsigned int, float, double, std::string, juce::String or quen::editing::UILanguage, with a
// text form and a byte form per type:
//
//     type         text                       bytes (native little-endian, no prefix)
//     bool         "1" / "0"                  1 byte, 0 or 1 (any non-zero byte reads as true)
//     int          decimal                    4
//     unsigned     unsigned decimal           4
//     UILanguage   decimal of the enum value  4
//     float        "%f" (0.5 -> "0.500000")   4
//     double       "%f"                       8
//     std::string  the text itself            the bytes of the text
//     juce::String empty, text ignored        empty, bytes ignored
//
//     Variant v = 0.5f;
//     v.toString();          // "0.500000"
//     v.get<float>();        // 0.5f; v.get<double>() throws
//     Variant copy = v;      // shares the holder
//     copy.fromString("2");  // v reads 2.0f too
//
// Copies share one holder: fromString and fromBinary change it in place for every copy. get<T>
// matches the held type exactly and otherwise throws std::runtime_error("Variant::get: Invalid
// type exception."). fromString on a number passes on std::invalid_argument ("invalid stoi
// argument", "invalid stod argument") or std::out_of_range ("stoi argument out of range", "stod
// argument out of range") and keeps the value. fromBinary copies at most the value's width; a
// shorter vector replaces only the leading bytes, an empty one nothing.
//
// A default-constructed Variant holds nothing: get throws, the text and byte forms are empty and
// fromString and fromBinary do nothing.
//
// Threading: no locking. Copies may be made and dropped on several threads (the holder's count is
// atomic); a holder must not be changed while another thread reads it.
// Allocation: construction allocates the holder; copies do not.

#include "framework/UILanguage.h"

#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace juce
{
class String;
}

// Text and byte forms of the held types; used by Variant::VariantImpl.
namespace quen::variantforms
{
template <typename T>
concept Convertible = std::same_as<T, bool> || std::same_as<T, int> || std::same_as<T, unsigned int> ||
                      std::same_as<T, float> || std::same_as<T, double> || std::same_as<T, std::string> ||
                      std::same_as<T, editing::UILanguage>;

template <Convertible T>
std::string toString(const T& value);
template <Convertible T>
void fromString(const std::string& text, T& value);
template <Convertible T>
std::vector<char> toBinary(const T& value);
template <Convertible T>
void fromBinary(const std::vector<char>& bytes, T& value);
} // namespace quen::variantforms

class Variant
{
public:
    // The holder interface: the defaults give empty forms and ignore what they are given.
    struct BaseVariantImpl
    {
        virtual ~BaseVariantImpl() = default;
        virtual std::string toString() const { return {}; }
        virtual void fromString(const std::string&) {}
        virtual std::vector<char> toBinary() const { return {}; }
        virtual void fromBinary(const std::vector<char>&) {}
    };

    // The holder of one value of type T.
    template <typename T>
    class VariantImpl final : public BaseVariantImpl
    {
    public:
        explicit VariantImpl(const T& initial) : value(initial) {}

        std::string toString() const override
        {
            if constexpr (quen::variantforms::Convertible<T>)
                return quen::variantforms::toString(value);
            else
                return BaseVariantImpl::toString();
        }
        void fromString(const std::string& text) override
        {
            if constexpr (quen::variantforms::Convertible<T>)
                quen::variantforms::fromString(text, value);
        }
        std::vector<char> toBinary() const override
        {
            if constexpr (quen::variantforms::Convertible<T>)
                return quen::variantforms::toBinary(value);
            else
                return BaseVariantImpl::toBinary();
        }
        void fromBinary(const std::vector<char>& bytes) override
        {
            if constexpr (quen::variantforms::Convertible<T>)
                quen::variantforms::fromBinary(bytes, value);
        }

        T value;
    };

    Variant() = default;
    Variant(bool value) : holder(std::make_shared<VariantImpl<bool>>(value)) {}
    Variant(int value) : holder(std::make_shared<VariantImpl<int>>(value)) {}
    Variant(unsigned int value) : holder(std::make_shared<VariantImpl<unsigned int>>(value)) {}
    Variant(float value) : holder(std::make_shared<VariantImpl<float>>(value)) {}
    Variant(double value) : holder(std::make_shared<VariantImpl<double>>(value)) {}
    Variant(const std::string& value) : holder(std::make_shared<VariantImpl<std::string>>(value)) {}
    // Text, not a bool: a C string would otherwise take the bool constructor. Null is the empty text.
    Variant(const char* value) : Variant(std::string(value != nullptr ? value : "")) {}
    Variant(quen::editing::UILanguage value) : holder(std::make_shared<VariantImpl<quen::editing::UILanguage>>(value)) {}
    // juce::String is complete only in the code that includes JUCE; the holder is made there.
    template <typename S>
        requires std::same_as<S, juce::String>
    Variant(const S& value) : holder(std::make_shared<VariantImpl<S>>(value))
    {
    }

    bool isEmpty() const { return holder == nullptr; }

    // The held value when the holder holds exactly a T.
    template <typename T>
    T get() const
    {
        if (const T* value = getIf<T>())
            return *value;
        throw std::runtime_error("Variant::get: Invalid type exception.");
    }

    // The held value when the holder holds exactly a T, otherwise null.
    template <typename T>
    const T* getIf() const
    {
        const auto* typed = dynamic_cast<const VariantImpl<T>*>(holder.get());
        return typed != nullptr ? &typed->value : nullptr;
    }

    template <typename T>
    bool holds() const
    {
        return getIf<T>() != nullptr;
    }

    // The holder's conversions; see the table above.
    std::string toString() const { return holder != nullptr ? holder->toString() : std::string(); }
    void fromString(const std::string& text)
    {
        if (holder != nullptr)
            holder->fromString(text);
    }
    std::vector<char> toBinary() const { return holder != nullptr ? holder->toBinary() : std::vector<char>(); }
    void fromBinary(const std::vector<char>& bytes)
    {
        if (holder != nullptr)
            holder->fromBinary(bytes);
    }

    // The shared holder (null for the empty Variant).
    const std::shared_ptr<BaseVariantImpl>& getHolder() const { return holder; }
    bool sharesHolderWith(const Variant& other) const { return holder != nullptr && holder == other.holder; }

private:
    std::shared_ptr<BaseVariantImpl> holder;
};
