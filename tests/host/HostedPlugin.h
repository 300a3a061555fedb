#pragma once

// The built bundle and one scan of it, shared by the hosting test's files, and the user preset that
// the test's main puts into the scratch configuration folder (HostTestMain.cpp).

#include "tools/hosting/PluginHost.h"

namespace quen::hosting::test
{

inline const juce::File& bundle()
{
    static const juce::File file(RECLARUS_VST3_BUNDLE);
    return file;
}

inline const PluginHost& host()
{
    static const PluginHost instance(bundle());
    return instance;
}

// The one user preset: "Other" mode with a reverb time of 2.5 s; every other parameter at its
// default.
constexpr const char* userPresetName = "Host test room";

inline bool writeUserPreset()
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                            .getChildFile("Quen Digital/Reclarus 3/Presets");
    return folder.createDirectory()
           && folder.getChildFile(juce::String(userPresetName) + ".xml")
                  .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<Preset>\n"
                                   "  <ParameterSettings processor-id=\"c5dbffbc-b8ef-47d3-96c34b26b65d9895\">\n"
                                   "    <Parameter id=\"0\" unit=\"\" value=\"1\" name=\"Processing mode\"/>\n"
                                   "    <Parameter id=\"2\" unit=\"s\" value=\"2.5\" name=\"Reverb time\"/>\n"
                                   "  </ParameterSettings>\n"
                                   "</Preset>\n");
}

} // namespace quen::hosting::test
