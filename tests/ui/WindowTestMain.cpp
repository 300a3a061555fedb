// The main of the tests that open real windows. ctest starts a virtual display first (xvfb.sh, a
// test fixture) and names the file that holds its name in RECLARUS_DISPLAY_FILE; the display must
// be set before JUCE starts.
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* file = std::getenv("RECLARUS_DISPLAY_FILE"))
    {
        std::string display;
        std::ifstream(file) >> display;
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
    }
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
