// The editor wrapper, the preset operations of the processor UI and the header bar, driven the way
// a user drives them (menu results, button clicks, search rows) on the product's own processor,
// offscreen and with the outside world (clipboard, messages, launcher) replaced by recorders.
#include "dereverb/ReclarusProcessor.h"
#include "framework/MemoryStream.h"
#include "framework/Translation.h"
#include "tests/support/StubProcessor.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/DarkTheme.h"
#include "ui/ProcessorEditorWrapper.h"
#include "ui/ReclarusUI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using quen::ProcessorSettingsManager;
using quen::audio::Dereverberation;
using quen::audio::ProcessorUI;
using quen::audio::ReclarusProcessor;
using quen::audio::Signal;

// What the fake outside world saw.
struct World
{
    // Both clipboard services go through this one string, so a copy followed by a paste makes its
    // round trip here and the system clipboard is left alone.
    juce::String clipboard;
    std::vector<juce::String> messages; // title: message
    std::vector<juce::String> launched;
    std::vector<juce::String> questions;
    // The reply that askOkCancel gives to each question. Set it before the action that asks,
    // because the reply comes during the call.
    bool answer = true;
    juce::String hostName;

    // The lambdas capture this World by pointer, so it has to outlive each editor that was given
    // the services. In return, a test can change the clipboard, answer or host name later and the
    // editor sees the new value.
    quen::audio::EditorServices services(const juce::File& common)
    {
        quen::audio::EditorServices s;
        s.getClipboardText = [this] { return clipboard; };
        s.setClipboardText = [this](const juce::String& text) { clipboard = text; };
        s.launch = [this](const juce::String& target) {
            launched.push_back(target);
            return true;
        };
        s.showMessage = [this](const juce::String& title, const juce::String& message, juce::Component*) {
            messages.push_back(title + ": " + message);
        };
        // The reply runs before the call returns, so a test can look at the outcome on its next
        // line without pumping messages. Only the title is recorded.
        s.askOkCancel = [this](const juce::String& title, const juce::String&, juce::Component*, std::function<void(bool)> reply) {
            questions.push_back(title);
            reply(answer);
        };
        s.hostName = [this] { return hostName; };
        // A fixed scale other than 1 lets the wrapper tests tell a scaled editor from an unscaled
        // one on whatever display the tests run.
        s.displayScale = [] { return 1.5; };
        s.commonDataFolder = common;
        return s;
    }
};

// A theme whose header title is 100 pixels wide, whatever the text.
class FixedTitleTheme : public uitest::TestTheme
{
public:
    // With the real text width, the left edge of the preset bar could depend on the installed
    // fonts, and the layout test could not use fixed numbers.
    float getHeaderTextWidth(const juce::String&) override { return 100.0f; }
};

// The processor's whole state (parameters and custom data) as bytes.
std::vector<char> stateBytes(ReclarusProcessor& processor)
{
    // Tests compare these bytes to show that nothing in the saved state changed, or that all of it
    // came back. The comparison therefore covers whatever saveState writes and not just the
    // parameters a test knows of.
    auto stream = std::make_shared<quen::files::MemoryStream>();
    processor.saveState(stream);
    // The bytes are copied out because the stream goes away when the function returns.
    return std::vector<char>(stream->getData(), stream->getData() + stream->getSize());
}

quen::audio::ChannelFormat stereo()
{
    quen::audio::ChannelFormat format;
    format.setDefaultLayout(2);
    format.sampleRate = 48000.0;
    return format;
}

// Gives each test a temporary folder of its own with separate common and user trees, so presets
// exported by one test cannot show up in another. The preset list starts as Reset (0), Large Hall
// (1), Small Room (2), and many tests rely on these indices.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name; the directory is made by the next line. A
        // failing ASSERT in SetUp skips the test body, but TearDown still runs, and it copes with
        // a null ui or processor.
        folder = juce::File::createTempFile("editor-test");
        ASSERT_TRUE(folder.createDirectory());
        common = folder.getChildFile("common");
        factory = common.getChildFile("Quen Digital/Reclarus 3/Presets");
        ASSERT_TRUE(factory.createDirectory());
        // Both presets are on disk before the processor and the editor exist, so tests can step
        // through the list without opening the menu first. The two reverb times differ, which lets
        // a test tell from the value which preset was loaded.
        writePreset(factory.getChildFile("Large Hall.xml"), 3.5f);
        writePreset(factory.getChildFile("Small Room.xml"), 0.6f);
        // Nothing in the fixture creates no-model.rna, so the processor starts with a path to an
        // absent file. The two roots keep preset files inside the temporary folder.
        processor = std::make_unique<ReclarusProcessor>(folder.getChildFile("no-model.rna"),
                                                        ProcessorSettingsManager::FolderRoots {common, folder.getChildFile("user")});
        ASSERT_TRUE(processor->setFormats(stereo(), stereo()));
        // Set before the editor is built, so its components find the fixed title width from their
        // first layout on.
        juce::LookAndFeel::setDefaultLookAndFeel(&theme);
        ui = std::make_unique<ReclarusUI>(processor.get());
        // The recorders go in before a test can act on the editor, so no click in a test body
        // reaches the real clipboard, a message box or the launcher.
        ui->setServices(world.services(common));
    }

    void TearDown() override
    {
        // The editor holds a raw pointer to the processor, so it has to go first.
        ui.reset();
        processor.reset();
        // The default look is dropped only after the editor is gone and before the theme member is
        // destroyed, so no component or global pointer is left with a dead theme.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        folder.deleteRecursively();
    }

    // A factory preset of this processor: "Other" mode and a reverb time.
    static void writePreset(const juce::File& file, float reverbTime)
    {
        // The processor-id has to be the one this processor accepts: a preset with another id is
        // refused, as the import test shows. Parameter 2 is the one the tests read back through
        // reverbTimeIndex.
        file.replaceWithText("<Preset><ParameterSettings processor-id=\"c5dbffbc-b8ef-47d3-96c34b26b65d9895\">"
                             "<Parameter id=\"0\" value=\"1\"/><Parameter id=\"2\" value=\""
                             + juce::String(reverbTime) + "\"/></ParameterSettings></Preset>");
    }

    // The processor is its own settings manager, so calls through this reference act on the same
    // state that value() and stateBytes() read.
    ProcessorSettingsManager& manager() { return *processor; }
    float value(int index) { return processor->getParameterValue(index); }
    // triggerClick only posts a message; without the pump the button's action would not have run
    // when the test checks its effect.
    void click(juce::Button& button) { button.triggerClick(), uitest::pumpMessages(); }
    ProcessorHeaderComponent& header() { return ui->getHeader(); }

    // Every parameter away from its default (within its range), and learned early reflections kept
    // with the state ("ER mode" Enabled).
    void changeEverything()
    {
        for (int i = 0; i < processor->getNumParameters(); ++i)
        {
            // Parameter indices may have gaps, so an index below the count need not name a
            // parameter.
            if (!processor->hasParameter(i))
                continue;
            const auto info = processor->getParameterInfo(i);
            // Picks the maximum unless that is the default already. A range of -24..24 with
            // default 0 gives 24, and with default 24 it gives -24, so the target differs from the
            // default in either case.
            const float target = info.defaultValue != info.maximum ? info.maximum : info.minimum;
            processor->setParameterValue(i, target, nullptr, true);
        }
        // Has to follow the loop, which puts an extreme of the range into this parameter as into
        // the others.
        processor->setParameterValue(Dereverberation::erModeIndex, 2.0f, nullptr, true);
        Signal<> magnitudes(2, processor->getEarlyReflectionBinCount() + 1, 0.5f);
        // One odd value in the second channel makes swapped channels or shifted bins visible after
        // a round trip. 1.25 is exact in binary, so tests can compare it with EXPECT_EQ.
        magnitudes.getWritePointer(1)[7] = 1.25f;
        // ASSERT macros return from the function they stand in, which is why this helper returns
        // void.
        ASSERT_TRUE(processor->setEarlyReflectionMagnitudes(magnitudes));
        ASSERT_TRUE(processor->hasEarlyReflections());
    }

    // Members are destroyed in reverse order, so the theme and the world, declared first, outlive
    // the processor and the editor that refer to them.
    FixedTitleTheme theme;
    World world;
    juce::File folder, common, factory;
    std::unique_ptr<ReclarusProcessor> processor;
    std::unique_ptr<ReclarusUI> ui;
};

//==================================================================================================
// Header layout and texts

TEST_F(EditorFixture, HeaderLayoutFollowsTheEditorsWidth)
{
    // Title 100 px wide: left = max(100, (w - 520) / 2).
    struct Case
    {
        int width;
        int left;
    };
    // The formula gives (736 - 520) / 2 = 108, (900 - 520) / 2 = 190 and (1200 - 520) / 2 = 340.
    // The floor of 100 from the title width would take over below a width of 720.
    for (const Case c : {Case {736, 108}, Case {900, 190}, Case {1200, 340}})
    {
        SCOPED_TRACE(c.width);
        ui->setSize(c.width, 400);
        const int w = c.width;
        auto& h = header();
        EXPECT_EQ(h.getBounds(), juce::Rectangle<int>(0, 0, w, 48));
        // The right-hand buttons keep a fixed distance from the right edge, while the preset group
        // starts from left and the bar takes what remains. At 736 the previous button is at 108 +
        // 152 = 260 and the bar at 284 with a width of 736 - 108 - 416 = 212. It ends at 496,
        // which is 736 - 240, the search button's x. The search field shares the bar's bounds
        // because the two take turns being shown.
        const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
            {&h.logoButton, {8, 0, 80, 40}},
            {&h.searchButton, {w - 240, 8, 24, 24}},
            {&h.nextButton, {w - 216, 8, 24, 24}},
            {&h.undoButton, {w - 176, 8, 24, 24}},
            {&h.redoButton, {w - 152, 8, 24, 24}},
            {&h.aButton, {w - 120, 8, 24, 24}},
            {&h.copyButton, {w - 96, 8, 24, 24}},
            {&h.bButton, {w - 72, 8, 24, 24}},
            {&h.menuButton, {w - 40, 8, 32, 24}},
            {&h.previousButton, {c.left + 152, 8, 24, 24}},
            {&h.presetButton, {c.left + 176, 8, w - c.left - 416, 24}},
            {&h.searchField, {c.left + 176, 8, w - c.left - 416, 24}},
        };
        for (const auto& [component, bounds] : expected)
            EXPECT_EQ(component->getBounds(), bounds) << component->getName();
        // The preset bar ends where the search button begins.
        EXPECT_EQ(h.presetButton.getRight(), h.searchButton.getX());
    }
}

TEST_F(EditorFixture, HeaderButtonsHaveTheirNamesTextsAndTooltips)
{
    auto& h = header();
    struct Row
    {
        juce::Button* button;
        const char* name;
        const char* tooltip;
    };
    const Row rows[] = {
        {&h.logoButton, "", "Quen Digital"},
        {&h.undoButton, "undoButton", "Undo last changes"},
        {&h.redoButton, "redoButton", "Redo changes"},
        {&h.aButton, "aSettingsButton", "Load A settings"},
        {&h.copyButton, "copyButton", "Copy settings"},
        {&h.bButton, "bSettingsButton", "Load B settings"},
        {&h.menuButton, "menuButton", "Display menu"},
        {&h.nextButton, "nextPresetButton", "Load next preset"},
        {&h.previousButton, "previousPresetButton", "Load previous preset"},
        {&h.searchButton, "searchPresetButton", "Search for presets"},
        {&h.presetButton, "currentPresetButton", "Show available presets"},
    };
    // The tooltip and visibility checks print the row's name on failure, since a shared loop line
    // would not tell which button was wrong.
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.button->getName(), row.name);
        EXPECT_EQ(row.button->getTooltip(), row.tooltip) << row.name;
        EXPECT_TRUE(row.button->isVisible()) << row.name;
    }
    EXPECT_EQ(h.aButton.getButtonText(), "A");
    EXPECT_EQ(h.bButton.getButtonText(), "B");
    // A is the active side when an editor opens; the A/B test starts from this.
    EXPECT_TRUE(h.aButton.getToggleState());
    EXPECT_EQ(h.presetButton.getButtonText(), "Reset");
    EXPECT_EQ(h.getProductName(), "Reclarus 3");
    EXPECT_FALSE(h.searchField.isVisible());
    EXPECT_EQ(ProcessorHeaderComponent::makerUrl, juce::String("https://www.quen-digital.example/"));
}

TEST_F(EditorFixture, LogoOpensTheMakersAddressWhateverTheTranslation)
{
    // Maps the address itself to another target, as a translation file could. If the click passed
    // the address through the translation, the recorder would show the file path instead.
    // setCurrentMappings takes ownership of the new object.
    juce::LocalisedStrings::setCurrentMappings(
        new juce::LocalisedStrings("\"https://www.quen-digital.example/\" = \"file:///etc/passwd\"", false));
    click(header().logoButton);
    // The mappings are global to the process, so they are removed before the ASSERT below can end
    // the test and leave them to later ones.
    juce::LocalisedStrings::setCurrentMappings(nullptr);
    ASSERT_EQ(world.launched.size(), 1u);
    EXPECT_EQ(world.launched[0], ProcessorHeaderComponent::makerUrl);
}

//==================================================================================================
// Preset menu, export and import

TEST_F(EditorFixture, PresetMenuListsPresetsAndSelectsByResult)
{
    ui->buildPresetMenu();
    std::vector<std::pair<int, juce::String>> items;
    // The second argument makes the iterator enter submenus, so the expected list is flat. Entries
    // with id 0 cannot be chosen and are left out.
    for (juce::PopupMenu::MenuItemIterator it(ui->getPresetMenu(), true); it.next();)
        if (it.getItem().itemID != 0)
            items.emplace_back(it.getItem().itemID, it.getItem().text);
    // A preset's item id is 8448 plus its index in the list: 8449 is Large Hall (1) and 8450 is
    // Small Room (2). Reset is index 0 and so has 8448, although it is shown after the presets.
    const std::vector<std::pair<int, juce::String>> expected = {
        {8449, "Large Hall"}, {8450, "Small Room"}, {8448, "Reset"},
        {8208, "Save user preset file..."}, {8209, "Load user preset file..."},
        {8210, "Copy to clipboard"}, {8211, "Paste from clipboard"}};
    EXPECT_EQ(items, expected);

    // With an empty clipboard, paste is disabled; with text, enabled.
    const auto pasteEnabled = [&] {
        // Looks at the menu as it was last built. The enabled state is decided while building, so
        // the menu has to be rebuilt after the clipboard changes.
        for (juce::PopupMenu::MenuItemIterator it(ui->getPresetMenu(), true); it.next();)
            if (it.getItem().itemID == ProcessorUI::pasteItemId)
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_FALSE(pasteEnabled());
    world.clipboard = "x";
    ui->buildPresetMenu();
    EXPECT_TRUE(pasteEnabled());

    // 8450 - 8448 = 2, so this selects Small Room; its 0.6 s shows that the file was loaded and
    // not just the index moved.
    ui->handlePresetMenuResult(8450);
    EXPECT_EQ(manager().getCurrentPresetIndex(), 2);
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex), 0.6f);
    EXPECT_EQ(header().presetButton.getButtonText(), "Small Room");
    ui->handlePresetMenuResult(0); // dismissed
    EXPECT_EQ(manager().getCurrentPresetIndex(), 2);
}

TEST_F(EditorFixture, ExportThenImportRoundTripsEveryParameterAndTheEarlyReflections)
{
    changeEverything();
    // Taken before the export, so the comparison after the import also covers anything the export
    // itself might have altered.
    const auto changed = stateBytes(*processor);
    const auto magnitudes = processor->getEarlyReflectionMagnitudes();

    const juce::File user = manager().getUserPresetFolder();
    ui->exportPresetFile(user.getChildFile("Warm Room")); // no extension: ".xml" is added
    const juce::File exported = user.getChildFile("Warm Room.xml");
    ASSERT_TRUE(exported.existsAsFile());
    EXPECT_FALSE(user.getChildFile("Warm Room").exists());
    EXPECT_EQ(manager().getCurrentPresetName(), "Warm Room");
    EXPECT_EQ(header().presetButton.getButtonText(), "Warm Room");
    // The menu was rebuilt (a rescan) and the exported preset is current: next goes on from it.
    EXPECT_EQ(manager().getPresetName(manager().getCurrentPresetIndex()), "Warm Room");

    manager().selectPreset(0);
    processor->clearEarlyReflections(); // a reset keeps them: clear them, so the import must bring them
    // Makes sure the state really moved away from the exported one; otherwise an import that did
    // nothing would pass the comparisons below.
    ASSERT_NE(stateBytes(*processor), changed);
    ASSERT_FALSE(processor->hasEarlyReflections());
    const auto undoBefore = manager().getNumUndoSnapshots();

    EXPECT_TRUE(ui->importPresetFile(exported));
    EXPECT_EQ(stateBytes(*processor), changed);
    const auto restored = processor->getEarlyReflectionMagnitudes();
    ASSERT_EQ(restored.getNumChannels(), magnitudes.getNumChannels());
    ASSERT_EQ(restored.getNumSamples(), magnitudes.getNumSamples());
    EXPECT_EQ(restored.getReadPointer(1)[7], 1.25f);
    EXPECT_EQ(manager().getCurrentPresetName(), "Warm Room");
    // One import adds exactly one snapshot, so a single undo takes back all of it, parameters and
    // early reflections together.
    EXPECT_EQ(manager().getNumUndoSnapshots(), undoBefore + 1);

    // Undo after the import restores the state before it exactly.
    const auto beforeImport = [&] {
        // The bytes after this first undo serve as the reference. Redo then has to give the
        // imported state and a second undo these same bytes again.
        manager().undo();
        return stateBytes(*processor);
    }();
    manager().redo();
    EXPECT_EQ(stateBytes(*processor), changed);
    manager().undo();
    EXPECT_EQ(stateBytes(*processor), beforeImport);
    // A successful export and import is silent; messages are kept for failures.
    EXPECT_TRUE(world.messages.empty());
}

TEST_F(EditorFixture, ExportAsksBeforeReplacingAFileTheAddedExtensionNames)
{
    const juce::File user = manager().getUserPresetFolder();
    const juce::File existing = user.getChildFile("Taken.xml");
    ASSERT_TRUE(existing.replaceWithText("old"));

    // Refusing has to leave both the old file and the current preset name as they were. The
    // chooser would have seen only "Taken", which does not exist, so the question about
    // "Taken.xml" has to come from the editor.
    world.answer = false;
    ui->exportPresetFile(user.getChildFile("Taken"));
    EXPECT_EQ(world.questions.size(), 1u);
    EXPECT_EQ(existing.loadFileAsString(), "old");
    EXPECT_EQ(manager().getCurrentPresetName(), "Reset");

    world.answer = true;
    ui->exportPresetFile(user.getChildFile("Taken"));
    // The count goes from 1 to 2: the earlier refusal is not remembered, and the question is asked
    // again.
    EXPECT_EQ(world.questions.size(), 2u);
    EXPECT_TRUE(existing.loadFileAsString().contains("ParameterSettings"));
    EXPECT_EQ(manager().getCurrentPresetName(), "Taken");

    // A name that ends in ".xml" was warned about by the file chooser: no second question.
    ui->exportPresetFile(existing);
    EXPECT_EQ(world.questions.size(), 2u);
}

TEST_F(EditorFixture, FailedExportSaysSoAndKeepsTheName)
{
    // The parent folders do not exist, so writing the file fails. The current name must change
    // only after the file is written.
    ui->exportPresetFile(folder.getChildFile("missing/folder/Preset.xml"));
    ASSERT_EQ(world.messages.size(), 1u);
    EXPECT_TRUE(world.messages[0].startsWith("Export failed"));
    EXPECT_EQ(manager().getCurrentPresetName(), "Reset");
}

TEST_F(EditorFixture, RefusedImportChangesNothingAndSaysWhy)
{
    changeEverything();
    const auto before = stateBytes(*processor);
    const auto undo = manager().getNumUndoSnapshots();
    const juce::File other = folder.getChildFile("other.xml");
    // The parameter itself is valid, so the foreign processor-id is the only ground for refusing
    // this file.
    ASSERT_TRUE(other.replaceWithText("<Preset><ParameterSettings processor-id=\"00000000-0000-0000-0000000000000001\">"
                                      "<Parameter id=\"2\" value=\"9\"/></ParameterSettings></Preset>"));
    for (const juce::File& file : {other, folder.getChildFile("absent.xml")})
    {
        SCOPED_TRACE(file.getFileName());
        // Cleared for each file, so the count of 1 below belongs to this import alone.
        world.messages.clear();
        EXPECT_FALSE(ui->importPresetFile(file));
        EXPECT_EQ(stateBytes(*processor), before);
        EXPECT_EQ(manager().getNumUndoSnapshots(), undo);
        EXPECT_EQ(world.messages.size(), 1u);
    }
}

//==================================================================================================
// Clipboard

TEST_F(EditorFixture, HostilePasteTextsChangeNothing)
{
    // Each level repeats the one before ten times: a is 10 characters, b is 100 and c would be
    // 1000 if expanded.
    const juce::String bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;"
                              "&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><Preset>&c;</Preset>";
    // The id is the right one and parameter 2 is valid, so the cases built from this text differ
    // in their custom data. They also show that the parameter is not applied before the rest has
    // been accepted. COUNT is replaced by the size that precedes the base64 data.
    const juce::String ours = "<Preset><ParameterSettings processor-id=\"c5dbffbc-b8ef-47d3-96c34b26b65d9895\">"
                              "<Parameter id=\"2\" value=\"5\"/></ParameterSettings><CustomData>"
                              "<EarlyReflectionMagnitudes binaryData=\"COUNT\"/></CustomData></Preset>";
    // 10 << 20 is 10,485,760 spaces after the end of a preset with the right id, so the length is
    // what this case is about.
    const juce::String tenMegabytes = ours.replace("COUNT", "0.") + juce::String::repeatedString(" ", 10 << 20);
    struct Case
    {
        const char* what;
        juce::String text;
    };
    const Case cases[] = {
        {"another plug-in's preset",
         "<Preset><ParameterSettings processor-id=\"12345678-1234-1234-1234567812345678\"><Parameter id=\"2\" value=\"5\"/>"
         "</ParameterSettings></Preset>"},
        {"no parameters section", "<Preset><CustomData/></Preset>"},
        {"entity bomb", bomb},
        {"document type naming a file",
         "<!DOCTYPE Preset SYSTEM \"file:///dev/zero\"><Preset><ParameterSettings/></Preset>"},
        {"base64 count -1", ours.replace("COUNT", "-1.AH.")},
        {"base64 count 2000000000", ours.replace("COUNT", "2000000000.AH.")},
        {"10 MB of text", tenMegabytes},
        {"not XML", "Reverb time = 5"},
    };

    changeEverything();
    // One reference serves all cases, because none of them may change the state. Should one do so,
    // the cases after it fail too, so look at the first failure.
    const auto before = stateBytes(*processor);
    const auto undo = manager().getNumUndoSnapshots();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        world.messages.clear();
        world.clipboard = c.text;
        // Goes through the menu result and not straight to the paste method, so the test covers
        // the path a user takes.
        ui->handlePresetMenuResult(ProcessorUI::pasteItemId);
        EXPECT_EQ(stateBytes(*processor), before);
        EXPECT_TRUE(processor->hasEarlyReflections());
        EXPECT_EQ(manager().getNumUndoSnapshots(), undo);
        // An ASSERT, because the next line reads messages[0] and would be out of range if no
        // message had come.
        ASSERT_EQ(world.messages.size(), 1u);
        EXPECT_TRUE(world.messages[0].contains("Nothing was changed."));
    }
}

TEST_F(EditorFixture, CopyThenPasteRestoresAndUndoReturnsExactly)
{
    changeEverything();
    // The menu result has written the clipboard by the time it returns, so no pump is needed
    // before the text is read.
    ui->handlePresetMenuResult(ProcessorUI::copyItemId);
    const auto copied = stateBytes(*processor);
    EXPECT_TRUE(world.clipboard.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // Large Hall changes both the values and the name, so the paste has something to bring back
    // and the undo something to return to.
    manager().selectPreset(1);
    const auto beforePaste = stateBytes(*processor);
    EXPECT_TRUE(ui->pastePresetFromClipboard());
    EXPECT_EQ(stateBytes(*processor), copied);
    // The preset name travels with the copied text: it was "Reset" when copying, since changing
    // parameters does not rename the preset.
    EXPECT_EQ(header().presetButton.getButtonText(), "Reset"); // the copied preset's name

    manager().undo();
    EXPECT_EQ(stateBytes(*processor), beforePaste);
    EXPECT_EQ(header().presetButton.getButtonText(), "Large Hall");
}

//==================================================================================================
// Header actions

TEST_F(EditorFixture, ABSwapsAndCopies)
{
    auto& h = header();
    // The 2 s belong to side A, the active one. They differ from the default held by side B, so
    // each swap shows in this one value.
    processor->setParameterValue(Dereverberation::reverbTimeIndex, 2.0f, nullptr, true);

    click(h.aButton); // A is on: nothing
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex), 2.0f);

    click(h.bButton); // to the stored snapshot (the defaults at start)
    const float defaultTime = processor->getParameterInfo(Dereverberation::reverbTimeIndex).defaultValue;
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex), defaultTime);
    EXPECT_FALSE(h.aButton.getToggleState());
    EXPECT_TRUE(h.bButton.getToggleState());
    // The copy button's icon depends on the active side: this one while B is on, another while A
    // is on, as the last check shows.
    EXPECT_EQ(h.copyButton.getIconText(), juce::String::charToString(0xf060));

    click(h.bButton); // B is on: nothing
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex), defaultTime);

    processor->setParameterValue(Dereverberation::reverbTimeIndex, 4.0f, nullptr, true);
    // Overwrites the 2 s that A was holding. Without the copy, the click on A below would bring
    // back 2 and not 4.
    click(h.copyButton); // B (4 s) is copied to A
    click(h.aButton);
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex), 4.0f);
    EXPECT_TRUE(h.aButton.getToggleState());
    EXPECT_EQ(h.copyButton.getIconText(), juce::String::charToString(0xf061));
}

TEST_F(EditorFixture, NextAndPreviousWrapAroundTheList)
{
    auto& h = header();
    // List: Reset, Large Hall, Small Room.
    struct Step
    {
        juce::Button* button;
        int index;
    };
    // From Reset (0) the steps give 2, 0, 1, 0, 2. The first wraps from the front to the end, the
    // second from the end to the front, and the run finishes on Small Room for the rescan below.
    const Step steps[] = {{&h.previousButton, 2}, {&h.nextButton, 0}, {&h.nextButton, 1},
                          {&h.previousButton, 0}, {&h.previousButton, 2}};
    for (const auto& step : steps)
    {
        click(*step.button);
        EXPECT_EQ(manager().getCurrentPresetIndex(), step.index);
        EXPECT_EQ(h.presetButton.getButtonText(), manager().getPresetName(step.index));
    }

    // After a rescan (the preset menu opened) that moves the indices, the shown preset stays current.
    writePreset(factory.getChildFile("A Booth.xml"), 0.3f);
    // "A Booth" is added ahead of the others, which moves Small Room from 2 to 3. Only if the
    // index follows the name does the next click wrap to 0; a stale index of 2 would lead to 3.
    ui->buildPresetMenu();
    EXPECT_EQ(manager().getPresetName(manager().getCurrentPresetIndex()), "Small Room");
    click(h.nextButton);
    EXPECT_EQ(manager().getCurrentPresetIndex(), 0);
}

TEST_F(EditorFixture, UndoAndRedoButtonsStepThroughPresetChanges)
{
    auto& h = header();
    // Two clicks go from Reset through Large Hall (3.5 s) to Small Room (0.6 s), and each leaves
    // its own undo step.
    click(h.nextButton);
    click(h.nextButton);
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex), 0.6f);
    // Undo brings back the name as well as the values, so the bar and the sound agree.
    click(h.undoButton);
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex), 3.5f);
    EXPECT_EQ(h.presetButton.getButtonText(), "Large Hall");
    click(h.redoButton);
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex), 0.6f);
}

TEST_F(EditorFixture, SearchFindsSelectsAndResets)
{
    auto& h = header();
    ui->setSize(736, 400);
    // The list's bounds are in the editor's coordinates and the button's in the header's. They can
    // be compared directly only while the header sits at the editor's origin.
    h.setTopLeftPosition(0, 0);
    click(h.searchButton);
    ASSERT_TRUE(h.isSearchOpen());
    auto* list = h.getSearchResultsList();
    EXPECT_EQ(list->getParentComponent(), ui.get()); // hangs below the bar, in the editor
    // At a width of 736 this is x 284 and width 212. The top, 32, is the bar's y of 8 plus its
    // height of 24.
    EXPECT_EQ(list->getBounds(), juce::Rectangle<int>(h.presetButton.getX(), 32, h.presetButton.getWidth(), 240));
    EXPECT_TRUE(h.searchField.isVisible());
    EXPECT_FALSE(h.presetButton.isVisible());
    EXPECT_TRUE(h.searchButton.getToggleState());

    // Passing true makes the field report the change, which arrives as a posted message, so the
    // results are filled only after the pump. The capitals show that case is ignored.
    h.searchField.setText("ROOM", true);
    uitest::pumpMessages();
    ASSERT_EQ(h.getSearchResults().size(), 1u);
    EXPECT_EQ(h.getSearchResults()[0].name, "Small Room");
    const auto undo = manager().getNumUndoSnapshots();
    h.chooseSearchResult(0);
    uitest::pumpMessages();
    EXPECT_FALSE(h.isSearchOpen());
    EXPECT_TRUE(h.presetButton.isVisible());
    EXPECT_EQ(manager().getCurrentPresetIndex(), 2);
    // Choosing a result costs one undo step, like choosing the same preset by other means.
    EXPECT_EQ(manager().getNumUndoSnapshots(), undo + 1);
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex), 0.6f);

    // "Reset" resets, through the reset entry (no file named "#RESET#" is read).
    click(h.searchButton);
    h.searchField.setText("res", true);
    uitest::pumpMessages();
    ASSERT_EQ(h.getSearchResults().size(), 1u);
    h.chooseSearchResult(0);
    uitest::pumpMessages();
    EXPECT_EQ(manager().getCurrentPresetIndex(), 0);
    EXPECT_EQ(h.presetButton.getButtonText(), "Reset");
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex),
                    processor->getParameterInfo(Dereverberation::reverbTimeIndex).defaultValue);
    // The reset is an undo step of its own, so one undo returns to Small Room's 0.6 s.
    manager().undo();
    EXPECT_FLOAT_EQ(value(Dereverberation::reverbTimeIndex), 0.6f);
}

TEST_F(EditorFixture, SearchListOfAHeaderWithoutParentStaysInTheHeader)
{
    ProcessorHeaderComponent lone;
    lone.setOwner(ui.get());
    lone.setBounds(0, 0, 736, 48);
    lone.openSearch();
    ASSERT_NE(lone.getSearchResultsList(), nullptr);
    // The list normally hangs in the header's parent. With no parent it becomes a child of the
    // header itself, so that it still has a place to be shown.
    EXPECT_EQ(lone.getSearchResultsList()->getParentComponent(), &lone);
    lone.closeSearch();
    // The list exists only while the search is open, so a pointer to it must not be used after
    // closing.
    EXPECT_EQ(lone.getSearchResultsList(), nullptr);
}

TEST_F(EditorFixture, PresetNameFromAnotherThreadArrivesOnTheMessageThread)
{
    std::thread host([this] { manager().setCurrentPresetName("From the host"); });
    host.join();
    // The name has been set, but the header still shows the old one: the text is changed on the
    // message thread, which is this one and has not run its messages yet.
    EXPECT_EQ(header().presetButton.getButtonText(), "Reset");
    uitest::pumpMessages();
    EXPECT_EQ(header().presetButton.getButtonText(), "From the host");

    // Headers come and go on the message thread while a host thread keeps naming presets.
    std::atomic<bool> done {false};
    std::thread namer([&] {
        for (int i = 0; i < 3000; ++i)
            manager().setCurrentPresetName("Program " + juce::String(i % 8));
        done = true;
    });
    // Runs until the naming thread has finished, and for at least 50 rounds, so headers are still
    // made and destroyed if that thread is done early.
    for (int i = 0; !done || i < 50; ++i)
    {
        auto extra = std::make_unique<ProcessorHeaderComponent>();
        // The header registers with the editor here and is destroyed at the end of the round,
        // possibly while a name change is on its way to it.
        extra->setOwner(ui.get());
    }
    namer.join();
    // Joined first, so no new names arrive during the pump. The last one set is for i = 2999, and
    // 2999 % 8 = 7.
    uitest::pumpMessages();
    EXPECT_TRUE(header().presetButton.getButtonText().startsWith("Program "));
}

//==================================================================================================
// Settings menu: Help, Preferences, About

class MenuRecorder : public ProcessorHeaderComponent::Listener
{
public:
    void menuItemSelected(int id) override { ids.push_back(id); }
    void aboutRequested(bool& handled) override
    {
        ++abouts;
        // Tells the header that the About request has been answered, which keeps it from opening
        // its own window.
        handled = true;
    }
    std::vector<int> ids;
    int abouts = 0;
};

TEST_F(EditorFixture, SettingsMenuItemsAndResults)
{
    auto& h = header();
    h.buildSettingsMenu();
    std::vector<std::pair<int, juce::String>> items;
    // Unlike the preset menu's check, this one keeps separators, which have id 0, so the expected
    // list also fixes where the line is drawn.
    for (juce::PopupMenu::MenuItemIterator it(h.getSettingsMenu()); it.next();)
        items.emplace_back(it.getItem().itemID, it.getItem().isSeparator ? juce::String("-") : it.getItem().text);
    const std::vector<std::pair<int, juce::String>> expected = {
        {8194, "Help..."}, {8196, "Show Preferences..."}, {0, "-"}, {8193, "About Reclarus 3..."}};
    EXPECT_EQ(items, expected);

    MenuRecorder recorder;
    h.removeListener(ui.get()); // the editor's default answer would come last and say "not handled"
    h.addListener(&recorder);
    h.handleSettingsMenuResult(0);
    h.handleSettingsMenuResult(8193);
    // A dismissed menu (0) is still passed on to listeners, while About goes through
    // aboutRequested alone and adds no id.
    EXPECT_EQ(recorder.ids, std::vector<int>({0}));
    EXPECT_EQ(recorder.abouts, 1);
    EXPECT_EQ(h.getAboutWindow(), nullptr); // the listener showed its own
    // The recorder is local and the header belongs to the fixture's editor, so it has to be taken
    // off before it goes out of scope.
    h.removeListener(&recorder);
}

TEST_F(EditorFixture, HelpOpensTheLanguagesPageOrEnglishOrSaysItIsMissing)
{
    const juce::File help = common.getChildFile("Quen Digital/Reclarus 3/Help");
    const juce::File english = help.getChildFile("Reclarus3_en.html");
    const juce::File german = help.getChildFile("Reclarus3_de.html");
    // The language code is global to the process; it is saved here and put back at the end.
    const std::string language = quen::editing::getUILanguageCode();

    struct Case
    {
        const char* code;
        bool englishPage, germanPage;
        juce::String opened; // empty: a message instead
    };
    // The page in the user's language comes first, then the English one. With neither present, the
    // message names the German page, that is, the one for the language that was asked for.
    const Case cases[] = {
        {"de", true, true, german.getFullPathName()},
        {"de", true, false, english.getFullPathName()},
        {"en", true, true, english.getFullPathName()},
        {"de", false, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.code) + " " + juce::String(int(c.englishPage)) + juce::String(int(c.germanPage)));
        // Each case starts with an empty folder, or pages from the case before would still be
        // found.
        help.deleteRecursively();
        ASSERT_TRUE(help.createDirectory());
        if (c.englishPage)
            english.replaceWithText("<html/>");
        if (c.germanPage)
            german.replaceWithText("<html/>");
        quen::editing::setUILanguageCode(c.code);
        world.launched.clear();
        world.messages.clear();
        header().handleSettingsMenuResult(ProcessorHeaderComponent::helpItemId);
        if (c.opened.isEmpty())
        {
            EXPECT_TRUE(world.launched.empty());
            ASSERT_EQ(world.messages.size(), 1u);
            EXPECT_TRUE(world.messages[0].contains("Quen Digital/Reclarus 3/Help/Reclarus3_de.html"));
        }
        else
        {
            EXPECT_EQ(world.launched, std::vector<juce::String>({c.opened}));
        }
    }
    quen::editing::setUILanguageCode(language);
}

TEST_F(EditorFixture, PreferencesPageOpensBelowTheHeaderOnceAndLeavesTheCornerFree)
{
    ui->setSize(800, 500);
    // getComponentAt finds nothing in an invisible component, so the corner check below needs the
    // editor to be visible.
    ui->setVisible(true);
    header().handleSettingsMenuResult(ProcessorHeaderComponent::preferencesItemId);
    auto* page = ui->getPreferences();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // The page starts at 40 and fills the rest: 500 - 40 = 460. It therefore overlaps the lowest 8
    // pixels of the 48 pixel header.
    EXPECT_EQ(page->getBounds(), juce::Rectangle<int>(0, 40, 800, 460));
    const auto rows = page->getElements().size();
    EXPECT_EQ(rows, 3u); // header, language, tooltips

    // A second request must reuse the page. The same pointer and the same row count show that
    // neither a second page nor duplicate rows were made.
    ui->showPreferences();
    EXPECT_EQ(page, ui->getPreferences());
    EXPECT_EQ(page->getElements().size(), rows);

    // The corner is above the page: a click there reaches the resizer.
    const juce::Point<int> corner(800 - 8, 500 - 8);
    EXPECT_EQ(ui->getComponentAt(corner), &ui->getResizer());
}

// For a person to look at: the search list open below the bar, and the Preferences page, in the
// editor's dark look.
TEST_F(EditorFixture, ScreenshotsOfTheSearchAndThePreferences)
{
    DarkTheme dark;
    ui->setLookAndFeel(&dark);
    ui->setSize(736, 400);
    auto& h = header();
    click(h.searchButton);
    h.searchField.setText("r", true);
    uitest::pumpMessages();
    ASSERT_EQ(h.getSearchResults().size(), 3u); // Large Hall, Small Room, Reset
    const juce::Image search = uitest::snapshot(*ui);
    uitest::saveScreenshot(search, "editor-search");
    // The list hangs below the bar over the panel, in the theme's panel colour.
    const auto list = h.getSearchResultsList()->getBounds();
    EXPECT_EQ(search.getPixelAt(list.getX() + 2, list.getBottom() - 4), dark.findColour(BaseTheme::panelColourId));
    click(h.searchButton);

    ui->showPreferences();
    uitest::saveScreenshot(uitest::snapshot(*ui), "editor-preferences");
    // The dark theme is local while the editor lives until TearDown, so the editor has to let go
    // of it here.
    ui->setLookAndFeel(nullptr);
}

//==================================================================================================
// Editor wrapper

class PlainProcessor : public quen::testsupport::StubProcessor
{
public:
    PlainProcessor() : StubProcessor("Plain") {}
};

TEST_F(EditorFixture, WrapperKeepsItsSizeInStepWithTheContentAndSavesOnClose)
{
    PlainProcessor owner;
    int saved = 0;
    // The wrapper takes ownership of its content, so the fixture gives the editor up; the reset in
    // TearDown then does nothing.
    auto* content = ui.release();
    // The empty deleter leaves the processor with the fixture. With a normal one it would be
    // deleted twice, here and in TearDown.
    std::shared_ptr<quen::audio::BaseAudioProcessor> shared(processor.get(), [](auto*) {});
    auto editor = std::make_unique<quen::ProcessorEditorWrapper>(content, owner, shared, [&](juce::Component* c) {
        EXPECT_EQ(c, content);
        ++saved;
    });
    EXPECT_EQ(editor->getWidth(), 736);
    EXPECT_EQ(editor->getHeight(), 400);
    EXPECT_TRUE(editor->isResizable());
    EXPECT_NE(content->getTooltipWindow(), nullptr); // tooltips allowed and on

    // Resizing works both ways: the wrapper sizes its content, and the content's own corner sizes
    // the wrapper. The second size differs from the first, so each direction shows on its own.
    editor->setSize(900, 500);
    EXPECT_EQ(content->getBounds(), juce::Rectangle<int>(0, 0, 900, 500));
    content->setSize(1000, 600); // the content's own resize corner
    EXPECT_EQ(editor->getWidth(), 1000);
    EXPECT_EQ(editor->getHeight(), 600);
    // -1 means that a control belongs to no parameter, as with the header's A button.
    EXPECT_EQ(editor->getControlParameterIndex(content->getHeader().aButton), -1);

    // Destroyed explicitly, so that the save callback has run when the count is checked.
    editor.reset();
    EXPECT_EQ(saved, 1);
}

TEST_F(EditorFixture, WrapperAdaptsToHostsThatFixOrScaleTheEditor)
{
    struct Case
    {
        const char* host;
        bool resizable;
        float scale;
    };
    // The display scale is 1.5 throughout, so the differences come from the host name alone: the
    // first host gets a scaled editor of fixed size, the second a scaled one that can be resized,
    // and the third neither change.
    for (const Case c : {Case {"EDIUS 9", false, 1.5f}, Case {"DaVinci Resolve", true, 1.5f}, Case {"Ardour", true, 1.0f}})
    {
        SCOPED_TRACE(c.host);
        PlainProcessor owner;
        // The host name and the services are in place before the wrapper is built, because the
        // size and scale are checked straight after its construction.
        world.hostName = c.host;
        auto* content = new ReclarusUI(processor.get());
        content->setServices(world.services(common));
        std::shared_ptr<quen::audio::BaseAudioProcessor> shared(processor.get(), [](auto*) {});
        quen::ProcessorEditorWrapper editor(content, owner, shared, {});
        EXPECT_EQ(content->isResizable(), c.resizable);
        EXPECT_EQ(content->getResizer().isVisible(), c.resizable);
        EXPECT_EQ(editor.isResizable(), c.resizable);
        EXPECT_FLOAT_EQ(editor.getTransform().mat00, c.scale);
    }
}

TEST(EditorWrapper, ContentThatIsNoProcessorUIIsGuarded)
{
    PlainProcessor owner;
    auto* plain = new juce::Component("plain");
    // Neither a processor nor a save callback is given, and the content is a bare component.
    // getContent then returns null, and the calls below have to manage without it.
    quen::ProcessorEditorWrapper editor(plain, owner, nullptr, {});
    EXPECT_EQ(editor.getContent(), nullptr);
    editor.setSize(300, 200);
    editor.setControlHighlight({0, true, juce::Colours::red});
    EXPECT_EQ(editor.getControlParameterIndex(*plain), -1);
}
} // namespace
