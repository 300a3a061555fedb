#pragma once

// Where a plug-in instance finds the world outside it: the user's data folder (its settings file
// and user presets), the common data folder (translation files, factory presets, the Voice
// network) and the user's display language. The plug-in uses standard(); tests give their own
// folders and language so that they read and write nothing else.
//
//     auto environment = quen::PluginEnvironment::standard();   // ~/.config, /opt, the locale
//
// Threading: a plain value; displayLanguage is called on the thread that creates instances.

#include <juce_core/juce_core.h>

#include <functional>

namespace quen
{
struct PluginEnvironment
{
    juce::File userDataFolder;
    juce::File commonDataFolder;
    // A language tag such as "de-DE", or "en" when the system names none.
    std::function<juce::String()> displayLanguage;

    // JUCE's user and common application data folders, and the language of the process's locale
    // (Localisation.h).
    static PluginEnvironment standard();
};
} // namespace quen
