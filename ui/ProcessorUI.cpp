/*
 * Keeps an editor in step with its processor. Notifications pass through notify, which posts a
 * message on the message thread and otherwise queues an entry for the timer; both routes end in
 * parameterChanged(index, value) or updateFromProcessor. Settings run through propertyChanged,
 * which resizes, remakes the tooltip window, stores the language or forwards the id to the
 * processor. Size flows both ways: resized stores the live size as properties, and setDimension
 * turns a stored size into a resize. Parameters and controls are matched by name prefix alone.
 */
#include "ui/ProcessorUI.h"

#include "framework/ProcessorSettingsManager.h"
#include "framework/Translation.h"
#include "ui/BaseTheme.h"

#include <algorithm>

namespace quen::audio
{
namespace
{
constexpr int drainIntervalMs = 15;

juce::String fromUtf8(const std::string& text)
{
    // The bytes are decoded explicitly because juce::String's plain char constructor expects
    // ASCII, and a name with an umlaut would come out wrong.
    return juce::String::fromUTF8(text.c_str());
}

editing::UILanguage processWideLanguage()
{
    return getGlobalProperties().getProperty<editing::UILanguage>(editing::uiLanguagePropertyId);
}
} // namespace

void ProcessorUI::QueueDrain::timerCallback()
{
    owner.drainNotifications();
}

ProcessorUI::ProcessorUI(BaseAudioProcessor* audioProcessor) : processor(audioProcessor)
{
    // JUCE makes a listener's weak reference when it is first needed, without a lock. Making it
    // here, on the message thread, means no post ever has to.
    const juce::WeakReference<juce::MessageListener> reference(this);

    setName(fromUtf8(processor->getName()));

    // Must exist before the first setSize, since resized uses it without a null check.
    resizer = std::make_unique<juce::ResizableCornerComponent>(this, &constrainer);
    addAndMakeVisible(*resizer);

    if (!hasProperty(widthId))
        setProperty(widthId, 0);
    if (!hasProperty(heightId))
        setProperty(heightId, 0);
    if (!hasProperty(enableTooltipsId))
        setProperty(enableTooltipsId, true);
    // Written unconditionally, unlike the settings above. As it equals the process-wide value,
    // propertyChanged finds no difference and shows no notice.
    setProperty(languageId, processWideLanguage());

    // From here other threads may call notify, so the weak reference above has to be made first.
    processor->addListener(this);

    // Only the starting set: a subclass can add languages, as addSettingsProperties reads the set
    // when it builds the rows.
    offeredLanguages.insert(editing::UILanguage::english);
    offeredLanguages.insert(editing::UILanguage::german);

    drain.startTimer(drainIntervalMs);
}

ProcessorUI::~ProcessorUI()
{
    preferencesPage.reset();
    // From here on no notification runs or starts on any thread.
    processor->removeListener(this);
    // Entries still queued are dropped. The subclass part is already gone here, and replaying them
    // would end in the pure virtual updateFromProcessor.
    drain.stopTimer();
    tooltipWindow.reset();
}

void ProcessorUI::parameterChanged(int, float)
{
    updateFromProcessor();
}

void ProcessorUI::addSettingsProperties(Representations& rows)
{
    using editing::translate;
    using editing::UILanguage;
    rows.push_back(std::make_shared<HeaderRepresentation>(translate("User Interface Settings")));

    // Translated below, from the table.
    const std::pair<const char*, UILanguage> languages[] = {
        {NEEDS_TRANS("English (US)"), UILanguage::english},
        {NEEDS_TRANS("German (DE)"), UILanguage::german},
        {NEEDS_TRANS("French (FR)"), UILanguage::french},
        {NEEDS_TRANS("Spanish (ES)"), UILanguage::spanish},
        {NEEDS_TRANS("Italian (IT)"), UILanguage::italian},
        {NEEDS_TRANS("Japanese (JP)"), UILanguage::japanese},
        {NEEDS_TRANS("Simplified Chinese (ZH-HANS)"), UILanguage::simplifiedChinese},
        {NEEDS_TRANS("Traditional Chinese (ZH-HANT)"), UILanguage::traditionalChinese},
    };
    std::vector<std::pair<std::string, UILanguage>> choices;
    // Rows follow the table's order, not the set's. With the two languages from the constructor,
    // the choices are English, then German.
    for (const auto& [text, language] : languages)
        if (offeredLanguages.contains(language))
            choices.emplace_back(translate(text), language);
    rows.push_back(std::make_shared<MultipleChoiceRepresentation<UILanguage>>(languageId, translate("UI language"), choices));

    // Hides the row only; the setting keeps its effect and getPersistentSettings still lists it.
    if (showTooltipSetting)
        rows.push_back(std::make_shared<MultipleChoiceRepresentation<bool>>(
            enableTooltipsId, translate("Show tooltips"),
            std::vector<std::pair<std::string, bool>> {{translate("No"), false}, {translate("Yes"), true}}));
}

void ProcessorUI::getPersistentSettings(PersistentSettings& settings)
{
    if (resizable)
    {
        settings.emplace_back("Width", widthId);
        settings.emplace_back("Height", heightId);
    }
    // The language is not listed, because its lasting value lives in the global properties and the
    // constructor copies it from there.
    settings.emplace_back("EnableTooltips", enableTooltipsId);
}

std::string ProcessorUI::parameterName(int index)
{
    if (index < 0 || !processor->hasParameter(index))
        return {};
    const ParameterInfo info = processor->getParameterInfo(index);
    return info.valid ? info.name : std::string();
}

int ProcessorUI::getControlParameterIndex(juce::Component& control)
{
    const std::string controlName = control.getName().toStdString();
    const int count = processor->getNumParameters();
    // Searches upwards, so the lowest index wins: with "Gain" at 0 and "Gain 2" at 1, a control
    // named "Gain 2" yields 0.
    for (int index = 0; index < count; ++index)
    {
        // An empty name would match every control.
        const std::string name = parameterName(index);
        if (!name.empty() && controlName.starts_with(name))
            return index;
    }
    return -1;
}

void ProcessorUI::setControlHighlight(int parameterIndex, bool highlighted, juce::Colour colour)
{
    const std::string name = parameterName(parameterIndex);
    if (name.empty())
        return;

    // Recorded even if no child matches below, so getHighlightColours also covers parameters
    // without a direct child control.
    if (highlighted)
        highlightColours[parameterIndex] = colour;
    else
        highlightColours.erase(parameterIndex);

    juce::LookAndFeel& theme = getLookAndFeel();
    // Un-highlighting sets the theme's present colour on the control instead of removing the
    // override, so a later theme change does not show there by itself. The isColourSpecified test
    // comes first because findColour asserts on an id the theme lacks; opaque black stands in.
    const auto paint = [&](juce::Component& control, int colourId) {
        if (highlighted)
            control.setColour(colourId, colour);
        else
            control.setColour(colourId, theme.isColourSpecified(colourId) ? theme.findColour(colourId)
                                                                          : juce::Colour(0xff000000u));
    };
    for (juce::Component* child : getChildren())
    {
        if (!child->getName().toStdString().starts_with(name))
            continue;
        if (dynamic_cast<juce::Slider*>(child) != nullptr)
        {
            paint(*child, juce::Slider::rotarySliderFillColourId);
        }
        else if (dynamic_cast<juce::ToggleButton*>(child) != nullptr)
        {
            paint(*child, juce::ToggleButton::textColourId);
        }
        else if (dynamic_cast<juce::TextButton*>(child) != nullptr)
        {
            // A text button picks one of these two colours by its toggle state, so both are set.
            paint(*child, juce::TextButton::textColourOnId);
            paint(*child, juce::TextButton::textColourOffId);
        }
    }
}

void ProcessorUI::paintBackground(juce::Graphics& g, int width, int height)
{
    if (BaseTheme* theme = BaseTheme::of(*this))
        theme->drawPanelBackground(g, width, height);
}

void ProcessorUI::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // The first layout fixes the lower limit: after a first setSize(400, 300), the constrainer
    // goes no smaller than 400 by 300. The maximum is raised if it lies below that.
    if (!minimumSizeFixed)
    {
        constrainer.setMinimumSize(width, height);
        constrainer.setMaximumSize(std::max(width, constrainer.getMaximumWidth()),
                                   std::max(height, constrainer.getMaximumHeight()));
        minimumSizeFixed = true;
    }
    // The page leaves the top 40 pixels free: a height of 300 gives it 260, and a height under 40
    // gives it 0.
    if (preferencesPage != nullptr)
        preferencesPage->setBounds(0, 40, width, std::max(height - 40, 0));
    // These writes come back through setDimension, which asks for the size the component already
    // has, so setSize triggers no further resized.
    setProperty(widthId, width);
    setProperty(heightId, height);
    resizer->setBounds(width - 16, height - 16, 16, 16);
}

double ProcessorUI::getSampleRate()
{
    const ChannelFormat input = processor->getInputFormat();
    return input.sampleRate > 0.0 ? input.sampleRate : 48000.0;
}

quen::ProcessorSettingsManager* ProcessorUI::getSettingsManager()
{
    return dynamic_cast<quen::ProcessorSettingsManager*>(processor);
}

void ProcessorUI::disableResizing()
{
    resizable = false;
    resizer->setVisible(false);
}

void ProcessorUI::parameterChanged(int index, float value, const void* source)
{
    // Compares with the UI's own address. A change written by a ProcessorParameterSlider carries
    // the slider as its source, so it passes this test and comes back as a notification.
    if (source == this)
        return;
    notify({NotificationQueue::Kind::parameter, index, value});
}

void ProcessorUI::stateLoaded()
{
    notify({NotificationQueue::Kind::state, 0, 0.0f});
}

void ProcessorUI::formatsChanged(const ChannelFormat&, const ChannelFormat&)
{
    notify({NotificationQueue::Kind::state, 0, 0.0f});
}

// The two routes keep no order between them: a queued change may arrive after a message posted
// later. The base parameterChanged is unaffected, as it ignores the value passed and refreshes
// everything.
void ProcessorUI::notify(const NotificationQueue::Entry& entry)
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        // No allocation, lock or wait here: the timer picks it up.
        notifications.push(entry);
        return;
    }
    if (entry.kind == NotificationQueue::Kind::parameter)
        postMessage(new ParameterChangeMessage(entry.index, entry.value));
    else
        postMessage(new juce::Message());
}

void ProcessorUI::drainNotifications()
{
    while (const auto entry = notifications.pop())
    {
        if (entry->kind == NotificationQueue::Kind::parameter)
            parameterChanged(entry->index, entry->value);
        else
            updateFromProcessor();
    }
    // Checked after the loop, so the full refresh comes last and older replayed values cannot
    // overwrite it.
    if (notifications.takeOverflow())
        updateFromProcessor();
}

void ProcessorUI::handleMessage(const juce::Message& message)
{
    if (const auto* change = dynamic_cast<const ParameterChangeMessage*>(&message))
        parameterChanged(change->index, change->value);
    else
        updateFromProcessor();
}

// A value that is not an int falls back to the current size, then the limits apply: with a minimum
// width of 400, a stored 250 becomes 400. The outer max lets the minimum win if the maximum is
// lower. The other dimension is taken from the live component, not from its property.
void ProcessorUI::setDimension(int id, const Variant& value)
{
    if (!resizable)
        return;
    const bool width = id == widthId;
    const int current = width ? getWidth() : getHeight();
    const int* stored = value.getIf<int>();
    int size = stored != nullptr ? *stored : current;
    const int minimum = width ? constrainer.getMinimumWidth() : constrainer.getMinimumHeight();
    const int maximum = width ? constrainer.getMaximumWidth() : constrainer.getMaximumHeight();
    size = std::min(std::max(size, minimum), std::max(maximum, minimum));
    if (width)
        setSize(size, getHeight());
    else
        setSize(getWidth(), size);
}

void ProcessorUI::propertyChanged(int id, const Variant& value)
{
    if (id == widthId || id == heightId)
    {
        setDimension(id, value);
    }
    else if (id == enableTooltipsId)
    {
        // Read before the old window goes, so a wrong type throws and leaves that window in place.
        const bool enabled = value.get<bool>();
        // Dropped first, so the old and new windows never exist together.
        tooltipWindow.reset();
        if (tooltipsAllowed && enabled)
            tooltipWindow = std::make_unique<juce::TooltipWindow>(this);
    }
    else if (id == languageId)
    {
        const auto language = value.get<editing::UILanguage>();
        // Choosing the language already in force neither shows the notice nor writes the global
        // property.
        if (language != processWideLanguage())
        {
            showLanguageChangedNotice();
            getGlobalProperties().setProperty(editing::uiLanguagePropertyId, language);
        }
    }
    else if (id >= firstProcessorPropertyId)
    {
        // Ids from 4100 to 8191 match no branch and have no effect here.
        processor->setProperty(id, value);
    }
}

void ProcessorUI::showLanguageChangedNotice()
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, juce::translate("Language changed"),
                                           juce::translate("The language will be changed when you restart your host application."),
                                           juce::translate("OK"), this);
}
} // namespace quen::audio
