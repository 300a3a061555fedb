// The plug-in factory: JUCE's VST3 client calls createPluginFilter for every new instance and owns
// the result.
#include "plugin/StandInProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new quen::StandInProcessor();
}
