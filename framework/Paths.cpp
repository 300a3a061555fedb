/*
 * Converts text between UTF-8 and wchar_t strings and finds the temporary folder. Both converters
 * take one code point at a time, check it, and only then append it in the other encoding. Bad
 * input goes to malformed, which throws, so a caller never receives a partly converted string. The
 * width of wchar_t, fixed at compile time, decides whether code points from 0x10000 up are handled
 * as surrogate pairs.
 */
#include "framework/Paths.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace quen::files
{
namespace
{
constexpr bool wideIsUtf16 = sizeof(wchar_t) == 2;

[[noreturn]] void malformed(const char* what)
{
    throw std::range_error(what);
}

bool isSurrogate(char32_t c)
{
    return c >= 0xd800 && c <= 0xdfff;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}
} // namespace

std::wstring utf8ToWide(const std::string& text)
{
    std::wstring out;
    // Enough for the whole result: each code point takes at least as many UTF-8 bytes as wide
    // units, even a surrogate pair (4 bytes, 2 units).
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t smallest = 0;
        if (lead < 0x80)
        {
            c = lead;
        }
        else if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            c = lead & 0x1f;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            c = lead & 0x0f;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            c = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            malformed("utf8ToWide: invalid lead byte");
        }
        // n - i counts the lead byte too, so a sequence needs extra + 1 bytes. A three-byte lead
        // with two bytes left gives 2 >= 2 and throws before the loop can read past the end.
        if (static_cast<std::size_t>(extra) >= n - i)
            malformed("utf8ToWide: truncated sequence");
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80)
                malformed("utf8ToWide: invalid continuation byte");
            c = (c << 6) | (next & 0x3f);
        }
        // smallest catches overlong forms: the bytes C0 80 decode to 0, below the 0x80 that a
        // two-byte sequence must reach.
        if (c < smallest || c > 0x10ffff || isSurrogate(c))
            malformed("utf8ToWide: invalid code point");
        i += static_cast<std::size_t>(extra) + 1;

        if (wideIsUtf16 && c >= 0x10000)
        {
            // For 0x1F600 the remainder is 0xF600; its upper bits 0x3D give D83D and its low ten
            // bits 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<wchar_t>(0xd800 + (c >> 10));
            out += static_cast<wchar_t>(0xdc00 + (c & 0x3ff));
        }
        else
        {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

std::string wideToUtf8(const std::wstring& text)
{
    std::string out;
    // Only a starting size, since one wide unit can become several bytes.
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        // The unsigned value of the unit, whatever the signedness of wchar_t.
        auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
        if (wideIsUtf16 && c >= 0xd800 && c <= 0xdbff && i + 1 < n)
        {
            const auto low = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i + 1]));
            if (low >= 0xdc00 && low <= 0xdfff)
            {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            }
        }
        // A surrogate that found no partner above is still in c unchanged, so it is refused here.
        if (c > 0x10ffff || isSurrogate(c))
            malformed("wideToUtf8: invalid code point");
        appendUtf8(out, c);
    }
    return out;
}

std::string getTemporaryFolder()
{
    std::error_code error;
    // With an error_code argument a failed lookup is reported in error instead of thrown, which
    // lets the fallback below take over.
    std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error || folder.empty())
        folder = "/tmp";
    // The fallback has made folder non-empty, so back() is valid.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}
} // namespace quen::files
