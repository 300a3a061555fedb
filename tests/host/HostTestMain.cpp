// The hosting test's main: JUCE's initialiser lives on the main thread for the whole run, as in a
// host application.
//
// The hosted plug-in keeps its user presets and its settings file below the user's configuration
// folder and creates them when they are missing. JUCE finds that folder from HOME alone (it does
// not read XDG_CONFIG_HOME), so the test gives itself a scratch HOME before anything is loaded: it
// neither reads nor changes the user's presets and settings, and it puts one user preset there for
// the programs test (HostedPlugin.h). The locale is "C", so the hosted plug-in shows its English
// texts whatever the user's language. The renderer processes it starts inherit the same
// environment. The scratch folder is removed at the end.
#include "tests/host/HostedPlugin.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    const juce::File scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                   .getNonexistentChildFile("reclarus-host-test-"
                                                                + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64())
                                                                + "-",
                                                            "", false);   // unique among parallel test processes
    if (!scratch.createDirectory() || setenv("HOME", scratch.getFullPathName().toRawUTF8(), 1) != 0
        || unsetenv("XDG_CONFIG_HOME") != 0 || setenv("LC_ALL", "C", 1) != 0)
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
