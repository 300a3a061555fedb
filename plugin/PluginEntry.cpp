// The plug-in factory: JUCE's VST3 client calls createPluginFilter for every new instance and owns
// the result.
#include "dereverb/ReclarusProcessor.h"
#include "plugin/ReclarusWrapper.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new quen::ReclarusWrapper(std::make_shared<quen::audio::ReclarusProcessor>());
}
