#pragma once

// The rows of a property page: each turns one representation (PropertyRepresentations.h) into a
// label and a control, shows the container's value and stores the row's value when the page's
// changes are applied.
//
// A row shows the container's current value from the moment it is made, and apply stores only
// what changed: a choice row with no selection (its property holds a value that none of its
// options has) and a text row whose property's type cannot hold text leave the property as it is.
//
// Threading: message thread only.

#include "ui/PropertyRepresentations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class IconButton;
class PropertyPageComponent;

namespace propertyvalues
{
// True when both hold a value of one type with the same content (byte form; text for
// juce::String, whose byte form is empty). Two empty values are not the same.
bool sameValue(const Variant& a, const Variant& b);

// The text of the container's property id, by the type it holds: bool as the translations of
// "On"/"Off", numbers as JUCE writes them, texts as they are; empty for any other type.
juce::String valueToText(const quen::PropertyContainer& container, int id);
// The value of text in the type the container holds under id (JUCE's number reading: a leading
// number, else 0), or the empty Variant when that type cannot hold text.
Variant textToValue(const quen::PropertyContainer& container, int id, const juce::String& text);
} // namespace propertyvalues

class BasePropertyUiElement
{
public:
    BasePropertyUiElement(PropertyPageComponent& page, quen::PropertyContainer* container,
                          std::shared_ptr<quen::BasePropertyRepresentation> representation);
    virtual ~BasePropertyUiElement();

    virtual juce::Component* getControl() { return nullptr; }
    virtual juce::Label* getLabel() { return label.get(); }
    // Stores the row's value into the container when it differs from the stored one.
    virtual void apply() {}
    // Shows the container's value.
    virtual void refresh() {}

    int getPropertyId() const { return propertyId; }
    const juce::String& getLabelText() const { return labelText; }

protected:
    // Stores value unless it is empty or the container already holds the same.
    void store(const Variant& value);

    PropertyPageComponent& page;
    quen::PropertyContainer* container;
    std::shared_ptr<quen::BasePropertyRepresentation> representation;
    juce::String labelText;
    std::unique_ptr<juce::Label> label; // only when labelText is not empty, and never on button rows
    int propertyId;
};

class HeaderUiElement : public BasePropertyUiElement
{
public:
    HeaderUiElement(PropertyPageComponent& page, quen::PropertyContainer* container,
                    std::shared_ptr<quen::BasePropertyRepresentation> representation);
};

class MultipleChoiceUiElement : public BasePropertyUiElement, private juce::ComboBox::Listener
{
public:
    // A combo box cannot have item id 0: option value 0 gets this id.
    static constexpr int zeroValueId = 2147483647;

    MultipleChoiceUiElement(PropertyPageComponent& page, quen::PropertyContainer* container,
                            std::shared_ptr<quen::MultipleChoiceBase> representation);
    ~MultipleChoiceUiElement() override;

    juce::Component* getControl() override { return &comboBox; }
    juce::ComboBox& getComboBox() { return comboBox; }
    void apply() override;
    void refresh() override;

private:
    void comboBoxChanged(juce::ComboBox*) override;
    // The selected option's value, or false when nothing is selected.
    bool selectedValue(int& value) const;

    std::shared_ptr<quen::MultipleChoiceBase> choices;
    juce::ComboBox comboBox;
};

class TextEditorUiElement : public BasePropertyUiElement
{
public:
    TextEditorUiElement(PropertyPageComponent& page, quen::PropertyContainer* container,
                        std::shared_ptr<quen::TextEditorRepresentation> representation, juce::KeyListener* keys);
    ~TextEditorUiElement() override;

    juce::Component* getControl() override;
    juce::String getText() const;
    void apply() override;
    void refresh() override;

private:
    juce::KeyListener* keys;
    std::unique_ptr<juce::TextEditor> editor;  // without a list
    std::unique_ptr<juce::ComboBox> list;      // with one
    std::vector<std::string> itemTexts;        // by item id - 1
};

class ButtonUiElement : public BasePropertyUiElement, private juce::Button::Listener
{
public:
    ButtonUiElement(PropertyPageComponent& page, quen::PropertyContainer* container,
                    std::shared_ptr<quen::ButtonRepresentation> representation);
    ~ButtonUiElement() override;

    juce::Component* getControl() override;
    juce::Label* getLabel() override { return nullptr; }
    IconButton& getButton() { return *button; }

private:
    void buttonClicked(juce::Button*) override;

    std::unique_ptr<IconButton> button;
    std::function<void()> clicked;
};
