// The preset manager on a small processor with four parameters and custom data, with its preset
// folders below a scratch folder: listing and sorting, selection, search, saving and loading,
// resetting, how a preset is applied, refusing malformed presets without changing anything, and
// undo, redo and A/B compare.

#include "framework/ProcessorSettingsManager.h"

#include "framework/BaseAudioProcessor.h"
#include "framework/CustomData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using quen::ProcessorSettingsManager;
using quen::audio::BaseAudioProcessor;
using quen::audio::CustomDataItem;

using Bytes = std::vector<char>;
using Items = std::vector<std::pair<std::string, Bytes>>;

// Each test builds a TestProcessor, which is processor, custom-data store and preset manager in
// one object, on folder roots inside a scratch directory. It then drives the manager and compares
// what can be observed from outside, often as one Observed value taken before and after. Recorder
// and the processor's setCustomData append to the same event list, so the order of parameter
// gestures, custom data and notifications can be checked too. Presets that a test expects in the
// list are written before the processor is built, or are followed by rescanPresets. Mode counts
// from 0, so the value 2 in a preset means hard.
enum class Mode : std::int32_t
{
    soft,
    medium,
    hard
};

// The text is the same identifier with its last eight bytes as one group of 16 digits. Both must
// change together: presetText writes the text form by default, and a preset with a foreign id is
// refused.
const quen::Guid testId(0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8});
const char* const testIdText = "12345678-9abc-def0-0102030405060708";

// Everything a preset can change, and what a refused preset must leave alone.
struct Observed
{
    std::vector<float> values;
    // Compared as a list, so the order of the items counts as well as their names and bytes.
    Items customData;
    juce::String name;
    int index = 0;
    std::size_t undo = 0;
    std::size_t redo = 0;

    // Compares member by member, so a field added to the struct takes part in every "nothing
    // changed" check at once. Floats must match exactly.
    bool operator==(const Observed&) const = default;
};

// Lets a failed comparison print both states. Custom data appears only as a number of items, so
// two states that differ in their bytes alone print the same.
std::ostream& operator<<(std::ostream& out, const Observed& o)
{
    out << "values";
    for (float v : o.values)
        out << ' ' << v;
    out << ", " << o.customData.size() << " items, name \"" << o.name << "\", index " << o.index << ", undo " << o.undo
        << ", redo " << o.redo;
    return out;
}

// Parameters: 0 level (dB, -24..24, default 0, 1 decimal), 1 mode (three choices), 2 none,
// 3 active (on by default), 4 time (0.1..10 s, default 1.5, 2 decimals).
class TestProcessor : public BaseAudioProcessor, public quen::audio::BaseCustomData, public ProcessorSettingsManager
{
public:
    TestProcessor(FolderRoots roots, std::string processorName = "Test: Processor")
        : ProcessorSettingsManager(std::move(roots)), name(std::move(processorName))
    {
        level.initialise("Level", "dB", {-24.0f, 24.0f}, 0.0f, 1, quen::audio::linearScale);
        mode.initialise("Mode", "", {"Soft", "Medium", "Hard"});
        active.initialise("Active", "", true);
        time.initialise("Time", "s", {0.1f, 10.0f}, 1.5f, 2, quen::audio::logarithmicScale);
        // Index 2 stays free on purpose of coverage: getNumParameters still spans 0 to 4, and the
        // gap reads as 0.
        registerParameter(0, &level);
        registerParameter(1, &mode);
        registerParameter(3, &active);
        registerParameter(4, &time);
        // Must come last. The manager takes its first compare snapshot while initialising, so the
        // parameters have to be registered with their defaults by then. In the constructor body
        // the members exist and virtual calls such as getName reach this class, which is not so
        // while the bases are built.
        initialise(this);
    }

    std::string getName() override { return name; }
    quen::Guid getUID() override { return testId; }

    // Appends to the caller's list. The result is false only when nothing is stored; an item
    // without bytes still counts as an item.
    bool getCustomData(std::vector<CustomDataItem>& items) override
    {
        for (const auto& [itemName, bytes] : stored)
            items.emplace_back(itemName, std::make_shared<quen::files::MemoryStream>(bytes.data(), bytes.size()));
        return !stored.empty();
    }

    // Replaces the whole set instead of merging, so an empty list clears it. A null stream becomes
    // an item without bytes. Each call is logged, even with 0 items, which lets a test prove that
    // a refused preset never got this far.
    bool setCustomData(const std::vector<CustomDataItem>& items) override
    {
        stored.clear();
        for (const auto& item : items)
            stored.emplace_back(item.name, item.data != nullptr ? item.data->toVector() : Bytes());
        events.push_back("custom " + std::to_string(stored.size()));
        return true;
    }

    // Refuses every state while failLoads is set, as the framework's reader refuses a record it
    // cannot read (changing nothing).
    bool loadState(std::shared_ptr<quen::files::InputStream> stream) override
    {
        return !failLoads && BaseAudioProcessor::loadState(std::move(stream));
    }

    // Undo, redo and the A/B swap all restore their snapshots through loadState, so this one
    // switch makes each of them fail.
    bool failLoads = false;

    // Both bases have an addListener and a removeListener, so a call on the processor itself would
    // be ambiguous. These two pick the base.
    ProcessorSettingsManager& manager() { return *this; }
    BaseAudioProcessor& processor() { return *this; }
    // An index in the inherited exclusionSet keeps its value when a preset is applied, even if the
    // preset names it.
    void exclude(int index) { exclusionSet.insert(index); }

    // Walks over all indices, the unregistered 2 included, so that a position in values is the
    // parameter's index.
    Observed observe()
    {
        Observed o;
        for (int i = 0; i < getNumParameters(); ++i)
            o.values.push_back(getParameterValue(i));
        o.customData = stored;
        o.name = getCurrentPresetName();
        o.index = getCurrentPresetIndex();
        o.undo = getNumUndoSnapshots();
        o.redo = getNumRedoSnapshots();
        return o;
    }

    // Tests assign this directly, which bypasses setCustomData and therefore logs no event.
    Items stored;
    std::vector<std::string> events; // shared with the recording listener below

private:
    std::string name;
    quen::audio::TypedProcessorParameter<float> level;
    quen::audio::TypedProcessorParameter<Mode> mode;
    quen::audio::BoolProcessorParameter active;
    quen::audio::TypedProcessorParameter<float> time;
};

// Records what the processor's and the manager's listeners hear, in one list with the processor's
// own custom-data events.
struct Recorder : BaseAudioProcessor::Listener, ProcessorSettingsManager::Listener
{
    // Holds the list by reference, so the list must outlive the recorder. In the tests the
    // recorder is declared after the processor and so is destroyed first; it has to be removed
    // from the listeners before that.
    explicit Recorder(std::vector<std::string>& log) : events(log) {}
    void parameterGestureBegin(int index) override { events.push_back("begin " + std::to_string(index)); }
    void parameterGestureEnd(int index) override { events.push_back("end " + std::to_string(index)); }
    void stateLoaded() override { events.push_back("loaded"); }
    void currentPresetChanged(const juce::String& name) override { events.push_back("name " + name.toStdString()); }
    std::vector<std::string>& events;

    // Compares whole strings, so "begin 1" would not count a "begin 10".
    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
};

// A scratch folder removed at the end of the test.
struct ScratchFolder
{
    // Supplies an unused path in the system's temporary folder. It must stay declared before
    // folder, whose initialiser reads it, as members are initialised in the order of their
    // declaration.
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();
    ScratchFolder() { folder.createDirectory(); }
    // The body runs before the members are destroyed, so the directory and its contents are gone
    // when holder tries to delete its path.
    ~ScratchFolder() { folder.deleteRecursively(); }
};

// The map puts the elements in ascending order of their ids and cannot hold an id twice; a test
// that needs a repeated id adds the element by hand. Values are inserted as text, so "nan" is
// possible too.
juce::String parameters(const std::map<int, juce::String>& values)
{
    juce::String out;
    for (const auto& [index, value] : values)
        out << "<Parameter id=\"" << index << "\" unit=\"\" value=\"" << value << "\" name=\"p\"/>";
    return out;
}

// Without further arguments this is a valid preset for the test processor with an empty CustomData
// element. customData goes in as raw XML, so a caller can spoil just that part.
juce::String presetText(const std::map<int, juce::String>& values, const juce::String& customData = {},
                        const juce::String& id = testIdText)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset><ParameterSettings processor-id=\"" + id + "\">" +
           parameters(values) + "</ParameterSettings><CustomData>" + customData + "</CustomData></Preset>\r\n";
}

// The framework makes a new fixture for each test, so each one starts with its own empty scratch
// folder. The members build on one another from top to bottom: scratch, then the roots, then the
// two preset folders.
class PresetManager : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    juce::File commonRoot = scratch.folder.getChildFile("common");
    juce::File userRoot = scratch.folder.getChildFile("user");
    // The two blanks are intended: the colon of "Test: Processor" turns into a blank and stands
    // before the one already there. Nothing is created at this point.
    juce::File factory = commonRoot.getChildFile("Quen Digital/Test  Processor/Presets");
    juce::File user = userRoot.getChildFile("Quen Digital/Test  Processor/Presets");

    ProcessorSettingsManager::FolderRoots roots() const { return {commonRoot, userRoot}; }

    // Creates the missing parent folders first, since replaceWithText does not. The check is an
    // EXPECT because an ASSERT can only be used in a function that returns void.
    static juce::File write(const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    std::vector<juce::String> listedNames(TestProcessor& p) const
    {
        std::vector<juce::String> names;
        for (int i = 0; i < p.getNumPresets(); ++i)
            names.push_back(p.getPresetName(i));
        return names;
    }
};

//==================================================================================================
// Folders, list and tree

TEST_F(PresetManager, WithoutPresetFoldersOnlyTheResetEntryIsListed)
{
    TestProcessor p(roots());
    EXPECT_EQ(factory.getFullPathName(), p.getFactoryPresetFolder().getFullPathName()); // ':' became a blank
    EXPECT_EQ(user.getFullPathName(), p.getUserPresetFolder().getFullPathName());
    EXPECT_TRUE(user.isDirectory());      // the user folder is created
    EXPECT_FALSE(factory.exists());       // the factory folder only read

    ASSERT_EQ(1, p.getNumPresets());
    EXPECT_EQ("Reset", p.getPresetName(0));
    EXPECT_EQ(0, p.getCurrentPresetIndex());
    EXPECT_EQ("Reset", p.getCurrentPresetName());
    std::vector<ProcessorSettingsManager::SearchResult> results;
    // An empty search text matches every entry. The reset entry has no file, so its result carries
    // resetPath in place of one.
    p.findPresets({}, results);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(ProcessorSettingsManager::resetPath, results[0].path);

    // With a single entry, a step in either direction wraps around to that same entry.
    p.selectNextPreset();
    EXPECT_EQ(0, p.getCurrentPresetIndex());
    p.selectPreviousPreset();
    EXPECT_EQ(0, p.getCurrentPresetIndex());
}

TEST_F(PresetManager, ListsFactoryThenUserPresetsSortedIgnoringCase)
{
    write(factory.getChildFile("B.xml"), presetText({}));
    write(factory.getChildFile("a.xml"), presetText({}));
    write(factory.getChildFile("Voice/c.xml"), presetText({}));
    write(factory.getChildFile("Voice.old/Tight.Room.XML"), presetText({})); // any case of the extension
    write(factory.getChildFile("notes.txt"), "not a preset");
    write(user.getChildFile("d.xml"), presetText({}));
    write(user.getChildFile("Mine/ROOM.xml"), presetText({}));
    write(user.getChildFile("Mine/Deeper/e.xml"), presetText({})); // two levels down: not read
    write(user.getChildFile(".hidden.xml"), presetText({}));        // hidden files are listed

    TestProcessor p(roots());
    // Within each folder its own files come before those of its sub-folders: a and B, then Voice/c
    // and Voice.old/Tight.Room. A plain comparison of character codes would have put B before a.
    const std::vector<juce::String> expected = {"Reset", "a", "B", "c", "Tight.Room", ".hidden", "d", "ROOM"};
    EXPECT_EQ(expected, listedNames(p));

    // The tree: sub-folders first, then the files; the factory node ends with the reset entry.
    const auto tree = p.getPresetTree();
    ASSERT_EQ(2, tree.getNumChildren());
    const auto factoryNode = tree.getChild(0);
    EXPECT_EQ("Factory presets", factoryNode["Name"].toString());
    ASSERT_EQ(5, factoryNode.getNumChildren());
    // The order differs from the list: here the sub-folders lead and the reset entry is last.
    // "Voice" stands twice because the node of Voice.old drops the part after the dot, so the
    // checks below use the position and not the name.
    const std::vector<juce::String> factoryChildren = {"Voice", "Voice", "a", "B", "Reset"};
    const std::vector<juce::String> factoryTypes = {"PresetFolder", "PresetFolder", "Preset", "Preset", "Preset"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(factoryChildren[static_cast<std::size_t>(i)], factoryNode.getChild(i)["Name"].toString()) << i;
        EXPECT_EQ(factoryTypes[static_cast<std::size_t>(i)], factoryNode.getChild(i).getType().toString()) << i;
    }
    // Index is the position in the flat list, not in the tree, so a node can be passed on to
    // selectPreset: Voice/c is the first child here but number 3 in the list.
    EXPECT_EQ(3, static_cast<int>(factoryNode.getChild(0).getChild(0)["Index"]));  // Voice/c
    EXPECT_EQ(4, static_cast<int>(factoryNode.getChild(1).getChild(0)["Index"]));  // Voice.old/Tight.Room
    EXPECT_EQ(0, static_cast<int>(factoryNode.getChild(4)["Index"]));              // Reset
    const auto userNode = tree.getChild(1);
    EXPECT_EQ("User presets", userNode["Name"].toString());
    ASSERT_EQ(3, userNode.getNumChildren());
    EXPECT_EQ("Mine", userNode.getChild(0)["Name"].toString());
    EXPECT_EQ(1, userNode.getChild(0).getNumChildren()); // Deeper is not listed
    EXPECT_EQ(7, static_cast<int>(userNode.getChild(0).getChild(0)["Index"]));

    std::vector<ProcessorSettingsManager::SearchResult> results;
    // The search ignores case, and its results keep the order of the list.
    p.findPresets("room", results);
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ("Tight.Room", results[0].name);
    EXPECT_EQ(factory.getChildFile("Voice.old/Tight.Room.XML").getFullPathName(), results[0].path);
    EXPECT_EQ("ROOM", results[1].name);
    // The vector still holds two results from the search before. 8 and not 10 shows that each
    // search replaces them.
    p.findPresets({}, results);
    EXPECT_EQ(8u, results.size());
}

TEST_F(PresetManager, AUserFolderThatCannotBeCreatedIsLeftOutQuietly)
{
    // The user root is a file, so nothing can be created below it (as on a read-only home, also
    // for root).
    ASSERT_TRUE(userRoot.replaceWithText("a file"));
    write(factory.getChildFile("a.xml"), presetText({}));
    TestProcessor p(roots());
    // Building the processor succeeds all the same, and the factory presets remain available.
    EXPECT_FALSE(p.getUserPresetFolder().isDirectory());
    EXPECT_EQ((std::vector<juce::String>{"Reset", "a"}), listedNames(p));
}

TEST_F(PresetManager, NamesOutsideTheListAreEmptyAndCannotBeSet)
{
    write(user.getChildFile("a.xml"), presetText({}));
    TestProcessor p(roots());
    // The list has two entries, so 2 is the first index past its end. Reading there gives an empty
    // name and writing is ignored.
    EXPECT_EQ("", p.getPresetName(-1));
    EXPECT_EQ("", p.getPresetName(2));
    p.setPresetName(2, "x");
    p.setPresetName(-1, "x");
    EXPECT_EQ((std::vector<juce::String>{"Reset", "a"}), listedNames(p));

    // Renaming the current entry renames the current preset, without telling the listeners.
    Recorder recorder(p.events);
    p.manager().addListener(&recorder);
    p.setPresetName(0, "Start");
    EXPECT_EQ("Start", p.getCurrentPresetName());
    EXPECT_TRUE(p.events.empty());
    p.manager().removeListener(&recorder);
}

//==================================================================================================
// Selection

TEST_F(PresetManager, SelectingAnEntryAppliesItAndRecordsAnUndoStep)
{
    // Values are in the parameter's own terms and not fractions of its range: 12.5 is in dB, 2 is
    // the third choice.
    write(user.getChildFile("Loud.xml"), presetText({{0, "12.5"}, {1, "2"}}));
    TestProcessor p(roots());
    Recorder recorder(p.events);
    p.manager().addListener(&recorder);
    p.processor().addListener(&recorder);

    p.selectPreset(1);
    EXPECT_EQ(1, p.getCurrentPresetIndex());
    EXPECT_EQ("Loud", p.getCurrentPresetName());
    EXPECT_EQ(12.5f, p.getParameterValue(0));
    EXPECT_EQ(2.0f, p.getParameterValue(1));
    // The step holds the state from before the selection.
    EXPECT_EQ(1u, p.getNumUndoSnapshots());
    EXPECT_EQ(1, recorder.count("name Loud"));

    // Next wraps to the reset entry, which resets everything and says so.
    p.events.clear();
    p.selectNextPreset();
    EXPECT_EQ(0, p.getCurrentPresetIndex());
    EXPECT_EQ("Reset", p.getCurrentPresetName());
    EXPECT_EQ(0.0f, p.getParameterValue(0));
    EXPECT_EQ(1, recorder.count("name Reset"));
    EXPECT_EQ(1, recorder.count("loaded"));
    // Selecting the reset entry counts as a selection like any other and adds its own step.
    EXPECT_EQ(2u, p.getNumUndoSnapshots());

    p.selectPreviousPreset(); // wraps to the last entry
    EXPECT_EQ(1, p.getCurrentPresetIndex());
    p.manager().removeListener(&recorder);
    p.processor().removeListener(&recorder);
}

TEST_F(PresetManager, SelectionsThatCannotApplyChangeNothing)
{
    write(user.getChildFile("Good.xml"), presetText({{0, "6"}}));
    write(user.getChildFile("Malformed.xml"), presetText({{0, "nan"}}));
    TestProcessor p(roots());
    // The list is Reset, Good, Malformed, so the entries are 0, 1 and 2.
    p.selectPreset(1); // Good
    const Observed before = p.observe();

    for (int index : {-1, 3, 1000})
    {
        p.selectPreset(index);
        EXPECT_EQ(before, p.observe()) << index;
    }

    // A listed file that is refused, or that has gone since the scan, keeps the current entry
    // and adds no undo step.
    p.selectPreset(2);
    EXPECT_EQ(before, p.observe());
    user.getChildFile("Good.xml").deleteFile();
    // The list still names the deleted file, as nothing has rescanned. Moving to the reset entry
    // first makes the failure visible: the index must stay 0 when entry 1 is tried.
    p.selectPreset(0);
    p.selectPreset(1);
    EXPECT_EQ(0, p.getCurrentPresetIndex());
}

TEST_F(PresetManager, ARescanFindsTheCurrentPresetByItsPath)
{
    write(user.getChildFile("m.xml"), presetText({{0, "3"}}));
    TestProcessor p(roots());
    p.selectPreset(1);
    ASSERT_EQ("m", p.getCurrentPresetName());

    write(user.getChildFile("a.xml"), presetText({}));   // sorts before m
    write(factory.getChildFile("f.xml"), presetText({})); // factory presets come first
    p.rescanPresets();
    // The list is now Reset, f, a, m, so the same file has moved from 1 to 3. Keeping the old
    // index would have made f the current preset without loading it.
    EXPECT_EQ(3, p.getCurrentPresetIndex());
    EXPECT_EQ("m", p.getPresetName(p.getCurrentPresetIndex()));

    // When its file has gone, the reset entry becomes current (the name stays).
    user.getChildFile("m.xml").deleteFile();
    p.rescanPresets();
    EXPECT_EQ(0, p.getCurrentPresetIndex());
    EXPECT_EQ("m", p.getCurrentPresetName());
}

TEST_F(PresetManager, SearchResultsSelectTheirPresetOrTheReset)
{
    write(user.getChildFile("Tight Room.xml"), presetText({{0, "-6"}}));
    TestProcessor p(roots());
    std::vector<ProcessorSettingsManager::SearchResult> results;
    p.findPresets({}, results);
    ASSERT_EQ(2u, results.size());

    EXPECT_TRUE(p.selectSearchResult(results[1]));
    EXPECT_EQ(-6.0f, p.getParameterValue(0));
    EXPECT_EQ("Tight Room", p.getCurrentPresetName());

    // Gives the reset something to clear.
    p.stored = {{"Magnitudes", {1, 2}}};
    EXPECT_TRUE(p.selectSearchResult(results[0])); // the reset entry resets
    EXPECT_EQ(0.0f, p.getParameterValue(0));
    EXPECT_TRUE(p.stored.empty());
    EXPECT_EQ("Reset", p.getCurrentPresetName());

    // A result needs an absolute path, apart from the one that marks the reset entry.
    EXPECT_FALSE(p.selectSearchResult({"relative/path.xml", "x"}));
    EXPECT_EQ(0u, p.getNumUndoSnapshots()); // search results take no undo step
}

//==================================================================================================
// Saving, loading, resetting, applying

TEST_F(PresetManager, SaveThenLoadRestoresParametersAndCustomData)
{
    TestProcessor p(roots());
    p.setParameterValue(0, -7.3f, nullptr, false);
    p.setParameterValue(1, 1.0f, nullptr, false);
    p.setParameterValue(3, 0.0f, nullptr, false);
    p.setParameterValue(4, 0.3f, nullptr, false);
    // Seven bytes are 56 bits, which do not divide evenly into the 6-bit characters of the text
    // form, and the second item has no bytes at all. Both must come back with their exact length.
    p.stored = {{"EarlyReflectionMagnitudes", {1, 2, 3, 4, 5, 6, 7}}, {"Empty", {}}};
    // A name unlike the file's, so that the change made by saving shows.
    p.setCurrentPresetName("Edited");
    const Observed saved = p.observe();

    // The user folder already exists because building the processor created it. Saving does not
    // create folders itself, as the failing save at the end shows.
    const juce::File file = user.getChildFile("My Room.xml");
    ASSERT_TRUE(p.savePresetFile(file));
    EXPECT_EQ("My Room", p.getCurrentPresetName());

    // The file: JUCE's text form with CR LF line ends, the processor's id and no preset name.
    const juce::String text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE(text.contains(testIdText));
    EXPECT_FALSE(text.contains("preset-name"));
    // 0.3 has no exact float. These 15 digits are enough to read back the same float, so the
    // values below can be compared exactly.
    EXPECT_TRUE(text.contains("value=\"0.300000011920929\""));

    p.resetToDefaults();
    // Makes sure that the reset changed something; otherwise the load could do nothing and still
    // pass.
    ASSERT_NE(saved.values, p.observe().values);
    // An empty name means that the file's name without its extension is used.
    ASSERT_TRUE(p.loadPresetFile(file, {}));
    Observed loaded = p.observe();
    EXPECT_EQ(saved.values, loaded.values);
    EXPECT_EQ(saved.customData, loaded.customData);
    EXPECT_EQ("My Room", loaded.name); // the file's name

    ASSERT_TRUE(p.loadPresetFile(file, "Given"));
    EXPECT_EQ("Given", p.getCurrentPresetName());

    // A failed save must not rename the current preset.
    EXPECT_FALSE(p.savePresetFile(scratch.folder.getChildFile("missing/folder/x.xml")));
    EXPECT_EQ("Given", p.getCurrentPresetName());
}

TEST_F(PresetManager, ResetSetsEveryParameterToItsDefaultOnceAndClearsCustomData)
{
    TestProcessor p(roots());
    p.setParameterValue(0, 5.0f, nullptr, false);
    p.setParameterValue(4, 7.0f, nullptr, false);
    p.stored = {{"Magnitudes", {9}}};
    Recorder recorder(p.events);
    p.processor().addListener(&recorder);

    p.resetToDefaults();
    // Position 2 has no parameter and reads as 0; active returns to on and time to 1.5.
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f, 1.5f}), p.observe().values);
    EXPECT_TRUE(p.stored.empty());
    // One gesture for each registered parameter, also for 1 and 3, which were at their defaults
    // already.
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(1, recorder.count("begin " + std::to_string(i))) << i;
    EXPECT_EQ(0, recorder.count("begin 2"));
    p.processor().removeListener(&recorder);
}

TEST_F(PresetManager, APresetSetsEachParameterOnceThenCustomDataThenTellsTheListeners)
{
    TestProcessor p(roots());
    // Both start away from their defaults: 0 must go back to 0 because the document leaves it out,
    // and 4 must take the document's 2.5.
    p.setParameterValue(0, 5.0f, nullptr, false);
    p.setParameterValue(4, 7.0f, nullptr, false);
    Recorder recorder(p.events);
    p.processor().addListener(&recorder);
    p.manager().addListener(&recorder);

    // Parameter 3 twice (the last value counts), 0 not mentioned (its default), 2 and 9 name no
    // parameter, and the name comes first.
    const auto xml = juce::parseXML("<Preset><ParameterSettings preset-name=\"Named\">" +
                                    parameters({{3, "0"}, {4, "2.5"}, {2, "1"}, {9, "1"}}) +
                                    "<Parameter id=\"3\" value=\"1\"/></ParameterSettings>"
                                    "<CustomData><Magnitudes binaryData=\"2.AH.\"/></CustomData></Preset>");
    ASSERT_TRUE(p.applyPresetXml(*xml));

    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f, 2.5f}), p.observe().values);
    // The number before the first dot is the count of bytes. Two bytes are 16 bits and so take
    // three characters of 6 bits.
    EXPECT_EQ((Items{{"Magnitudes", {1, 2}}}), p.stored);
    // Parameter 3 appears in the document twice but has one gesture, so the values are settled
    // before the first one is set. "loaded" comes last, when a listener can read the parameters
    // and the custom data in their final state.
    const std::vector<std::string> expected = {"name Named", "begin 0", "end 0", "begin 1", "end 1", "begin 3",
                                               "end 3", "begin 4", "end 4", "custom 1", "loaded"};
    EXPECT_EQ(expected, p.events);

    // A document without an identifier is any processor's; an excluded parameter is left alone.
    p.exclude(4);
    p.events.clear();
    ASSERT_TRUE(p.applyPresetText("<Preset><ParameterSettings>" + parameters({{0, "-3"}, {4, "9"}}) +
                                  "</ParameterSettings></Preset>"));
    // The excluded parameter 4 keeps 2.5 from the preset before: it takes neither the document's 9
    // nor its default of 1.5.
    EXPECT_EQ((std::vector<float>{-3.0f, 0.0f, 0.0f, 1.0f, 2.5f}), p.observe().values);
    EXPECT_TRUE(p.stored.empty()); // no custom data in the document: none kept
    EXPECT_EQ(0, recorder.count("begin 4"));
    p.processor().removeListener(&recorder);
    p.manager().removeListener(&recorder);
}

TEST_F(PresetManager, MalformedPresetsAreRefusedWithTheProcessorUnchanged)
{
    // The file really exists, so a parser that followed the document type would find the entity
    // and put "outside" into the preset's name.
    const juce::File outside = write(scratch.folder.getChildFile("outside.dtd"), "<!ENTITY leak \"outside\">");
    // A valid 9 accompanies the bad part in every case but the empty text. Applying values before
    // the whole document has been checked would therefore show up as a changed level.
    const juce::String good = parameters({{0, "9"}});
    struct Case
    {
        const char* what;
        juce::String text;
    };
    // 4294967298 is 2^32 + 2: cut to 32 bits it would become 2, which the three characters
    // satisfy. A count of 9 would need 72 bits, or twelve characters, where three are given.
    // Dropping 20 characters cuts the text inside the closing CustomData tag.
    const Case cases[] = {
        {"document type naming a file", "<?xml version=\"1.0\"?><!DOCTYPE Preset SYSTEM \"" + outside.getFullPathName() +
                                            "\"><Preset><ParameterSettings preset-name=\"&leak;\">" + good +
                                            "</ParameterSettings></Preset>"},
        {"document type with an internal entity", "<!DOCTYPE Preset [<!ENTITY e \"x\">]>" + presetText({{0, "9"}})},
        {"huge binary count", presetText({{0, "9"}}, "<M binaryData=\"2147483647.AH.\"/>")},
        {"negative binary count", presetText({{0, "9"}}, "<M binaryData=\"-1.AH.\"/>")},
        {"binary count wrapping in 32 bits", presetText({{0, "9"}}, "<M binaryData=\"4294967298.AH.\"/>")},
        {"binary count beyond its characters", presetText({{0, "9"}}, "<M binaryData=\"9.AH.\"/>")},
        {"foreign processor id", presetText({{0, "9"}}, {}, "00000000-0000-0000-0000000000000001")},
        {"processor id that is no id", presetText({{0, "9"}}, {}, "not-an-id")},
        {"NaN value", presetText({{0, "9"}, {4, "NaN"}})},
        {"infinite value", presetText({{0, "9"}, {4, "-inf"}})},
        {"truncated XML", presetText({{0, "9"}}).dropLastCharacters(20)},
        {"no ParameterSettings", "<Preset><Settings>" + good + "</Settings></Preset>"},
        {"instruction that hangs the parser", "<Preset><ParameterSettings>" + good + "</ParameterSettings><?x?>t</Preset>"},
        {"nesting beyond the limit", "<Preset><ParameterSettings>" + good + "</ParameterSettings>" +
                                         juce::String::repeatedString("<a>", 40) + juce::String::repeatedString("</a>", 40) + "</Preset>"},
        {"empty text", ""},
    };

    write(user.getChildFile("Start.xml"), presetText({{0, "-2"}, {1, "1"}}, "<M binaryData=\"1.B.\"/>"));
    for (const auto& c : cases)
    {
        // Written before the processor is built, so that the scan lists it: Bad is entry 1 and
        // Start entry 2. Each case overwrites the file of the one before.
        const juce::File file = write(user.getChildFile("Bad.xml"), c.text); // listed before Start
        TestProcessor p(roots());
        p.selectPreset(2); // Start: every field differs from the defaults
        const Observed before = p.observe();
        Recorder recorder(p.events);
        p.processor().addListener(&recorder);
        p.manager().addListener(&recorder);
        // Selecting Start has already logged its custom-data event. After this, an event can only
        // come from the refused preset.
        p.events.clear();

        // As clipboard text, as an element (when it is safe to parse), as a file, and as a listed
        // preset.
        EXPECT_FALSE(p.applyPresetText(c.text)) << c.what;
        // Text that is refused before parsing gives no element and skips this route. The others
        // reach applyPresetXml, which must check the content for itself.
        if (const auto xml = quen::PresetDocument::parseText(c.text))
        {
            EXPECT_FALSE(p.applyPresetXml(*xml)) << c.what;
        }
        EXPECT_FALSE(p.loadPresetFile(file, "Bad")) << c.what;
        p.selectPreset(1);
        // The undo count is part of the comparison, so the refused selection must not leave a step
        // behind either.
        EXPECT_EQ(before, p.observe()) << c.what;
        EXPECT_TRUE(p.events.empty()) << c.what << ": " << (p.events.empty() ? "" : p.events.front());

        p.processor().removeListener(&recorder);
        p.manager().removeListener(&recorder);
    }
}

TEST_F(PresetManager, MissingOrOversizedFilesAreNotLoaded)
{
    TestProcessor p(roots());
    p.setParameterValue(0, 4.0f, nullptr, false);
    const Observed before = p.observe();
    EXPECT_FALSE(p.loadPresetFile(user.getChildFile("missing.xml"), {}));
    // The padding alone is 1048576 characters. A comment after the root element is legal XML and
    // the preset in front of it is valid, so the size is what this tests.
    const juce::File big = write(user.getChildFile("big.xml"),
                                 presetText({{0, "9"}}) + "<!--" + juce::String::repeatedString("x", 1 << 20) + "-->");
    EXPECT_FALSE(p.loadPresetFile(big, {}));
    EXPECT_EQ(before, p.observe());
}

//==================================================================================================
// Snapshots, undo, redo, A/B

TEST_F(PresetManager, UndoRedoAndCompareFollowTheirSequences)
{
    // Each row starts from a processor at level 1, named "Start", with one custom-data item, and
    // runs its steps: push, undo, redo, swap (A/B), store (A/B copy), "level x", "name x",
    // "custom n" (one item of n bytes).
    struct Row
    {
        std::vector<std::string> steps;
        float level;
        const char* name;
        std::size_t customBytes; // size of the one item, or 0 for none
        std::size_t undo;
        std::size_t redo;
    };
    // A traced row: push saves 1, the level goes to 5, push saves 5, the level goes to 7. The
    // first undo brings back 5 and keeps 7 for redo, the second brings back 1 and keeps 5. A redo
    // then returns to 5, with one snapshot left on each list.
    const Row rows[] = {
        {{"undo"}, 1.0f, "Start", 1, 0, 0},                                   // empty lists change nothing
        {{"redo"}, 1.0f, "Start", 1, 0, 0},
        {{"push", "level 5", "name Five", "custom 3", "undo"}, 1.0f, "Start", 1, 0, 1},
        {{"push", "level 5", "name Five", "custom 3", "undo", "redo"}, 5.0f, "Five", 3, 1, 0},
        {{"push", "level 5", "undo", "push"}, 1.0f, "Start", 1, 1, 0},        // a new push empties redo
        {{"push", "level 5", "push", "level 7", "undo", "undo"}, 1.0f, "Start", 1, 0, 2},
        {{"push", "level 5", "push", "level 7", "undo", "undo", "redo"}, 5.0f, "Start", 1, 1, 1},
        {{"swap"}, 0.0f, "", 0, 0, 0},                                        // the defaults, no name
        {{"swap", "swap"}, 1.0f, "Start", 1, 0, 0},
        {{"level 5", "store", "level 7", "swap"}, 5.0f, "Start", 1, 0, 0},
        {{"level 5", "store", "level 7", "swap", "swap"}, 7.0f, "Start", 1, 0, 0},
        {{"push", "level 5", "swap", "undo"}, 1.0f, "Start", 1, 0, 1},        // A/B leaves the lists alone
    };
    for (const auto& row : rows)
    {
        // The steps are joined into a label, since the checks after the loop would not show which
        // row failed.
        std::string label;
        for (const auto& step : row.steps)
            label += step + "; ";

        TestProcessor p(roots());
        // Setting a value, the name or the custom data takes no undo step: the rows without a push
        // end with an empty undo list.
        p.setParameterValue(0, 1.0f, nullptr, false);
        p.setCurrentPresetName("Start");
        p.stored = {{"Item", {42}}};
        for (const auto& step : row.steps)
        {
            // The text after the first blank, empty for a step without an argument.
            const auto argument = juce::String(step).fromFirstOccurrenceOf(" ", false, false);
            if (step == "push")
                p.pushUndoState();
            else if (step == "undo")
                p.undo();
            else if (step == "redo")
                p.redo();
            else if (step == "swap")
                p.swapCompareState();
            else if (step == "store")
                p.storeCompareState();
            else if (step.starts_with("level "))
                p.setParameterValue(0, argument.getFloatValue(), nullptr, false);
            else if (step.starts_with("name "))
                p.setCurrentPresetName(argument);
            else if (step.starts_with("custom "))
                p.stored = {{"Item", Bytes(static_cast<std::size_t>(argument.getIntValue()), 7)}};
        }

        EXPECT_EQ(row.level, p.getParameterValue(0)) << label;
        EXPECT_EQ(row.name, p.getCurrentPresetName()) << label;
        EXPECT_EQ(row.customBytes == 0 ? 0u : 1u, p.stored.size()) << label;
        // A failed EXPECT does not end the test, so the list must be checked again before its
        // first item is read.
        if (row.customBytes > 0 && !p.stored.empty())
        {
            EXPECT_EQ(row.customBytes, p.stored[0].second.size()) << label;
        }
        EXPECT_EQ(row.undo, p.getNumUndoSnapshots()) << label;
        EXPECT_EQ(row.redo, p.getNumRedoSnapshots()) << label;
    }
}

TEST_F(PresetManager, UndoListsKeepTheNewestHundredSnapshots)
{
    TestProcessor p(roots());
    for (int i = 1; i <= 150; ++i)
    {
        // The push comes before the change, so push i holds the value set in round i - 1. The 0.05
        // of the first round is below the range and is stored as 0.1, but the snapshot that holds
        // it is among the 50 dropped.
        p.pushUndoState();
        p.setParameterValue(4, 0.05f * static_cast<float>(i), nullptr, false); // 0.05 .. 7.5 s
    }
    EXPECT_EQ(100u, p.getNumUndoSnapshots());

    for (int i = 0; i < 100; ++i)
        p.undo();
    EXPECT_EQ(0u, p.getNumUndoSnapshots());
    EXPECT_EQ(100u, p.getNumRedoSnapshots());
    EXPECT_FLOAT_EQ(0.05f * 50.0f, p.getParameterValue(4)); // the state before push 51, the oldest kept
    // The list is empty now, so one more undo must change nothing.
    p.undo();
    EXPECT_FLOAT_EQ(0.05f * 50.0f, p.getParameterValue(4));

    // Redo is capped the same way: a redo after 100 undos moves every snapshot back.
    for (int i = 0; i < 100; ++i)
        p.redo();
    EXPECT_EQ(100u, p.getNumUndoSnapshots());
    // Compared with a small tolerance, as 0.05f * 150 need not be exactly 7.5f.
    EXPECT_FLOAT_EQ(7.5f, p.getParameterValue(4));
}

TEST_F(PresetManager, ASnapshotThatFailsToReadLeavesTheListsAsTheyWere)
{
    TestProcessor p(roots());
    p.pushUndoState();
    p.setParameterValue(0, 5.0f, nullptr, false);
    p.pushUndoState();
    p.setParameterValue(0, 7.0f, nullptr, false);
    // The level goes back from 7 to 5, leaving the state at 0 to undo and the one at 7 to redo.
    // Both directions thus have a snapshot whose reading can fail.
    p.undo(); // one on each list
    ASSERT_EQ(5.0f, p.getParameterValue(0));
    const Observed before = p.observe();

    p.failLoads = true;
    p.undo();
    // A snapshot may leave its list only after it has been read. The comparison includes the sizes
    // of both lists, so a step lost or moved by the failure would show.
    EXPECT_EQ(before, p.observe());
    p.redo();
    EXPECT_EQ(before, p.observe());
    p.swapCompareState();
    EXPECT_EQ(before, p.observe());

    // Once reading works again, the same snapshots are there: undo and A/B find their states.
    p.failLoads = false;
    p.undo();
    EXPECT_EQ(0.0f, p.getParameterValue(0));
    // The level is 0 before and after this swap, so the name is what proves it: "Reset" gives way
    // to the empty name of the compare snapshot.
    p.swapCompareState();
    EXPECT_EQ(0.0f, p.getParameterValue(0));
    EXPECT_EQ("", p.getCurrentPresetName()); // the compare snapshot of the initialisation
}

TEST_F(PresetManager, DamagedSnapshotsAreRefusedWithoutAChange)
{
    TestProcessor p(roots());
    p.setParameterValue(0, 3.0f, nullptr, false);
    const Observed before = p.observe();

    // By the layout used further down, the parameter part alone takes 4 + 8 * 5 = 44 bytes, so 15
    // bytes end inside the second record.
    const auto shortStream = std::make_shared<quen::files::MemoryStream>(std::string(15, '\0').data(), 15);
    EXPECT_FALSE(p.readStateSnapshot(shortStream));

    // A whole snapshot cut inside its name, and one whose item count is negative.
    const auto whole = std::make_shared<quen::files::MemoryStream>();
    // The name has 18 characters, so taking 5 bytes off the end leaves it incomplete while
    // everything before it stays whole.
    p.setCurrentPresetName("A long enough name");
    ASSERT_TRUE(p.writeStateSnapshot(whole));
    // The old name is put back because before contains it and the last check compares it.
    p.setCurrentPresetName(before.name);
    auto bytes = whole->toVector();
    bytes.resize(bytes.size() - 5);
    EXPECT_FALSE(p.readStateSnapshot(std::make_shared<quen::files::MemoryStream>(bytes.data(), bytes.size())));
    // Starts again from the whole snapshot, as the copy above was shortened.
    bytes = whole->toVector();
    // This gives byte 52. The five records cover the indices 0 to 4, the free 2 included, so
    // adding a parameter to TestProcessor moves the position.
    const std::size_t itemCountAt = 4 + 8 * 5 + 8; // parameter records, then the custom-data tag
    const std::int32_t negative = -1;
    // Copied as bytes, which needs no alignment. -1 has all bits set and so reads the same in
    // either byte order.
    std::memcpy(bytes.data() + itemCountAt, &negative, 4);
    EXPECT_FALSE(p.readStateSnapshot(std::make_shared<quen::files::MemoryStream>(bytes.data(), bytes.size())));
    EXPECT_EQ(before, p.observe());
}
} // namespace
