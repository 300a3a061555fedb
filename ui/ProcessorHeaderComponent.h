#pragma once

// The bar across the top of a processor editor: the maker's logo and the plug-in's title (drawn by
// the theme), the preset controls (previous, current preset, search, next), undo and redo, the A/B
// comparison (A, copy, B) and the settings menu with Help, Preferences and About. It works on the
// processor's preset manager and on the owning ProcessorUI, whose preset menu and Preferences page
// it opens.
//
//     header.setOwner(this);                        // the editor (a ProcessorUI)
//     header.addListener(this);
//     header.setPresetControlsVisible(true, 0);
//     header.setBounds(0, 0, getWidth(), 48);
//
// Menus are asynchronous; a choice goes through handleSettingsMenuResult. Help opens the help page
// <common data>/Quen Digital/<product>/Help/<Product>_<language code>.html with the desktop's
// default handler (English when the language has none); without any page the user is told so.
//
// Threading: message thread only, except currentPresetChanged, which may arrive on the thread that
// changed the preset and hands the name to the message thread (a header deleted meanwhile is not
// touched). Without a preset manager the preset, undo, A/B and search buttons do nothing.

#include "framework/ProcessorSettingsManager.h"
#include "ui/AboutDialog.h"
#include "ui/IconButton.h"
#include "ui/ProcessorUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ProcessorHeaderComponent : public juce::Component,
                                 public juce::Button::Listener,
                                 public juce::TextEditor::Listener,
                                 public juce::ListBoxModel,
                                 public quen::ProcessorSettingsManager::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void menuItemSelected(int /*menuItemId*/) {}
        // A listener that shows its own About information sets handled to true.
        virtual void aboutRequested(bool& handled) { handled = false; }
    };

    // Settings menu item ids.
    enum SettingsMenuId
    {
        aboutItemId = 8193,
        helpItemId = 8194,
        preferencesItemId = 8196,
    };

    // The maker's web site, opened by the logo.
    static constexpr const char* makerUrl = "https://www.quen-digital.example/";

    ProcessorHeaderComponent();
    ~ProcessorHeaderComponent() override;

    virtual void reserved() {}
    // Tells every listener, the last registered first.
    virtual void menuItemSelected(int menuItemId);

    void setOwner(quen::audio::ProcessorUI* ui);
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    void setPresetControlsVisible(bool visible, int newTitleOffset);

    void resized() override;
    void paint(juce::Graphics& g) override;

    void buttonClicked(juce::Button* button) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& event) override;
    // The same as a click, for callers without a mouse event.
    void chooseSearchResult(int row);

    void currentPresetChanged(const juce::String& name) override;

    void buildSettingsMenu();
    void handleSettingsMenuResult(int id);
    void showAbout();
    void showHelp();
    juce::File findHelpFile(const juce::String& languageCode);
    juce::File getHelpFilePath(const juce::String& product, const juce::String& languageCode);

    bool isSearchOpen() const { return searchResultsList != nullptr; }
    void openSearch();
    void closeSearch();

    // For tests and the owner.
    const juce::PopupMenu& getSettingsMenu() const { return settingsMenu; }
    juce::ListBox* getSearchResultsList() const { return searchResultsList.get(); }
    const std::vector<quen::ProcessorSettingsManager::SearchResult>& getSearchResults() const { return searchResults; }
    const juce::String& getProductName() const { return productName; }
    juce::DialogWindow* getAboutWindow() const { return about.getWindow(); }
    void setHelpEnabled(bool enabled) { helpEnabled = enabled; }

    juce::DrawableButton logoButton;
    IconButton undoButton;
    IconButton redoButton;
    juce::TextButton aButton;
    juce::TextButton bButton;
    IconButton copyButton;
    IconButton menuButton;
    IconButton nextButton;
    IconButton previousButton;
    IconButton searchButton;
    juce::TextButton presetButton;
    juce::TextEditor searchField;

private:
    quen::audio::EditorServices* services();
    // The list's bounds below the preset button, in the coordinates of the list's parent.
    juce::Rectangle<int> searchListBounds() const;

    std::vector<Listener*> listeners;
    quen::audio::ProcessorUI* owner = nullptr;
    quen::audio::BaseAudioProcessor* processor = nullptr;
    quen::ProcessorSettingsManager* settingsManager = nullptr;
    juce::String productName;
    std::unique_ptr<juce::ListBox> searchResultsList;
    std::vector<quen::ProcessorSettingsManager::SearchResult> searchResults;
    bool showPresetControls = true;
    bool helpEnabled = true;
    int titleOffset = 0;
    juce::PopupMenu settingsMenu;
    AboutWindowOwner about;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProcessorHeaderComponent)
};
