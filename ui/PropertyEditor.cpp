/*
 * Turns row descriptions into controls, arranges them and carries values between them and a
 * property container. Each description becomes a UI element that first reads the container;
 * layoutRows then places its label and control. Until the user confirms, choices reach only the
 * page listeners. applyChanges has the elements write to the container, and a change in the
 * container comes back through propertyChanged, which refreshes the rows concerned. Buttons, keys
 * and the window's close request all end in close, where the display mode decides what happens.
 */
#include "ui/PropertyEditor.h"

#include "ui/BaseTheme.h"

#include <algorithm>

// Passes a pending choice to the listeners without touching the container. The list is walked
// directly, so a listener must not remove itself from within the callback.
void PropertyPageComponent::propertyValueChanged(int id, const Variant& value)
{
    for (PageListener* listener : pageListeners)
        listener->pendingChange(*this, id, value);
}

// Listeners are not owned and must be removed before they die. One added twice is called twice,
// and a single removePageListener drops both entries.
void PropertyPageComponent::addPageListener(PageListener* listener)
{
    pageListeners.push_back(listener);
}

void PropertyPageComponent::removePageListener(PageListener* listener)
{
    pageListeners.remove(listener);
}

PropertyEditor::PropertyEditor(const juce::String& name, quen::PropertyContainer* edited)
    : PropertyPageComponent(name), container(edited)
{
    // A page without a container is allowed; its rows then have nothing to read from or write to.
    if (container != nullptr)
        container->addListener(this);
    if (autoSize)
        setSize(600, 100);

    okButton.setButtonText(juce::translate("OK"));
    okButton.setTooltip(juce::translate("Applies changes and closes window"));
    cancelButton.setButtonText(juce::translate("Cancel"));
    cancelButton.setTooltip(juce::translate("Closes window without applying any changes"));
    applyButton.setButtonText(juce::translate("Apply"));
    applyButton.setTooltip(juce::translate("Applies changes"));
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);
    addChildComponent(applyButton);
    for (juce::TextButton* button : {&okButton, &cancelButton, &applyButton})
        button->addListener(this);

    setOpaque(true);
    // The page is its own key listener exactly while the display mode is not embedded. It starts
    // in hideOnClose, hence this call; setDisplayMode and the destructor keep the pairing.
    addKeyListener(this);
    resized();
}

PropertyEditor::~PropertyEditor()
{
    if (displayMode != embedded)
        removeKeyListener(this);
    if (container != nullptr)
        container->removeListener(this);
    for (juce::TextButton* button : {&okButton, &cancelButton, &applyButton})
        button->removeListener(this);
    // Cleared here, while the page is still whole: text rows hold it as their key listener and
    // deregister it from their controls as they are destroyed.
    elements.clear();
}

// Creates the element that fits the representation's type. If the type is unknown, or the object
// is not of the class its type promises, element stays null and no row is added.
void PropertyEditor::addElement(const std::shared_ptr<quen::BasePropertyRepresentation>& representation)
{
    using Type = quen::BasePropertyRepresentation::Type;
    std::shared_ptr<BasePropertyUiElement> element;
    switch (representation->getType())
    {
    case Type::textType:
    case Type::textListType:
        // Both text kinds share one element class. The page is passed as key listener too, so that
        // Return and Escape reach keyPressed while the text control has the focus.
        if (auto text = std::dynamic_pointer_cast<quen::TextEditorRepresentation>(representation))
            element = std::make_shared<TextEditorUiElement>(*this, container, text, this);
        break;
    case Type::multipleChoiceType:
        if (auto choice = std::dynamic_pointer_cast<quen::MultipleChoiceBase>(representation))
            element = std::make_shared<MultipleChoiceUiElement>(*this, container, choice);
        break;
    case Type::buttonType:
        if (auto button = std::dynamic_pointer_cast<quen::ButtonRepresentation>(representation))
            element = std::make_shared<ButtonUiElement>(*this, container, button);
        break;
    case Type::headerType:
        element = std::make_shared<HeaderUiElement>(*this, container, representation);
        break;
    default:
        break;
    }
    if (element == nullptr)
        return;

    // Either part may be missing: a header has no control, a button row no label.
    if (juce::Component* control = element->getControl())
        addAndMakeVisible(control);
    if (juce::Label* label = element->getLabel())
        addAndMakeVisible(label);
    // The row shows the stored value at once, so that confirming an untouched page stores nothing.
    element->refresh();
    elements.push_back(std::move(element));
}

void PropertyEditor::addRepresentation(const std::shared_ptr<quen::BasePropertyRepresentation>& representation)
{
    if (representation == nullptr)
        return;
    addElement(representation);
    layoutRows();
}

void PropertyEditor::addRepresentations(const std::vector<std::shared_ptr<quen::BasePropertyRepresentation>>& representations)
{
    for (const auto& representation : representations)
        if (representation != nullptr)
            addElement(representation);
    // One layout after the whole batch, rather than one per row as with addRepresentation.
    layoutRows();
}

void PropertyEditor::clearRepresentations()
{
    // Controls and labels are detached before the elements are released. getElements hands out
    // shared pointers, so an element can outlive this call, and its control must not remain on the
    // page.
    for (const auto& element : elements)
    {
        if (juce::Component* control = element->getControl())
            removeChildComponent(control);
        if (juce::Label* label = element->getLabel())
            removeChildComponent(label);
    }
    elements.clear();
    layoutRows();
}

void PropertyEditor::disableAutoSize()
{
    autoSize = false;
    layoutRows();
}

// Only a switch into or out of embedded touches the key listener; setting the same mode twice
// neither adds nor removes it again.
void PropertyEditor::setDisplayMode(int mode)
{
    if (mode == embedded && displayMode != embedded)
        removeKeyListener(this);
    else if (mode != embedded && displayMode == embedded)
        addKeyListener(this);
    displayMode = mode;
    repaint();
}

// Places the rows from top to bottom; y is the top of the next row. With a header and one 24 pixel
// choice, the header sits at 16, the choice at 56, and y ends at 88. Heights come from the
// controls' current height, at least 24, so a repeated layout keeps them.
void PropertyEditor::layoutRows()
{
    const int width = getWidth();
    int y = 16;
    juce::Component* previousControl = nullptr;
    for (const auto& element : elements)
    {
        juce::Label* label = element->getLabel();
        juce::Component* control = element->getControl();
        if (label != nullptr && control == nullptr)
        {
            label->setBounds(16, y, width, 32);
            y += 40;
            // A header ends the previous row, so a button after it does not squeeze into a control
            // above the header.
            previousControl = nullptr;
        }
        else if (label != nullptr)
        {
            const int height = std::max(24, control->getHeight());
            label->setBounds(16, y, 224, height);
            control->setBounds(240, y, width - 256, height);
            y += height + 8;
            previousControl = control;
        }
        else if (control != nullptr && previousControl != nullptr)
        {
            // A control without a label takes the right end of the control before it, and y stays
            // put. At page width 600 that control spans 240 to 584: the button gets 552 to 584 and
            // the control shrinks to 304, leaving an 8 pixel gap. A second button would go left of
            // the first, at 512. The min calls keep widths from going negative: 36 splits into 32
            // for the button, 4 of gap and 0.
            const juce::Rectangle<int> shared = previousControl->getBounds();
            const int w = shared.getWidth();
            const int m = std::min(w, 32);
            control->setBounds(shared.getX() + w - m, shared.getY(), m, shared.getHeight());
            previousControl->setSize(w - m - std::min(8, w - m), shared.getHeight());
        }
        else if (control != nullptr)
        {
            control->setBounds(width - 48, y, 32, std::max(24, control->getHeight()));
        }
        // Neither label nor control (a header without text): no row.
    }
    // The extra 48 pixels hold the button strip, which embedded pages do without. With y at 88 the
    // page is 136 high and the buttons start at 92.
    if (autoSize)
        setSize(600, displayMode == embedded ? y : y + 48);
}

void PropertyEditor::applyChanges()
{
    for (const auto& element : elements)
        element->apply();
    // Told only after the last row has been stored, so listeners find the container complete.
    for (PageListener* listener : pageListeners)
        listener->changesApplied(*this, container);
}

void PropertyEditor::propertyValueChanged(int id, const Variant& value)
{
    PropertyPageComponent::propertyValueChanged(id, value);
}

// The value passed in is ignored, since refresh reads the container again. A choice not yet
// applied in such a row is replaced by the stored value.
void PropertyEditor::propertyChanged(int id, const Variant&)
{
    for (const auto& element : elements)
        if (element->getPropertyId() == id)
            element->refresh();
}

void PropertyEditor::paint(juce::Graphics& g)
{
    if (displayMode == embedded)
        return;
    if (BaseTheme* theme = BaseTheme::of(*this))
        theme->drawPanelBackground(g, getWidth(), getHeight());
}

// Moves only the buttons. Rows take their width in layoutRows, which has to run again after a
// change of width.
void PropertyEditor::resized()
{
    const int y = getHeight() - 44;
    okButton.setBounds(16, y, 96, 28);
    cancelButton.setBounds(120, y, 96, 28);
    applyButton.setBounds(224, y, 96, 28);
}

void PropertyEditor::userTriedToCloseWindow()
{
    close(CloseReason::cancelled);
}

void PropertyEditor::buttonClicked(juce::Button* button)
{
    if (button == &applyButton)
    {
        applyChanges();
    }
    else if (button == &okButton)
    {
        // Applied before closing, so whoever waits for the modal result finds the new values in
        // the container.
        applyChanges();
        close(CloseReason::confirmed);
    }
    else if (button == &cancelButton)
    {
        close(CloseReason::cancelled);
    }
}

bool PropertyEditor::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    const bool plain = !key.getModifiers().isAnyModifierKeyDown();
    if (key.getKeyCode() == juce::KeyPress::returnKey && plain)
    {
        applyChanges();
        close(CloseReason::confirmed);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain)
    {
        close(CloseReason::cancelled);
        return true;
    }
    // Other keys are reported as unhandled, so typing in the text rows goes on as usual.
    return false;
}

void PropertyEditor::close(CloseReason reason)
{
    if (displayMode == hideOnClose)
        setVisible(false);
    else if (displayMode == modal)
        exitModalState(reason == CloseReason::confirmed ? 1 : 2);
}
