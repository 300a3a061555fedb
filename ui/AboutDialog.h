#pragma once

// The content of the About window: the maker's artwork and name, the plug-in's name and version,
// the copyright notice and an OK button, on white, in its own light theme whatever theme the
// editor uses. Fixed layout, 400 x 240.
//
//     AboutWindowOwner about;                       // a member of the component that opens it
//     about.open(editor, "Reclarus 3");             // "About Reclarus 3", centred on the editor
//     // ~AboutWindowOwner closes a window still open, so it never outlives its owner
//
// Every fixed text passes through juce::translate. Message thread only.

#include "ui/SteelTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AboutDialog : public juce::Component, private juce::Button::Listener
{
public:
    static constexpr const char* version = JucePlugin_VersionString;

    AboutDialog();
    ~AboutDialog() override;

    void setProductName(const juce::String& name);

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getOkButton() { return *okButton; }
    juce::Label& getVersionLabel() { return *versionLabel; }
    juce::Label& getCopyrightLabel() { return *copyrightLabel; }
    juce::Label& getMakerLabel() { return *makerLabel; }
    juce::Label& getNameLabel() { return *nameLabel; }

private:
    // OK hides the window that holds the dialog, which closes it.
    void buttonClicked(juce::Button* button) override;

    std::unique_ptr<juce::Drawable> artwork;
    std::unique_ptr<SteelTheme> theme;
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::Label> copyrightLabel;
    std::unique_ptr<juce::Label> makerLabel;
    std::unique_ptr<juce::Label> nameLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutDialog)
};

// The About window of the component that opens it. The window deletes itself when it is closed;
// the owner closes one still open when it goes (a plug-in module may be unloaded with the window
// open), so the window never outlives its owner.
class AboutWindowOwner
{
public:
    AboutWindowOwner() = default;
    ~AboutWindowOwner();

    // Launches the window (closing one this owner opened before): title "About" and the product
    // name, centred around centreAround (the screen's centre when null), always on top.
    void open(juce::Component* centreAround, const juce::String& productName);
    // Deletes the window now, if it is still open.
    void close();
    juce::DialogWindow* getWindow() const { return window.getComponent(); }

private:
    juce::Component::SafePointer<juce::DialogWindow> window;

    JUCE_DECLARE_NON_COPYABLE(AboutWindowOwner)
};
