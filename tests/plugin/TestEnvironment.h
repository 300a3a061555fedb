#pragma once

// A plug-in environment of the tests' own: user and common data folders inside a fresh temporary
// folder (deleted with the object) and a display language of the test's choice, so that wrappers
// read and write nothing outside it.

#include "plugin/PluginEnvironment.h"

#include <juce_core/juce_core.h>

namespace quen::test
{
struct ScratchEnvironment
{
    // ctest runs test cases as parallel processes: the name is unique to this one.
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("reclarus-plugin-test-"
                                                       + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64())
                                                       + "-",
                                                   "", false);
    juce::String language = "en";

    ScratchEnvironment() { root.createDirectory(); }
    ~ScratchEnvironment() { root.deleteRecursively(); }
    ScratchEnvironment(const ScratchEnvironment&) = delete;
    ScratchEnvironment& operator=(const ScratchEnvironment&) = delete;

    juce::File user() const { return root.getChildFile("user"); }
    juce::File common() const { return root.getChildFile("common"); }

    PluginEnvironment environment() const
    {
        return {user(), common(), [language = language] { return language; }};
    }
};
} // namespace quen::test
