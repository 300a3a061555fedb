#pragma once

// The content of a preset document, read from untrusted XML and checked as a whole before anything
// is applied, and written back as XML:
//
//     <Preset>
//       <ParameterSettings processor-id="8-4-4-16 hex digits" preset-name="optional">
//         <Parameter id="0" unit="dB" value="-12.5" name="Reduction"/>
//         ...
//       </ParameterSettings>
//       <CustomData>
//         <EarlyReflectionMagnitudes binaryData="32.AH..."/>   (BinaryText.h)
//       </CustomData>
//     </Preset>
//
//     auto xml = quen::PresetDocument::parseFile(file);            // nullptr: unreadable or refused
//     auto document = xml ? quen::PresetDocument::fromXml(*xml) : std::nullopt;
//
// Reading follows the loader's rules: the root's own name is not checked; "ParameterSettings" and
// "CustomData" are the first children of those names compared ignoring case; attributes are found
// by their exact names. Every child of "ParameterSettings" with an "id" names a parameter (its tag
// is not checked): the id is read like juce::String::getIntValue ("7x" is 7, "abc" is 0), negative
// ids and ids of more than 9 digits name none and are skipped; the value is read like
// juce::String::getDoubleValue (absent or not a number: 0) and narrowed to float. "unit" and "name"
// are not read.
//
// A document is refused as a whole (fromXml gives nullopt) when it has no "ParameterSettings", when
// a non-empty "processor-id" is no identifier, when a value is not finite as a float (NaN, an
// infinity, or beyond the float range), or when a "binaryData" text does not carry exactly the
// bytes it states (BinaryText.h). An absent "binaryData" gives an empty item; an absent
// "CustomData" gives no items.
//
// Preset text is untrusted, and JUCE's XML parser is not safe on every text (SafeXml.h): parseText
// accepts only text of the simple, well-formed form that preset files have, with no document type
// and at most maxNestingDepth levels, and parses it from the text alone; parseFile reads at most
// maxFileBytes and then parses the text the same way. Nothing here touches the process's current
// directory.
//
// Threading: no shared state; any thread. Allocation: the parsed elements and the document.

#include "framework/Guid.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quen
{
class PresetDocument
{
public:
    struct Parameter
    {
        int index = 0;
        float value = 0.0f;
        juce::String unit; // written, not read
        juce::String name; // written, not read
    };

    struct DataItem
    {
        std::string name; // UTF-8; the element's tag
        std::vector<char> bytes;
    };

    // The largest preset file parseFile reads (1 MiB), and the deepest nesting of elements that
    // parseText accepts (a preset has three levels).
    static constexpr std::int64_t maxFileBytes = std::int64_t{1} << 20;
    static constexpr int maxNestingDepth = 32;

    // The processor's identifier; none when the attribute is absent or empty (accepted by every
    // processor).
    std::optional<Guid> processorId;
    juce::String presetName;
    std::vector<Parameter> parameters; // in document order, skipped elements left out
    std::vector<DataItem> customData;  // in document order

    // The checked content of a preset element; nullopt when refused. Never throws.
    static std::optional<PresetDocument> fromXml(const juce::XmlElement& preset) noexcept;

    // The document as XML: "Preset" with "ParameterSettings" (the id, then the name when it is not
    // empty) and "CustomData", always present. Item names must be valid XML names.
    std::unique_ptr<juce::XmlElement> toXml() const;

    // The items of a "CustomData" element, checked as fromXml checks them; nullopt when one is
    // malformed. Never throws.
    static std::optional<std::vector<DataItem>> readCustomData(const juce::XmlElement& customData) noexcept;

    // A "CustomData" element holding items.
    static std::unique_ptr<juce::XmlElement> customDataToXml(const std::vector<DataItem>& items);

    // The root element of an untrusted text; nullptr for a text that is not of the safe form
    // (SafeXml.h) or nests deeper than maxNestingDepth. Never throws.
    static std::unique_ptr<juce::XmlElement> parseText(const juce::String& text) noexcept;

    // The text of a preset file's bytes: a byte-order mark chooses UTF-16 or UTF-8; other bytes are
    // UTF-8 when they are valid UTF-8, else Windows-1252. Unlike juce::String::createStringFromData
    // it never reads past the bytes (JUCE reads one byte beyond a file that holds only a UTF-8 mark).
    static juce::String textFromBytes(const void* data, std::size_t size);

    // The root element of a file read as parseText reads text; nullptr when the file is missing,
    // unreadable or larger than maxFileBytes. Never throws.
    static std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file) noexcept;

    // The first child of element whose tag equals name ignoring case (without JUCE's debug check
    // that the case matches exactly); null when there is none.
    static const juce::XmlElement* findChild(const juce::XmlElement& element, juce::StringRef name) noexcept;
};
} // namespace quen
