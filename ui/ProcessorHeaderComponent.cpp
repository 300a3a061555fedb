/*
 * Lays out the header bar and turns its button clicks into calls on the preset manager, the owning
 * editor and the registered listeners. setOwner connects all three pointers at once, and each
 * handler checks the ones it needs, so the bar can exist before it has an owner. Search is a mode
 * whose state is the results list itself: openSearch creates it, typing refills the rows it shows
 * through the list model methods, and closeSearch deletes it. Work that finishes later, such as a
 * menu choice or closing after a click, goes through a SafePointer because the header may be gone
 * by then.
 */
#include "ui/ProcessorHeaderComponent.h"

#include "framework/Translation.h"
#include "ui/BaseTheme.h"
#include "ui/Resources.h"

#include <algorithm>
#include <string>

namespace
{
using quen::resources::glyphs::arrowLeft;
using quen::resources::glyphs::arrowRight;

juce::String glyph(juce::juce_wchar code)
{
    return juce::String::charToString(code);
}

// The tooltip is translated here but the text is used as given, so a caller with translatable text
// translates it first, as for the preset button.
void setUp(juce::Button& button, const juce::String& text, const char* tooltip, int connected)
{
    button.setButtonText(text);
    button.setTooltip(juce::translate(tooltip));
    button.setConnectedEdges(connected);
}

// The processor's text property, or empty.
juce::String textProperty(quen::audio::BaseAudioProcessor* processor, int id)
{
    // The type is checked before the read, so a missing property or one of another type gives an
    // empty string.
    if (processor == nullptr || !processor->hasPropertyOfType<std::string>(id))
        return {};
    return juce::String::fromUTF8(processor->getProperty<std::string>(id).c_str());
}
} // namespace

ProcessorHeaderComponent::ProcessorHeaderComponent()
    : logoButton({}, juce::DrawableButton::ImageOnButtonBackground),
      undoButton("undoButton"),
      redoButton("redoButton"),
      aButton("aSettingsButton"),
      bButton("bSettingsButton"),
      copyButton("copyButton"),
      menuButton("menuButton"),
      nextButton("nextPresetButton"),
      previousButton("previousPresetButton"),
      searchButton("searchPresetButton"),
      presetButton("currentPresetButton"),
      searchField("presetSearchField", 0)
{
    using Edge = juce::Button::ConnectedEdgeFlags;
    namespace glyphs = quen::resources::glyphs;

    // DrawableButton keeps its own copy of the image, so the local drawing may go at the end of
    // this statement.
    if (auto logo = quen::resources::createDrawable(quen::resources::companyLogoSvg))
        logoButton.setImages(logo.get());
    logoButton.setWantsKeyboardFocus(false);
    logoButton.setTooltip(juce::translate("Quen Digital"));

    undoButton.setDrawable(quen::resources::createDrawable(quen::resources::undoSvg));
    setUp(undoButton, "<-", "Undo last changes", Edge::ConnectedOnRight);
    redoButton.setDrawable(quen::resources::createDrawable(quen::resources::redoSvg));
    setUp(redoButton, "->", "Redo changes", Edge::ConnectedOnLeft);
    setUp(aButton, "A", "Load A settings", Edge::ConnectedOnRight);
    // Exactly one of A and B is on from here on; buttonClicked changes them as a pair and relies
    // on it.
    aButton.setToggleState(true, juce::dontSendNotification);
    // The arrow points from the active side to the other: right towards B while A is on.
    copyButton.setIconText(glyph(glyphs::arrowRight));
    setUp(copyButton, {}, "Copy settings", Edge::ConnectedOnLeft | Edge::ConnectedOnRight);
    setUp(bButton, "B", "Load B settings", Edge::ConnectedOnLeft);
    menuButton.setDrawable(quen::resources::createDrawable(quen::resources::menuSvg));
    setUp(menuButton, {}, "Display menu", 0);
    nextButton.setIconText(glyph(glyphs::chevronRight));
    setUp(nextButton, {}, "Load next preset", Edge::ConnectedOnLeft);
    previousButton.setIconText(glyph(glyphs::chevronLeft));
    setUp(previousButton, {}, "Load previous preset", Edge::ConnectedOnRight);
    searchButton.setIconText(glyph(glyphs::search));
    setUp(searchButton, {}, "Search for presets", Edge::ConnectedOnLeft | Edge::ConnectedOnRight);
    setUp(presetButton, juce::translate("Reset"), "Show available presets", Edge::ConnectedOnLeft | Edge::ConnectedOnRight);

    // A button has to be in this list to be shown and to reach buttonClicked. The casts give the
    // list a single element type, since the buttons are of different classes.
    for (juce::Button* button : {static_cast<juce::Button*>(&logoButton), static_cast<juce::Button*>(&undoButton),
                                 static_cast<juce::Button*>(&redoButton), static_cast<juce::Button*>(&aButton),
                                 static_cast<juce::Button*>(&bButton), static_cast<juce::Button*>(&copyButton),
                                 static_cast<juce::Button*>(&menuButton), static_cast<juce::Button*>(&nextButton),
                                 static_cast<juce::Button*>(&previousButton), static_cast<juce::Button*>(&searchButton),
                                 static_cast<juce::Button*>(&presetButton)})
    {
        addAndMakeVisible(*button);
        button->addListener(this);
    }
    // Added hidden; openSearch shows it in place of the preset button.
    addChildComponent(searchField);

    // Clicks on the bare bar pass through to what lies behind it, while the buttons still receive
    // theirs.
    setInterceptsMouseClicks(false, true);
    setSize(800, 200);
}

ProcessorHeaderComponent::~ProcessorHeaderComponent()
{
    // The manager holds a plain pointer to this header and would call it after its destruction.
    if (settingsManager != nullptr)
        settingsManager->removeListener(this);
    // The list uses this header as its model, so it is deleted while the rows and the rest of the
    // header still exist.
    searchResultsList.reset();
}

void ProcessorHeaderComponent::menuItemSelected(int menuItemId)
{
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->menuItemSelected(menuItemId);
}

void ProcessorHeaderComponent::setOwner(quen::audio::ProcessorUI* ui)
{
    // Must come before the pointer is replaced, or the header would stay registered with the
    // previous manager.
    if (settingsManager != nullptr)
        settingsManager->removeListener(this);
    // A null ui clears the processor, the manager and the title as well, which detaches the
    // header.
    owner = ui;
    processor = ui != nullptr ? ui->getProcessor() : nullptr;
    settingsManager = ui != nullptr ? ui->getSettingsManager() : nullptr;
    productName = processor != nullptr ? juce::translate(juce::String::fromUTF8(processor->getName().c_str())) : juce::String();
    if (settingsManager != nullptr)
    {
        // The listener reports just later changes, so the present name is fetched here.
        presetButton.setButtonText(settingsManager->getCurrentPresetName());
        settingsManager->addListener(this);
    }
    // The title's width decides where the preset controls start, so a new product name needs a new
    // layout.
    resized();
    repaint();
}

void ProcessorHeaderComponent::addListener(Listener* listener)
{
    // Null and repeated registrations are ignored, so a listener is told once per event. Listeners
    // are not owned and have to remove themselves before they are destroyed.
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void ProcessorHeaderComponent::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void ProcessorHeaderComponent::setPresetControlsVisible(bool visible, int newTitleOffset)
{
    // Remembered because closeSearch needs it to decide whether the preset button comes back.
    showPresetControls = visible;
    titleOffset = newTitleOffset;
    previousButton.setVisible(true);
    nextButton.setVisible(visible);
    // The search field occupies the same bounds, so the preset button stays hidden while search is
    // open.
    presetButton.setVisible(visible && !isSearchOpen());
    searchButton.setVisible(visible);
    resized();
}

//==================================================================================================
// Layout and painting

void ProcessorHeaderComponent::resized()
{
    // The buttons from search to menu are placed from the right edge. The previous and preset
    // buttons follow the title, and the preset button takes up the space between.
    const int w = getWidth();
    logoButton.setBounds(8, 0, 80, 40);
    searchButton.setBounds(w - 240, 8, 24, 24);
    nextButton.setBounds(w - 216, 8, 24, 24);
    undoButton.setBounds(w - 176, 8, 24, 24);
    redoButton.setBounds(w - 152, 8, 24, 24);
    aButton.setBounds(w - 120, 8, 24, 24);
    copyButton.setBounds(w - 96, 8, 24, 24);
    bButton.setBounds(w - 72, 8, 24, 24);
    menuButton.setBounds(w - 40, 8, 32, 24);

    int titleWidth = 120;
    if (BaseTheme* theme = BaseTheme::of(*this); theme != nullptr && processor != nullptr)
        titleWidth = static_cast<int>(theme->getHeaderTextWidth(productName));
    // The controls start after the title or at the centred position, whichever is further right.
    // With a width of 800, a title of 120 and no offset, left is max(120, 140) = 140.
    const int left = std::max(titleWidth + titleOffset, static_cast<int>((w - 520) * 0.5));
    previousButton.setBounds(left + 152, 8, 24, 24);
    // The width makes the right edge (left + 176) + (w - left - 416) = w - 240, exactly where the
    // search button begins. With w 800 and left 140, the button spans 316 to 560.
    presetButton.setBounds(left + 176, 8, w - left - 416, 24);
    searchField.setBounds(presetButton.getBounds());
    if (searchResultsList != nullptr)
        searchResultsList->setBounds(searchListBounds());
}

juce::Rectangle<int> ProcessorHeaderComponent::searchListBounds() const
{
    // Starts at 32, the lower edge of the preset button (8 + 24), and has its width.
    juce::Rectangle<int> bounds(presetButton.getX(), 32, presetButton.getWidth(), 240);
    // openSearch normally puts the list in the header's parent, so the header's own position is
    // added: with the header at y 10, the list starts at 42.
    if (searchResultsList != nullptr && searchResultsList->getParentComponent() != this)
        bounds += getPosition(); // the parent's coordinates
    return bounds;
}

void ProcessorHeaderComponent::paint(juce::Graphics& g)
{
    const int w = getWidth();
    // A shade that fades out over the 6 pixels below the 40-pixel bar. It shows just when the
    // header is taller than the bar.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x32000000u), 0.0f, 40.0f, juce::Colour(0x00000000u), 0.0f, 46.0f, false));
    g.fillRect(0, 40, w, 6);

    BaseTheme* theme = BaseTheme::of(*this);
    if (theme == nullptr)
    {
        // Without a theme there is nothing to draw the title, so the bar is plain white.
        g.setColour(juce::Colour(0xffffffffu));
        g.fillRect(0, 0, w, 40);
        return;
    }
    juce::Colour marker(0x00000000u);
    // The marker stays fully transparent unless the processor has this property as an unsigned
    // int, which is read as an ARGB colour.
    if (processor != nullptr && processor->hasPropertyOfType<unsigned int>(9))
        marker = juce::Colour(processor->getProperty(9, 0u));
    // Passes a position 16 pixels before the previous button, so this depends on resized having
    // placed that button: 292 - 16 = 276 with the layout worked out there.
    theme->drawProcessorHeader(g, w, 40, previousButton.getX() - 16, productName, textProperty(processor, 8), marker);
}

//==================================================================================================
// Buttons

void ProcessorHeaderComponent::buttonClicked(juce::Button* button)
{
    // The logo and the menu come before the check for a manager because they work without one.
    if (button == &logoButton)
    {
        if (auto* s = services())
            s->launch(makerUrl);
        return;
    }
    if (button == &menuButton)
    {
        // Rebuilt at each opening, since the owner, its settings and the help switch can change
        // between two openings.
        buildSettingsMenu();
        juce::Component::SafePointer<ProcessorHeaderComponent> self(this);
        // The call returns at once and the choice arrives later, when the header may already be
        // deleted; the SafePointer is null in that case.
        settingsMenu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&menuButton), [self](int id) {
            if (self != nullptr)
                self->handleSettingsMenuResult(id);
        });
        return;
    }
    if (settingsManager == nullptr)
        return;

    if (button == &undoButton)
    {
        settingsManager->undo();
    }
    else if (button == &redoButton)
    {
        settingsManager->redo();
    }
    else if (button == &aButton)
    {
        // Clicking the side that is already active does nothing. A swap without this check would
        // leave the buttons showing the wrong side.
        if (bButton.getToggleState())
        {
            settingsManager->swapCompareState();
            aButton.setToggleState(true, juce::dontSendNotification);
            bButton.setToggleState(false, juce::dontSendNotification);
            copyButton.setIconText(glyph(arrowRight));
            copyButton.repaint();
        }
    }
    else if (button == &bButton)
    {
        // Mirror of the A branch; the arrow now points left, towards A.
        if (aButton.getToggleState())
        {
            settingsManager->swapCompareState();
            aButton.setToggleState(false, juce::dontSendNotification);
            bButton.setToggleState(true, juce::dontSendNotification);
            copyButton.setIconText(glyph(arrowLeft));
            copyButton.repaint();
        }
    }
    else if (button == &copyButton)
    {
        settingsManager->storeCompareState();
    }
    else if (button == &nextButton || button == &previousButton)
    {
        const int count = settingsManager->getNumPresets();
        // Guards the remainder below against a division by zero when there are no presets.
        if (count > 0)
        {
            const int current = settingsManager->getCurrentPresetIndex();
            // Wraps at both ends: with 5 presets, next from 4 gives 5 % 5 = 0 and previous from 0
            // gives 4 % 5 = 4. Adding count keeps the left side from going negative at index 0.
            settingsManager->selectPreset(button == &nextButton ? (current + 1) % count : (current + count - 1) % count);
        }
    }
    else if (button == &searchButton)
    {
        if (isSearchOpen())
            closeSearch();
        else
            openSearch();
    }
    else if (button == &presetButton)
    {
        if (owner != nullptr)
            owner->showPresetMenu(&presetButton);
    }
}

//==================================================================================================
// Search

void ProcessorHeaderComponent::openSearch()
{
    // A second call while open would replace the list and register the field's listener again.
    if (settingsManager == nullptr || isSearchOpen())
        return;
    searchResultsList = std::make_unique<juce::ListBox>("presetSearchResults", this);
    searchResultsList->setColour(juce::ListBox::backgroundColourId, findColour(BaseTheme::panelColourId));
    searchResultsList->setMouseMoveSelectsRows(true);
    // A child is clipped to its parent, and the list reaches 240 pixels below the preset button,
    // so it goes into the header's parent when there is one.
    if (auto* parent = getParentComponent())
        parent->addAndMakeVisible(*searchResultsList);
    else
        addAndMakeVisible(*searchResultsList);
    // Has to follow the adding above, because searchListBounds picks its coordinates by the list's
    // parent.
    searchResultsList->setBounds(searchListBounds());
    searchResultsList->updateContent();

    searchButton.setToggleState(true, juce::dontSendNotification);
    searchField.clear();
    searchField.setVisible(true);
    searchField.addListener(this);
    presetButton.setVisible(false);
    // JUCE expects a component to be on screen before it takes the keyboard focus.
    if (searchField.isShowing())
        searchField.grabKeyboardFocus();
}

void ProcessorHeaderComponent::closeSearch()
{
    // Deleting the list is what makes isSearchOpen false. Calling this again while closed leaves
    // the same state, so two queued closings do not clash.
    searchResultsList.reset();
    searchButton.setToggleState(false, juce::dontSendNotification);
    searchField.removeListener(this);
    searchField.setVisible(false);
    // Follows the last setPresetControlsVisible, which may have hidden the controls while search
    // was open.
    presetButton.setVisible(showPresetControls);
}

void ProcessorHeaderComponent::textEditorTextChanged(juce::TextEditor& editor)
{
    if (settingsManager == nullptr)
        return;
    settingsManager->findPresets(editor.getText(), searchResults);
    if (searchResultsList != nullptr)
    {
        // Makes the list ask getNumRows again. The repaint is needed as well, since a new search
        // can give the same number of rows with other names.
        searchResultsList->updateContent();
        searchResultsList->repaint();
    }
}

int ProcessorHeaderComponent::getNumRows()
{
    return static_cast<int>(searchResults.size());
}

void ProcessorHeaderComponent::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    g.fillAll(findColour(selected ? BaseTheme::accentColourId : BaseTheme::panelColourId));
    // A list box may paint rows beyond the last entry; they get the background and no text.
    if (row < 0 || row >= getNumRows())
        return;
    g.setColour(juce::Colour(selected ? 0xff000000u : 0xffffffffu));
    // Leaves 4 pixels on each side, so a width of 100 gives 92 for the name; a row narrower than 8
    // gives 0 instead of a negative width.
    g.drawText(searchResults[static_cast<std::size_t>(row)].name, 4, 0, std::max(width - 8, 0), std::max(height, 0),
               juce::Justification::centredLeft, true);
}

void ProcessorHeaderComponent::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    chooseSearchResult(row);
}

// A row out of range, or a preset whose path is no longer found, selects nothing, but the search
// closes all the same.
void ProcessorHeaderComponent::chooseSearchResult(int row)
{
    if (settingsManager != nullptr && row >= 0 && row < getNumRows())
    {
        // Like any other preset change: an undo snapshot, the current index, the reset entry reset.
        const int index = settingsManager->findPresetIndex(searchResults[static_cast<std::size_t>(row)].path);
        if (index >= 0)
            settingsManager->selectPreset(index);
    }
    // Closing deletes the list, which may be the caller: after the click has been handled.
    juce::Component::SafePointer<ProcessorHeaderComponent> self(this);
    juce::MessageManager::callAsync([self] {
        if (self != nullptr)
            self->closeSearch();
    });
}

//==================================================================================================
// Preset name

void ProcessorHeaderComponent::currentPresetChanged(const juce::String& name)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        presetButton.setButtonText(name);
        return;
    }
    juce::Component::SafePointer<ProcessorHeaderComponent> self(this);
    // The name is captured by copy, because the caller's reference may be gone when the message
    // runs.
    juce::MessageManager::callAsync([self, name] {
        if (self != nullptr)
            self->presetButton.setButtonText(name);
    });
}

//==================================================================================================
// Settings menu, About and help

void ProcessorHeaderComponent::buildSettingsMenu()
{
    // The same menu object is used for each opening, so the old items have to go first.
    settingsMenu.clear();
    if (helpEnabled)
        settingsMenu.addItem(helpItemId, juce::translate("Help..."));
    bool hasRows = false;
    if (owner != nullptr)
    {
        // The rows are collected just to learn whether there is anything to show; Preferences is
        // left out of the menu when neither the owner nor the manager adds one.
        quen::audio::ProcessorUI::Representations rows;
        owner->addSettingsProperties(rows);
        if (settingsManager != nullptr)
            settingsManager->addPreferenceRepresentations(rows);
        hasRows = !rows.empty();
    }
    if (hasRows)
        settingsMenu.addItem(preferencesItemId, juce::translate("Show Preferences..."));
    settingsMenu.addSeparator();
    settingsMenu.addItem(aboutItemId, juce::translate("About") + " " + productName + "...");
}

void ProcessorHeaderComponent::handleSettingsMenuResult(int id)
{
    // Ids other than the header's own three go to the listeners. That includes 0, which JUCE
    // reports when the menu is dismissed without a choice, so listeners have to expect it.
    if (id == aboutItemId)
        showAbout();
    else if (id == helpItemId)
        showHelp();
    else if (id == preferencesItemId)
    {
        if (owner != nullptr)
            owner->showPreferences();
    }
    else
        menuItemSelected(id);
}

void ProcessorHeaderComponent::showAbout()
{
    bool handled = false;
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->aboutRequested(handled);
    if (!handled)
        about.open(getParentComponent(), productName);
}

quen::audio::EditorServices* ProcessorHeaderComponent::services()
{
    // Null without an owner; callers check it before use.
    return owner != nullptr ? &owner->getServices() : nullptr;
}

juce::File ProcessorHeaderComponent::getHelpFilePath(const juce::String& product, const juce::String& languageCode)
{
    const auto* s = services();
    const juce::File common =
        s != nullptr ? s->commonDataFolder : juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory);
    // The file name drops spaces and colons, while the folder name just turns colons into spaces:
    // "Echo:One" with "de" gives the folder "Echo One" and the file "EchoOne_de.html".
    const juce::String fileName = product.removeCharacters(" :") + "_" + languageCode + ".html";
    return common.getChildFile("Quen Digital").getChildFile(product.replaceCharacter(':', ' ')).getChildFile("Help").getChildFile(fileName);
}

juce::File ProcessorHeaderComponent::findHelpFile(const juce::String& languageCode)
{
    // The untranslated name is used, not productName, so the path does not change with the
    // language of the interface.
    const juce::String name = processor != nullptr ? juce::String::fromUTF8(processor->getName().c_str()) : juce::String();
    if (const juce::File f = getHelpFilePath(name, languageCode); f.existsAsFile())
        return f;
    const juce::String settingsName = textProperty(processor, 6);
    // The second try uses the name in the processor's text property. When that is empty, the first
    // path is simply tested again and the search moves on to the fallback.
    if (const juce::File f = getHelpFilePath(settingsName.isNotEmpty() ? settingsName : name, languageCode); f.existsAsFile())
        return f;
    // The last candidate is returned without a test, so the caller has to check that the file
    // exists.
    return getHelpFilePath("Sonivela", languageCode);
}

void ProcessorHeaderComponent::showHelp()
{
    auto* s = services();
    if (s == nullptr)
        return;
    const juce::String code(quen::editing::getUILanguageCode());
    // Every candidate in the user's language comes before any English one, so the fallback page in
    // that language wins over the processor's own page in English.
    juce::File file = findHelpFile(code);
    if (!file.existsAsFile())
        file = findHelpFile("en");
    // A page that exists but cannot be launched also leads to the message below.
    if (file.existsAsFile() && s->launch(file.getFullPathName()))
        return;
    // Named after the plug-in's own page in the language shown, where it would be installed.
    const juce::String name = processor != nullptr ? juce::String::fromUTF8(processor->getName().c_str()) : productName;
    s->showMessage(juce::translate("Help"),
                   juce::translate("The help page is not installed:") + "\n" + getHelpFilePath(name, code).getFullPathName(), owner);
}
