#pragma once

// The settings that the settings file (SettingsFile.h) keeps for a processor and its editor, as
// XML elements under keys named after the processor:
//
//     <processor name, blanks as "-">-Settings            <UI-SETTINGS><Width val="900"/>...
//     <processor name, blanks as "-">-Processor-Settings  <PROCESSOR-SETTINGS>...
//
// Each element has one child per persistent setting (a pair of name and property id) that the
// container holds, in the list's order: the child is named after the setting and its "val" is the
// value's text (Variant::toString). The element is written even when it has no children.
//
// Applying an element (untrusted: it comes from the file) goes child by child in document order:
// a child whose name is in the list (a later duplicate name wins) and whose id the target holds
// has its "val" (empty when missing) parsed into the held value in place, keeping its type; then
// the target's propertyChanged hook and its listeners hear it, as when the property is set. A
// child that fails in any way (a text that does not parse or is out of the type's range, a
// listener that throws) is skipped and the others are still applied; other names are ignored.
//
//     saveProcessorSettings(file, processor);   // nothing unless the preset manager lists any
//     loadProcessorSettings(file, processor);
//
// Threading: the thread that owns the container (the host's main thread for processors, the
// message thread for editors). Allocation: the elements and texts.

#include "framework/BaseAudioProcessor.h"
#include "framework/PropertyContainer.h"
#include "plugin/SettingsFile.h"

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quen::settings
{
// Pairs of setting name and property id.
using PersistentList = std::vector<std::pair<std::string, int>>;

inline constexpr const char* uiSettingsTag = "UI-SETTINGS";
inline constexpr const char* processorSettingsTag = "PROCESSOR-SETTINGS";

// "Reclarus 3" gives Reclarus-3-Settings and Reclarus-3-Processor-Settings.
juce::String uiSettingsKey(const juce::String& processorName);
juce::String processorSettingsKey(const juce::String& processorName);

std::unique_ptr<juce::XmlElement> makeSettingsElement(const juce::String& tag, const PropertyContainer& source,
                                                      const PersistentList& settings);

// adjust, when given, sees each parsed value before it is announced and may replace it (the
// editor's size is clamped this way).
using Adjustment = std::function<Variant(int id, const Variant& parsed)>;
void applySettingsElement(const juce::XmlElement& element, PropertyContainer& target, const PersistentList& settings,
                          const Adjustment& adjust = {});

// The element under key in file, applied; nothing when there is none or it is no element.
void applySettingsValue(const SettingsFile& file, const juce::String& key, PropertyContainer& target,
                        const PersistentList& settings, const Adjustment& adjust = {});

// The processor's persistent properties (its preset manager's list; empty without one).
PersistentList persistentPropertiesOf(audio::BaseAudioProcessor& processor);

// Writes PROCESSOR-SETTINGS when the list is not empty; otherwise nothing.
void saveProcessorSettings(SettingsFile& file, audio::BaseAudioProcessor& processor);
void loadProcessorSettings(const SettingsFile& file, audio::BaseAudioProcessor& processor);

// An editor dimension read from the file: at most the constrainer's maximum and, when a display is
// known (displayLimit > 0), its user area, but never below the constrainer's minimum.
int clampEditorDimension(int requested, int minimum, int maximum, int displayLimit);

// The editor's settings (UI-SETTINGS under the processor's "-Settings" key). Reading clamps the
// settings named "Width" and "Height" with clampEditorDimension to the constrainer and the user
// area of the display (empty when none is known).
void saveUISettings(SettingsFile& file, const juce::String& processorName, const PropertyContainer& ui,
                    const PersistentList& settings);
void loadUISettings(const SettingsFile& file, const juce::String& processorName, PropertyContainer& ui,
                    const PersistentList& settings, const juce::ComponentBoundsConstrainer& constrainer,
                    juce::Rectangle<int> userArea);

// The user area of the main display; empty without a display.
juce::Rectangle<int> mainDisplayUserArea();
} // namespace quen::settings
