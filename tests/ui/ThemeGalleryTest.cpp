// Screenshots of every control family in both themes, written to the build folder for a person to
// look at (tests/ui/screenshots/<theme>_<family>.png). They are not compared pixel for pixel; the
// pixels that the themes fix are probed in the themes' own tests.
#include "tests/ui/DecimalsProcessor.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Axis.h"
#include "ui/DarkTheme.h"
#include "ui/IconButton.h"
#include "ui/ProcessorParameterSlider.h"
#include "ui/Resources.h"
#include "ui/SteelTheme.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <memory>
#include <vector>

namespace
{
// A panel painted by its theme, holding the components of one family.
class Board : public juce::Component
{
public:
    using Painter = std::function<void(juce::Graphics&, BaseTheme&)>;

    // The theme is borrowed, so it must outlive the board. It is set on the board itself, and
    // children added later find it by climbing to their parent.
    Board(BaseTheme& boardTheme, int width, int height) : theme(boardTheme)
    {
        setLookAndFeel(&theme);
        setSize(width, height);
    }
    ~Board() override
    {
        // The children go first, so that clearing the look-and-feel does not send a change through
        // them and switch them to the default one for a moment.
        children.clear();
        setLookAndFeel(nullptr);
    }

    // Builds a T from args, places it in board coordinates and keeps ownership in children. The
    // returned reference stays valid until the board is destroyed: when the vector grows it moves
    // the pointers, not the components.
    template <typename T, typename... Args>
    T& add(juce::Rectangle<int> bounds, Args&&... args)
    {
        auto child = std::make_unique<T>(std::forward<Args>(args)...);
        child->setBounds(bounds);
        addAndMakeVisible(*child);
        T& result = *child;
        children.push_back(std::move(child));
        return result;
    }

    // Optional extra drawing for what a theme paints without a component, such as headers and
    // menus. Left empty, only the panel and the children appear.
    Painter painter;

    void paint(juce::Graphics& g) override
    {
        // The panel goes down first, then the painter's drawing. JUCE paints the child components
        // after this method, so they end up on top of both.
        theme.drawPanelBackground(g, getWidth(), getHeight());
        if (painter)
            painter(g, theme);
    }

private:
    BaseTheme& theme;
    std::vector<std::unique_ptr<juce::Component>> children;
};

juce::String glyph(juce::juce_wchar c)
{
    return juce::String::charToString(c);
}

void buttons(Board& b)
{
    b.add<juce::TextButton>({10, 10, 90, 24}, "Normal");
    auto& on = b.add<juce::TextButton>({110, 10, 90, 24}, "On");
    on.setToggleState(true, juce::dontSendNotification);
    b.add<juce::TextButton>({210, 10, 90, 24}, "Disabled").setEnabled(false);
    const char* names[] = {"A", "Copy", "B"};
    const int edges[] = {juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                         juce::Button::ConnectedOnLeft};
    // The three buttons start at x = 10, 50 and 90 and are 40 wide, so they touch. The middle one
    // is flagged as connected on both sides and the outer ones on their inner side only, which
    // lets the theme draw one joined strip.
    for (int i = 0; i < 3; ++i)
        b.add<juce::TextButton>({10 + 40 * i, 50, 40, 24}, names[i]).setConnectedEdges(edges[i]);
    auto& undo = b.add<IconButton>({150, 50, 90, 24}, "undoButton");
    undo.setDrawable(quen::resources::createDrawable(quen::resources::undoSvg));
    undo.setButtonText("Undo");
    undo.setStyle(3);
    auto& search = b.add<IconButton>({250, 50, 30, 24}, "searchPresetButton");
    search.setIconText(glyph(quen::resources::glyphs::search));
    auto& power = b.add<IconButton>({290, 50, 30, 24}, "power");
    power.setIconText(glyph(quen::resources::glyphs::power));
    power.setStyle(IconButton::flat);
}

void toggles(Board& b)
{
    const struct
    {
        const char* text;
        bool on, enabled;
        int group;
    } rows[] = {{"Option off", false, true, 0}, {"Option on", true, true, 0}, {"Disabled on", true, false, 0},
                {"Radio on", true, true, 1},     {"Radio off", false, true, 1}};
    for (int i = 0; i < 5; ++i)
    {
        // Three toggles to a row: i = 4 gives column 1 and row 1, so x = 140 and y = 40.
        auto& t = b.add<juce::ToggleButton>({10 + (i % 3) * 130, 10 + (i / 3) * 30, 120, 24}, rows[i].text);
        // The group is set before the state, because switching on a button in a radio group
        // switches off the others in it. Group 0 means no group, which is why "Option on" and
        // "Disabled on" can both stay on.
        t.setRadioGroupId(rows[i].group);
        t.setToggleState(rows[i].on, juce::dontSendNotification);
        t.setEnabled(rows[i].enabled);
    }
    for (int i = 0; i < 3; ++i)
    {
        // Toggles without text, to show the bare box: off, on, and disabled while off.
        auto& t = b.add<juce::ToggleButton>({10 + 40 * i, 75, 30, 24});
        t.setToggleState(i == 1, juce::dontSendNotification);
        t.setEnabled(i != 2);
    }
}

void comboBoxes(Board& b)
{
    for (int i = 0; i < 2; ++i)
    {
        auto& box = b.add<juce::ComboBox>({10 + 170 * i, 20, 150, 24});
        box.addItem("Voice", 1);
        box.addItem("Other", 2);
        // Item ids start at 1 because JUCE keeps 0 for "nothing selected". The first box shows
        // "Voice" and is enabled; the second shows "Other" and is disabled.
        box.setSelectedId(1 + i, juce::dontSendNotification);
        box.setEnabled(i == 0);
    }
}

void sliders(Board& b, uitest::DecimalsProcessor& processor)
{
    for (int i = 0; i < 3; ++i)
    {
        auto& rotary = b.add<juce::Slider>({10 + 90 * i, 10, 88, 80}, juce::Slider::RotaryVerticalDrag,
                                           juce::Slider::TextBoxBelow);
        rotary.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 54, 20);
        // The range must come before the value: a slider starts with JUCE's default range of 0 to
        // 10, which would clamp the later values. They are 5, 50 and 95, so the knobs stand near
        // the start, in the middle and near the end, the last one disabled.
        rotary.setRange(0.0, 100.0, 1.0);
        rotary.setValue(i * 45.0 + 5.0);
        rotary.setEnabled(i != 2);
    }
    auto& bound = b.add<ProcessorParameterSlider>({280, 10, 88, 80}, "Level");
    bound.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    bound.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 54, 20);
    // The processor belongs to the test and outlives every board, so this slider is destroyed
    // while its parameter still exists.
    bound.attachToParameter(&processor, 0);
    // No range is set on the linear sliders, so JUCE's default of 0 to 10 applies: this thumb
    // stands at 30 % of the track, the pair below at 20 % and 70 %, and the vertical one at 60 %.
    b.add<juce::Slider>({10, 100, 250, 40}, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox).setValue(3.0);
    auto& two = b.add<juce::Slider>({10, 140, 250, 40}, juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    two.setMinAndMaxValues(2.0, 7.0);
    b.add<juce::Slider>({380, 10, 40, 170}, juce::Slider::LinearVertical, juce::Slider::NoTextBox).setValue(6.0);
}

void groups(Board& b)
{
    b.add<juce::GroupComponent>({10, 10, 250, 110}, "groupComponent", "Reverb estimation");
    // The toggle is a sibling of the group, not its child, so its bounds are board coordinates.
    // Being added later, it is drawn in front of the frame.
    b.add<juce::ToggleButton>({25, 50, 150, 24}, "Estimate").setToggleState(true, juce::dontSendNotification);
}

void scrollBars(Board& b)
{
    auto& vertical = b.add<juce::ScrollBar>({10, 10, 20, 150}, true);
    // Limits come first, since the current range is constrained to them. The second argument of
    // setCurrentRange is a size, not an end: this thumb covers 20 to 50, the horizontal one 50 to
    // 90.
    vertical.setRangeLimits(0.0, 100.0);
    vertical.setCurrentRange(20.0, 30.0);
    auto& horizontal = b.add<juce::ScrollBar>({40, 140, 250, 20}, false);
    horizontal.setRangeLimits(0.0, 100.0);
    horizontal.setCurrentRange(50.0, 40.0);
}

void axes(Board& b)
{
    auto& level = b.add<Axis>({0, 0, 44, 220}, "spectrumAxis");
    level.setRange(-80.0, 0.0);
    level.setTitle("Spectral level (dB)");
    auto& emphasis = b.add<Axis>({356, 0, 44, 220}, "emphasisAxis");
    emphasis.setPosition(Axis::right);
    emphasis.setRange(-8.0, 8.0);
    emphasis.setTitle("Emphasis filter (dB)");
    // The vertical axes leave x = 44 to 356 between them. This one spans 27 to 373, so it reaches
    // 17 pixels past that gap on either side.
    auto& frequency = b.add<Axis>({27, 220, 346, 42}, "horizontalAxis");
    frequency.setPosition(Axis::bottom);
    frequency.setValueMapping(std::make_shared<quen::LogarithmicValueMapping>());
    // A logarithmic scale has no place for zero, so the lower limit has to be positive.
    frequency.setRange(20.0, 24000.0);
    frequency.setTitle("Frequency (Hz)");
}

void header(Board& b)
{
    // The lambda runs at paint time, after this function has returned, so it captures nothing and
    // uses only its arguments.
    b.painter = [](juce::Graphics& g, BaseTheme& theme) {
        theme.drawProcessorHeader(g, 420, 40, 400, "Reclarus 3", {}, juce::Colour(0x00000000u));
        // Restores the origin when the painter ends. The second header is shifted to y = 50 and is
        // 40 high, so it ends exactly at the board's height of 90.
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(0, 50);
        theme.drawProcessorHeader(g, 420, 40, 330, "Reclarus 3", "Track 1", juce::Colour(0x00000000u));
    };
}

void tableHeader(Board& b)
{
    auto& table = b.add<juce::TableHeaderComponent>({10, 10, 400, 24});
    table.addColumn("Preset", 1, 200, 30);
    table.addColumn("Category", 2, 120, 30);
    table.addColumn("Author", 3, 80, 30);
    // Sorting by column id 1, forwards, makes the theme draw its sort mark on "Preset". The widths
    // 200, 120 and 80 add up to the header's 400.
    table.setSortColumnId(1, true);
}

void progressBars(Board& b)
{
    // ProgressBar keeps a reference to this value and reads it later, so it has to outlive the
    // function; a plain local would dangle by the time the board is painted.
    static double progress = 0.4;
    auto& bar = b.add<juce::ProgressBar>({10, 10, 300, 24}, progress);
    bar.setTextToDisplay("Learning");
}

void menus(Board& b)
{
    b.painter = [](juce::Graphics& g, BaseTheme& theme) {
        juce::Graphics::ScopedSaveState state(g);
        // The clip is given in board coordinates and therefore precedes the shift of the origin;
        // the item rectangles after it are relative to the menu. They stack without gaps: 4 + 22 =
        // 26, + 22 = 48, + 10 = 58. The flags show a plain, a highlighted, a separator and a
        // ticked item.
        g.reduceClipRegion(10, 10, 200, 100);
        g.setOrigin(10, 10);
        theme.drawPopupMenuBackground(g, 200, 100);
        theme.drawPopupMenuItem(g, {0, 4, 200, 22}, false, true, false, false, false, "Help...", {}, nullptr, nullptr);
        theme.drawPopupMenuItem(g, {0, 26, 200, 22}, false, true, true, false, false, "Show Preferences...", {},
                                nullptr, nullptr);
        theme.drawPopupMenuItem(g, {0, 48, 200, 10}, true, false, false, false, false, {}, {}, nullptr, nullptr);
        theme.drawPopupMenuItem(g, {0, 58, 200, 22}, false, true, false, true, false, "About Reclarus 3...", {},
                                nullptr, nullptr);
    };
}

void titleBars(Board& b)
{
    b.painter = [](juce::Graphics& g, BaseTheme& theme) {
        // Exists only to supply the title and state that the theme's drawing call asks for. The
        // last argument keeps it off the desktop, so no display is needed.
        juce::DocumentWindow window("About Reclarus 3", theme.findColour(juce::ResizableWindow::backgroundColourId), 0,
                                    false);
        window.setLookAndFeel(&theme);
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(10, 10, 400, 26);
        g.setOrigin(10, 10);
        // The title gets the first 320 pixels of the bar. The buttons start at board x = 330,
        // which is 320 inside the bar, so text and buttons do not collide.
        theme.drawDocumentWindowTitleBar(window, g, 400, 26, 0, 320, nullptr, false);
        window.setLookAndFeel(nullptr);
    };
    const int types[] = {juce::DocumentWindow::minimiseButton, juce::DocumentWindow::maximiseButton,
                         juce::DocumentWindow::closeButton};
    for (int i = 0; i < 3; ++i)
    {
        // The reference cast throws if the look-and-feel is not a BaseTheme; the board's
        // constructor has set one.
        auto& theme = dynamic_cast<BaseTheme&>(b.getLookAndFeel());
        std::unique_ptr<juce::Button> button(theme.createDocumentWindowButton(types[i]));
        if (button == nullptr)
            continue;
        auto& holder = b.add<juce::Component>({330 + 26 * i, 10, 26, 26});
        button->setBounds(0, 0, 26, 26);
        holder.addAndMakeVisible(button.release());
    }
}
} // namespace

TEST(ThemeGallery, EveryControlFamilyInBothThemes)
{
    // As in the plug-in: the dark theme is JUCE's default, so default-font text is Roboto in both.
    DarkTheme dark;
    // Both themes are declared ahead of the boards, so they are destroyed after the last component
    // that uses them.
    SteelTheme steel;
    juce::Typeface::clearTypefaceCache();
    juce::LookAndFeel::setDefaultLookAndFeel(&dark);
    uitest::DecimalsProcessor processor;
    processor.setQuietly(0, 6.0f);

    // Each row gives a file name, a board size that fits the fixed coordinates of its builder, and
    // the builder. Only the sliders need a lambda, to pass the processor along.
    const struct
    {
        const char* name;
        int width, height;
        std::function<void(Board&)> build;
    } families[] = {
        {"buttons", 340, 90, buttons},
        {"toggles", 400, 110, toggles},
        {"comboboxes", 340, 64, comboBoxes},
        {"sliders", 430, 190, [&](Board& b) { sliders(b, processor); }},
        {"groups", 270, 130, groups},
        {"scrollbars", 300, 170, scrollBars},
        {"axes", 400, 262, axes},
        {"headers", 420, 90, header},
        {"tableheaders", 420, 44, tableHeader},
        {"progressbars", 320, 44, progressBars},
        {"menus", 220, 120, menus},
        {"titlebars", 420, 46, titleBars},
    };
    // The casts give both pointers one type; without them the braced list could not be deduced.
    for (auto* theme : {static_cast<BaseTheme*>(&dark), static_cast<BaseTheme*>(&steel)})
    {
        const juce::String themeName = theme == &dark ? "dark" : "steel";
        for (const auto& family : families)
        {
            SCOPED_TRACE(themeName + " " + family.name);
            Board board(*theme, family.width, family.height);
            family.build(board);
            const juce::Image image = uitest::snapshot(board);
            const juce::File file = uitest::saveScreenshot(image, themeName + "_" + family.name);
            // saveScreenshot deletes an older picture first, so a file left by an earlier run
            // should not satisfy this.
            EXPECT_TRUE(file.existsAsFile());

            // Something beyond the panel was drawn: the image has many distinct colours.
            std::set<juce::uint32> colours;
            // Every second pixel in both directions is enough: a 340 x 90 board still gives 170 *
            // 45 = 7650 samples.
            for (int y = 0; y < image.getHeight(); y += 2)
                for (int x = 0; x < image.getWidth(); x += 2)
                    colours.insert(image.getPixelAt(x, y).getARGB());
            EXPECT_GT(colours.size(), 20u);
        }
    }
    // The dark theme is a local, so it must stop being the default before it is destroyed. The
    // cache is emptied again so that later tests do not reuse typefaces resolved through it.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
}
