// libFuzzer target for preset text: the bytes of a preset file or the clipboard's text. Reading must
// not crash, overflow the stack, read out of bounds or allocate what the text does not carry; a
// document it accepts holds only usable values, and writing it gives a text that reads back as the
// same document.
//
//   tools/test.sh builds it with clang (RECLARUS_FUZZ=ON) and runs it for a while on the seeds in
//   tools/fuzz/preset_text_seeds with the words of tools/fuzz/preset_text.dict.

#include "framework/PresetDocument.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
using quen::PresetDocument;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkDocument(const juce::XmlElement& xml)
{
    const auto document = PresetDocument::fromXml(xml);
    if (!document)
        return;
    for (const auto& parameter : document->parameters)
        check(parameter.index >= 0 && std::isfinite(parameter.value));

    // Written and read again, the document is the same (items whose names no writer can write are
    // left out by the writer).
    const auto written = document->toXml();
    const auto reparsed = PresetDocument::parseText(written->toString());
    check(reparsed != nullptr);
    const auto again = PresetDocument::fromXml(*reparsed);
    check(again.has_value());
    check(again->processorId == document->processorId);
    check(again->parameters.size() == document->parameters.size());
    for (std::size_t i = 0; i < document->parameters.size(); ++i)
    {
        check(again->parameters[i].index == document->parameters[i].index);
        check(again->parameters[i].value == document->parameters[i].value);
    }
    std::size_t next = 0;
    for (const auto& item : document->customData)
    {
        if (!juce::XmlElement::isValidXmlName(juce::String::fromUTF8(item.name.data(), static_cast<int>(item.name.size()))))
            continue;
        check(next < again->customData.size());
        check(again->customData[next].name == item.name);
        check(again->customData[next].bytes == item.bytes);
        ++next;
    }
    check(next == again->customData.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(PresetDocument::maxFileBytes))
        return 0; // files are not read past that size

    // The bytes as a preset file's (a byte-order mark chooses the encoding; other bytes are UTF-8
    // when they are valid UTF-8): every text a juce::String can hold, the clipboard's included.
    const auto xml = PresetDocument::parseText(PresetDocument::textFromBytes(data, size));
    if (xml != nullptr)
        checkDocument(*xml);
    return 0;
}
