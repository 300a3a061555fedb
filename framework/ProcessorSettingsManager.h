#pragma once

// The preset manager of a processor: the factory and user preset folders and the preset list that
// host programs and the editor's previous/next buttons step through, the folder tree that preset
// menus are built from, reading and writing preset files (PresetDocument.h), and the history of
// settings as state snapshots for undo, redo and A/B compare (StateSnapshot.h). The concrete
// processor derives from it and initialises it with itself as owner:
//
//     class ReclarusProcessor : public Dereverberation, public BaseCustomData, public ProcessorSettingsManager
//     {
//         ReclarusProcessor() { ...; initialise(this); }
//     };
//
//     manager.selectPreset(2);            // undo snapshot, then the preset at list index 2
//     manager.undo();                     // back to the settings before it
//
// Preset folders: <root>/Quen Digital/<processor name, ":" as blank>/Presets below the common
// application data folder (factory presets, only read) and the user's (user presets, created when
// missing; a failure to create it is silent). The roots can be given at construction (tests, or a
// relocated installation). Each folder and its direct sub-folders are scanned for "*.xml" (any case),
// sorted by full path ignoring case. The list holds the reset entry (path "#RESET#") first, then the
// factory presets, then the user presets; the tree holds "Root" > "PresetFolder" > ("PresetFolder"
// >) "Preset" nodes with "Name" and the list "Index".
//
// Loading is checked before anything changes: a preset that is unreadable, malformed (PresetDocument.h)
// or of another processor changes nothing and gives false. A preset that is applied sets every
// parameter exactly once (its value from the preset, or its default), each inside a gesture, then
// the custom data, then tells the processor's listeners that a state was loaded. A subclass's
// applyCustomPresetXml sees a document before these checks. Selecting an entry pushes an undo
// snapshot only when the entry was applied; a failed load keeps the current entry. Undo, redo and
// A/B read a snapshot as a whole first (StateSnapshot.h) and leave everything as it was when it
// cannot be read. The undo and redo lists keep the newest maxSnapshots snapshots each.
//
// Threading: no lock. Preset, snapshot and list operations run on one thread at a time, normally the
// message thread, but a host may select a program on another thread; the manager's listeners are
// called on the thread that changed the name. Listeners are added and removed on the message thread
// while another thread may be telling them (ListenerList.h): once removeListener returns, the
// listener is never called again. The processor's own state functions guard what they share with
// the audio thread.
// Allocation: everything here allocates (lists, trees, snapshots, documents); none of it runs on
// the audio thread.

#include "framework/BaseAudioProcessor.h"
#include "framework/Guid.h"
#include "framework/ListenerList.h"
#include "framework/MemoryStream.h"
#include "framework/PresetDocument.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quen
{
class BasePropertyRepresentation;

class ProcessorSettingsManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void currentPresetChanged(const juce::String& name) = 0;
    };

    struct PresetEntry
    {
        juce::String name;
        juce::String path; // the full file path, or resetPath for the reset entry
    };

    struct SearchResult
    {
        juce::String path;
        juce::String name;
    };

    // The folders below which the maker's preset folders lie.
    struct FolderRoots
    {
        juce::File common; // factory presets
        juce::File user;   // user presets

        // The common and the user application data folders (/opt and ~/.config on Linux).
        static FolderRoots standard();
    };

    static constexpr const char* resetPath = "#RESET#";
    static constexpr std::uint64_t defaultSnapshotTag = 0x8704af4a0943473eull;
    static constexpr std::size_t maxSnapshots = 100;

    explicit ProcessorSettingsManager(FolderRoots roots = FolderRoots::standard());
    virtual ~ProcessorSettingsManager();
    ProcessorSettingsManager(const ProcessorSettingsManager&) = delete;
    ProcessorSettingsManager& operator=(const ProcessorSettingsManager&) = delete;

    // Hooks of the concrete processor. The first two feed the preferences page and the settings
    // file and add nothing here. applyCustomPresetXml may take over the loading of a whole preset:
    // it is offered every document that has "ParameterSettings", before the document is checked,
    // with the processor as it is; returning true counts as applied. Here it returns false.
    virtual void addPreferenceRepresentations(std::vector<std::shared_ptr<BasePropertyRepresentation>>& representations);
    virtual void getPersistentProperties(std::vector<std::pair<std::string, int>>& properties);
    virtual bool applyCustomPresetXml(const juce::XmlElement& preset);

    // Keeps the owner, stores its current state as the compare snapshot, accepts its identifier,
    // finds the folders (creating the user folder) and scans them; the reset entry becomes current.
    void initialise(audio::BaseAudioProcessor* owner);

    //==============================================================================================
    // Preset list and tree

    // Rebuilds the list and the tree from the folders. The current entry is found again by its path
    // (the reset entry when its file has gone).
    void rescanPresets();

    // Entries whose name contains text ignoring case, in list order (every entry for an empty text).
    void findPresets(const juce::String& text, std::vector<SearchResult>& results) const;

    // Makes entry index current: an undo snapshot, then the reset or the entry's file. An index
    // outside the list is ignored; when the file is not applied the current entry and the undo
    // lists stay as they were.
    void selectPreset(int index);
    // The entry before or after the current one, wrapping around (the reset entry included).
    void selectPreviousPreset();
    void selectNextPreset();
    // What a chosen search result does: the reset for the reset entry, otherwise the result's file
    // (loadPresetFile with no name). No undo snapshot; the current entry stays. True when applied.
    bool selectSearchResult(const SearchResult& result);

    // After file was written: its list entry (found by path) becomes the current entry, without
    // loading it. False, and nothing changed, when the list has no entry of that path.
    bool setCurrentPresetFile(const juce::File& file);
    // The list index of the entry with this path (resetPath for the reset entry), or -1.
    int findPresetIndex(const juce::String& path) const;

    int getNumPresets() const { return presetList.size(); }
    // Empty for an index outside the list.
    juce::String getPresetName(int index) const;
    // Renames an entry (and the current name when it is the current entry, without telling the
    // listeners); an index outside the list is ignored.
    void setPresetName(int index, const juce::String& name);
    int getCurrentPresetIndex() const { return currentIndex; }
    juce::String getCurrentPresetName() const { return currentName; }
    // Stores the name and tells every listener.
    void setCurrentPresetName(const juce::String& name);

    juce::File getFactoryPresetFolder() const { return factoryFolder; }
    juce::File getUserPresetFolder() const { return userFolder; }
    // Shares the manager's tree.
    juce::ValueTree getPresetTree() const { return presetTree; }

    // On the message thread. A listener added twice is told twice.
    void addListener(Listener* listener);
    // Removes every occurrence; returns only when no other thread is still telling it.
    void removeListener(Listener* listener);

    //==============================================================================================
    // Preset documents

    // The owner's settings as a preset document; presetName is written when it is not empty.
    std::unique_ptr<juce::XmlElement> createPresetXml(const juce::String& presetName);
    // The owner's custom data as a "CustomData" element (empty without custom data).
    std::unique_ptr<juce::XmlElement> writeCustomDataXml();
    // Gives the owner the items of a "CustomData" element; false, and nothing changed, when an item
    // is malformed or the owner has no custom data; otherwise the owner's result.
    bool readCustomDataXml(const juce::XmlElement& customData);

    // What applyPresetXml would say of a preset element, found without changing anything, so that a
    // caller can refuse it before it takes an undo snapshot. Never throws.
    enum class PresetCheck
    {
        accepted,
        noParameterSettings, // not a preset
        otherProcessor,      // a preset of another processor
        malformed,           // an identifier, value or data item that cannot be read
    };
    PresetCheck checkPresetXml(const juce::XmlElement& preset) const noexcept;

    // Applies a preset element (a file's, or the clipboard's); true when applied. Nothing changes
    // when it is refused, and nothing throws out of it.
    bool applyPresetXml(const juce::XmlElement& preset);
    // Parses untrusted preset text (the clipboard) as a preset file is parsed, then applies it.
    bool applyPresetText(const juce::String& text);
    // Reads, checks and applies a preset file; the current name then becomes name, or the file's
    // name without extension when name is empty, and the listeners hear it.
    bool loadPresetFile(const juce::File& file, const juce::String& name);
    // Writes the owner's settings (no preset name) to file, replacing it; on success the current
    // name becomes the file's name without extension (the listeners are not told).
    bool savePresetFile(const juce::File& file);
    // Every parameter that exists and is not excluded to its default, each inside a gesture; the
    // custom data cleared.
    void resetToDefaults();

    //==============================================================================================
    // State snapshots, undo, redo, A/B

    // Writes the owner's state, its custom data and the current name from position 0. True.
    bool writeStateSnapshot(const std::shared_ptr<files::MemoryStream>& stream);
    // Restores a snapshot; false, and nothing changed, when it is shorter than 16 bytes, damaged, or
    // its processor state is refused by the processor.
    bool readStateSnapshot(const std::shared_ptr<files::MemoryStream>& stream);

    void pushUndoState();
    void undo();
    void redo();
    void swapCompareState();
    void storeCompareState();

    std::size_t getNumUndoSnapshots() const { return undoList.size(); }
    std::size_t getNumRedoSnapshots() const { return redoList.size(); }

protected:
    // Parameter indices that presets and resets leave alone (none in this system).
    std::set<int> exclusionSet;

private:
    bool isAccepted(const PresetDocument& document) const;
    std::vector<PresetDocument::DataItem> collectCustomData();
    void applyDocument(const PresetDocument& document);
    void applyReset();
    std::shared_ptr<files::MemoryStream> takeSnapshot();
    void commitUndoSnapshot(std::shared_ptr<files::MemoryStream> snapshot);
    static void appendCapped(std::list<std::shared_ptr<files::MemoryStream>>& list,
                             std::shared_ptr<files::MemoryStream> snapshot);
    void scanFolder(const juce::File& folder, juce::ValueTree& parent, int& runningIndex, bool translateNames);
    void scanFiles(const juce::File& folder, juce::ValueTree& node, int& runningIndex, bool translateNames);

    audio::BaseAudioProcessor* owner = nullptr;
    ListenerList<Listener> listeners;
    std::shared_ptr<files::MemoryStream> compareSnapshot;
    std::list<std::shared_ptr<files::MemoryStream>> undoList;
    std::list<std::shared_ptr<files::MemoryStream>> redoList;
    std::list<Guid> acceptedIds;
    juce::String makerFolderName{"Quen Digital"};
    std::uint64_t snapshotTag = defaultSnapshotTag;
    int currentIndex = 0;
    juce::String currentName;
    juce::Array<PresetEntry> presetList;
    FolderRoots folderRoots;
    juce::File factoryFolder;
    juce::File userFolder;
    juce::ValueTree presetTree;
    int resetIndex = 0;
};
} // namespace quen
