// The property editor: row layout, what OK, Cancel and Apply store, pending changes, keys, and
// the page's pixels.
#include "tests/ui/UiTestSupport.h"
#include "ui/IconButton.h"
#include "ui/PropertyEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using quen::editing::UILanguage;
using Rows = std::vector<std::shared_ptr<quen::BasePropertyRepresentation>>;

// The ids serve both as the key in the PropertyContainer and as the id of the row that edits it.
// textId is stored as int, double, float, bool, string or UILanguage in different tests, because
// the type of the stored value decides how a text row reads what was typed.
constexpr int tooltipsId = 4098;
constexpr int languageId = 4099;
constexpr int textId = 100;

// Counts the container's notifications per id.
struct ContainerRecorder : quen::PropertyContainer::Listener
{
    // Registers itself for as long as it lives, so it must be declared after the container it
    // observes: locals are destroyed in reverse order, and the destructor still calls the
    // container. Values set before this point are not counted.
    explicit ContainerRecorder(quen::PropertyContainer& observed) : container(observed) { container.addListener(this); }
    ~ContainerRecorder() override { container.removeListener(this); }
    // An id gets an entry here on its first notification, so an empty map means that no property
    // changed at all.
    void propertyChanged(int id, const Variant&) override { ++count[id]; }

    quen::PropertyContainer& container;
    std::map<int, int> count;
};

// Records what a page reports before and after confirmation.
struct PageRecorder : PropertyPageComponent::PageListener
{
    // Keeps every report in order, so a test can check the number of reports as well as the id and
    // value of each.
    void pendingChange(PropertyPageComponent&, int id, const Variant& value) override { pending.emplace_back(id, value); }
    void changesApplied(PropertyPageComponent&, quen::PropertyContainer*) override { ++applied; }

    std::vector<std::pair<int, Variant>> pending;
    int applied = 0;
};

// French is deliberately not among the options: tests store it to see what a row does with a value
// it cannot show.
std::shared_ptr<quen::MultipleChoiceRepresentation<UILanguage>> languageRow()
{
    return std::make_shared<quen::MultipleChoiceRepresentation<UILanguage>>(
        languageId, "UI language",
        std::vector<std::pair<std::string, UILanguage>> {{"English (US)", UILanguage::english}, {"German (DE)", UILanguage::german}});
}

// The option "No" has the value 0, which makes this row the test for the special id that pick()
// uses.
std::shared_ptr<quen::MultipleChoiceRepresentation<bool>> tooltipsRow()
{
    return std::make_shared<quen::MultipleChoiceRepresentation<bool>>(
        tooltipsId, "Show tooltips", std::vector<std::pair<std::string, bool>> {{"No", false}, {"Yes", true}});
}

// With asList the row's control is a combo box filled from the suggestions, otherwise a plain text
// editor. type() handles both.
std::shared_ptr<quen::TextEditorRepresentation> textRow(bool asList = false, std::list<std::string> suggestions = {})
{
    return std::make_shared<quen::TextEditorRepresentation>(textId, "Name", false, std::move(suggestions), asList);
}

MultipleChoiceUiElement& choiceElement(PropertyEditor& page, std::size_t row)
{
    // A wrong row index or a row of another kind throws here, through at() or the reference cast,
    // so the test fails at once instead of working on the wrong control.
    return dynamic_cast<MultipleChoiceUiElement&>(*page.getElements().at(row));
}

TextEditorUiElement& textElement(PropertyEditor& page, std::size_t row)
{
    return dynamic_cast<TextEditorUiElement&>(*page.getElements().at(row));
}

// What the user does on the page: picks a choice (by option value) or types a text.
void pick(PropertyEditor& page, std::size_t row, int value)
{
    // A juce::ComboBox uses id 0 for "nothing selected", so an option whose value is 0, such as
    // false or English, sits under zeroValueId. pick(page, 0, 0) on the tooltips row therefore
    // selects "No" and does not clear the box. The synchronous notification lets the page react
    // before pick() returns, so callers can check pending changes directly.
    choiceElement(page, row).getComboBox().setSelectedId(value == 0 ? MultipleChoiceUiElement::zeroValueId : value,
                                                         juce::sendNotificationSync);
}

void type(PropertyEditor& page, std::size_t row, const juce::String& text)
{
    // The list's text is set without a notification. The "text list" case thus depends on the page
    // reading the control when it confirms, not on having heard of the edit. A control of any
    // other kind is left as it is.
    auto* control = page.getElements().at(row)->getControl();
    if (auto* editor = dynamic_cast<juce::TextEditor*>(control))
        editor->setText(text);
    else if (auto* list = dynamic_cast<juce::ComboBox*>(control))
        list->setText(text, juce::dontSendNotification);
}

void click(juce::Button& button)
{
    button.triggerClick(); // delivered as a message, as a real click
    // Without this the click would still be waiting in the queue when the caller checks its
    // effect.
    uitest::pumpMessages();
}
} // namespace

TEST(PropertyEditor, HeaderAndTwoChoiceRowsAreLaidOutAndSizeThePage)
{
    quen::PropertyContainer settings;
    PropertyEditor page("Preferences", &settings);
    page.addRepresentations({std::make_shared<quen::HeaderRepresentation>("User Interface Settings"), languageRow(), tooltipsRow()});

    ASSERT_EQ(page.getElements().size(), 3u);
    // Rows start 16 pixels from the top and are followed by a gap of 8: the header of height 32
    // puts the next row at 16 + 32 + 8 = 56, and a row of height 24 puts the one after it at 56 +
    // 24 + 8 = 88.
    EXPECT_EQ(page.getElements()[0]->getLabel()->getBounds(), juce::Rectangle<int>(16, 16, 600, 32));
    EXPECT_EQ(page.getElements()[0]->getLabel()->getText(), "User Interface Settings");
    EXPECT_EQ(page.getElements()[1]->getLabel()->getBounds(), juce::Rectangle<int>(16, 56, 224, 24));
    EXPECT_EQ(page.getElements()[1]->getLabel()->getText(), "UI language:");
    EXPECT_EQ(page.getElements()[1]->getControl()->getBounds(), juce::Rectangle<int>(240, 56, 344, 24));
    EXPECT_EQ(page.getElements()[2]->getControl()->getBounds(), juce::Rectangle<int>(240, 88, 344, 24));
    // The height is the top margin, the rows with their gaps and 48 pixels for the buttons: 16 +
    // 40 + 32 + 32 + 48 = 168.
    EXPECT_EQ(page.getBounds(), juce::Rectangle<int>(0, 0, 600, 168));

    // Buttons are placed from the bottom edge, 168 - 44 = 124. Cancel follows after the OK
    // button's 96 pixels and a gap of 8, at 16 + 96 + 8 = 120.
    EXPECT_EQ(page.getOkButton().getBounds(), juce::Rectangle<int>(16, 124, 96, 28));
    EXPECT_EQ(page.getCancelButton().getBounds(), juce::Rectangle<int>(120, 124, 96, 28));
    EXPECT_TRUE(page.getOkButton().isVisible());
    EXPECT_FALSE(page.getApplyButton().isVisible());
    EXPECT_EQ(page.getOkButton().getButtonText(), "OK");
    EXPECT_EQ(page.getCancelButton().getTooltip(), "Closes window without applying any changes");

    // Auto-size off: the page keeps the size it is given.
    page.disableAutoSize();
    page.setSize(700, 500);
    page.layoutRows();
    EXPECT_EQ(page.getBounds(), juce::Rectangle<int>(0, 0, 700, 500));
    // A control starts at 240 and ends 16 before the right edge, so it is 256 narrower than the
    // page: 344 at a width of 600, 444 at 700.
    EXPECT_EQ(page.getElements()[1]->getControl()->getWidth(), 700 - 256);
    EXPECT_EQ(page.getOkButton().getY(), 500 - 44);
}

TEST(PropertyEditor, ButtonRowsShareTheRowBeforeOrStandAlone)
{
    // Declared before the pages, since the button's function holds a reference to it.
    int clicks = 0;
    const auto button = std::make_shared<quen::ButtonRepresentation>(juce::String::charToString(0xf002).toStdString(),
                                                                     [&clicks] { ++clicks; });
    quen::PropertyContainer settings;
    settings.setProperty(textId, std::string("abc"));

    PropertyEditor page("page", &settings);
    page.addRepresentations({textRow(), button});
    // The button takes the last 32 pixels of the text control, which shrinks by 40.
    EXPECT_EQ(page.getElements()[0]->getControl()->getBounds(), juce::Rectangle<int>(240, 16, 304, 24));
    // The button ends where the text control used to end, at 584. The text control now ends at 240
    // + 304 = 544, which leaves a gap of 8 before 552.
    EXPECT_EQ(page.getElements()[1]->getControl()->getBounds(), juce::Rectangle<int>(552, 16, 32, 24));
    EXPECT_EQ(page.getElements()[1]->getLabel(), nullptr);
    // Two elements but a single row of 32, because the button adds no height of its own.
    EXPECT_EQ(page.getHeight(), 16 + 32 + 48);

    click(dynamic_cast<ButtonUiElement&>(*page.getElements()[1]).getButton());
    EXPECT_EQ(clicks, 1);

    // First on a page, or after a header: at the right edge, without moving the rows after it.
    PropertyEditor alone("page", &settings);
    // The same button representation is given to a second page while the first still exists. Each
    // page builds its own element from it, with its own position.
    alone.addRepresentations({std::make_shared<quen::HeaderRepresentation>("Tools"), button, textRow()});
    EXPECT_EQ(alone.getElements()[1]->getControl()->getBounds(), juce::Rectangle<int>(552, 56, 32, 24));
    // The text row starts at the same y as the button, 56, and keeps its full width of 344, as a
    // button narrows the row before it and not the one after.
    EXPECT_EQ(alone.getElements()[2]->getControl()->getBounds(), juce::Rectangle<int>(240, 56, 344, 24));
}

TEST(PropertyEditor, ButtonRowWithoutAFunctionIgnoresClicks)
{
    quen::PropertyContainer settings;
    PropertyEditor page("page", &settings);
    page.addRepresentation(std::make_shared<quen::ButtonRepresentation>("x", nullptr));
    // Attached after the row was added, so that it hears just what the two clicks cause.
    // Confirming a page that holds nothing but a button must not notify either.
    ContainerRecorder recorder(settings);
    click(dynamic_cast<ButtonUiElement&>(*page.getElements()[0]).getButton());
    click(page.getOkButton());
    EXPECT_TRUE(recorder.count.empty());
}

TEST(PropertyEditor, RowsThatCannotBeShownAreNotAdded)
{
    // A representation with a type the page has no element for. Adding it must leave no null
    // entry, since callers go through getElements() and dereference each one.
    struct Unknown : quen::BasePropertyRepresentation
    {
        Unknown() : BasePropertyRepresentation(7, "Unknown") {}
        int getType() const override { return 9; }
    };
    quen::PropertyContainer settings;
    PropertyEditor page("page", &settings);
    page.addRepresentation(std::make_shared<Unknown>());
    page.addRepresentation(nullptr);
    EXPECT_TRUE(page.getElements().empty());

    // A header without text has neither label nor control: it takes no room.
    page.addRepresentations({std::make_shared<quen::HeaderRepresentation>(""), tooltipsRow()});
    // The header without text still counts as element 0, so the tooltips row is element 1, yet it
    // sits at the top margin of 16 as if it were first.
    EXPECT_EQ(page.getElements()[1]->getControl()->getY(), 16);
    page.clearRepresentations();
    EXPECT_TRUE(page.getElements().empty());
    // Clearing has to take the rows' labels and controls off the page as well as empty the list.
    // The Apply button counts as a child although it is hidden.
    EXPECT_EQ(page.getNumChildComponents(), 3); // the three buttons
    // The page shrinks back to the top margin and the button area, 16 + 48 = 64.
    EXPECT_EQ(page.getHeight(), 16 + 48);
}

// Each kind of row through OK, Cancel and Apply: what the container holds afterwards, how often its
// listeners heard about it, and whether the page is still shown.
TEST(PropertyEditor, EachKindOfRowThroughOkCancelAndApply)
{
    struct Case
    {
        const char* what;
        // A factory and not a finished row, so that every combination of case and action starts
        // with a fresh representation.
        std::function<std::shared_ptr<quen::BasePropertyRepresentation>()> row;
        int id;
        Variant initial;                          // empty: the property is missing
        std::function<void(PropertyEditor&)> edit; // null: the user changes nothing
        Variant confirmed;                        // what OK and Apply leave; empty: as initial
    };
    // Makes the variant hold a std::string. juce::String has cases of its own, because a text row
    // has to store the type it found.
    const auto stdText = [](const char* text) { return Variant(std::string(text)); };
    // For text rows the type of the initial value steers the conversion: "42" over an int 5 gives
    // the int 42, "12ab" gives 12, and "on" over a bool gives true. A missing property can be
    // created by a choice row, whose options carry typed values, but not by a text row. In "picked
    // back" the user ends on the stored value, which must count as no change.
    const Case cases[] = {
        {"choice bool, changed", tooltipsRow, tooltipsId, Variant(true), [](auto& p) { pick(p, 0, 0); }, Variant(false)},
        {"choice bool, untouched", tooltipsRow, tooltipsId, Variant(true), nullptr, {}},
        {"choice bool, picked back", tooltipsRow, tooltipsId, Variant(true),
         [](auto& p) { pick(p, 0, 0); pick(p, 0, 1); }, {}},
        {"choice bool, missing value shows option 0", tooltipsRow, tooltipsId, {}, [](auto& p) { pick(p, 0, 1); }, Variant(true)},
        {"choice language, changed", languageRow, languageId, Variant(UILanguage::german),
         [](auto& p) { pick(p, 0, 0); }, Variant(UILanguage::english)},
        {"choice language, not offered, untouched", languageRow, languageId, Variant(UILanguage::french), nullptr, {}},
        {"text int", [] { return textRow(); }, textId, Variant(5), [](auto& p) { type(p, 0, "42"); }, Variant(42)},
        {"text int, leading number", [] { return textRow(); }, textId, Variant(5), [](auto& p) { type(p, 0, "12ab"); }, Variant(12)},
        {"text int, untouched", [] { return textRow(); }, textId, Variant(5), nullptr, {}},
        {"text double", [] { return textRow(); }, textId, Variant(0.5), [](auto& p) { type(p, 0, "2.25"); }, Variant(2.25)},
        {"text float", [] { return textRow(); }, textId, Variant(0.5f), [](auto& p) { type(p, 0, "-1.5"); }, Variant(-1.5f)},
        {"text bool", [] { return textRow(); }, textId, Variant(false), [](auto& p) { type(p, 0, "on"); }, Variant(true)},
        {"text std::string", [] { return textRow(); }, textId, stdText("old"), [](auto& p) { type(p, 0, "new"); }, stdText("new")},
        {"text juce::String", [] { return textRow(); }, textId, Variant(juce::String("old")),
         [](auto& p) { type(p, 0, "neu"); }, Variant(juce::String("neu"))},
        {"text juce::String, untouched", [] { return textRow(); }, textId, Variant(juce::String("old")), nullptr, {}},
        {"text list", [] { return textRow(true, {"alpha", "", "gamma"}); }, textId, stdText("alpha"),
         [](auto& p) { type(p, 0, "gamma"); }, stdText("gamma")},
        // A language cannot be written as text: the row shows nothing and stores nothing.
        {"text on a language", [] { return textRow(); }, textId, Variant(UILanguage::german),
         [](auto& p) { type(p, 0, "English"); }, {}},
        {"text on a missing property", [] { return textRow(); }, textId, {}, [](auto& p) { type(p, 0, "7"); }, {}},
    };

    enum class Action
    {
        ok,
        cancel,
        apply
    };
    for (const Case& c : cases)
        for (Action action : {Action::ok, Action::cancel, Action::apply})
        {
            SCOPED_TRACE(std::string(c.what) + (action == Action::ok ? ", OK" : action == Action::cancel ? ", Cancel" : ", Apply"));
            quen::PropertyContainer settings;
            if (!c.initial.isEmpty())
                settings.setProperty(c.id, c.initial);
            PropertyEditor page("page", &settings);
            // A juce::Component starts out invisible, so without this the check for a hidden page
            // would pass even if OK did nothing.
            page.setVisible(true);
            page.addRepresentation(c.row());
            uitest::pumpMessages(); // the row's own asynchronous change notice
            // Attached after the initial value is set and the queue is drained, so the count
            // covers the edit and the confirmation alone.
            ContainerRecorder recorder(settings);
            if (c.edit)
                c.edit(page);

            // Apply is hidden in this display mode, but triggerClick() works on a button that is
            // not visible.
            click(action == Action::ok ? page.getOkButton() : action == Action::cancel ? page.getCancelButton() : page.getApplyButton());

            // For "text int", OK and Apply expect 42 and one notification, Cancel expects 5 and
            // none. For "text int, untouched" the confirmed value is empty, so all three actions
            // expect the initial 5 and no notification.
            const bool stores = action != Action::cancel && !c.confirmed.isEmpty();
            const Variant expected = stores ? c.confirmed : c.initial;
            if (expected.isEmpty())
            {
                // Neither cancelling nor confirming without a storable value may create the
                // property, not even with a default.
                EXPECT_FALSE(settings.hasProperty(c.id));
            }
            else
            {
                EXPECT_TRUE(propertyvalues::sameValue(settings.getVariant(c.id), expected))
                    << settings.getVariant(c.id).toString() << " instead of " << expected.toString();
            }
            // Exactly one notification per stored change: an edit must not reach the container
            // before the confirmation, and an unchanged value must not be written again. Reading
            // an id that was never reported yields 0.
            EXPECT_EQ(recorder.count[c.id], stores ? 1 : 0);
            // OK and Cancel both hide the page in the default display mode, while Apply leaves it
            // open for further edits.
            EXPECT_EQ(page.isVisible(), action == Action::apply);
        }
}

// The language box has nothing selected here. If OK stored every row and not just the changed
// ones, French would be replaced although the user touched only the tooltips row.
TEST(PropertyEditor, UserOfAnUnofferedLanguageKeepsItWhenConfirmingAnotherRow)
{
    quen::PropertyContainer settings;
    settings.setProperty(languageId, UILanguage::french);
    settings.setProperty(tooltipsId, true);
    PropertyEditor page("page", &settings);
    page.addRepresentations({languageRow(), tooltipsRow()});
    uitest::pumpMessages();

    EXPECT_EQ(choiceElement(page, 0).getComboBox().getSelectedId(), 0); // French is not offered
    pick(page, 1, 0);
    click(page.getOkButton());

    EXPECT_EQ(settings.getProperty<UILanguage>(languageId), UILanguage::french);
    // The fallback of true is the opposite of the expected value, so a missing property would fail
    // this check.
    EXPECT_FALSE(settings.getProperty(tooltipsId, true));
}

TEST(PropertyEditor, RowsShowTheContainersValueFromTheStartAndFollowItsChanges)
{
    quen::PropertyContainer settings;
    settings.setProperty(languageId, UILanguage::german);
    settings.setProperty(textId, 0.25);
    PropertyEditor page("page", &settings);
    page.addRepresentations({languageRow(), tooltipsRow(), textRow()});

    EXPECT_EQ(choiceElement(page, 0).getComboBox().getText(), "German (DE)");
    EXPECT_EQ(choiceElement(page, 1).getComboBox().getText(), "No"); // missing: the option of value 0
    EXPECT_EQ(textElement(page, 2).getText(), "0.25");

    // Changed elsewhere while the page is open.
    settings.setProperty(tooltipsId, true);
    settings.setProperty(textId, 3.5);
    // No messages are pumped after the container changes, so the rows have to follow within
    // setProperty() itself.
    EXPECT_EQ(choiceElement(page, 1).getComboBox().getText(), "Yes");
    EXPECT_EQ(textElement(page, 2).getText(), "3.5");

    // The property changes its type here, from double to bool, and the row must switch its way of
    // writing the value too.
    settings.setProperty(textId, true);
    EXPECT_EQ(textElement(page, 2).getText(), "On");
}

TEST(PropertyEditor, TextListSelectsTheSuggestionOfTheStoredValue)
{
    quen::PropertyContainer settings;
    // Stored as an int, so the row has to match it by its text. Item ids would mislead: the
    // suggestion "2" has id 3.
    settings.setProperty(textId, 2);
    PropertyEditor page("page", &settings);
    page.addRepresentation(textRow(true, {"1", "", "2", "3"}));
    auto& list = dynamic_cast<juce::ComboBox&>(*page.getElements()[0]->getControl());
    // Ids follow the position in the suggestions, counted from 1, and an empty one is skipped: "1"
    // gets id 1, "2" gets 3 and "3" gets 4.
    EXPECT_EQ(list.getNumItems(), 3);
    EXPECT_EQ(list.getItemId(1), 3); // the empty suggestion used up id 2
    EXPECT_EQ(list.getText(), "2");
}

TEST(PropertyEditor, PendingChangesAreReportedOnlyWhenTheyDiffer)
{
    quen::PropertyContainer settings;
    settings.setProperty(languageId, UILanguage::german);
    PropertyEditor page("page", &settings);
    PageRecorder recorder;
    // Added before the row, so that a report caused by building the row and showing its first
    // value would be caught. The pump that follows gives a delayed one time to arrive.
    page.addPageListener(&recorder);
    page.addRepresentation(languageRow());
    uitest::pumpMessages();
    EXPECT_TRUE(recorder.pending.empty()); // showing the stored value is no change

    pick(page, 0, static_cast<int>(UILanguage::german));
    EXPECT_TRUE(recorder.pending.empty());

    pick(page, 0, 0);
    ASSERT_EQ(recorder.pending.size(), 1u);
    EXPECT_EQ(recorder.pending[0].first, languageId);
    // The report carries the option's typed value, not the combo box id, which for English is
    // zeroValueId.
    EXPECT_EQ(recorder.pending[0].second.get<UILanguage>(), UILanguage::english);
    EXPECT_EQ(settings.getProperty<UILanguage>(languageId), UILanguage::german); // not before confirmation

    click(page.getApplyButton());
    EXPECT_EQ(recorder.applied, 1);
    EXPECT_EQ(settings.getProperty<UILanguage>(languageId), UILanguage::english);
    // The recorder is declared after the page and so is destroyed before it. The page must not
    // keep a pointer to it.
    page.removePageListener(&recorder);
}

TEST(PropertyEditor, KeysAndTheCloseButton)
{
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        // What keyPressed() returns: false leaves the key for other components to handle. Return
        // and Escape count only without modifiers.
        bool handled;
        bool applied;
        bool hidden;
    };
    const juce::ModifierKeys none;
    const Case cases[] = {
        {"Return", juce::KeyPress(juce::KeyPress::returnKey, none, 0), true, true, true},
        {"Escape", juce::KeyPress(juce::KeyPress::escapeKey, none, 0), true, false, true},
        {"Shift+Escape", juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false, false, false},
        {"Ctrl+Return", juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), false, false, false},
        {"Alt+Return", juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0), false, false, false},
        {"Space", juce::KeyPress(juce::KeyPress::spaceKey, none, 0), false, false, false},
    };
    // A shown page whose tooltip row has a change picked but not applied.
    struct PickedPage
    {
        // The stored value is false and the picked one true, so the property itself tells later
        // whether the change was applied.
        PickedPage()
        {
            settings.setProperty(tooltipsId, false);
            page.setVisible(true);
            page.addRepresentation(tooltipsRow());
            pick(page, 0, 1);
        }
        // Must stay before the page: members are built in this order and destroyed in reverse, and
        // the page holds a pointer to the container.
        quen::PropertyContainer settings;
        PropertyEditor page { "page", &settings };
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PickedPage picked;
        EXPECT_EQ(picked.page.keyPressed(c.key, &picked.page), c.handled);
        // Applying turns the stored false into true, so the value can be compared directly with
        // the flag of the case.
        EXPECT_EQ(picked.settings.getProperty(tooltipsId, false), c.applied);
        EXPECT_EQ(picked.page.isVisible(), !c.hidden);
    }

    PickedPage picked;
    // The window's close button acts like Cancel: the page is hidden and the picked change is
    // dropped.
    picked.page.userTriedToCloseWindow();
    EXPECT_FALSE(picked.page.isVisible());
    EXPECT_FALSE(picked.settings.getProperty(tooltipsId, true));
}

TEST(PropertyEditor, ModalPageEndsWithOneWhenConfirmedAndTwoOtherwise)
{
    struct Case
    {
        const char* what;
        std::function<void(PropertyEditor&)> close;
        int result;
    };
    const Case cases[] = {
        {"OK", [](auto& page) { click(page.getOkButton()); }, 1},
        {"Return", [](auto& page) { page.keyPressed(juce::KeyPress(juce::KeyPress::returnKey), &page); }, 1},
        {"Cancel", [](auto& page) { click(page.getCancelButton()); }, 2},
        {"Escape", [](auto& page) { page.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), &page); }, 2},
        {"close button", [](auto& page) { page.userTriedToCloseWindow(); }, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        quen::PropertyContainer settings;
        PropertyEditor page("page", &settings);
        page.setDisplayMode(PropertyEditor::modal);
        page.setVisible(true);
        // A value that no way of closing produces, so the wait below can tell that the callback
        // has run.
        int result = -1;
        page.enterModalState(false, juce::ModalCallbackFunction::create([&result](int r) { result = r; }));
        c.close(page);
        // JUCE calls the modal callback from the message loop, not from within the call that ends
        // the modal state, so the result is not there yet when close() returns.
        ASSERT_TRUE(uitest::pumpUntil([&] { return result != -1; }));
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(page.isCurrentlyModal());
        // Unlike in the default mode, the page ends its modal state but does not hide itself.
        EXPECT_TRUE(page.isVisible());
    }
}

TEST(PropertyEditor, EmbeddedPageStaysShownAndDrawsNoBackground)
{
    // Declared before the page, which refers to it without owning it, so it outlives the page.
    uitest::TestTheme theme;
    quen::PropertyContainer settings;
    PropertyEditor page("page", &settings);
    page.setLookAndFeel(&theme);
    page.setVisible(true);
    page.setDisplayMode(PropertyEditor::embedded);
    page.addRepresentation(tooltipsRow());
    // One row gives 16 + 32 = 48. The 48 pixels that other modes add for the buttons are left out.
    EXPECT_EQ(page.getHeight(), 16 + 32); // no room for the buttons
    // The button can still be triggered in code though it has no room. Neither it nor Escape may
    // hide a page that is part of another component.
    click(page.getOkButton());
    EXPECT_TRUE(page.isVisible());
    page.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), &page);
    EXPECT_TRUE(page.isVisible());

    const juce::Image image = uitest::snapshot(page);
    // The corner lies in the margin left of and above the first row, where nothing but a
    // background could draw the panel colour.
    EXPECT_EQ(uitest::countPixels(image, {0, 0, 16, 16}, juce::Colour(uitest::TestTheme::panel), 0), 0);
    page.setLookAndFeel(nullptr);
}

TEST(PropertyEditor, PageDrawsItsBackgroundAndRows)
{
    uitest::TestTheme theme;
    // Gives the labels a known text colour that can be counted in the snapshot below.
    theme.setColour(juce::Label::textColourId, juce::Colour(uitest::TestTheme::foreground));
    quen::PropertyContainer settings;
    settings.setProperty(languageId, UILanguage::german);
    settings.setProperty(textId, std::string("Studio A"));
    PropertyEditor page("page", &settings);
    page.setLookAndFeel(&theme);
    page.addRepresentations({std::make_shared<quen::HeaderRepresentation>("User Interface Settings"), languageRow(),
                             tooltipsRow(), textRow()});

    const juce::Image image = uitest::snapshot(page);
    uitest::saveScreenshot(image, "property-page");
    const juce::Colour panel(uitest::TestTheme::panel);
    const juce::Colour foreground(uitest::TestTheme::foreground);
    // Background in the theme's panel colour, away from the rows.
    EXPECT_EQ(uitest::countPixels(image, {0, 0, 600, 12}, panel, 0), 600 * 12);
    // Each row's label draws text in the label colour; each control draws in its own area.
    for (const auto& element : page.getElements())
    {
        const juce::Label* label = element->getLabel();
        ASSERT_NE(label, nullptr);
        SCOPED_TRACE(label->getText());
        // A low bound is enough to show that text was drawn, without depending on the font's exact
        // shapes.
        EXPECT_GT(uitest::countPixels(image, label->getBounds(), foreground, 60), 5);
        // The header has a label but no control, so this part applies to the other three rows.
        if (const juce::Component* control = element->getControl())
        {
            // A control that drew nothing would leave its whole area in the panel colour. For 344
            // x 24 pixels, fewer than 4128 of the 8256 may still have it.
            EXPECT_LT(uitest::countPixels(image, control->getBounds(), panel, 0), control->getWidth() * control->getHeight() / 2);
        }
    }
    page.setLookAndFeel(nullptr);
}
