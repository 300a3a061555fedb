/*
 * Converts a Guid to and from its text: writing is one formatted print, while reading strips the
 * dashes and cuts the remaining digits at fixed offsets, each piece going through one helper that
 * gives parse failures fixed messages.
 */
#include "framework/Guid.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace quen
{
namespace
{
// Digits [start, start + count) of the text (fewer at its end) read as hexadecimal.
unsigned long readGroup(const std::string& digits, std::size_t start, std::size_t count)
{
    // A start equal to the size passes: the group is then empty and stoul rejects it as an invalid
    // argument.
    if (start > digits.size())
        throw std::out_of_range("Guid text ends before a group");
    const std::string group = digits.substr(start, count);
    try
    {
        return std::stoul(group, nullptr, 16);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument("invalid stoul argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range("stoul argument out of range");
    }
}
} // namespace

std::string Guid::toString() const
{
    // Holds 32 digits, 3 dashes and the terminating null.
    char text[36];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(data1),
                  static_cast<unsigned>(data2), static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3],
                  data4[4], data4[5], data4[6], data4[7]);
    return std::string(text, 35);
}

Guid Guid::fromString(const std::string& text)
{
    std::string digits = text;
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    Guid id;
    id.data1 = static_cast<std::uint32_t>(readGroup(digits, 0, 8));
    id.data2 = static_cast<std::uint16_t>(readGroup(digits, 8, 4));
    id.data3 = static_cast<std::uint16_t>(readGroup(digits, 12, 4));
    // Byte i starts at digit 16 + 2i, so the last one, i = 7, takes digits 30 and 31.
    for (std::size_t i = 0; i < 8; ++i)
        id.data4[i] = static_cast<std::uint8_t>(readGroup(digits, 16 + 2 * i, 2));
    return id;
}
} // namespace quen
