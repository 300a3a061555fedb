#pragma once

// Text conversions between UTF-8 and the platform's wide text (UTF-16 where wchar_t has 16 bits,
// UTF-32 where it has 32, as on Linux), and the system's temporary folder.
//
// Threading: pure functions, callable from any thread.
// Allocation: the returned texts.

#include <string>

namespace quen::files
{
// Throws std::range_error for malformed UTF-8 (a truncated or overlong sequence, a stray
// continuation byte, an encoded surrogate or a code point above U+10FFFF).
std::wstring utf8ToWide(const std::string& text);

// Throws std::range_error for a lone surrogate or a value that is no code point.
std::string wideToUtf8(const std::wstring& text);

// The system's temporary folder as UTF-8, always ending with a path separator ("/tmp/").
std::string getTemporaryFolder();
} // namespace quen::files
