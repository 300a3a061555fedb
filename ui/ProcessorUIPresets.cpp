// The operations of the processor UI that work on presets and preferences for the whole plug-in:
// the preset menu, clipboard copy and paste, preset export and import, the Preferences page.
#include "framework/PresetDocument.h"
#include "framework/ProcessorSettingsManager.h"
#include "ui/ProcessorUI.h"

namespace quen::audio
{
namespace
{
// These names must match the node types and properties of the tree that getPresetTree returns,
// since nodes of another type are skipped when the menu is built.
const juce::Identifier folderType{"PresetFolder"};
const juce::Identifier presetType{"Preset"};
const juce::Identifier nameProperty{"Name"};
const juce::Identifier indexProperty{"Index"};

// Turns preset XML into clipboard text, with attributes wrapped at about 60 characters and CRLF
// line ends. Only the copy command uses it; files are written by the manager.
juce::String presetText(const juce::XmlElement& preset)
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return preset.toString(format);
}
} // namespace

void ProcessorUI::prepareForEditor()
{
    // Set before updateFromProcessor runs, so that code called from there already sees it. A
    // missing tooltip property counts as on, because true is passed as its default.
    tooltipsAllowed = true;
    // OpenGL rendering is attached on macOS only; elsewhere JUCE's software renderer draws.
    if (getProperty(enableTooltipsId, true))
        tooltipWindow = std::make_unique<juce::TooltipWindow>(this);
    updateFromProcessor();
}

//==================================================================================================
// Preset menu

void ProcessorUI::showPresetMenu(juce::Component* target)
{
    // Rebuilt for each showing, so the preset list and the enabled state of the paste item are
    // those of this moment.
    buildPresetMenu();
    // The menu answers later, when the editor may already be gone. The safe pointer then reads as
    // null and the result is dropped.
    juce::Component::SafePointer<ProcessorUI> self(this);
    presetMenu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(target),
                             [self](int id) {
                                 if (self != nullptr)
                                     self->handlePresetMenuResult(id);
                             });
}

// Refills presetMenu from scratch and makes the manager rescan its presets on the way. Without a
// manager the menu stays empty. writePresetFile also calls it, so that a newly exported file gets
// picked up.
void ProcessorUI::buildPresetMenu()
{
    presetMenu.clear();
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return;
    manager->rescanPresets();

    // Only the top-level nodes become section headers, and only their names go through
    // translation. Names of folders and presets below them are shown as they are.
    const juce::ValueTree tree = manager->getPresetTree();
    for (const auto& node : tree)
    {
        presetMenu.addSectionHeader(juce::translate(node.getProperty(nameProperty).toString()));
        addPresetTreeItems(presetMenu, node);
    }
    presetMenu.addSectionHeader(juce::translate("Import & export"));
    presetMenu.addItem(exportItemId, juce::translate("Save user preset file..."));
    presetMenu.addItem(importItemId, juce::translate("Load user preset file..."));
    presetMenu.addSeparator();
    presetMenu.addItem(copyItemId, juce::translate("Copy to clipboard"));
    // Just emptiness is tested here. Whether the text is a usable preset is decided when it is
    // pasted.
    presetMenu.addItem(pasteItemId, juce::translate("Paste from clipboard"), services.getClipboardText().isNotEmpty());
}

// Walks the tree recursively: a folder becomes a submenu, filled before it is added to its parent,
// and a preset becomes an item. Children of another type are left out.
void ProcessorUI::addPresetTreeItems(juce::PopupMenu& menu, const juce::ValueTree& node)
{
    for (const auto& child : node)
    {
        if (child.hasType(folderType))
        {
            juce::PopupMenu subMenu;
            addPresetTreeItems(subMenu, child);
            menu.addSubMenu(child.getProperty(nameProperty).toString(), subMenu, true);
        }
        else if (child.hasType(presetType))
        {
            // The item id carries the preset's index: index 5 gets firstPresetItemId + 5, and
            // handlePresetMenuResult subtracts the base again to select preset 5. The command ids
            // must stay outside this range, because the switch there tests them first.
            menu.addItem(firstPresetItemId + static_cast<int>(child.getProperty(indexProperty)),
                         child.getProperty(nameProperty).toString());
        }
    }
}

// Runs the command or selects the preset behind a menu id. JUCE reports 0 for a dismissed menu;
// the range test in the default branch keeps smaller ids from turning into a negative preset
// index.
void ProcessorUI::handlePresetMenuResult(int id)
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return;
    switch (id)
    {
    case exportItemId:
        // An empty File asks exportPresetFile to open its chooser; importPresetFile follows the
        // same convention.
        exportPresetFile({});
        break;
    case importItemId:
        importPresetFile({});
        break;
    case copyItemId:
        copyPresetToClipboard();
        break;
    case pasteItemId:
        pastePresetFromClipboard();
        break;
    default:
        if (id >= firstPresetItemId)
            manager->selectPreset(id - firstPresetItemId);
        break;
    }
}

//==================================================================================================
// Clipboard, export and import

void ProcessorUI::copyPresetToClipboard()
{
    if (auto* manager = getSettingsManager())
        services.setClipboardText(presetText(*manager->createPresetXml(manager->getCurrentPresetName())));
}

// The common last step of paste and import: checks the preset, tells the user why it is refused,
// or applies it. A null preset stands for text or a file that could not be parsed. The result is
// true only if the manager also reports success in applying it.
bool ProcessorUI::applyCheckedPreset(const juce::XmlElement* preset, const juce::String& refusedTitle)
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return false;
    using Check = ProcessorSettingsManager::PresetCheck;
    // For a null preset this value is a mere placeholder, as there is nothing to check. The chain
    // below tests for null first, so the user gets the message about unreadable input instead.
    const Check check = preset != nullptr ? manager->checkPresetXml(*preset) : Check::noParameterSettings;
    juce::String reason;
    if (preset == nullptr)
        reason = juce::translate("This is no preset file or text that can be read.");
    else if (check == Check::noParameterSettings)
        reason = juce::translate("This holds no preset settings.");
    else if (check == Check::otherProcessor)
        reason = juce::translate("This preset belongs to another plug-in.");
    else if (check == Check::malformed)
        reason = juce::translate("This preset is damaged.");
    // An empty reason means accepted. A check result without a branch above therefore passes, so a
    // new kind of refusal needs a branch of its own.
    if (reason.isNotEmpty())
    {
        services.showMessage(refusedTitle, reason + "\n" + juce::translate("Nothing was changed."), this);
        return false;
    }
    // Pushed after the checks and before the change: a refused preset adds no undo step, and the
    // saved state is the one from before the preset.
    manager->pushUndoState();
    return manager->applyPresetXml(*preset);
}

// Reads the clipboard afresh, as it may have changed since the menu was built. Length is tested
// before parsing, so overlong text never reaches the parser; text of exactly maxClipboardChars is
// still accepted.
bool ProcessorUI::pastePresetFromClipboard()
{
    const juce::String title = juce::translate("Paste from clipboard");
    const juce::String text = services.getClipboardText();
    if (text.length() > maxClipboardChars)
    {
        services.showMessage(title, juce::translate("The clipboard text is too long for a preset.") + "\n"
                                        + juce::translate("Nothing was changed."),
                             this);
        return false;
    }
    const auto preset = PresetDocument::parseText(text);
    return applyCheckedPreset(preset.get(), title);
}

// Works in two passes. Called with an empty File it opens a chooser and returns; the chooser's
// callback calls it again with the chosen file, and that pass settles the name and writes.
void ProcessorUI::exportPresetFile(const juce::File& file)
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return;
    if (file == juce::File())
    {
        // Kept in a member because launchAsync returns at once and the chooser has to outlive this
        // call.
        fileChooser = std::make_unique<juce::FileChooser>(
            juce::translate("Please choose a file name for the preset file you want to export..."),
            manager->getUserPresetFolder(), "*.xml");
        juce::Component::SafePointer<ProcessorUI> self(this);
        fileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                     | juce::FileBrowserComponent::warnAboutOverwriting,
                                 [self](const juce::FileChooser& chooser) {
                                     // Cancelling yields an empty File. Passing that on would open
                                     // the chooser again, so it ends here.
                                     const juce::File chosen = chooser.getResult();
                                     if (self != nullptr && chosen != juce::File())
                                         self->exportPresetFile(chosen);
                                 });
        return;
    }

    // A rescan lists only "*.xml": the name gets the extension. The chooser warned about the name
    // the user typed, not about this one, so an existing file of the new name is asked about.
    if (file.hasFileExtension("xml"))
    {
        // The extension test ignores case, so "Lead.XML" is written under just that name.
        writePresetFile(file);
        return;
    }
    // The extension is appended, not exchanged: "Lead 1.2" becomes "Lead 1.2.xml", where replacing
    // the part after the last dot would give "Lead 1.xml".
    const juce::File target(file.getFullPathName() + ".xml");
    if (!target.exists())
    {
        writePresetFile(target);
        return;
    }
    // The answer arrives through a callback, so the editor is held by a safe pointer and the
    // target is captured by value.
    juce::Component::SafePointer<ProcessorUI> self(this);
    services.askOkCancel(juce::translate("Replace preset file?"),
                         juce::translate("A preset file of this name exists already:") + "\n" + target.getFullPathName()
                             + "\n" + juce::translate("Do you want to replace it?"),
                         this, [self, target](bool replace) {
                             if (self != nullptr && replace)
                                 self->writePresetFile(target);
                         });
}

// Saves and then makes the file the current preset. If saving fails, the user is told and the
// current preset name and file stay as they were.
void ProcessorUI::writePresetFile(const juce::File& file)
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return;
    if (!manager->savePresetFile(file))
    {
        services.showMessage(juce::translate("Export failed"),
                             juce::translate("The preset file could not be written:") + "\n" + file.getFullPathName(), this);
        return;
    }
    // The order counts: the name is set before the UI refreshes, and buildPresetMenu rescans the
    // presets before the manager is given the new file as its current one.
    manager->setCurrentPresetName(file.getFileNameWithoutExtension());
    updateFromProcessor();
    buildPresetMenu();
    manager->setCurrentPresetFile(file); // next and previous step from the exported preset
}

// Opens a chooser for an empty File and returns false at once, even if the user then picks a file
// that imports well. Only a call with a file reports the outcome of an import.
bool ProcessorUI::importPresetFile(const juce::File& file)
{
    auto* manager = getSettingsManager();
    if (manager == nullptr)
        return false;
    if (file == juce::File())
    {
        fileChooser = std::make_unique<juce::FileChooser>(
            juce::translate("Please select the preset file you want to import..."), manager->getUserPresetFolder(),
            "*.xml");
        juce::Component::SafePointer<ProcessorUI> self(this);
        fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                 [self](const juce::FileChooser& chooser) {
                                     const juce::File chosen = chooser.getResult();
                                     if (self != nullptr && chosen != juce::File())
                                         self->importPresetFile(chosen);
                                 });
        return false;
    }
    const auto preset = PresetDocument::parseFile(file);
    if (!applyCheckedPreset(preset.get(), juce::translate("Load user preset file...")))
        return false;
    // The name comes from the file, not from the XML, and is set only after success, so a refused
    // preset leaves the old name in place.
    manager->setCurrentPresetName(file.getFileNameWithoutExtension());
    return true;
}

//==================================================================================================
// Preferences

void ProcessorUI::showPreferences()
{
    // Rows come from the UI itself and from the manager. They are collected first, so that the
    // page is neither created nor changed when there are none.
    Representations rows;
    addSettingsProperties(rows);
    std::vector<std::pair<std::string, int>> persistent;
    if (auto* manager = getSettingsManager())
    {
        manager->addPreferenceRepresentations(rows);
        manager->getPersistentProperties(persistent);
    }
    // The page edits this UI's own properties, so the processor's persistent values are copied
    // here before the rows are made and read them. Properties the processor lacks keep the value
    // they have here.
    for (const auto& [name, id] : persistent)
        if (processor->hasProperty(id))
            setProperty(id, processor->getVariant(id));
    if (rows.empty())
        return;

    // The page only hides when closed, so it is reused; its old rows go first, or they would
    // appear twice.
    if (preferencesPage != nullptr)
    {
        preferencesPage->clearRepresentations();
    }
    else
    {
        preferencesPage = std::make_unique<PropertyEditor>(juce::translate("Preferences"), this);
        addChildComponent(*preferencesPage);
        // Auto-sizing must be off before the bounds are set, or the next row layout would resize
        // the page to 600 wide. The top 40 pixels stay free: a 700 by 500 UI gives a 700 by 460
        // page, and a UI lower than 40 gives height 0.
        preferencesPage->disableAutoSize();
        preferencesPage->setBounds(0, 40, getWidth(), std::max(getHeight() - 40, 0));
    }
    preferencesPage->addRepresentations(rows);
    preferencesPage->layoutRows();
    preferencesPage->setVisible(true);
    resizer->toFront(false); // the page covers the editor below the header, not its resize corner
}
} // namespace quen::audio
