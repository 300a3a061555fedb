// The plug-in factory: JUCE's VST3 client calls createPluginFilter for every new instance and owns
// the result.
#include "plugin/ReclarusWrapper.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return quen::ReclarusWrapper::create(quen::PluginEnvironment::standard()).release();
}
