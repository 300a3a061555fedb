#pragma once

// The text form that preset files use for binary data (the custom-data items): the byte count n in
// decimal, a ".", then ceil(8n / 6) characters, each carrying 6 bits of the bytes read as one bit
// string, least significant bit first. The alphabet is
// ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+" (value 0 is "."); there is no
// padding. It is the text form of juce::MemoryBlock (toBase64Encoding), which is not RFC 4648.
//
//     std::string text = quen::files::toBinaryText("\x01\x02", 2);   // "2.AH."
//     auto bytes = quen::files::fromBinaryText(text);                // {1, 2}
//
// The text comes from preset files and the clipboard, so the decoder trusts nothing in it: the
// count must be plain decimal digits, at most maxBytes, and carried exactly by the characters that
// follow (ceil(8n / 6) of them, every one from the alphabet). Anything else is refused as a whole:
// no partial result, and nothing of the claimed size is allocated before the text has shown that
// it holds that many bytes.
//
// Threading: pure functions, callable from any thread.
// Allocation: the returned text or bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quen::files
{
// The largest byte count fromBinaryText accepts unless told otherwise (16 MiB).
inline constexpr std::size_t maxBinaryTextBytes = std::size_t{16} << 20;

// The text form of size bytes from data.
std::string toBinaryText(const void* data, std::size_t size);

// The bytes of a text in the form above; nullopt when the text is not exactly that form or claims
// more than maxBytes bytes.
std::optional<std::vector<char>> fromBinaryText(std::string_view text, std::size_t maxBytes = maxBinaryTextBytes);
} // namespace quen::files
