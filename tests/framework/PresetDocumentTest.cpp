// Preset documents: reading ids, values and custom data by the loader's rules, refusing malformed
// documents as a whole, writing the document the way it is read back, and handling preset text as
// untrusted (document types, nesting, file size).

#include "framework/PresetDocument.h"

#include "framework/BinaryText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using quen::PresetDocument;

const char* const ownId = "00001234-0001-000a-0011223344556677";

std::optional<PresetDocument> read(const juce::String& text)
{
    const auto xml = PresetDocument::parseText(text);
    if (xml == nullptr)
        return std::nullopt;
    return PresetDocument::fromXml(*xml);
}

juce::String presetWith(const juce::String& parameters, const juce::String& customData = {})
{
    return "<Preset><ParameterSettings processor-id=\"" + juce::String(ownId) + "\">" + parameters +
           "</ParameterSettings><CustomData>" + customData + "</CustomData></Preset>";
}

// A scratch folder removed at the end of the test.
struct ScratchFolder
{
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
};

TEST(PresetDocument, ReadsParameterIdsAndValuesByTheLoaderRules)
{
    struct Case
    {
        const char* element;
        int index; // -1: skipped
        float value;
    };
    const Case cases[] = {
        {R"(<Parameter id="3" value="0.5"/>)", 3, 0.5f},
        {R"(<Parameter id="7x" value="1"/>)", 7, 1.0f},           // digits up to the first other character
        {R"(<Parameter id=" 5" value="-12.5"/>)", 5, -12.5f},     // leading blanks
        {R"(<Parameter id="abc" value="2"/>)", 0, 2.0f},          // no digits: 0
        {R"(<Parameter id="" value="2"/>)", 0, 2.0f},
        {R"(<Parameter id="3" value="abc"/>)", 3, 0.0f},          // not a number: 0
        {R"(<Parameter id="3"/>)", 3, 0.0f},                      // no value: 0
        {R"(<Other id="4" value="0.25"/>)", 4, 0.25f},            // the tag is not checked
        {R"(<Parameter id="999999999" value="1"/>)", 999999999, 1.0f},
        {R"(<Parameter id="-1" value="1"/>)", -1, 0.0f},          // negative
        {R"(<Parameter value="1"/>)", -1, 0.0f},                  // no id
        {R"(<Parameter ID="2" value="1"/>)", -1, 0.0f},           // attributes are case-sensitive
        {R"(<Parameter id="1234567890" value="1"/>)", -1, 0.0f},  // more than 9 digits
        {R"(<Parameter id="4294967299" value="1"/>)", -1, 0.0f},  // would wrap to 3 in 32 bits
        {R"(<Parameter id="-4294967295" value="1"/>)", -1, 0.0f}, // would wrap to 1
    };
    for (const auto& c : cases)
    {
        const auto document = read(presetWith(c.element));
        ASSERT_TRUE(document.has_value()) << c.element;
        if (c.index < 0)
        {
            EXPECT_TRUE(document->parameters.empty()) << c.element;
            continue;
        }
        ASSERT_EQ(1u, document->parameters.size()) << c.element;
        EXPECT_EQ(c.index, document->parameters[0].index) << c.element;
        EXPECT_EQ(c.value, document->parameters[0].value) << c.element;
    }
}

TEST(PresetDocument, FindsItsSectionsIgnoringTheirCase)
{
    const auto document = read(R"(<anything><parametersettings preset-name="Tight Room">)"
                               R"(<Parameter id="1" value="2"/></parametersettings>)"
                               R"(<CUSTOMDATA><Magnitudes binaryData="2.AH."/><Empty/></CUSTOMDATA></anything>)");
    ASSERT_TRUE(document.has_value());
    EXPECT_FALSE(document->processorId.has_value());
    EXPECT_EQ("Tight Room", document->presetName);
    ASSERT_EQ(1u, document->parameters.size());
    ASSERT_EQ(2u, document->customData.size());
    EXPECT_EQ("Magnitudes", document->customData[0].name);
    EXPECT_EQ((std::vector<char>{1, 2}), document->customData[0].bytes);
    EXPECT_EQ("Empty", document->customData[1].name); // no binaryData: an empty item
    EXPECT_TRUE(document->customData[1].bytes.empty());

    const auto noCustomData = read(R"(<Preset><ParameterSettings/></Preset>)");
    ASSERT_TRUE(noCustomData.has_value());
    EXPECT_TRUE(noCustomData->customData.empty());
}

TEST(PresetDocument, RefusesMalformedDocumentsAsAWhole)
{
    const juce::String good = R"(<Parameter id="0" value="1"/>)";
    const juce::String cases[] = {
        R"(<Preset><Parameters/></Preset>)",                                            // no ParameterSettings
        R"(<Preset><ParameterSettings processor-id="xyz"/></Preset>)",                 // no identifier
        R"(<Preset><ParameterSettings processor-id="0011223344"/></Preset>)",          // cut short
        presetWith(good + R"(<Parameter id="1" value="nan"/>)"),
        presetWith(good + R"(<Parameter id="1" value="-NaN"/>)"),
        presetWith(good + R"(<Parameter id="1" value="inf"/>)"),
        presetWith(good + R"(<Parameter id="1" value="-Infinity"/>)"),
        presetWith(good + R"(<Parameter id="1" value="1e39"/>)"),                    // beyond float
        presetWith(good, R"(<Item binaryData="-5.AAAAAAA"/>)"),                       // negative count
        presetWith(good, R"(<Item binaryData="2147483647.AH."/>)"),                   // huge count
        presetWith(good, R"(<Item binaryData="4294967298.AH."/>)"),                   // wraps to 2
        presetWith(good, R"(<Item binaryData="5.AH."/>)"),                            // more than carried
        presetWith(good, R"(<Item binaryData="1.AH...."/>)"),                         // less than carried
        presetWith(good, R"(<Item binaryData="no dot"/>)"),
        presetWith(good, R"(<Item binaryData=""/>)"),
        presetWith(good, R"(<Good binaryData="2.AH."/><Item binaryData="2.A?."/>)"),  // second item bad
    };
    for (const auto& text : cases)
    {
        const auto xml = PresetDocument::parseText(text);
        ASSERT_NE(nullptr, xml) << text; // well-formed XML, refused by its content
        EXPECT_FALSE(PresetDocument::fromXml(*xml).has_value()) << text;
    }
}

TEST(PresetDocument, WritesWhatItReadsBack)
{
    PresetDocument document;
    document.processorId = quen::Guid::fromString(ownId);
    document.presetName = "Tight Room";
    document.parameters = {{0, 0.3f, "dB", "Reduction"}, {2, 20.0f, "", "Mode"}, {5, -12.5f, "ms", "Time"}};
    document.customData = {{"EarlyReflectionMagnitudes", {1, 2, 3, 4, 5}}, {"Empty", {}}};

    const auto xml = document.toXml();
    const auto* settings = xml->getChildByName("ParameterSettings");
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(ownId, settings->getStringAttribute("processor-id"));
    EXPECT_EQ("Tight Room", settings->getStringAttribute("preset-name"));
    ASSERT_EQ(3, settings->getNumChildElements());
    // Attributes in the order id, unit, value, name; values in JUCE's number text.
    const auto* first = settings->getChildElement(0);
    EXPECT_EQ("id", first->getAttributeName(0));
    EXPECT_EQ("unit", first->getAttributeName(1));
    EXPECT_EQ("value", first->getAttributeName(2));
    EXPECT_EQ("name", first->getAttributeName(3));
    EXPECT_EQ("0.300000011920929", first->getStringAttribute("value"));
    EXPECT_EQ("20.0", settings->getChildElement(1)->getStringAttribute("value"));
    EXPECT_EQ("-12.5", settings->getChildElement(2)->getStringAttribute("value"));
    const auto* customData = xml->getChildByName("CustomData");
    ASSERT_NE(nullptr, customData);
    EXPECT_EQ("0.", customData->getChildByName("Empty")->getStringAttribute("binaryData"));

    const auto back = read(xml->toString());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(document.processorId, back->processorId);
    EXPECT_EQ(document.presetName, back->presetName);
    ASSERT_EQ(document.parameters.size(), back->parameters.size());
    for (std::size_t i = 0; i < document.parameters.size(); ++i)
    {
        EXPECT_EQ(document.parameters[i].index, back->parameters[i].index);
        EXPECT_EQ(document.parameters[i].value, back->parameters[i].value);
    }
    ASSERT_EQ(2u, back->customData.size());
    EXPECT_EQ(document.customData[0].bytes, back->customData[0].bytes);

    // Without a name the attribute is left out; "CustomData" is always there.
    PresetDocument bare;
    const auto bareXml = bare.toXml();
    EXPECT_FALSE(bareXml->getChildByName("ParameterSettings")->hasAttribute("preset-name"));
    EXPECT_FALSE(bareXml->getChildByName("ParameterSettings")->hasAttribute("processor-id"));
    EXPECT_NE(nullptr, bareXml->getChildByName("CustomData"));
}

TEST(PresetDocument, BinaryDataMatchesJuceMemoryBlockText)
{
    // The form is juce::MemoryBlock's: JUCE decodes what we write, and we decode what it writes.
    const unsigned char pattern[] = {0x5a, 0xa5, 0x00, 0xff};
    juce::MemoryBlock block;
    for (int i = 0; i < 257; ++i)
        block.append(pattern + i % 4, 1);
    const std::string ours = quen::files::toBinaryText(block.getData(), block.getSize());
    EXPECT_EQ(block.toBase64Encoding(), juce::String(ours));

    juce::MemoryBlock decoded;
    ASSERT_TRUE(decoded.fromBase64Encoding(juce::String(ours)));
    EXPECT_EQ(block, decoded);
}

TEST(PresetDocument, RefusesUntrustedTextThatCouldReachFilesOrTheStack)
{
    // A document type that names a file: JUCE's parser opens it when it parses from a file (any
    // file, a device that never ends included) and takes entities from it.
    ScratchFolder scratch;
    const juce::File external = scratch.folder.getChildFile("outside.dtd");
    ASSERT_TRUE(external.replaceWithText("<!ENTITY leak \"read from outside\">"));
    const juce::String withEntity = "<?xml version=\"1.0\"?>\n<!DOCTYPE Preset SYSTEM \"" + external.getFullPathName() +
                                    "\">\n<Preset><ParameterSettings preset-name=\"&leak;\"/></Preset>";
    const juce::File file = scratch.folder.getChildFile("entity.xml");
    ASSERT_TRUE(file.replaceWithText(withEntity));
    const auto juceRead = juce::parseXML(file);
    ASSERT_NE(nullptr, juceRead);
    EXPECT_TRUE(juceRead->toString().contains("read from outside")); // the fault refused below

    const juce::String deep = juce::String::repeatedString("<a>", 100000) + juce::String::repeatedString("</a>", 100000);
    const juce::String refused[] = {
        withEntity,
        "<!doctype Preset><Preset><ParameterSettings/></Preset>",
        "<!DOCTYPE Preset [<!ENTITY a \"b\">]><Preset><ParameterSettings/></Preset>",
        "<Preset><ParameterSettings><Parameter id=\"1\" value=\"1\"/>",   // truncated
        "<Preset><ParameterSettings></Preset>",                           // unmatched
        "",
        "not xml at all",
        deep,
        "<Preset><ParameterSettings/><?pi?>text</Preset>",                // makes JUCE's parser loop forever
        "<Preset><?pi?><ParameterSettings/></Preset>",                    // any instruction inside an element
        "<!ELEMENT Preset ANY><Preset><ParameterSettings/></Preset>",     // any other declaration
    };
    for (const auto& text : refused)
        EXPECT_EQ(nullptr, PresetDocument::parseText(text)) << text.substring(0, 80);

    EXPECT_EQ(nullptr, PresetDocument::parseFile(file));
    EXPECT_EQ(nullptr, PresetDocument::parseFile(scratch.folder.getChildFile("missing.xml")));
    EXPECT_EQ(nullptr, PresetDocument::parseFile(scratch.folder)); // a folder
}

TEST(PresetDocument, NestingIsLimited)
{
    const int limit = PresetDocument::maxNestingDepth;
    const auto nested = [](int depth)
    { return juce::String::repeatedString("<a x='>'>", depth) + juce::String::repeatedString("</a>", depth); };

    EXPECT_NE(nullptr, PresetDocument::parseText(nested(limit)));
    EXPECT_EQ(nullptr, PresetDocument::parseText(nested(limit + 1)));
}

TEST(PresetDocument, FilesAreReadUpToTheSizeCap)
{
    ScratchFolder scratch;
    const juce::String head = "<Preset><ParameterSettings preset-name=\"big\"/></Preset>\r\n<!--";
    const juce::String tail = "-->";
    const auto fileOfSize = [&](std::int64_t size)
    {
        const juce::File file = scratch.folder.getChildFile("size" + juce::String(size) + ".xml");
        const auto padding = static_cast<int>(size) - head.length() - tail.length();
        file.replaceWithText(head + juce::String::repeatedString("x", padding) + tail, false, false, nullptr);
        EXPECT_EQ(size, file.getSize());
        return file;
    };

    const auto atCap = PresetDocument::parseFile(fileOfSize(PresetDocument::maxFileBytes));
    ASSERT_NE(nullptr, atCap);
    EXPECT_EQ("big", atCap->getChildByName("ParameterSettings")->getStringAttribute("preset-name"));
    EXPECT_EQ(nullptr, PresetDocument::parseFile(fileOfSize(PresetDocument::maxFileBytes + 1)));

    // Text encodings a file may carry: UTF-8 with a byte-order mark, and UTF-16.
    const juce::File utf16 = scratch.folder.getChildFile("utf16.xml");
    ASSERT_TRUE(utf16.replaceWithText(juce::String::fromUTF8("<Preset><ParameterSettings preset-name=\"R\xc3\xa4um\"/></Preset>"),
                                      true, true, nullptr));
    const auto wide = PresetDocument::parseFile(utf16);
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(juce::String::fromUTF8("R\xc3\xa4um"), wide->getChildByName("ParameterSettings")->getStringAttribute("preset-name"));
}

// Byte-order marks with nothing behind them: JUCE's own decoder reads a byte past such a file.
TEST(PresetDocument, TextFromBytesStaysInsideTheBytes)
{
    const struct
    {
        std::string bytes;
        juce::String text;
    } cases[] = {
        {"", ""},
        {"\xef\xbb\xbf", ""},
        {"\xef\xbb\xbf\xef\xbb\xbf", ""},
        {"\xef\xbb\xbf<a/>", "<a/>"},
        {"<a/>", "<a/>"},
        {"\xef\xbb\xbfR\xc3\xa4um", juce::String::fromUTF8("R\xc3\xa4um")},
    };
    for (const auto& c : cases)
    {
        // A private copy of exactly the bytes, so that AddressSanitizer sees any read past them.
        const std::vector<char> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(c.text, PresetDocument::textFromBytes(bytes.data(), bytes.size())) << c.bytes;
    }
}
} // namespace
