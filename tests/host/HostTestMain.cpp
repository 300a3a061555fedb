// The hosting test's main: JUCE's initialiser lives on the main thread for the whole run, as in a
// host application.
//
// The hosted plug-in keeps its user presets below the user's configuration folder and creates
// their folder when it is missing. JUCE finds that folder from HOME alone (it does not read
// XDG_CONFIG_HOME), so the test gives itself a scratch HOME before anything is loaded: it neither
// reads nor changes the user's presets, and it puts one user preset there for the programs test
// (HostedPlugin.h). The renderer processes it starts inherit the same HOME. The scratch folder is
// removed at the end.
#include "tests/host/HostedPlugin.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    const juce::File scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                   .getNonexistentChildFile("reclarus-host-test-", "", false);
    if (!scratch.createDirectory() || setenv("HOME", scratch.getFullPathName().toRawUTF8(), 1) != 0
        || unsetenv("XDG_CONFIG_HOME") != 0)
        return 1;
    if (!quen::hosting::test::writeUserPreset())
    {
        scratch.deleteRecursively();
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    scratch.deleteRecursively();
    return result;
}
