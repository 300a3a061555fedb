#pragma once

// The 16-byte identifier of a processor type, with its text form: lower-case hexadecimal groups
// of 8, 4, 4 and 16 digits separated by dashes, for example 000012ab-0001-000a-0011223344556677.
//
//     const quen::Guid id(0x12ab, 0x1, 0xa, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
//     quen::Guid::fromString(id.toString()) == id;   // true
//
// fromString drops every dash, wherever it stands, and reads the 32 digits in order (either case);
// a text cut short shortens its last group. It throws std::out_of_range when the digits end before
// a group starts, std::invalid_argument ("invalid stoul argument") when a group does not begin
// with a hexadecimal digit (an empty group included), std::out_of_range ("stoul argument out of
// range") when a number does not fit.
//
// Threading: a plain value. Allocation: the texts only.

#include <array>
#include <cstdint>
#include <string>

namespace quen
{
struct Guid
{
    constexpr Guid() = default;
    constexpr Guid(std::uint32_t first, std::uint16_t second, std::uint16_t third, const std::array<std::uint8_t, 8>& last)
        : data1(first), data2(second), data3(third), data4(last)
    {
    }

    bool operator==(const Guid&) const = default;

    std::string toString() const;
    static Guid fromString(const std::string& text);

    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};
} // namespace quen
