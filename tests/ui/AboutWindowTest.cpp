// Real windows on a (virtual) display: the About window opens, shows its texts, closes with OK,
// and never outlives the component that opened it; the shared dark theme tells open windows when
// it stops being the default.
#include "tests/ui/UiTestSupport.h"
#include "ui/AboutDialog.h"
#include "ui/DarkTheme.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display (ctest starts one)";
    }
};

AboutDialog* contentOf(juce::DialogWindow* window)
{
    return window == nullptr ? nullptr : dynamic_cast<AboutDialog*>(window->getContentComponent());
}
} // namespace

TEST_F(WindowTest, AboutWindowOpensShowsItsTextsAndClosesWithOk)
{
    AboutWindowOwner about;
    about.open(nullptr, "Reclarus 3");
    juce::Component::SafePointer<juce::DialogWindow> window = about.getWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(uitest::pumpUntil([&] { return window != nullptr && window->isShowing(); }));

    EXPECT_EQ(window->getName(), "About Reclarus 3");
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isAlwaysOnTop());
    EXPECT_FALSE(window->isResizable());
    auto* dialog = contentOf(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getNameLabel().getText(), "Reclarus 3");
    EXPECT_EQ(dialog->getVersionLabel().getText(), "Version 3.0.4");
    // The window fits its content (400 x 240); under evilwm JUCE does not know the frame's size and
    // may leave the content a little larger. The layout is fixed either way.
    EXPECT_GE(dialog->getWidth(), 400);
    EXPECT_GE(dialog->getHeight(), 240);
    EXPECT_EQ(dialog->getOkButton().getBounds(), juce::Rectangle<int>(288, 200, 94, 24));
    uitest::pumpFor(std::chrono::milliseconds(200));
    uitest::saveScreenshot(window->createComponentSnapshot(window->getLocalBounds()), "about_window");

    // OK hides the window, which then deletes itself.
    dialog->getOkButton().triggerClick();
    EXPECT_TRUE(uitest::pumpUntil([&] { return window == nullptr; }));
    EXPECT_EQ(about.getWindow(), nullptr);
}

TEST_F(WindowTest, AboutWindowNeverOutlivesItsOwner)
{
    juce::Component::SafePointer<juce::DialogWindow> window;
    {
        AboutWindowOwner about;
        about.open(nullptr, "Reclarus 3");
        window = about.getWindow();
        ASSERT_TRUE(uitest::pumpUntil([&] { return window != nullptr && window->isShowing(); }));

        // Opening again replaces the first window.
        about.open(nullptr, "Reclarus 3");
        EXPECT_EQ(window, nullptr);
        window = about.getWindow();
        ASSERT_NE(window, nullptr);
    }
    // The owner went (as when the host unloads the module): the window is gone at once.
    EXPECT_EQ(window, nullptr);
    uitest::pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F(WindowTest, ReleasingTheSharedThemeTellsOpenWindows)
{
    struct Window : juce::DocumentWindow
    {
        Window() : juce::DocumentWindow("Editor", juce::Colours::grey, 0, true) {}
        void lookAndFeelChanged() override
        {
            juce::DocumentWindow::lookAndFeelChanged();
            ++changes;
        }
        int changes = 0;
    };

    SharedDarkTheme::acquire();
    juce::LookAndFeel::setDefaultLookAndFeel(SharedDarkTheme::get());
    Window window;
    window.setBounds(100, 100, 300, 200);
    window.setVisible(true);
    ASSERT_TRUE(uitest::pumpUntil([&] { return window.isShowing(); }));
    EXPECT_NE(dynamic_cast<DarkTheme*>(&window.getLookAndFeel()), nullptr);

    const int before = window.changes;
    SharedDarkTheme::release();
    EXPECT_GT(window.changes, before) << "the window was told that the default changed";
    EXPECT_EQ(dynamic_cast<DarkTheme*>(&window.getLookAndFeel()), nullptr);
    window.repaint();
    uitest::pumpFor(std::chrono::milliseconds(100));
}
