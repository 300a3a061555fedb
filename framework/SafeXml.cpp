/*
 * Checks a text against a small XML grammar in one forward pass and refuses it at the first thing
 * that does not fit. Scanner holds the text and the single read position; its reading steps move
 * that position and report failure as false or an empty name, which isSafeXml turns into its own
 * false. After the prolog, isSafeXml alternates between one start tag and the content behind it,
 * with a list of open names in place of recursion. Names are views into the caller's text, so no
 * characters are copied.
 */
#include "framework/SafeXml.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quen::files
{
namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Plain range tests keep this to ASCII whatever the locale: the bytes of a multi-byte UTF-8
// character fall outside both ranges, so such a character ends a name.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The -1 for a character that is no hex digit lets readReference reject it with one comparison;
// 'b' gives 11.
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A cursor over a borrowed text, which must outlive it. Callers advance only over characters they
// have already seen, which keeps position at or below text.size(); startsWith relies on that,
// because substr throws beyond the end.
class Scanner
{
public:
    explicit Scanner(std::string_view source) : text(source) {}

    bool atEnd() const { return position >= text.size(); }
    // The '\0' at the end lets tests such as peek() == '=' fail there without a bounds check. A
    // zero byte in the text looks the same, so loops ask atEnd() instead.
    char peek() const { return atEnd() ? '\0' : text[position]; }
    bool startsWith(std::string_view prefix) const { return text.substr(position).starts_with(prefix); }
    void advance(std::size_t count) { position += count; }

    // Moves past the next occurrence of terminator; false when there is none.
    bool skipPast(std::string_view terminator)
    {
        // The search starts at position, so the caller must first step over the opening marker, or
        // its characters could count towards the terminator.
        const std::size_t end = text.find(terminator, position);
        if (end == std::string_view::npos)
            return false;
        position = end + terminator.size();
        return true;
    }

    // Skips blanks; true when there was at least one.
    bool skipBlanks()
    {
        const std::size_t start = position;
        while (!atEnd() && isBlank(text[position]))
            ++position;
        return position > start;
    }

    // A name at the position (empty when there is none).
    std::string_view readName()
    {
        const std::size_t start = position;
        // The first character has a narrower set than the rest: _a1 is read whole, while 1a gives
        // an empty name and leaves the position alone.
        if (atEnd() || !(isLetter(text[position]) || text[position] == '_' || text[position] == ':'))
            return {};
        while (!atEnd())
        {
            const char c = text[position];
            if (!(isLetter(c) || isDigit(c) || c == '_' || c == ':' || c == '.' || c == '-'))
                break;
            ++position;
        }
        return text.substr(start, position - start);
    }

    // A reference at the position ("&..;"); false when it is not one of the allowed forms.
    bool readReference()
    {
        advance(1); // '&'
        if (peek() == '#')
        {
            advance(1);
            const bool hex = peek() == 'x' || peek() == 'X';
            if (hex)
                advance(1);
            // At most seven digits are taken, leading zeros included, so code cannot overflow: the
            // largest hex value is 0xfffffff. For &#x41; it becomes 4, then 4 * 16 + 1 = 65.
            std::uint32_t code = 0;
            int digits = 0;
            for (; !atEnd() && text[position] != ';'; ++position)
            {
                const int value = hex ? hexValue(text[position]) : (isDigit(text[position]) ? text[position] - '0' : -1);
                if (value < 0 || ++digits > 7)
                    return false;
                code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(value);
            }
            // Covers &#; without digits, a text that ends before the ';' and numbers outside the
            // allowed characters. The loop stops on the ';' without passing it, hence the step
            // after this test.
            if (digits == 0 || atEnd() || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            advance(1);
            return true;
        }
        // Each name includes its ';', so &ampx; matches none of them, while &AMP; matches through
        // lower.
        for (const std::string_view name : {"amp;", "lt;", "gt;", "quot;", "apos;"})
        {
            // The subtraction cannot wrap, as position is at most text.size(). Skipping names
            // longer than the rest keeps the indexing below inside the text.
            if (text.size() - position < name.size())
                continue;
            bool equal = true;
            for (std::size_t i = 0; i < name.size(); ++i)
                equal = equal && lower(text[position + i]) == name[i];
            if (equal)
            {
                advance(name.size());
                return true;
            }
        }
        return false;
    }

    // A quoted attribute value at the position.
    bool readValue()
    {
        // Only the kind of quote that opened the value closes it, so "it's" is one value.
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        advance(1);
        while (!atEnd())
        {
            const char c = text[position];
            if (c == quote)
            {
                advance(1);
                return true;
            }
            if (c == '<')
                return false;
            if (c == '&')
            {
                if (!readReference())
                    return false;
                // readReference has already passed the ';', so advancing again would skip an
                // unchecked character.
                continue;
            }
            advance(1);
        }
        return false;
    }

private:
    std::string_view text;
    std::size_t position = 0;
};
} // namespace

bool isSafeXml(std::string_view utf8Text, int maxDepth)
{
    Scanner in(utf8Text);

    // Prolog: the declaration at the very start, then blanks and comments.
    in.skipBlanks();
    if (in.startsWith("<?xml") && !in.skipPast("?>"))
        return false;
    for (;;)
    {
        in.skipBlanks();
        if (!in.startsWith("<!--"))
            break;
        // Stepping over all four characters first keeps <!--> from passing as a whole comment:
        // only the > is left, and the search for --> goes on behind it.
        in.advance(4);
        if (!in.skipPast("-->"))
            return false;
    }

    // Holds at least one name whenever content is read, which is why back() needs no check there.
    std::vector<std::string_view> open; // names of the open elements, outermost first
    for (;;)
    {
        // A start tag.
        if (in.peek() != '<')
            return false;
        in.advance(1);
        // Refuses <!DOCTYPE and <?...?> as well, since neither '!' nor '?' can begin a name.
        const std::string_view name = in.readName();
        if (name.empty())
            return false;
        bool closesItself = false;
        for (;;)
        {
            // Kept because an attribute needs a blank before it while the tag's end does not:
            // a="1" b="2" passes, a="1"b="2" is refused.
            const bool blank = in.skipBlanks();
            if (in.startsWith("/>"))
            {
                in.advance(2);
                closesItself = true;
                break;
            }
            if (in.startsWith(">"))
            {
                in.advance(1);
                break;
            }
            if (!blank || in.readName().empty())
                return false;
            in.skipBlanks();
            if (in.peek() != '=')
                return false;
            in.advance(1);
            in.skipBlanks();
            if (!in.readValue())
                return false;
        }
        if (closesItself)
        {
            if (open.empty())
                return true; // the document element: nothing after it is read
        }
        else
        {
            // Tested before the push, so the list never exceeds maxDepth: with 2, the first two
            // open at sizes 0 and 1, and a third finds size 2 and is refused.
            if (static_cast<int>(open.size()) >= maxDepth)
                return false;
            open.push_back(name);
        }

        // Content of the innermost open element, up to its next child's start tag.
        for (;;)
        {
            // Must come before peek, whose '\0' at the end would pass for text and keep this loop
            // advancing forever.
            if (in.atEnd())
                return false;
            const char c = in.peek();
            if (c == '&')
            {
                if (!in.readReference())
                    return false;
                continue;
            }
            if (c != '<')
            {
                in.advance(1);
                continue;
            }
            if (in.startsWith("<!--"))
            {
                in.advance(4);
                if (!in.skipPast("-->"))
                    return false;
                continue;
            }
            if (in.startsWith("<![CDATA["))
            {
                in.advance(9);
                if (!in.skipPast("]]>"))
                    return false;
                continue;
            }
            if (in.startsWith("</"))
            {
                in.advance(2);
                // Only the innermost element may be closed: in <a><b></a> the name a meets b and
                // the text is refused.
                if (in.readName() != open.back())
                    return false;
                in.skipBlanks();
                if (in.peek() != '>')
                    return false;
                in.advance(1);
                open.pop_back();
                if (open.empty())
                    return true;
                continue;
            }
            break; // a child's start tag (anything else after '<' is refused there)
        }
    }
}
} // namespace quen::files
