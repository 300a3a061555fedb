/*
 * Builds the environment from JUCE's special folders; the language is a callback, so it is looked
 * up when called.
 */
#include "plugin/PluginEnvironment.h"

#include "plugin/Localisation.h"

namespace quen
{
PluginEnvironment PluginEnvironment::standard()
{
    return {juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory),
            juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory),
            [] { return localisation::systemDisplayLanguage(); }};
}
} // namespace quen
