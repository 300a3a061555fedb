/*
 * Turns chosen properties of a container into XML for the settings file and back. Saving builds an
 * element from a list of name and id pairs and stores it under a key made from the processor's
 * name; loading parses that entry and sets the properties one by one. Processors and editors share
 * this path, and the editor's load adds an adjustment that keeps its size within limits. Save and
 * load must use the same name and tags in the list, or the stored values are not found again.
 */
#include "plugin/PersistentSettings.h"

#include "framework/ProcessorSettingsManager.h"

#include <algorithm>
#include <map>

namespace quen::settings
{
namespace
{
constexpr const char* valueAttribute = "val";

juce::String keyStem(const juce::String& processorName)
{
    // Saved entries are found by this text alone, so a different mapping would leave existing ones
    // unread.
    return processorName.replaceCharacter(' ', '-');
}
} // namespace

juce::String uiSettingsKey(const juce::String& processorName)
{
    return keyStem(processorName) + "-Settings";
}

juce::String processorSettingsKey(const juce::String& processorName)
{
    return keyStem(processorName) + "-Processor-Settings";
}

std::unique_ptr<juce::XmlElement> makeSettingsElement(const juce::String& tag, const PropertyContainer& source,
                                                      const PersistentList& settings)
{
    auto element = std::make_unique<juce::XmlElement>(tag);
    // A setting the source does not hold gets no child, so a later load leaves that property at
    // its current value.
    for (const auto& [name, id] : settings)
        if (source.hasProperty(id))
            element->createNewChildElement(juce::String::fromUTF8(name.c_str()))
                ->setAttribute(valueAttribute, juce::String::fromUTF8(source.getVariant(id).toString().c_str()));
    return element;
}

void applySettingsElement(const juce::XmlElement& element, PropertyContainer& target, const PersistentList& settings,
                          const Adjustment& adjust)
{
    // Indexed by name so that each child of the element is looked up directly, whatever the order
    // of the list.
    std::map<juce::String, int> ids;
    for (const auto& [name, id] : settings)
        ids[juce::String::fromUTF8(name.c_str())] = id;

    // Repeated children are applied in turn: with Width 900 followed by Width 1000 both are set
    // and 1000 remains.
    for (const auto* child : element.getChildIterator())
    {
        const auto found = ids.find(child->getTagName());
        if (found == ids.end() || !target.hasProperty(found->second))
            continue;
        const int id = found->second;
        try
        {
            // Parsing works on a copy, so a text that fails to parse leaves the target untouched.
            Variant value = target.getVariant(id);
            value.fromString(child->getStringAttribute(valueAttribute).toStdString());
            target.setProperty(id, adjust ? adjust(id, value) : value);
        }
        catch (...)
        {
            // this setting keeps its value; the others are still applied
        }
    }
}

void applySettingsValue(const SettingsFile& file, const juce::String& key, PropertyContainer& target,
                        const PersistentList& settings, const Adjustment& adjust)
{
    if (const auto element = file.parseValueXml(key))
        applySettingsElement(*element, target, settings, adjust);
}

PersistentList persistentPropertiesOf(audio::BaseAudioProcessor& processor)
{
    PersistentList list;
    // The list comes from the processor object itself, when its class also implements the settings
    // manager.
    if (auto* presets = dynamic_cast<ProcessorSettingsManager*>(&processor))
        presets->getPersistentProperties(list);
    return list;
}

void saveProcessorSettings(SettingsFile& file, audio::BaseAudioProcessor& processor)
{
    const auto list = persistentPropertiesOf(processor);
    // Returning early also leaves an entry that is already in the file as it was.
    if (list.empty())
        return;
    const auto element = makeSettingsElement(processorSettingsTag, processor, list);
    file.setValue(processorSettingsKey(juce::String::fromUTF8(processor.getName().c_str())), element.get());
}

void loadProcessorSettings(const SettingsFile& file, audio::BaseAudioProcessor& processor)
{
    applySettingsValue(file, processorSettingsKey(juce::String::fromUTF8(processor.getName().c_str())), processor,
                       persistentPropertiesOf(processor));
}

int clampEditorDimension(int requested, int minimum, int maximum, int displayLimit)
{
    int upper = maximum;
    if (displayLimit > 0)
        upper = std::min(upper, displayLimit);
    // The minimum is applied last and therefore wins: a request of 2000 with limits 400 to 1600 on
    // a display of 1280 gives 1280, but with a minimum of 1400 it gives 1400.
    return std::max(std::min(requested, upper), minimum);
}

void saveUISettings(SettingsFile& file, const juce::String& processorName, const PropertyContainer& ui,
                    const PersistentList& settings)
{
    const auto element = makeSettingsElement(uiSettingsTag, ui, settings);
    file.setValue(uiSettingsKey(processorName), element.get());
}

void loadUISettings(const SettingsFile& file, const juce::String& processorName, PropertyContainer& ui,
                    const PersistentList& settings, const juce::ComponentBoundsConstrainer& constrainer,
                    juce::Rectangle<int> userArea)
{
    // -1 marks a dimension the list does not name.
    int widthId = -1, heightId = -1;
    for (const auto& [name, id] : settings)
    {
        if (name == "Width")
            widthId = id;
        else if (name == "Height")
            heightId = id;
    }
    applySettingsValue(file, uiSettingsKey(processorName), ui, settings, [&](int id, const Variant& value) -> Variant {
        // Clamping needs an integer; a size held as another type passes through unclamped.
        const int* size = value.getIf<int>();
        if (size == nullptr || (id != widthId && id != heightId))
            return value;
        return id == widthId
                   ? clampEditorDimension(*size, constrainer.getMinimumWidth(), constrainer.getMaximumWidth(), userArea.getWidth())
                   : clampEditorDimension(*size, constrainer.getMinimumHeight(), constrainer.getMaximumHeight(), userArea.getHeight());
    });
}

juce::Rectangle<int> mainDisplayUserArea()
{
    // Without a display the empty rectangle has width and height 0, which clampEditorDimension
    // takes as no display limit.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return {};
}
} // namespace quen::settings
