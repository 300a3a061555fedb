#pragma once

// The preferences page: rows for properties of a quen::PropertyContainer, with OK, Cancel (and a
// hidden Apply) button. A row shows the container's value; the user's choices are written into the
// container only when the changes are applied (OK, Apply, Return), and only where a row's value
// differs from the stored one.
//
//     PropertyEditor page(juce::translate("Preferences"), &settings);
//     page.disableAutoSize();
//     page.setBounds(0, 40, 600, 400);
//     page.addRepresentations(rows);   // rows from PropertyRepresentations.h
//
// Layout: rows from y 16, labels at x 16 (224 wide), controls at x 240 up to 16 pixels from the
// right edge, 8 pixels between rows; a header row takes 40 pixels; a button row after a row with a
// control takes the last 32 pixels of that control. The buttons sit 44 pixels above the bottom.
//
// Closing (OK, Cancel, Return, Escape, the window's close button) depends on the display mode:
// 0 hides the page, 1 ends its modal state (1 after OK or Return, 2 otherwise), 2 does nothing.
//
// Threading: message thread only.

#include "ui/PropertyRepresentations.h"
#include "ui/PropertyUiElements.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <list>
#include <memory>
#include <vector>

// The base of property pages.
class PropertyPageComponent : public juce::Component
{
public:
    // Hears a page's changes: a choice the user made before confirming, and confirmed changes.
    class PageListener
    {
    public:
        virtual ~PageListener() = default;
        virtual void pendingChange(PropertyPageComponent& page, int id, const Variant& value) = 0;
        virtual void changesApplied(PropertyPageComponent& page, quen::PropertyContainer* container) = 0;
    };

    using juce::Component::Component;

    virtual void applyChanges() {}
    // A row's value changed on the page (not yet in the container).
    virtual void propertyValueChanged(int id, const Variant& value);

    void addPageListener(PageListener* listener);
    void removePageListener(PageListener* listener);

protected:
    std::list<PageListener*> pageListeners;
};

class PropertyEditor : public PropertyPageComponent,
                       public juce::Button::Listener,
                       public juce::KeyListener,
                       public quen::PropertyContainer::Listener
{
public:
    enum DisplayMode
    {
        hideOnClose = 0,
        modal = 1,
        embedded = 2,
    };

    // With a container, the page listens to it and shows its changes at once.
    PropertyEditor(const juce::String& name, quen::PropertyContainer* container);
    ~PropertyEditor() override;

    // Adds the row of a representation (a type not in BasePropertyRepresentation::Type adds none)
    // showing the container's current value, and lays the rows out.
    void addRepresentation(const std::shared_ptr<quen::BasePropertyRepresentation>& representation);
    void addRepresentations(const std::vector<std::shared_ptr<quen::BasePropertyRepresentation>>& representations);
    void clearRepresentations();
    void disableAutoSize();
    void setDisplayMode(int mode);
    int getDisplayMode() const { return displayMode; }
    void layoutRows();

    // Every row's apply, in order, then the page listeners.
    void applyChanges() override;
    void propertyValueChanged(int id, const Variant& value) override;

    const std::vector<std::shared_ptr<BasePropertyUiElement>>& getElements() const { return elements; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    juce::TextButton& getApplyButton() { return applyButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void userTriedToCloseWindow() override;

    // OK and Apply apply the changes, OK and Cancel close the page.
    void buttonClicked(juce::Button* button) override;
    // Return (no shift, control or alt) applies and closes, Escape closes; both count as handled.
    using juce::Component::keyPressed;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    // The container changed: rows of that id show the new value.
    void propertyChanged(int id, const Variant& value) override;

private:
    enum class CloseReason
    {
        confirmed,
        cancelled
    };

    void addElement(const std::shared_ptr<quen::BasePropertyRepresentation>& representation);
    void close(CloseReason reason);

    std::vector<std::shared_ptr<BasePropertyUiElement>> elements;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    juce::TextButton applyButton;
    quen::PropertyContainer* container;
    int displayMode = hideOnClose;
    bool autoSize = true;
};
