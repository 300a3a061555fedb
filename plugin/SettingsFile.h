#pragma once

// SettingsFile: the per-user settings file of the plug-in, a set of named texts kept in memory and
// written as XML (the layout of juce::PropertiesFile):
//
//     <PROPERTIES>
//       <VALUE name="UI-Language" val="de"/>
//       <VALUE name="Reclarus-3-Settings"><UI-SETTINGS>...</UI-SETTINGS></VALUE>
//     </PROPERTIES>
//
// A value whose text is an XML element is written as that element, any other as "val".
//
//     auto options = SettingsFile::makeOptions("Reclarus 3", 3);        // application name Reclarus3
//     auto file = SettingsFile::openShared(SettingsFile::locate(userDataFolder, options), options);
//     file->setValue("UI-Language", "de");                              // written 3 s later
//
// Where: <user data folder>/Quen Digital/<application name>.prop; the user data folder is the
// user's configuration folder (~/.config on Linux), given by the caller so that tests use their own.
//
// One object per file in the process: openShared hands every plug-in instance the object that is
// already open for the file, so no instance keeps a stale copy that it could write over a newer
// one's settings. The object is deleted, and pending changes written, when the last instance
// releases it.
//
// The file is untrusted: it is read only when it is at most maxFileBytes long and its text is the
// simple well-formed XML that SafeXml.h accepts, with the root PROPERTIES; anything else (a binary
// settings file included) gives empty settings, as a missing file does. Saving never parses a
// value that SafeXml.h would refuse: such a text is written as an attribute. Values that hold XML
// are read back with parseValueXml, never with PropertySet::getXmlValue.
//
// Threading: the values are guarded by the set's own lock (PropertySet::getLock), so any thread
// may read and set them; openShared is guarded too. Saving runs on the message thread (the timer)
// or on the thread that releases the last reference.
// Allocation: everything here allocates; nothing runs on the audio thread.

#include "framework/PresetDocument.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>

namespace quen
{
class SettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    using Options = juce::PropertiesFile::Options;

    // The largest settings file that is read (that of a preset file).
    static constexpr std::int64_t maxFileBytes = PresetDocument::maxFileBytes;

    // The settings name without blanks and ":"; the major version is appended first when the name
    // does not end in a digit. ("Reclarus 3", 3) and ("Reclarus", 3) both give Reclarus3.
    static juce::String applicationName(const juce::String& settingsName, int majorVersion);

    // The plug-in's options: that application name, suffix "prop", folder "Quen Digital", per
    // user, case-sensitive keys, saved 3000 ms after the last change, XML, no inter-process lock.
    static Options makeOptions(const juce::String& settingsName, int majorVersion);

    // userDataFolder/<folder name>/<application name>.<suffix>
    static juce::File locate(const juce::File& userDataFolder, const Options& options);

    // The object open for file in this process, or a new one that reads it.
    static std::shared_ptr<SettingsFile> openShared(const juce::File& file, const Options& options);

    // Reads file (see above); nothing is written until a value changes.
    SettingsFile(const juce::File& file, const Options& options);
    // Writes pending changes.
    ~SettingsFile() override;

    const juce::File& getFile() const { return file; }

    // Writes every value now (creating the folder); false when the file cannot be written.
    bool save();
    // Writes only when something changed since the last write.
    bool saveIfNeeded();
    bool needsToBeSaved() const;

    // The element held as the value of key, parsed with the checks of an untrusted file; null when
    // there is none or the text is no such element.
    std::unique_ptr<juce::XmlElement> parseValueXml(juce::StringRef key) const;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    void load();

    const juce::File file;
    const Options options;
    bool needsWriting = false;
};
} // namespace quen
