/*
 * Turns preset XML into a checked PresetDocument and back. For a file, parseFile reads the bytes,
 * textFromBytes decodes them and parseText vets the text before JUCE parses it. The caller passes
 * the resulting element to fromXml, which fills a fresh document and leaves the custom data to
 * readCustomData. A refusal at any stage comes back as nullptr or nullopt, so no half-filled
 * document gets out. toXml goes the other way, with customDataToXml building the second section.
 * The functions that parse are noexcept and catch everything inside, because an escaping exception
 * would terminate the process.
 */
#include "framework/PresetDocument.h"

#include "framework/BinaryText.h"
#include "framework/FileBytes.h"
#include "framework/SafeXml.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace quen
{
namespace
{
// The Preset and Parameter tags and the unit and name attributes are used only by toXml; reading
// does not depend on them.
const juce::Identifier presetTag{"Preset"};
const juce::Identifier parameterSettingsTag{"ParameterSettings"};
const juce::Identifier parameterTag{"Parameter"};
const juce::Identifier customDataTag{"CustomData"};
const juce::Identifier processorIdAttribute{"processor-id"};
const juce::Identifier presetNameAttribute{"preset-name"};
const juce::Identifier idAttribute{"id"};
const juce::Identifier unitAttribute{"unit"};
const juce::Identifier valueAttribute{"value"};
const juce::Identifier nameAttribute{"name"};
const juce::Identifier binaryDataAttribute{"binaryData"};

// The parameter index an "id" text names: read as juce::String::getIntValue reads it (blanks, a
// minus sign, then digits up to the first other character; no digits give 0). More than 9 digits
// could wrap around to a real index in 32 bits, so such ids name nothing, as negative ones do.
std::optional<int> readIndex(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-')
        ++p;
    // Leading zeros count as digits too, so "0000000001" is refused although its value is 1.
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (++digits > 9)
            return std::nullopt;
    const int index = text.getIntValue();
    // The test is on the value, not on the sign: "-5" names nothing, while "-0" reads as 0 and
    // names parameter 0.
    if (index < 0)
        return std::nullopt;
    return index;
}

} // namespace

std::optional<PresetDocument> PresetDocument::fromXml(const juce::XmlElement& preset) noexcept
{
    try
    {
        const juce::XmlElement* settings = findChild(preset, parameterSettingsTag.toString());
        if (settings == nullptr)
            return std::nullopt;

        PresetDocument document;
        const juce::String idText = settings->getStringAttribute(processorIdAttribute);
        if (idText.isNotEmpty())
            document.processorId = Guid::fromString(idText.toStdString()); // throws for no identifier
        document.presetName = settings->getStringAttribute(presetNameAttribute);

        for (const auto* element : settings->getChildIterator())
        {
            // This also passes over text between the elements, which has no id.
            if (!element->hasAttribute(idAttribute))
                continue;
            const auto index = readIndex(element->getStringAttribute(idAttribute));
            if (!index)
                continue;
            // The finite check must follow the narrowing: 1e39 is finite as a double but lies
            // beyond the float range.
            const auto value = static_cast<float>(element->getStringAttribute(valueAttribute).getDoubleValue());
            if (!std::isfinite(value))
                return std::nullopt;
            // Repeated ids are not merged; each occurrence is kept in document order, so whoever
            // applies the list meets them all.
            document.parameters.push_back({*index, value, {}, {}});
        }

        if (const auto* customData = findChild(preset, customDataTag.toString()))
        {
            auto items = readCustomData(*customData);
            if (!items)
                return std::nullopt;
            document.customData = std::move(*items);
        }
        return document;
    }
    catch (...)
    {
        return std::nullopt; // an identifier that does not parse, or memory exhausted
    }
}

std::unique_ptr<juce::XmlElement> PresetDocument::toXml() const
{
    auto preset = std::make_unique<juce::XmlElement>(presetTag);

    auto settings = std::make_unique<juce::XmlElement>(parameterSettingsTag);
    for (const auto& parameter : parameters)
    {
        auto* element = settings->createNewChildElement(parameterTag);
        element->setAttribute(idAttribute, parameter.index);
        element->setAttribute(unitAttribute, parameter.unit);
        element->setAttribute(valueAttribute, static_cast<double>(parameter.value));
        element->setAttribute(nameAttribute, parameter.name);
    }
    // Left out when there is none, which fromXml reads back as no identifier.
    if (processorId)
        settings->setAttribute(processorIdAttribute, juce::String(processorId->toString()));
    if (presetName.isNotEmpty())
        settings->setAttribute(presetNameAttribute, presetName);
    // The parent element takes ownership of its children and deletes them, hence release().
    preset->addChildElement(settings.release());

    preset->addChildElement(customDataToXml(customData).release());
    return preset;
}

std::optional<std::vector<PresetDocument::DataItem>> PresetDocument::readCustomData(const juce::XmlElement& customData) noexcept
{
    try
    {
        std::vector<DataItem> items;
        for (const auto* element : customData.getChildIterator())
        {
            // A text node has no tag, so without this test it would become an item with an empty
            // name.
            if (element->isTextElement())
                continue;
            DataItem item{element->getTagName().toStdString(), {}};
            if (element->hasAttribute(binaryDataAttribute)) // absent: an empty item
            {
                const juce::String text = element->getStringAttribute(binaryDataAttribute);
                // The view points into text, so text has to stay alive until the call returns.
                auto bytes = files::fromBinaryText(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()));
                if (!bytes)
                    return std::nullopt;
                item.bytes = std::move(*bytes);
            }
            items.push_back(std::move(item));
        }
        return items;
    }
    catch (...)
    {
        return std::nullopt;
    }
}

std::unique_ptr<juce::XmlElement> PresetDocument::customDataToXml(const std::vector<DataItem>& items)
{
    auto customData = std::make_unique<juce::XmlElement>(customDataTag);
    // Items with an unusable name are dropped silently, so the element can hold fewer children
    // than items has entries.
    for (const auto& item : items)
    {
        const auto name = juce::String::fromUTF8(item.name.data(), static_cast<int>(item.name.size()));
        if (!juce::XmlElement::isValidXmlName(name))
            continue; // no reader could find it again
        auto* element = customData->createNewChildElement(name);
        element->setAttribute(binaryDataAttribute, juce::String(files::toBinaryText(item.bytes.data(), item.bytes.size())));
    }
    return customData;
}

juce::String PresetDocument::textFromBytes(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The size limit also keeps the cast to int below in range.
    if (bytes == nullptr || size == 0 || size > static_cast<std::size_t>(maxFileBytes))
        return {};
    // JUCE skips one mark itself, and then reads a byte past the end when nothing follows it.
    while (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(bytes))
    {
        // The loop removes repeated marks as well: two marks followed by one letter shrink from 7
        // bytes to 1. A file holding nothing but marks ends with size 0 and gives an empty text.
        bytes += 3;
        size -= 3;
    }
    if (size == 0)
        return {};
    return juce::String::createStringFromData(bytes, static_cast<int>(size));
}

std::unique_ptr<juce::XmlElement> PresetDocument::parseText(const juce::String& text) noexcept
{
    try
    {
        // This check has to come before the parser is constructed, because the parser must not see
        // a text that fails it.
        if (!files::isSafeXml(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()), maxNestingDepth))
            return nullptr;
        juce::XmlDocument document(text); // from the text alone: no file is ever opened
        return document.getDocumentElement();
    }
    catch (...)
    {
        return nullptr;
    }
}

std::unique_ptr<juce::XmlElement> PresetDocument::parseFile(const juce::File& file) noexcept
{
    try
    {
        const auto data = files::readFileBytes(file, maxFileBytes);
        if (!data)
            return nullptr;
        // Decoding comes first so that the check in parseText runs on the same characters the
        // parser will read.
        return parseText(textFromBytes(data->getData(), data->getSize()));
    }
    catch (...)
    {
        return nullptr;
    }
}

const juce::XmlElement* PresetDocument::findChild(const juce::XmlElement& element, juce::StringRef name) noexcept
{
    // Only direct children are examined, and the first match wins; later sections of the same name
    // are ignored.
    for (const auto* child : element.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(name))
            return child;
    return nullptr;
}
} // namespace quen
