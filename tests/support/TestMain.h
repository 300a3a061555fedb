#pragma once

// What the mains of the tests that open windows or load the built plug-in set up before JUCE
// starts: the virtual display, and a scratch HOME of their own.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace quen::testsupport
{

// ctest starts a virtual display first (tests/ui/xvfb.sh, a test fixture) and names the file that
// holds its name in RECLARUS_DISPLAY_FILE; the display must be set before JUCE starts. Without the
// variable, or with an empty file, DISPLAY stays as it is.
inline void useTestDisplay()
{
    if (const char* file = std::getenv("RECLARUS_DISPLAY_FILE"))
    {
        std::string display;
        std::ifstream(file) >> display;
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
    }
}

// The plug-in keeps its user presets and settings file below the user's configuration folder, which
// JUCE finds from HOME alone (it does not read XDG_CONFIG_HOME). A test that loads it makes a scratch
// folder its HOME for the whole run, so it neither reads nor changes the user's files, and sets the
// locale to "C", so the plug-in shows its English texts whatever the user's language. Processes the
// test starts inherit the same environment. The folder is removed when this goes.
class ScratchHome
{
public:
    // The folder's name starts with prefix and holds a random part: unique among parallel test
    // processes.
    explicit ScratchHome(const juce::String& prefix)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile(prefix + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64())
                                                  + "-",
                                              "", false))
    {
        ready = folder.createDirectory() && setenv("HOME", folder.getFullPathName().toRawUTF8(), 1) == 0
                && unsetenv("XDG_CONFIG_HOME") == 0 && setenv("LC_ALL", "C", 1) == 0;
    }

    ~ScratchHome() { folder.deleteRecursively(); }

    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    // Whether the folder exists and the environment names it.
    bool isReady() const { return ready; }

private:
    const juce::File folder;
    bool ready = false;
};

} // namespace quen::testsupport
