// The strict check of untrusted XML text: the forms preset files take are accepted, and every form
// on which the XML parser opens files, loops, recurses without bound or reads on after an error is
// refused.

#include "framework/SafeXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using quen::files::isSafeXml;

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string nested(int depth)
{
    return repeated("<a>", depth) + repeated("</a>", depth);
}

TEST(SafeXml, AcceptsTheFormsOfPresetFiles)
{
    const char* const accepted[] = {
        "<Preset/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Preset>\r\n  <ParameterSettings processor-id=\"0-1\">\r\n"
        "    <Parameter id=\"0\" unit=\"dB\" value=\"-12.5\" name=\"Reduction\"/>\r\n  </ParameterSettings>\r\n"
        "  <CustomData>\r\n    <EarlyReflectionMagnitudes binaryData=\"2.AH.\"/>\r\n  </CustomData>\r\n</Preset>\r\n",
        "  <!-- before --> <!-- and again --><a/>",
        "<a x='single' y = \"double\" z=\"a>b\"/>",
        "<a name=\"&amp;&LT;&gt;&quot;&apos;&#65;&#x1F600;\">&amp; text &#x41; > ]]></a>",
        "<a><!-- <b> </c> --><![CDATA[<b><c>&nope;]]>text</a >",
        "<a_b:c.d-e9><f/></a_b:c.d-e9>",
        "<a>caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac</a>",        // UTF-8 text
        "<a/>trailing text the parser never reads <?pi?>",
    };
    for (const char* text : accepted)
        EXPECT_TRUE(isSafeXml(text, 8)) << text;
}

TEST(SafeXml, RefusesWhatTheParserCannotReadSafely)
{
    const char* const refused[] = {
        // Files and loops.
        "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>",
        "<!doctype a><a/>",
        "<!ENTITY e \"x\"><a/>",
        "<a><?pi?>text</a>",                              // the parser loops forever on this
        "<!-- c --><?xml version=\"1.0\"?><a/>",           // a declaration after anything else
        "<?pi?><a/>",
        "<a>&ext;</a>",                                    // no entity but the standard ones
        "<a x=\"&ext;\"/>",
        // Markup the parser rejects but reads on after, so that it could open more elements.
        "<a b\"<c><c></c></c>\"/>",                        // no '=' after a name
        "<a x=\"</b></b>\"><c/></a>",                     // '<' inside a value
        "<a x=1/>",                                        // unquoted value
        "<a x=\"1\"y=\"2\"/>",                            // no blank between attributes
        "< a/>",
        "<a></b>",                                         // closed by another name
        "<a><b></a></b>",
        "<a><!x></a>",
        "<a><1/></a>",                                     // a name may not start with a digit
        "<a\xc3\xa9/>",                                    // names are ASCII
        // Cut short anywhere.
        "",
        "   ",
        "text",
        "<a>",
        "<a",
        "<a x=\"1",
        "<a><!-- never closed</a>",
        "<a><![CDATA[ never closed</a>",
        "<?xml version=\"1.0\"",
        "<a>&amp</a>",
        "<a>&#;</a>",
        "<a>&#x;</a>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>&#99999999;</a>",
        "<a>&#12a;</a>",
    };
    for (const char* text : refused)
        EXPECT_FALSE(isSafeXml(text, 8)) << '"' << text << '"';
}

TEST(SafeXml, LimitsNestingWithoutRecursingItself)
{
    EXPECT_TRUE(isSafeXml(nested(32), 32));
    EXPECT_FALSE(isSafeXml(nested(33), 32));

    // Self-closing children and siblings do not add levels.
    EXPECT_TRUE(isSafeXml("<a>" + repeated("<b/><c></c>", 10000) + "</a>", 2));

    // A million levels are refused after the limit, and checked in constant stack.
    EXPECT_FALSE(isSafeXml(nested(1000000), 32));
    EXPECT_FALSE(isSafeXml(repeated("<a>", 1000000), 2000000));
}
} // namespace
