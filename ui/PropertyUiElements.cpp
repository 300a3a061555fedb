/*
 * Implements the rows of a property page, each tying one control to one property. refresh moves
 * the stored value into the control; apply reads the control and hands a Variant to store, which
 * writes only real changes. The propertyvalues functions convert between Variants and text and
 * decide when two values are equal. A choice in a combo box is also reported to the page at once,
 * before it is applied. Buttons stand apart: they run a function and store nothing.
 */
#include "ui/PropertyUiElements.h"

#include "ui/IconButton.h"
#include "ui/PropertyEditor.h"

#include <typeinfo>

namespace propertyvalues
{
// Values are equal only if their types are too: int 1 and bool true differ. An empty Variant
// equals nothing, not even another empty one; that test comes first because the holders are
// dereferenced next.
bool sameValue(const Variant& a, const Variant& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const auto& holderA = *a.getHolder();
    const auto& holderB = *b.getHolder();
    if (typeid(holderA) != typeid(holderB))
        return false;
    // The types are known to match here, so b holds a string as well and its pointer can be
    // dereferenced.
    if (const auto* text = a.getIf<juce::String>())
        return *text == *b.getIf<juce::String>();
    return a.toBinary() == b.toBinary();
}

// The text shown for a property, chosen by the type it holds. A type not listed gives empty text.
// The translated "On" must be the same word that textToValue compares with, or switches would not
// survive the round trip.
juce::String valueToText(const quen::PropertyContainer& container, int id)
{
    const Variant value = container.getVariant(id);
    if (const auto* flag = value.getIf<bool>())
        return *flag ? juce::translate("On") : juce::translate("Off");
    if (const auto* number = value.getIf<double>())
        return juce::String(*number);
    if (const auto* number = value.getIf<float>())
        return juce::String(static_cast<double>(*number));
    if (const auto* number = value.getIf<int>())
        return juce::String(*number);
    if (const auto* text = value.getIf<juce::String>())
        return *text;
    if (const auto* text = value.getIf<std::string>())
        return juce::String::fromUTF8(text->c_str());
    return {};
}

// The type the property holds now decides how the text is read; a missing property or another type
// gives an empty Variant. Numbers follow JUCE's lenient parsing: "12 dB" in an int property
// becomes 12 and "abc" becomes 0. For a bool, whatever is not "On", in any case, means false.
Variant textToValue(const quen::PropertyContainer& container, int id, const juce::String& text)
{
    if (container.hasPropertyOfType<bool>(id))
        return Variant(text.equalsIgnoreCase(juce::translate("On")));
    if (container.hasPropertyOfType<double>(id))
        return Variant(text.getDoubleValue());
    if (container.hasPropertyOfType<float>(id))
        return Variant(static_cast<float>(text.getDoubleValue()));
    if (container.hasPropertyOfType<int>(id))
        return Variant(text.getIntValue());
    if (container.hasPropertyOfType<juce::String>(id))
        return Variant(text);
    if (container.hasPropertyOfType<std::string>(id))
        return Variant(text.toStdString());
    return {};
}
} // namespace propertyvalues

// The text and id are read from representation because row has been moved from by then.
// representation must therefore stay declared ahead of those members.
BasePropertyUiElement::BasePropertyUiElement(PropertyPageComponent& owner, quen::PropertyContainer* edited,
                                             std::shared_ptr<quen::BasePropertyRepresentation> row)
    : page(owner),
      container(edited),
      representation(std::move(row)),
      labelText(juce::String::fromUTF8(representation->getLabel().c_str())),
      propertyId(representation->getPropertyId())
{
    // Button rows show their text on the button and have no label.
    if (labelText.isEmpty() || representation->getType() == quen::BasePropertyRepresentation::buttonType)
        return;
    const bool header = representation->getType() == quen::BasePropertyRepresentation::headerType;
    // Property rows get a colon, as in "UI language:", and headers do not. The plain text serves
    // as the component's name.
    label = std::make_unique<juce::Label>(labelText, header ? labelText : labelText + ":");
}

BasePropertyUiElement::~BasePropertyUiElement() = default;

// The gate through which rows write. An empty Variant means there is nothing to store, and an
// equal value is not set again. A property that does not exist yet is written in any case.
void BasePropertyUiElement::store(const Variant& value)
{
    if (container == nullptr || value.isEmpty())
        return;
    if (container->hasProperty(propertyId) && propertyvalues::sameValue(container->getVariant(propertyId), value))
        return;
    container->setProperty(propertyId, value);
}

HeaderUiElement::HeaderUiElement(PropertyPageComponent& owner, quen::PropertyContainer* edited,
                                 std::shared_ptr<quen::BasePropertyRepresentation> row)
    : BasePropertyUiElement(owner, edited, std::move(row))
{
    // A header with empty text has no label to style.
    if (label != nullptr)
        label->setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::bold));
}

MultipleChoiceUiElement::MultipleChoiceUiElement(PropertyPageComponent& owner, quen::PropertyContainer* edited,
                                                 std::shared_ptr<quen::MultipleChoiceBase> row)
    : BasePropertyUiElement(owner, edited, row), choices(std::move(row))
{
    // JUCE keeps item id 0 for "nothing selected", so option value 0 goes in as zeroValueId: for a
    // bool, false gets zeroValueId and true gets 1. No option may use zeroValueId as its own
    // value, as selectedValue would read it back as 0.
    for (const auto& option : choices->getOptions())
        if (!option.text.empty())
            comboBox.addItem(juce::String::fromUTF8(option.text.c_str()), option.value == 0 ? zeroValueId : option.value);
    comboBox.addListener(this);
}

MultipleChoiceUiElement::~MultipleChoiceUiElement()
{
    comboBox.removeListener(this);
}

// Undoes the id mapping of the constructor. With nothing selected it returns false and leaves
// value untouched.
bool MultipleChoiceUiElement::selectedValue(int& value) const
{
    const int id = comboBox.getSelectedId();
    if (id == 0)
        return false;
    value = id == zeroValueId ? 0 : id;
    return true;
}

// With nothing selected nothing is stored, so a stored value that matches no option survives a
// confirmed page.
void MultipleChoiceUiElement::apply()
{
    int value = 0;
    if (selectedValue(value))
        store(choices->makeValue(value));
}

void MultipleChoiceUiElement::refresh()
{
    if (container == nullptr)
        return;
    const int value = choices->getSelectedValue(*container);
    // The notification arrives later in comboBoxChanged, which recognises the stored value and
    // stays silent. A value without an option leaves the box with no selected item.
    comboBox.setSelectedId(value == 0 ? zeroValueId : value, juce::sendNotificationAsync);
}

void MultipleChoiceUiElement::comboBoxChanged(juce::ComboBox*)
{
    int value = 0;
    if (!selectedValue(value))
        return;
    const Variant newValue = choices->makeValue(value);
    // Keeps refreshes from being reported as user choices. A missing property does not pass this
    // test, so its default can be reported as pending.
    if (container != nullptr && container->hasProperty(propertyId) &&
        propertyvalues::sameValue(container->getVariant(propertyId), newValue))
        return;
    page.propertyValueChanged(propertyId, newValue);
}

TextEditorUiElement::TextEditorUiElement(PropertyPageComponent& owner, quen::PropertyContainer* edited,
                                         std::shared_ptr<quen::TextEditorRepresentation> row, juce::KeyListener* keyListener)
    : BasePropertyUiElement(owner, edited, row), keys(keyListener)
{
    if (row->asList)
    {
        list = std::make_unique<juce::ComboBox>();
        list->setEditableText(!row->readOnly);
        // Ids are the position in itemTexts plus one, as 0 is reserved. The suggestions "A", ""
        // and "C" give items 1 and 3, and refresh relies on this when it selects i + 1.
        int id = 1;
        for (const std::string& suggestion : row->suggestions)
        {
            if (!suggestion.empty())
                list->addItem(juce::String::fromUTF8(suggestion.c_str()), id);
            itemTexts.push_back(suggestion);
            ++id; // an empty suggestion still uses up its id
        }
    }
    else
    {
        editor = std::make_unique<juce::TextEditor>();
        editor->setReadOnly(row->readOnly);
    }
    // Has to follow the creation of the list or editor, since getControl returns whichever exists.
    if (keys != nullptr)
        getControl()->addKeyListener(keys);
}

// The key listener must still be alive here, which is why PropertyEditor clears its elements in
// its own destructor.
TextEditorUiElement::~TextEditorUiElement()
{
    if (keys != nullptr)
        getControl()->removeKeyListener(keys);
}

// Exactly one of list and editor exists, fixed by the constructor, so the result is never null.
juce::Component* TextEditorUiElement::getControl()
{
    if (list != nullptr)
        return list.get();
    return editor.get();
}

juce::String TextEditorUiElement::getText() const
{
    return list != nullptr ? list->getText() : editor->getText();
}

void TextEditorUiElement::apply()
{
    if (container == nullptr)
        return;
    // The empty Variant when the property's type cannot hold text: store leaves it untouched.
    store(propertyvalues::textToValue(*container, propertyId, getText()));
}

void TextEditorUiElement::refresh()
{
    if (container == nullptr)
        return;
    const juce::String text = propertyvalues::valueToText(*container, propertyId);
    if (editor != nullptr)
    {
        editor->setText(text, true);
        return;
    }
    // Suggestions are compared by value, not by spelling: for an int property holding 5, the
    // suggestion "05" matches too.
    const Variant stored = container->getVariant(propertyId);
    for (std::size_t i = 0; i < itemTexts.size(); ++i)
    {
        const Variant itemValue =
            propertyvalues::textToValue(*container, propertyId, juce::String::fromUTF8(itemTexts[i].c_str()));
        // Empty suggestions have a place in itemTexts but no item in the list, so they cannot be
        // selected.
        if (!itemTexts[i].empty() && propertyvalues::sameValue(itemValue, stored))
            list->setSelectedId(static_cast<int>(i) + 1, juce::dontSendNotification);
    }
    // Set last, so that the stored value is shown even when no suggestion matches it.
    list->setText(text, juce::dontSendNotification);
}

// The base receives a copy of row, not a moved one, because row->clicked is read afterwards. The
// function is copied, so changing the representation later has no effect on this button.
ButtonUiElement::ButtonUiElement(PropertyPageComponent& owner, quen::PropertyContainer* edited,
                                 std::shared_ptr<quen::ButtonRepresentation> row)
    : BasePropertyUiElement(owner, edited, row), button(std::make_unique<IconButton>()), clicked(row->clicked)
{
    // The base makes no label for button rows, so the text goes on the button itself.
    button->setIconText(labelText);
    button->addListener(this);
}

ButtonUiElement::~ButtonUiElement()
{
    button->removeListener(this);
}

// As this row has a control but no label, layoutRows puts it at the right end of the preceding
// row's control.
juce::Component* ButtonUiElement::getControl()
{
    return button.get();
}

// Acts at the moment of the click and does not wait for applyChanges, so Cancel does not take it
// back.
void ButtonUiElement::buttonClicked(juce::Button*)
{
    // A row made without a function ignores its clicks.
    if (clicked)
        clicked();
}
