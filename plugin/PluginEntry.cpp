// The plug-in factory: JUCE's VST3 client calls createPluginFilter for every new instance and owns
// the result.
#include "plugin/ReclarusWrapper.h"
#include "plugin/StandInProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The stand-in gives way to the product processor once the engine exists.
    return new quen::ReclarusWrapper(std::make_shared<quen::audio::StandInProcessor>());
}
