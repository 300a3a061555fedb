// The UI tests' main: JUCE's GUI initialiser lives on the main thread, which is the message thread,
// for the whole run. Components are tested offscreen: no display is needed.
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
