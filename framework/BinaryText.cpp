#include "framework/BinaryText.h"

#include <array>
#include <cstdint>

namespace quen::files
{
namespace
{
constexpr std::string_view alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
static_assert(alphabet.size() == 64);

// The 6-bit value of every character of the alphabet; -1 for every other byte.
constexpr std::array<std::int8_t, 256> decodingTable = []
{
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}();

constexpr std::size_t charactersFor(std::size_t bytes)
{
    return (bytes * 8 + 5) / 6;
}
} // namespace

std::string toBinaryText(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text = std::to_string(size);
    text += '.';
    text.reserve(text.size() + charactersFor(size));

    // Bits leave the accumulator least significant first, six at a time.
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        bits |= static_cast<std::uint32_t>(bytes[i]) << held;
        held += 8;
        while (held >= 6)
        {
            text += alphabet[bits & 0x3f];
            bits >>= 6;
            held -= 6;
        }
    }
    if (held > 0)
        text += alphabet[bits & 0x3f]; // the missing bits of the last group are zero
    return text;
}

std::optional<std::vector<char>> fromBinaryText(std::string_view text, std::size_t maxBytes)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;

    // The count: decimal digits only (no sign, no blanks), read without overflow.
    std::size_t count = 0;
    for (std::size_t i = 0; i < dot; ++i)
    {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + static_cast<std::size_t>(c - '0');
        if (count > maxBytes)
            return std::nullopt;
    }

    // The characters must carry exactly the stated bytes: as many as the writer makes, no more.
    const std::string_view characters = text.substr(dot + 1);
    if (characters.size() != charactersFor(count))
        return std::nullopt;

    std::vector<char> bytes;
    bytes.reserve(count);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : characters)
    {
        const int value = decodingTable[static_cast<unsigned char>(c)];
        if (value < 0)
            return std::nullopt;
        bits |= static_cast<std::uint32_t>(value) << held;
        held += 6;
        if (held >= 8 && bytes.size() < count)
        {
            bytes.push_back(static_cast<char>(bits & 0xff));
            bits >>= 8;
            held -= 8;
        }
    }
    return bytes;
}
} // namespace quen::files
