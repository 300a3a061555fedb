#pragma once

// A strict check of untrusted XML text before JUCE's XML parser reads it. That parser is not safe
// on every text: a document type makes it open the files it names (or a device that never ends),
// it recurses once per level of nesting and overflows the stack on deep texts, a processing
// instruction followed by text inside an element makes it loop forever, and after an error it
// reads on, so markup it rejects can still hide deeper elements. isSafeXml accepts only the simple,
// well-formed form that preset files have, in which the parser sees exactly the structure checked
// here:
//
//   - an optional leading "<?xml ...?>" declaration, then blanks and comments, then one element;
//     nothing after that element is read (the parser stops there too);
//   - element and attribute names of ASCII letters, digits and "_:.-" (not starting with a digit,
//     "-" or "."); blanks (space, tab, CR, LF) between attributes, around "=" and before "/>" or ">";
//   - attribute values quoted with " or ', without "<";
//   - references only &amp; &lt; &gt; &quot; &apos; (any case) and &#N; &#xH; of a character
//     (1 to 0x10FFFF, no surrogate);
//   - inside elements: text, comments, CDATA sections and child elements; every element closed
//     by its own name; at most maxDepth levels;
//   - no document type or other declaration, and no processing instruction after the start.
//
//     if (quen::files::isSafeXml(utf8Text, 32)) auto xml = juce::parseXML(text);
//
// Threading: pure function; any thread. Allocation: a list of the open element names (at most
// maxDepth entries); no recursion, so any length of text is checked in constant stack.

#include <string_view>

namespace quen::files
{
bool isSafeXml(std::string_view utf8Text, int maxDepth);
} // namespace quen::files
