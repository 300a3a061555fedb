/*
 * Converts the types a Variant can hold to text and bytes and back. The four templates choose
 * their branch per type at compile time; integers are parsed through parseInteger and
 * floating-point values through parseDouble, which throw before anything is assigned, so a failed
 * fromString leaves the old value in place. The byte forms copy the object representation, except
 * for bool and std::string, which have branches of their own. The templates are defined only here,
 * so the instantiations at the end supply them to the code that includes the header.
 */
#include "framework/Variant.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quen::variantforms
{
namespace
{
// The standard conversions, with the texts of their failures fixed on every platform.
long long parseInteger(const std::string& text)
{
    // stoll skips leading white space and stops at the first character that is no digit, so
    // "12abc" gives 12, while "" and "abc" end in invalid_argument.
    try
    {
        return std::stoll(text);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument("invalid stoi argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range("stoi argument out of range");
    }
}

int parseInt(const std::string& text)
{
    // Parsing at 64 bits first lets the range test see the true number: 2147483648 gets through
    // stoll and is rejected here instead of wrapping in the cast.
    const long long value = parseInteger(text);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int>(value);
}

// Besides decimals, stod accepts exponents, "inf" and "nan"; the decimal separator follows the C
// locale.
double parseDouble(const std::string& text)
{
    try
    {
        return std::stod(text);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument("invalid stod argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range("stod argument out of range");
    }
}

// Six decimals are kept, so 0.0000001 prints as "0.000000" and the text form can lose precision
// that the byte form keeps.
std::string printFixed(double value)
{
    char buffer[400]; // "%f" of the largest double needs 317 characters
    const int n = std::snprintf(buffer, sizeof(buffer), "%f", value);
    // snprintf returns a negative number on failure, which the clamp turns into an empty string;
    // the upper bound keeps the length inside the buffer, without its terminator.
    return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof(buffer)) - 1)));
}

template <typename T>
std::vector<char> bytesOf(const T& value)
{
    std::vector<char> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Copies the leading bytes of the vector over the value, never more than the value's width.
template <typename T>
void copyLeadingBytes(const std::vector<char>& bytes, T& value)
{
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    // Two bytes given for an int replace its first two bytes in memory and leave the other two as
    // they were.
    if (!bytes.empty())
        std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(T)));
}
} // namespace

template <Convertible T>
std::string toString(const T& value)
{
    // The order of the branches does not matter, as the types are compared exactly. UILanguage
    // needs the cast because std::to_string takes no scoped enum: german gives "1".
    if constexpr (std::same_as<T, bool>)
        return value ? "1" : "0";
    else if constexpr (std::same_as<T, int> || std::same_as<T, unsigned int>)
        return std::to_string(value);
    else if constexpr (std::same_as<T, editing::UILanguage>)
        return std::to_string(static_cast<std::int32_t>(value));
    else if constexpr (std::same_as<T, float> || std::same_as<T, double>)
        return printFixed(static_cast<double>(value));
    else
        return value;
}

template <Convertible T>
void fromString(const std::string& text, T& value)
{
    if constexpr (std::same_as<T, bool>)
    {
        // Goes through the integer parser, so "2" reads as true and the word "true" throws
        // invalid_argument.
        value = parseInt(text) != 0;
    }
    else if constexpr (std::same_as<T, int>)
    {
        value = parseInt(text);
    }
    else if constexpr (std::same_as<T, unsigned int>)
    {
        // The unsigned decimal of toString, and also negative ints stored as the same 32 bits.
        const long long parsed = parseInteger(text);
        // Both limits are compared as long long, so nothing wraps before the test: 4294967295
        // passes and 4294967296 throws.
        if (parsed < std::numeric_limits<int>::min() || parsed > std::numeric_limits<unsigned int>::max())
            throw std::out_of_range("stoi argument out of range");
        // The conversion is modulo 2^32, so "-1" becomes 4294967295.
        value = static_cast<unsigned int>(parsed);
    }
    else if constexpr (std::same_as<T, editing::UILanguage>)
    {
        value = static_cast<editing::UILanguage>(parseInt(text));
    }
    else if constexpr (std::same_as<T, float>)
    {
        const double parsed = parseDouble(text);
        // A finite double beyond the float range must not reach the cast, whose result would be
        // undefined: "1e39" throws. Infinity and NaN exist as floats and pass through.
        if (std::isfinite(parsed) && std::abs(parsed) > static_cast<double>(std::numeric_limits<float>::max()))
            throw std::out_of_range("stod argument out of range");
        value = static_cast<float>(parsed);
    }
    else if constexpr (std::same_as<T, double>)
    {
        value = parseDouble(text);
    }
    else
    {
        value = text;
    }
}

template <Convertible T>
std::vector<char> toBinary(const T& value)
{
    if constexpr (std::same_as<T, bool>)
        return std::vector<char>{static_cast<char>(value ? 1 : 0)};
    else if constexpr (std::same_as<T, std::string>)
        return std::vector<char>(value.begin(), value.end());
    else
        return bytesOf(value);
}

template <Convertible T>
void fromBinary(const std::vector<char>& bytes, T& value)
{
    if constexpr (std::same_as<T, bool>)
    {
        // Any byte value is defined: non-zero reads as true.
        if (!bytes.empty())
            value = bytes[0] != 0;
    }
    else if constexpr (std::same_as<T, std::string>)
    {
        // Replaces the whole text, so an empty vector clears the string, whereas the other types
        // keep their value.
        value.assign(bytes.begin(), bytes.end());
    }
    else
    {
        copyLeadingBytes(bytes, value);
    }
}

// A type added to Convertible needs its own line below; without it, code using that type compiles
// but does not link.
#define QUEN_VARIANT_FORMS(T)                                                                                          \
    template std::string toString<T>(const T&);                                                                        \
    template void fromString<T>(const std::string&, T&);                                                              \
    template std::vector<char> toBinary<T>(const T&);                                                                  \
    template void fromBinary<T>(const std::vector<char>&, T&);

QUEN_VARIANT_FORMS(bool)
QUEN_VARIANT_FORMS(int)
QUEN_VARIANT_FORMS(unsigned int)
QUEN_VARIANT_FORMS(float)
QUEN_VARIANT_FORMS(double)
QUEN_VARIANT_FORMS(std::string)
QUEN_VARIANT_FORMS(editing::UILanguage)
#undef QUEN_VARIANT_FORMS
} // namespace quen::variantforms
