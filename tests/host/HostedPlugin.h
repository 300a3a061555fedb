#pragma once

// The built bundle and one scan of it, shared by the hosting test's files.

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

} // namespace quen::hosting::test
