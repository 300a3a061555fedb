#pragma once

// Descriptions of the rows of a property page (PropertyEditor.h): what kind of row a property gets,
// its label and, for choices, its options. They hold no JUCE types, so processors can describe
// rows of their own.
//
//     using quen::editing::UILanguage;
//     rows.push_back(std::make_shared<quen::HeaderRepresentation>("User Interface Settings"));
//     rows.push_back(std::make_shared<quen::MultipleChoiceRepresentation<UILanguage>>(
//         4099, "UI language", std::vector<std::pair<std::string, UILanguage>> {{"English (US)", UILanguage::english}}));
//
// Labels and option texts are shown as given: the code that builds the rows translates them.
//
// Threading: none; representations are made and read on the message thread.

#include "framework/PropertyContainer.h"
#include "framework/Variant.h"

#include <functional>
#include <list>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

namespace quen
{
class BasePropertyRepresentation
{
public:
    // Row kinds, as getType returns them.
    enum Type
    {
        textType = 0,
        textListType = 1, // a text row as well
        multipleChoiceType = 2,
        buttonType = 3,
        headerType = 4,
    };

    BasePropertyRepresentation(int id, std::string labelText) : propertyId(id), label(std::move(labelText)) {}
    virtual ~BasePropertyRepresentation() = default;
    virtual int getType() const = 0;

    int getPropertyId() const { return propertyId; } // -1 for rows without a property
    const std::string& getLabel() const { return label; }

private:
    int propertyId;
    std::string label;
};

class HeaderRepresentation : public BasePropertyRepresentation
{
public:
    explicit HeaderRepresentation(std::string labelText) : BasePropertyRepresentation(-1, std::move(labelText)) {}
    int getType() const override { return headerType; }
};

// A choice among options, each a text and an integer value.
class MultipleChoiceBase : public BasePropertyRepresentation
{
public:
    struct Option
    {
        std::string text;
        int value = 0;
    };

    MultipleChoiceBase(int id, std::string labelText) : BasePropertyRepresentation(id, std::move(labelText)) {}
    int getType() const override { return multipleChoiceType; }

    // The property value of an option's value.
    virtual Variant makeValue(int value) const = 0;
    // The option value that the container's property stands for (the default's when it is missing
    // or of another type).
    virtual int getSelectedValue(const PropertyContainer& container) const = 0;

    // In display order.
    const std::vector<Option>& getOptions() const { return options; }

protected:
    std::vector<Option> options;
};

// A choice over a type stored as its integer: bool (false 0, true 1) or quen::editing::UILanguage.
template <typename T>
class MultipleChoiceRepresentation : public MultipleChoiceBase
{
public:
    MultipleChoiceRepresentation(int id, std::string labelText, const std::vector<std::pair<std::string, T>>& choices)
        : MultipleChoiceBase(id, std::move(labelText))
    {
        for (const auto& [text, value] : choices)
            options.push_back({text, static_cast<int>(value)});
    }

    Variant makeValue(int value) const override
    {
        if constexpr (std::is_same_v<T, bool>)
            return Variant(value != 0);
        else
            return Variant(static_cast<T>(value));
    }

    int getSelectedValue(const PropertyContainer& container) const override
    {
        return static_cast<int>(container.getProperty(getPropertyId(), T{}));
    }
};

// A row of editable (or read-only) text; with asList the suggestions are offered in a list.
class TextEditorRepresentation : public BasePropertyRepresentation
{
public:
    TextEditorRepresentation(int id, std::string labelText, bool isReadOnly = false,
                             std::list<std::string> suggestionTexts = {}, bool offerAsList = false)
        : BasePropertyRepresentation(id, std::move(labelText)),
          readOnly(isReadOnly),
          suggestions(std::move(suggestionTexts)),
          asList(offerAsList)
    {
    }
    int getType() const override { return asList ? textListType : textType; }

    bool readOnly;
    std::list<std::string> suggestions;
    bool asList;
};

// A button that runs a function; it stores nothing.
class ButtonRepresentation : public BasePropertyRepresentation
{
public:
    ButtonRepresentation(std::string labelText, std::function<void()> onClick)
        : BasePropertyRepresentation(-1, std::move(labelText)), clicked(std::move(onClick))
    {
    }
    int getType() const override { return buttonType; }

    std::function<void()> clicked; // may be empty: the click is then ignored
};
} // namespace quen
