// The AAX description tests' main: JUCE's initialiser lives on the main thread for the whole run,
// and the run gets a home folder of its own, since every temporary plug-in instance may read and
// write the user's settings (JUCE finds them through HOME alone).
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    std::string home = (std::filesystem::temp_directory_path() / "aax_tests_home.XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0)
    {
        std::perror("aax_tests: no temporary home folder");
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
