/*
 * Connects one processor to its presets and its history. Presets travel as XML: rescanPresets
 * lists the files, and a chosen one is parsed into a PresetDocument, checked against the accepted
 * identifiers and applied parameter by parameter. Undo, redo and the A/B comparison use binary
 * snapshots instead, which writeStateSnapshot fills and readStateSnapshot checks before the
 * processor loads them. Both paths share the owner, its optional custom data and the current
 * preset name. initialise must run first, because saving, resetting and taking snapshots use the
 * owner without testing it.
 */
#include "framework/ProcessorSettingsManager.h"

#include "framework/CustomData.h"
#include "framework/PresetDocument.h"
#include "framework/StateSnapshot.h"

#include <algorithm>
#include <optional>

namespace quen
{
namespace
{
const juce::Identifier rootType{"Root"};
const juce::Identifier folderType{"PresetFolder"};
const juce::Identifier presetType{"Preset"};
const juce::Identifier nameProperty{"Name"};
const juce::Identifier indexProperty{"Index"};

// Files or folders sorted by full path ignoring case; names that differ only in case (possible on
// Linux) keep a fixed order among themselves.
void sortByPath(juce::Array<juce::File>& files)
{
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              {
                  const int order = a.getFullPathName().compareIgnoreCase(b.getFullPathName());
                  return order != 0 ? order < 0 : a.getFullPathName() < b.getFullPathName();
              });
}

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// Custom data is an optional side interface: the result is null for a processor that does not
// implement it, and callers then leave custom data out.
audio::BaseCustomData* customDataOf(audio::BaseAudioProcessor* processor)
{
    return dynamic_cast<audio::BaseCustomData*>(processor);
}

std::vector<audio::CustomDataItem> toItems(const std::vector<PresetDocument::DataItem>& items)
{
    std::vector<audio::CustomDataItem> result;
    result.reserve(items.size());
    for (const auto& item : items)
    {
        auto stream = std::make_shared<files::MemoryStream>(item.bytes.data(), item.bytes.size());
        result.push_back(audio::CustomDataItem{item.name, std::move(stream)});
    }
    return result;
}
} // namespace

ProcessorSettingsManager::FolderRoots ProcessorSettingsManager::FolderRoots::standard()
{
    return {juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory),
            juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)};
}

ProcessorSettingsManager::ProcessorSettingsManager(FolderRoots roots) : folderRoots(std::move(roots)) {}

ProcessorSettingsManager::~ProcessorSettingsManager() = default;

void ProcessorSettingsManager::addPreferenceRepresentations(std::vector<std::shared_ptr<BasePropertyRepresentation>>&) {}

void ProcessorSettingsManager::getPersistentProperties(std::vector<std::pair<std::string, int>>&) {}

// Returning true tells applyPresetXml that the preset has been dealt with, so it skips the
// standard parsing and the identifier check. False, as here, sends the preset down the standard
// path.
bool ProcessorSettingsManager::applyCustomPresetXml(const juce::XmlElement&)
{
    return false;
}

// The owner is set first because the snapshot, the identifiers and the folder names all come from
// it. The compare snapshot holds the state at this moment, so the first swapCompareState returns
// to it unless storeCompareState has replaced it.
void ProcessorSettingsManager::initialise(audio::BaseAudioProcessor* newOwner)
{
    owner = newOwner;
    compareSnapshot = std::make_shared<files::MemoryStream>();
    writeStateSnapshot(compareSnapshot);

    // The list restarts with the owner's own identifier, so an identifier added before this call
    // is lost.
    acceptedIds.clear();
    acceptedIds.push_back(owner->getUID());

    // Windows does not allow a colon in a folder name; a processor called "A:B" gets the folder "A
    // B".
    const juce::String productFolderName = fromUtf8(owner->getName()).replaceCharacter(':', ' ');
    factoryFolder = folderRoots.common.getChildFile(makerFolderName).getChildFile(productFolderName).getChildFile("Presets");
    userFolder = folderRoots.user.getChildFile(makerFolderName).getChildFile(productFolderName).getChildFile("Presets");
    if (!userFolder.isDirectory())
        userFolder.createDirectory(); // a read-only home leaves it missing: the user list is then empty

    presetTree = juce::ValueTree(rootType);
    rescanPresets();

    currentIndex = resetIndex;
    if (juce::isPositiveAndBelow(resetIndex, presetList.size()))
        currentName = presetList.getReference(resetIndex).name;
}

//==================================================================================================
// Preset list and tree

void ProcessorSettingsManager::rescanPresets()
{
    // Read before the list is cleared, since an index alone says nothing once files have come or
    // gone. On the first run the list is still empty, and so is the path.
    const juce::String currentPath = juce::isPositiveAndBelow(currentIndex, presetList.size())
                                         ? presetList.getReference(currentIndex).path
                                         : juce::String();

    presetTree.removeAllChildren(nullptr);
    presetList.clear();

    // A ValueTree is a handle to shared data, so children added to factoryNode and userNode after
    // they have joined presetTree still appear in it.
    juce::ValueTree factoryNode(folderType);
    factoryNode.setProperty(nameProperty, juce::translate("Factory presets"), nullptr);
    presetTree.addChild(factoryNode, 0, nullptr);

    juce::ValueTree userNode(folderType);
    userNode.setProperty(nameProperty, juce::translate("User presets"), nullptr);
    presetTree.addChild(userNode, 1, nullptr);

    const juce::String resetName = juce::translate("Reset");
    juce::ValueTree resetNode(presetType);
    resetNode.setProperty(nameProperty, resetName, nullptr);
    resetNode.setProperty(indexProperty, 0, nullptr);
    factoryNode.addChild(resetNode, 0, nullptr);
    presetList.insert(0, {resetName, resetPath});
    resetIndex = 0;

    // Reset holds index 0, so the files start at 1, and the count runs on from the factory folder
    // into the user folder. Only factory names are translated; user names appear as they are on
    // disk.
    int runningIndex = 1;
    scanFolder(factoryFolder, factoryNode, runningIndex, true);
    scanFolder(userFolder, userNode, runningIndex, false);

    // The current entry keeps its place by path: new or removed files move the indices.
    if (currentPath.isNotEmpty())
    {
        // If the file is gone, the index stays on Reset; currentName is not touched.
        currentIndex = resetIndex;
        for (int i = 0; i < presetList.size(); ++i)
            if (presetList.getReference(i).path == currentPath)
                currentIndex = i;
    }
}

void ProcessorSettingsManager::scanFolder(const juce::File& folder, juce::ValueTree& parent, int& runningIndex,
                                          bool translateNames)
{
    // Direct sub-folders only (hidden ones included); folders inside them are not read.
    auto subFolders = folder.findChildFiles(juce::File::findDirectories, false, "*");
    sortByPath(subFolders);

    // Files directly in the folder are numbered before those in its sub-folders. The tree order
    // differs, because addChild inserts at position i and so puts the sub-folders in front of what
    // is already there. With one factory file F and one sub-folder S, the tree reads S, F, Reset,
    // while the list reads Reset, F, then the files of S.
    scanFiles(folder, parent, runningIndex, translateNames);

    for (int i = 0; i < subFolders.size(); ++i)
    {
        juce::ValueTree node(folderType);
        scanFiles(subFolders.getReference(i), node, runningIndex, translateNames);
        const juce::String name = subFolders.getReference(i).getFileNameWithoutExtension();
        node.setProperty(nameProperty, translateNames ? juce::translate(name) : name, nullptr);
        parent.addChild(node, i, nullptr);
    }
}

// Keeps the rule that a preset's Index property equals its position in presetList. The list entry
// and runningIndex advance together, so a file left out of one must be left out of the other.
void ProcessorSettingsManager::scanFiles(const juce::File& folder, juce::ValueTree& node, int& runningIndex,
                                         bool translateNames)
{
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*");
    files.removeIf([](const juce::File& file) { return !file.hasFileExtension("xml"); }); // any case
    sortByPath(files);

    for (int i = 0; i < files.size(); ++i)
    {
        const juce::File& file = files.getReference(i);
        const juce::String fileName = file.getFileNameWithoutExtension();
        const juce::String name = translateNames ? juce::translate(fileName) : fileName;
        juce::ValueTree preset(presetType);
        preset.setProperty(nameProperty, name, nullptr);
        preset.setProperty(indexProperty, runningIndex, nullptr);
        node.addChild(preset, i, nullptr);
        presetList.add({name, file.getFullPathName()});
        ++runningIndex;
    }
}

// Goes through the list in its order, Reset included. Results carry paths instead of indices, so
// they stay usable after a rescan has moved the entries.
void ProcessorSettingsManager::findPresets(const juce::String& text, std::vector<SearchResult>& results) const
{
    results.clear();
    for (const auto& entry : presetList)
        if (text.isEmpty() || entry.name.containsIgnoreCase(text))
            results.push_back({entry.path, entry.name});
}

// Loads an entry as one undoable step. The snapshot is taken before anything changes but joins the
// undo list only after success, so a file that fails to load neither adds an undo step nor clears
// the redo list. An index outside the list does nothing.
void ProcessorSettingsManager::selectPreset(int index)
{
    if (!juce::isPositiveAndBelow(index, presetList.size()))
        return;

    auto before = takeSnapshot();
    const int previousIndex = currentIndex;
    // Moved before the load so that listeners called during it already see the new index; a failed
    // load puts the old one back.
    currentIndex = index;

    if (index == resetIndex)
    {
        applyReset();
        commitUndoSnapshot(std::move(before));
        return;
    }

    // A copy, not a reference: a listener that calls rescanPresets during the load would clear the
    // list under it.
    const PresetEntry entry = presetList.getReference(index);
    if (loadPresetFile(juce::File(entry.path), entry.name))
        commitUndoSnapshot(std::move(before));
    else
        currentIndex = previousIndex;
}

// Steps back and wraps round: with 5 entries, index 0 leads to (0 + 5 - 1) % 5 = 4. Adding count
// keeps the left side from becoming -1, for which % would give a negative index. An index outside
// the list counts as 0 and so also leads to the last entry.
void ProcessorSettingsManager::selectPreviousPreset()
{
    const int count = presetList.size();
    if (count == 0)
        return;
    const int current = juce::isPositiveAndBelow(currentIndex, count) ? currentIndex : 0;
    selectPreset((current + count - 1) % count);
}

void ProcessorSettingsManager::selectNextPreset()
{
    const int count = presetList.size();
    if (count == 0)
        return;
    // An index outside the list counts as the last entry, so the step wraps to 0.
    const int current = juce::isPositiveAndBelow(currentIndex, count) ? currentIndex : count - 1;
    selectPreset((current + 1) % count);
}

// Applies a result by its path. Unlike selectPreset, it leaves currentIndex and the undo list
// alone.
bool ProcessorSettingsManager::selectSearchResult(const SearchResult& result)
{
    if (result.path == resetPath)
    {
        applyReset();
        return true;
    }
    // juce::File expects an absolute path, so other text is turned away before a File is built
    // from it.
    if (!juce::File::isAbsolutePath(result.path))
        return false;
    return loadPresetFile(juce::File(result.path), {});
}

void ProcessorSettingsManager::applyReset()
{
    resetToDefaults();
    const juce::String resetName = juce::isPositiveAndBelow(resetIndex, presetList.size())
                                       ? presetList.getReference(resetIndex).name
                                       : juce::translate("Reset");
    setCurrentPresetName(resetName);
    owner->notifyStateLoaded();
}

// Moves the index only: nothing is loaded and the current name stays. A file created since the
// last scan is not in the list, so it needs rescanPresets first.
bool ProcessorSettingsManager::setCurrentPresetFile(const juce::File& file)
{
    const int index = findPresetIndex(file.getFullPathName());
    if (index < 0)
        return false;
    currentIndex = index;
    return true;
}

int ProcessorSettingsManager::findPresetIndex(const juce::String& path) const
{
    for (int i = 0; i < presetList.size(); ++i)
        if (presetList.getReference(i).path == path)
            return i;
    return -1;
}

juce::String ProcessorSettingsManager::getPresetName(int index) const
{
    return juce::isPositiveAndBelow(index, presetList.size()) ? presetList.getReference(index).name : juce::String();
}

// The rename lives in the list only: the file and the tree node keep their names, and the next
// rescanPresets brings the old name back.
void ProcessorSettingsManager::setPresetName(int index, const juce::String& name)
{
    if (!juce::isPositiveAndBelow(index, presetList.size()))
        return;
    presetList.getReference(index).name = name;
    if (index == currentIndex)
        currentName = name;
}

void ProcessorSettingsManager::setCurrentPresetName(const juce::String& name)
{
    currentName = name;
    listeners.call([&](Listener& listener) { listener.currentPresetChanged(name); });
}

void ProcessorSettingsManager::addListener(Listener* listener)
{
    listeners.add(listener);
}

void ProcessorSettingsManager::removeListener(Listener* listener)
{
    listeners.remove(listener);
}

//==================================================================================================
// Preset documents

std::unique_ptr<juce::XmlElement> ProcessorSettingsManager::createPresetXml(const juce::String& presetName)
{
    PresetDocument document;
    document.processorId = owner->getUID();
    document.presetName = presetName;
    const int count = owner->getNumParameters();
    for (int i = 0; i < count; ++i)
    {
        // Gaps in the parameter table are skipped but not closed up: with parameters 0 and 2 only,
        // the document holds the indices 0 and 2, and applyDocument finds the parameters by these
        // numbers again.
        if (!owner->hasParameter(i))
            continue;
        const auto info = owner->getParameterInfo(i);
        document.parameters.push_back({i, owner->getParameterValue(i), fromUtf8(info.unit), fromUtf8(info.name)});
    }
    document.customData = collectCustomData();
    return document.toXml();
}

std::unique_ptr<juce::XmlElement> ProcessorSettingsManager::writeCustomDataXml()
{
    return PresetDocument::customDataToXml(collectCustomData());
}

std::vector<PresetDocument::DataItem> ProcessorSettingsManager::collectCustomData()
{
    std::vector<PresetDocument::DataItem> items;
    std::vector<audio::CustomDataItem> owned;
    auto* customData = customDataOf(owner);
    if (customData == nullptr || !customData->getCustomData(owned))
        return items;
    for (const auto& item : owned)
    {
        // An item without data is kept with an empty buffer, so its name is still saved.
        const char* bytes = item.data != nullptr ? item.data->getData() : nullptr;
        const std::size_t size = item.data != nullptr ? static_cast<std::size_t>(item.data->getSize()) : 0;
        items.push_back({item.name, size > 0 ? std::vector<char>(bytes, bytes + size) : std::vector<char>()});
    }
    return items;
}

// False means that the processor has no custom data, that the XML could not be read, or that the
// processor refused the items.
bool ProcessorSettingsManager::readCustomDataXml(const juce::XmlElement& customData)
{
    auto* target = customDataOf(owner);
    if (target == nullptr)
        return false;
    const auto items = PresetDocument::readCustomData(customData);
    if (!items)
        return false;
    return target->setCustomData(toItems(*items));
}

bool ProcessorSettingsManager::applyPresetXml(const juce::XmlElement& preset)
{
    try
    {
        if (owner == nullptr || PresetDocument::findChild(preset, "ParameterSettings") == nullptr)
            return false;

        if (applyCustomPresetXml(preset))
        {
            owner->notifyStateLoaded();
            return true;
        }

        const auto document = PresetDocument::fromXml(preset);
        // Checked before applyDocument, so a refused preset leaves parameters, custom data and
        // name as they were.
        if (!document || !isAccepted(*document))
            return false;
        applyDocument(*document);
        return true;
    }
    catch (...)
    {
        return false; // clipboard text arrives here: nothing may escape to the editor
    }
}

// Tells why the standard path of applyPresetXml would refuse a preset, using the same tests in the
// same order without changing the processor. Exceptions are turned into a result because one that
// left a noexcept function would end the program.
ProcessorSettingsManager::PresetCheck ProcessorSettingsManager::checkPresetXml(const juce::XmlElement& preset) const noexcept
{
    try
    {
        if (PresetDocument::findChild(preset, "ParameterSettings") == nullptr)
            return PresetCheck::noParameterSettings;
        const auto document = PresetDocument::fromXml(preset);
        if (!document)
            return PresetCheck::malformed;
        return isAccepted(*document) ? PresetCheck::accepted : PresetCheck::otherProcessor;
    }
    catch (...)
    {
        return PresetCheck::malformed;
    }
}

bool ProcessorSettingsManager::applyPresetText(const juce::String& text)
{
    const auto preset = PresetDocument::parseText(text);
    return preset != nullptr && applyPresetXml(*preset);
}

bool ProcessorSettingsManager::isAccepted(const PresetDocument& document) const
{
    if (!document.processorId)
        return true; // a document without an identifier is accepted by every processor
    return std::find(acceptedIds.begin(), acceptedIds.end(), *document.processorId) != acceptedIds.end();
}

// Parameters that the document does not list go back to their defaults, while those in
// exclusionSet keep their current values.
void ProcessorSettingsManager::applyDocument(const PresetDocument& document)
{
    // Everything is worked out before the first parameter changes: each parameter's final value
    // (the document's last one, or none for its default) and the custom-data items.
    const int count = owner->getNumParameters();
    std::vector<std::optional<float>> values(static_cast<std::size_t>(std::max(count, 0)));
    // If the document lists index 3 twice, with 0.2 and then 0.7, values[3] ends as 0.7 and the
    // parameter is set once. Indices at or above count are dropped, so a document with more
    // parameters than the processor still applies.
    for (const auto& parameter : document.parameters)
        if (parameter.index < count && !exclusionSet.contains(parameter.index))
            values[static_cast<std::size_t>(parameter.index)] = parameter.value;
    auto* customData = customDataOf(owner);
    const auto items = customData != nullptr ? toItems(document.customData) : std::vector<audio::CustomDataItem>();

    if (document.presetName.isNotEmpty())
        setCurrentPresetName(document.presetName);

    // One change per parameter, each inside a gesture, so the host records one step.
    for (int i = 0; i < count; ++i)
    {
        if (!owner->hasParameter(i) || exclusionSet.contains(i))
            continue;
        if (const auto& value = values[static_cast<std::size_t>(i)])
            owner->setParameterValueWithGesture(i, *value);
        else
            owner->resetParameter(i);
    }

    // Custom data follows the parameters and the notification comes last, so whoever reacts to it
    // finds the whole preset in place.
    if (customData != nullptr)
        customData->setCustomData(items);
    owner->notifyStateLoaded();
}

bool ProcessorSettingsManager::loadPresetFile(const juce::File& file, const juce::String& name)
{
    try
    {
        const auto preset = PresetDocument::parseFile(file);
        if (preset == nullptr || !applyPresetXml(*preset))
            return false;
        // Replaces the name applyDocument may have taken from the document: the caller's name
        // wins, then the file name.
        setCurrentPresetName(name.isNotEmpty() ? name : file.getFileNameWithoutExtension());
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool ProcessorSettingsManager::savePresetFile(const juce::File& file)
{
    // The document is written without a preset name, and applyDocument ignores an empty one. On
    // loading, the name therefore comes from loadPresetFile, and renaming the file renames the
    // preset.
    const auto preset = createPresetXml({});
    if (!preset->writeTo(file))
        return false;
    currentName = file.getFileNameWithoutExtension();
    return true;
}

// Excluded parameters keep their values, as in applyDocument. The preset name and the notification
// are left to applyReset.
void ProcessorSettingsManager::resetToDefaults()
{
    const int count = owner->getNumParameters();
    for (int i = 0; i < count; ++i)
        if (owner->hasParameter(i) && !exclusionSet.contains(i))
            owner->resetParameter(i);
    if (auto* customData = customDataOf(owner))
        customData->setCustomData({});
}

//==================================================================================================
// State snapshots, undo, redo, A/B

bool ProcessorSettingsManager::writeStateSnapshot(const std::shared_ptr<files::MemoryStream>& stream)
{
    // The layout is the processor's state, then, only for a processor with custom data, the item
    // count and each item's name, size and bytes, and last the tag and the preset name.
    // readStateSnapshot has it parsed on the same terms, so both sides must change together. The
    // count is written even when it is 0, because the format tells the parser only whether the
    // processor has custom data, not whether there are items.
    stream->setPosition(0);
    owner->saveState(stream);
    if (auto* customData = customDataOf(owner))
    {
        std::vector<audio::CustomDataItem> items;
        customData->getCustomData(items);
        stream->writeValue(static_cast<std::int32_t>(items.size()));
        for (const auto& item : items)
        {
            stream->writeString(item.name);
            const auto size = item.data != nullptr ? static_cast<std::int32_t>(item.data->getSize()) : 0;
            stream->writeValue(size);
            if (size > 0)
                stream->write(item.data->getData(), size);
        }
    }
    stream->writeValue(snapshotTag);
    const juce::String& name = currentName;
    stream->writeString(name.toStdString());
    return true;
}

bool ProcessorSettingsManager::readStateSnapshot(const std::shared_ptr<files::MemoryStream>& stream)
{
    try
    {
        if (owner == nullptr || stream == nullptr)
            return false;
        auto* customData = customDataOf(owner);
        const StateSnapshot::Format format{customData != nullptr, owner->getCustomDataTypeId(), snapshotTag};
        // The whole snapshot is parsed and the items are rebuilt before loadState, so damaged data
        // or a failed allocation leaves the processor unchanged.
        const auto snapshot = StateSnapshot::parse(stream->getData(), stream->getSize(), format);
        if (!snapshot)
            return false;

        std::vector<audio::CustomDataItem> items;
        for (const auto& item : snapshot->items)
            items.push_back({item.name, std::make_shared<files::MemoryStream>(item.data.data(), item.data.size())});

        // Writing left the position behind the last byte; the processor's state starts at 0.
        stream->setPosition(0);
        if (!owner->loadState(stream))
            return false; // the processor refused its state and changed nothing
        if (customData != nullptr)
            customData->setCustomData(items);
        // A snapshot without a name leaves the current one in place.
        if (snapshot->presetName)
            setCurrentPresetName(fromUtf8(*snapshot->presetName));
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

std::shared_ptr<files::MemoryStream> ProcessorSettingsManager::takeSnapshot()
{
    auto snapshot = std::make_shared<files::MemoryStream>();
    writeStateSnapshot(snapshot);
    return snapshot;
}

// Drops the oldest entries first, so the list never ends up longer than maxSnapshots.
void ProcessorSettingsManager::appendCapped(std::list<std::shared_ptr<files::MemoryStream>>& list,
                                            std::shared_ptr<files::MemoryStream> snapshot)
{
    list.push_back(std::move(snapshot));
    while (list.size() > maxSnapshots)
        list.pop_front();
}

// The redo states belong to the history before this change, so a new step discards them.
void ProcessorSettingsManager::commitUndoSnapshot(std::shared_ptr<files::MemoryStream> snapshot)
{
    appendCapped(undoList, std::move(snapshot));
    redoList.clear();
}

void ProcessorSettingsManager::pushUndoState()
{
    commitUndoSnapshot(takeSnapshot());
}

// With A and B in the undo list and C as the current state, undo restores B, leaves A in the list
// and puts C on the redo list; redo then restores C and puts B back.
void ProcessorSettingsManager::undo()
{
    if (undoList.empty())
        return;
    // Taken before the read, which overwrites the very state that redo has to bring back.
    auto current = takeSnapshot();
    if (!readStateSnapshot(undoList.back()))
        return; // both lists stay as they were
    undoList.pop_back();
    appendCapped(redoList, std::move(current));
}

void ProcessorSettingsManager::redo()
{
    if (redoList.empty())
        return;
    auto current = takeSnapshot();
    if (!readStateSnapshot(redoList.back()))
        return;
    redoList.pop_back();
    // Uses appendCapped because commitUndoSnapshot would clear the redo entries still waiting.
    appendCapped(undoList, std::move(current));
}

// Exchanges the current state with the stored one, so two swaps in a row return to the start. If
// the stored state cannot be read, it is kept.
void ProcessorSettingsManager::swapCompareState()
{
    auto current = takeSnapshot();
    if (compareSnapshot != nullptr && readStateSnapshot(compareSnapshot))
        compareSnapshot = std::move(current);
}

void ProcessorSettingsManager::storeCompareState()
{
    compareSnapshot = takeSnapshot();
}
} // namespace quen
