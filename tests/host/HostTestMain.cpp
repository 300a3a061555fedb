// The hosting test's main: JUCE's initialiser lives on the main thread for the whole run, as in a
// host application. The test runs with a scratch HOME and the "C" locale (tests/support/TestMain.h),
// and puts one user preset there for the programs test (HostedPlugin.h).
#include "tests/host/HostedPlugin.h"
#include "tests/support/TestMain.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    const quen::testsupport::ScratchHome home("reclarus-host-test-");
    if (!home.isReady() || !quen::hosting::test::writeUserPreset())
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
