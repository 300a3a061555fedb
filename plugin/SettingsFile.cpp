/*
 * Keeps the settings in memory and writes them back as a whole. Construction fills the set from
 * the file without marking it changed; a later change sets needsWriting and starts the timer,
 * whose callback ends in save. The destructor writes whatever is still pending. Instances that go
 * through openShared get the same object for the same path, so they share one set of values and
 * one pending write.
 */
#include "plugin/SettingsFile.h"


#include <map>
#include <mutex>

namespace quen
{
namespace
{
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

// The element a stored text holds, parsed only when it passes the checks of an untrusted document.
std::unique_ptr<juce::XmlElement> parseStoredXml(const juce::String& text)
{
    // Plain values such as "de" stop here and never reach the parser; null tells save to write an
    // attribute.
    if (!text.trimStart().startsWithChar('<'))
        return nullptr;
    return PresetDocument::parseText(text);
}
} // namespace

juce::String SettingsFile::applicationName(const juce::String& settingsName, int majorVersion)
{
    juce::String name = settingsName;
    if (!juce::CharacterFunctions::isDigit(name.getLastCharacter()))
        name << majorVersion;
    return name.removeCharacters(" :");
}

SettingsFile::Options SettingsFile::makeOptions(const juce::String& settingsName, int majorVersion)
{
    Options options;
    options.applicationName = applicationName(settingsName, majorVersion);
    options.filenameSuffix = "prop";
    options.folderName = "Quen Digital";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File SettingsFile::locate(const juce::File& userDataFolder, const Options& options)
{
    return userDataFolder.getChildFile(options.folderName).getChildFile(options.applicationName + "." + options.filenameSuffix);
}

std::shared_ptr<SettingsFile> SettingsFile::openShared(const juce::File& file, const Options& options)
{
    // Held across lookup and creation, so two instances opening the same path at once cannot each
    // make an object.
    static std::mutex guard;
    // Weak references: the map must not keep an object alive, or its destructor would not write
    // when the last instance lets go.
    static std::map<juce::String, std::weak_ptr<SettingsFile>> open;

    const std::lock_guard<std::mutex> held(guard);
    for (auto entry = open.begin(); entry != open.end();)
        entry = entry->second.expired() ? open.erase(entry) : std::next(entry);

    // A new path gets an empty slot, whose lock() is null, and falls through to creation. When the
    // object already exists, the options passed here are ignored.
    auto& slot = open[file.getFullPathName()];
    if (auto existing = slot.lock())
        return existing;
    auto created = std::make_shared<SettingsFile>(file, options);
    slot = created;
    return created;
}

SettingsFile::SettingsFile(const juce::File& settingsFile, const Options& fileOptions)
    : juce::PropertySet(fileOptions.ignoreCaseOfKeyNames), file(settingsFile), options(fileOptions)
{
    load();
}

SettingsFile::~SettingsFile()
{
    // Stopped first so that no callback starts a save while the object is being torn down.
    stopTimer();
    saveIfNeeded();
}

void SettingsFile::load()
{
    // At most maxFileBytes, checked (SafeXml.h) before JUCE's parser sees it.
    const auto document = PresetDocument::parseFile(file);
    if (document == nullptr || !document->hasTagName(fileTag))
        return;

    const juce::ScopedLock held(getLock());
    for (const auto* entry : document->getChildWithTagNameIterator(valueTag))
    {
        const auto name = entry->getStringAttribute(nameAttribute);
        if (name.isEmpty())
            continue;
        const auto* element = entry->getFirstChildElement();
        // Stored directly, not through setValue, which would call propertyChanged and schedule a
        // write of what was just read. A child element wins over "val", and a repeated name keeps
        // its last value.
        getAllProperties().set(name, element != nullptr
                                         ? element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                         : entry->getStringAttribute(valueAttribute));
    }
}

std::unique_ptr<juce::XmlElement> SettingsFile::parseValueXml(juce::StringRef key) const
{
    return parseStoredXml(getValue(key));
}

void SettingsFile::propertyChanged()
{
    const juce::ScopedLock held(getLock());
    needsWriting = true;
    // Restarts a running countdown, so changes at 0 s and 2 s with a 3000 ms delay give one write
    // at about 5 s. A negative delay starts nothing and leaves the write to an explicit save or
    // the destructor.
    if (options.millisecondsBeforeSaving > 0)
        startTimer(options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock held(getLock());
    return needsWriting;
}

bool SettingsFile::saveIfNeeded()
{
    // JUCE's lock is re-entrant, so save can take it again on this thread.
    const juce::ScopedLock held(getLock());
    return !needsWriting || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock held(getLock());
    stopTimer();
    // createDirectory returns a juce::Result, where ! means failure; a folder that already exists
    // counts as success.
    if (options.doNotSave || file == juce::File() || file.isDirectory() || !file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement document(fileTag);
    const auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = document.createNewChildElement(valueTag);
        entry->setAttribute(nameAttribute, values.getAllKeys()[i]);
        if (auto element = parseStoredXml(values.getAllValues()[i]))
            entry->addChildElement(element.release());
        else
            entry->setAttribute(valueAttribute, values.getAllValues()[i]);
    }
    // needsWriting is cleared only after a successful write, so after a failure the next
    // saveIfNeeded tries again.
    if (!document.writeTo(file, {}))
        return false;
    needsWriting = false;
    return true;
}
} // namespace quen
