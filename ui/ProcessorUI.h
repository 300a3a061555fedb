#pragma once

// The base component of every processor editor: ties a component tree to one processor, replays
// the processor's notifications on the message thread, keeps the editor's settings as properties
// of its own, offers their rows for the Preferences page, owns the resize corner and the tooltip
// window, finds the control of a parameter and colours the controls a host highlights.
//
//     class GainUI : public quen::audio::ProcessorUI
//     {
//     public:
//         explicit GainUI(Gain* gain) : ProcessorUI(gain) { level.setName("Level"); addAndMakeVisible(level); setSize(400, 300); }
//         void updateFromProcessor() override { level.setValue(getProcessor()->getParameterValue(0)); }
//     };
//
// Settings (properties of the UI):
//     4096 "Width", 4097 "Height"  int   the live size; a value set here resizes the UI, limited to
//                                        the first size it had and the constrainer's maximum
//     4098 "EnableTooltips"        bool  the tooltip window exists while this is on and tooltips are allowed
//     4099                         UILanguage  the process-wide language; a change shows a notice
//     8192 and above               any   passed on to the processor's own properties
// A wrong type under 4098 or 4099 makes setProperty throw (after storing); under 4096 or 4097 the
// current size stays. The settings file stores the (name, id) pairs of getPersistentSettings.
//
// Notifications: a parameter change whose source is this UI is ignored; any other comes back as a
// call of parameterChanged(index, value) on the message thread, a loaded state or changed formats
// as a call of updateFromProcessor. Made on the message thread, they are posted as messages;
// made on any other thread (the audio thread under automation), they go into a bounded queue that
// a timer on the message thread empties (about every 15 ms), so the notifying thread never
// allocates, locks or waits. Should the queue overflow, one updateFromProcessor replaces what was
// dropped. Nothing reaches a UI that has been deleted.
//
// Threading: the processor's listener operations may run on any thread; everything else runs on
// the message thread. The UI stops listening to the processor before any of its members go.

#include "framework/BaseAudioProcessor.h"
#include "framework/PropertyContainer.h"
#include "framework/UILanguage.h"
#include "ui/EditorServices.h"
#include "ui/NotificationQueue.h"
#include "ui/PropertyEditor.h"
#include "ui/PropertyRepresentations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quen
{
class ProcessorSettingsManager;
}

namespace quen::audio
{
class ProcessorUI : public juce::Component,
                    public quen::PropertyContainer,
                    public BaseAudioProcessor::Listener,
                    public juce::MessageListener
{
public:
    // Ids of the UI's settings.
    enum SettingId
    {
        widthId = 4096,
        heightId = 4097,
        enableTooltipsId = 4098,
        languageId = 4099,
        firstProcessorPropertyId = 8192,
    };

    // One notified parameter change, posted to the message thread.
    struct ParameterChangeMessage : juce::Message
    {
        ParameterChangeMessage(int parameterIndex, float newValue) : index(parameterIndex), value(newValue) {}
        int index;
        float value;
    };

    using PersistentSettings = std::vector<std::pair<std::string, int>>;
    using Representations = std::vector<std::shared_ptr<quen::BasePropertyRepresentation>>;

    // processor: not owned; it must outlive the UI.
    explicit ProcessorUI(BaseAudioProcessor* processor);
    ~ProcessorUI() override;

    // Refreshes every control from the processor.
    virtual void updateFromProcessor() = 0;
    // One parameter change, on the message thread; the base refreshes everything.
    virtual void parameterChanged(int index, float value);
    // Appends the UI's rows of the Preferences page.
    virtual void addSettingsProperties(Representations& rows);
    // Appends the (name, id) pairs that the settings file saves and restores.
    virtual void getPersistentSettings(PersistentSettings& settings);
    // The index of the parameter whose name the control's name begins with (the lowest), or -1.
    virtual int getControlParameterIndex(juce::Component& control);
    // Colours the UI's direct children bound to the parameter, or gives them back the theme's colours.
    virtual void setControlHighlight(int parameterIndex, bool highlighted, juce::Colour colour);
    // The theme's panel background, when the look and feel is a BaseTheme.
    virtual void paintBackground(juce::Graphics& g, int width, int height);

    void resized() override;

    // The processor's input sample rate, or 48000 when it has none.
    double getSampleRate();
    // The processor as its preset manager, or null.
    quen::ProcessorSettingsManager* getSettingsManager();
    BaseAudioProcessor* getProcessor() const { return processor; }

    // Set by the editor wrapper that hosts the UI: whether a tooltip window may be made.
    void setTooltipsAllowed(bool allowed) { tooltipsAllowed = allowed; }
    // Fixed size: "Width" and "Height" neither resize nor persist, and the resize corner hides.
    void disableResizing();
    bool isResizable() const { return resizable; }
    void setShowTooltipSetting(bool show) { showTooltipSetting = show; }

    const std::set<quen::editing::UILanguage>& getOfferedLanguages() const { return offeredLanguages; }
    const std::map<int, juce::Colour>& getHighlightColours() const { return highlightColours; }
    const juce::ComponentBoundsConstrainer& getConstrainer() const { return constrainer; }
    juce::TooltipWindow* getTooltipWindow() const { return tooltipWindow.get(); }
    juce::ResizableCornerComponent& getResizer() { return *resizer; }

    //==============================================================================================
    // What the editor wrapper and the header bar ask of the UI (ProcessorUIPresets.cpp): the preset
    // menu with export, import, clipboard copy and paste, and the Preferences page. Menus, file
    // choosers and messages are asynchronous; their callbacks hold a SafePointer to the UI, so a UI
    // deleted meanwhile is never touched. Each menu's choice goes through handlePresetMenuResult.
    // A pasted or imported preset is checked as a whole first; a refused one changes nothing and
    // the user is told why; an accepted one pushes an undo snapshot, then is applied.

    // Preset menu item ids.
    enum PresetMenuId
    {
        exportItemId = 8208,
        importItemId = 8209,
        copyItemId = 8210,
        pasteItemId = 8211,
        firstPresetItemId = 8448, // + the preset's list index
    };

    // The largest clipboard text that a paste reads (as large as a preset file may be).
    static constexpr int maxClipboardChars = 1 << 20;

    // Called by the editor wrapper that hosts the UI: tooltips allowed (the tooltip window made
    // when "EnableTooltips" is on), then updateFromProcessor.
    void prepareForEditor();

    // Rescans the presets, builds the menu and shows it below target.
    void showPresetMenu(juce::Component* target);
    void buildPresetMenu();
    void addPresetTreeItems(juce::PopupMenu& menu, const juce::ValueTree& node);
    const juce::PopupMenu& getPresetMenu() const { return presetMenu; }
    // What a chosen preset menu item does (0: dismissed, nothing).
    void handlePresetMenuResult(int id);

    void copyPresetToClipboard();
    // True when the clipboard's preset was applied.
    bool pastePresetFromClipboard();
    // With an empty file, asks for one first. A name without ".xml" gets it; when that names an
    // existing file, the user is asked before it is replaced.
    void exportPresetFile(const juce::File& file);
    // With an empty file, asks for one first. True when the file's preset was applied.
    bool importPresetFile(const juce::File& file);
    void showPreferences();
    PropertyEditor* getPreferences() const { return preferencesPage.get(); }

    EditorServices& getServices() { return services; }
    void setServices(EditorServices newServices) { services = std::move(newServices); }

    // BaseAudioProcessor::Listener, on any thread.
    void parameterChanged(int index, float value, const void* source) override;
    void stateLoaded() override;
    void formatsChanged(const ChannelFormat& input, const ChannelFormat& output) override;

    void handleMessage(const juce::Message& message) override;

protected:
    void propertyChanged(int id, const Variant& value) override;

    // Tells the user that a new language takes effect after a restart (an asynchronous message box).
    virtual void showLanguageChangedNotice();

    std::set<quen::editing::UILanguage> offeredLanguages;
    bool minimumSizeFixed = false;
    bool tooltipsAllowed = false;
    bool resizable = true;
    bool showTooltipSetting = true;
    BaseAudioProcessor* processor;
    std::map<int, juce::Colour> highlightColours;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    juce::ComponentBoundsConstrainer constrainer;
    juce::PopupMenu presetMenu;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<PropertyEditor> preferencesPage;
    EditorServices services = EditorServices::standard();

private:
    // Writes the preset file (the name already ends in ".xml").
    void writePresetFile(const juce::File& file);
    // Checks a parsed preset (null: not readable as a preset), tells the user why it is refused, or
    // pushes an undo snapshot and applies it. True when applied.
    bool applyCheckedPreset(const juce::XmlElement* preset, const juce::String& refusedTitle);

    std::unique_ptr<juce::FileChooser> fileChooser;

    // Empties the notification queue on the message thread.
    class QueueDrain : public juce::Timer
    {
    public:
        explicit QueueDrain(ProcessorUI& ui) : owner(ui) {}
        void timerCallback() override;

    private:
        ProcessorUI& owner;
    };

    void notify(const NotificationQueue::Entry& entry);
    void drainNotifications();
    void setDimension(int id, const Variant& value);
    // The parameter's name, or empty when the index has no valid, named parameter.
    std::string parameterName(int index);

    NotificationQueue notifications { 1024 };
    QueueDrain drain { *this };
};
} // namespace quen::audio
