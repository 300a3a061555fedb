#include "aax/AaxDescription.h"

#include "plugin/StateChunk.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_events/juce_events.h>

// Line numbers below are those of JUCE 7.0.5's AAX wrapper,
// juce_audio_plugin_client/AAX/juce_AAX_Wrapper.cpp, whose steps each function follows.
//
// The model follows JUCE's AAX client for an audio effect with its main buses described by the
// plug-in's own layout rules.
static_assert(!JucePlugin_IsSynth && !JucePlugin_IsMidiEffect, "the description covers audio effects only");
#ifdef JucePlugin_PreferredChannelConfigurations
#error "the layouts are the plug-in's own choice; preferred channel configurations are not modelled"
#endif

namespace quen::aax
{
using juce::AudioChannelSet;
using juce::AudioProcessor;
using BusesLayout = AudioProcessor::BusesLayout;

namespace
{
// getDefaultLayout (p, true) of JUCE's AAX wrapper (lines 2074-2090): every bus in its default
// layout, enabled or not.
BusesLayout defaultLayoutAllEnabled(const AudioProcessor& plugin)
{
    BusesLayout layout;
    for (const bool isInput : { true, false })
    {
        auto& buses = isInput ? layout.inputBuses : layout.outputBuses;
        for (int i = 0; i < plugin.getBusCount(isInput); ++i)
            if (const auto* bus = plugin.getBus(isInput, i))
                buses.add(bus->getDefaultLayout());
    }
    return layout;
}

// addAAXMeters (lines 2276-2309): one meter per parameter of a meter category, numbered from
// 'Metr'.
int addMeters(const AudioProcessor& plugin, EffectDescriptor& descriptor)
{
    int numMeters = 0;
    for (const auto* parameter : plugin.getParameters())
    {
        const auto category = static_cast<int>(parameter->getCategory());
        if (((category & 0xffff0000) >> 16) == 2)
            descriptor.addMeter(static_cast<std::uint32_t>(fourCharCode("Metr")) + static_cast<std::uint32_t>(numMeters++),
                                parameter->getName(1024).toStdString(), category);
    }
    return numMeters;
}

// createDescriptor (lines 2311-2458), the component values: the pair's formats, the codes, and
// JUCE's plug-in ids for the pair's main layouts (the processor's getAAXPluginIDForMainBusConfig).
void describeComponent(ComponentDescriptor& component, const BusesLayout& fullLayout, AudioProcessor& plugin,
                       juce::Array<std::int32_t>& pluginIds)
{
    const auto mainInput = fullLayout.getMainInputChannelSet();
    const auto mainOutput = fullLayout.getMainOutputChannelSet();
    const auto input = stemFormatForChannelSet(mainInput);
    const auto output = stemFormatForChannelSet(mainOutput);
    jassert(input.has_value() && output.has_value());   // the pair came from the format table

    component.setManufacturerId(JucePlugin_AAXManufacturerCode);
    component.setProductId(JucePlugin_AAXProductId);
    component.setCanBypass(!JucePlugin_AAXDisableBypass);
    component.setStemFormats(input.value_or(StemFormat::none), output.value_or(StemFormat::none));

    const auto nativeId = plugin.getAAXPluginIDForMainBusConfig(mainInput, mainOutput, false);
    jassert(!pluginIds.contains(nativeId));   // JUCE asserts the same: ids must be unique
    pluginIds.add(nativeId);
    component.setNativePluginId(nativeId);
#if !JucePlugin_AAXDisableAudioSuite
    component.setAudioSuitePluginId(plugin.getAAXPluginIDForMainBusConfig(mainInput, mainOutput, true));
#endif
    component.setMultiMonoSupport(!JucePlugin_AAXDisableMultiMono);

    if (fullLayout.getChannelSet(true, 1) == AudioChannelSet::mono())
        component.addSideChainInput();

    // Auxiliary outputs: buses 1 to 15 up to the first disabled one, each by its channel count.
    const auto maxAuxBuses = juce::jmax(0, juce::jmin(15, fullLayout.outputBuses.size() - 1));
    for (int busIndex = 1; busIndex < maxAuxBuses + 1; ++busIndex)
    {
        const auto set = fullLayout.getChannelSet(false, busIndex);
        if (set.isDisabled())
            break;
        const auto auxFormat = stemFormatForChannelCount(set.size());
        if (auxFormat.has_value() && *auxFormat != StemFormat::none)
            component.addAuxOutputStem(*auxFormat, plugin.getBus(false, busIndex)->getName().toStdString());
    }
}

// getPlugInDescription (lines 2484-2556): the temporary instance, the names, the category, the
// meters, the page table, and one component per pair, input format in the outer loop.
void describeEffect(EffectDescriptor& descriptor, const StemFormatSupport* support, const InstanceFactory& makeInstance)
{
    const auto plugin = makeInstance();
    const auto numInputBuses = plugin->getBusCount(true);
    const auto numOutputBuses = plugin->getBusCount(false);

    auto names = plugin->getAlternateDisplayNames();
    names.insert(0, JucePlugin_Name);
    names.removeDuplicates(false);
    for (const auto& name : names)
        descriptor.addName(name.toStdString());

    descriptor.addCategory(JucePlugin_AAXCategory);
    addMeters(*plugin, descriptor);
#ifdef JucePlugin_AAXPageTableFile
    descriptor.setPageTableFile(JucePlugin_AAXPageTableFile);
#endif

    juce::Array<std::int32_t> pluginIds;
    const auto& formats = stemFormats();
    const int numIns = numInputBuses > 0 ? numStemFormats : 0;
    const int numOuts = numOutputBuses > 0 ? numStemFormats : 0;

    for (int inIndex = 0; inIndex < juce::jmax(numIns, 1); ++inIndex)
    {
        const auto inFormat = numIns > 0 ? formats[static_cast<std::size_t>(inIndex)].format : StemFormat::none;
        const auto inLayout = channelSetOf(inFormat);

        for (int outIndex = 0; outIndex < juce::jmax(numOuts, 1); ++outIndex)
        {
            const auto outFormat = numOuts > 0 ? formats[static_cast<std::size_t>(outIndex)].format : StemFormat::none;
            const auto outLayout = channelSetOf(outFormat);

            if (!hostSupports(inFormat, support) || !hostSupports(outFormat, support))
                continue;

            const auto fullLayout = fullLayoutFromMainLayouts(*plugin, inLayout, outLayout);
            if (!fullLayout.has_value())
                continue;

            if (auto* component = descriptor.newComponentDescriptor())
            {
                describeComponent(*component, *fullLayout, *plugin, pluginIds);
                descriptor.addComponent(*component);
            }
        }
    }
    jassert(!pluginIds.isEmpty());   // a plug-in without a supported pair cannot be used
}
} // namespace

std::unique_ptr<AudioProcessor> makeTemporaryInstance()
{
    return juce::createPluginFilterOfType(AudioProcessor::wrapperType_AAX);
}

// GetEffectDescriptions (lines 2566-2589).
DescribeResult describe(Collection& collection, const InstanceFactory& makeInstance)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto* support = collection.stemFormatSupport();
    auto* descriptor = collection.newDescriptor();
    if (descriptor == nullptr)
        return DescribeResult::noDescriptor;

    describeEffect(*descriptor, support, makeInstance);
    collection.addEffect(JUCE_STRINGIFY(JucePlugin_AAXIdentifier), *descriptor);
    collection.setManufacturerName(JucePlugin_Manufacturer);
    collection.addPackageName(JucePlugin_Desc);
    collection.addPackageName(JucePlugin_Name);
    collection.setPackageVersion(JucePlugin_VersionCode);
    return DescribeResult::success;
}

// hostSupportsStemFormat (lines 2460-2482). JUCE asks for second-order ambisonics in place of
// first order, which one host reports wrongly.
bool hostSupports(StemFormat format, const StemFormatSupport* support)
{
    if (support != nullptr)
    {
        const auto asked = format == StemFormat::ambisonics1 ? StemFormat::ambisonics2 : format;
        if (const auto supported = support->supports(asked))
            return *supported;
    }
    return isBasic(format);
}

// JuceAAX_Processor::fullBusesLayoutFromMainLayout (lines 1375-1531): the main buses set to the
// pair through the plug-in's own layout negotiation (Bus::isLayoutSupported), refused when that
// moves the main input away again; then the layout with only the main buses, with a mono
// side-chain, or with every auxiliary output in the main output's layout, whichever the plug-in
// supports last.
std::optional<BusesLayout> fullLayoutFromMainLayouts(const AudioProcessor& plugin, const AudioChannelSet& mainInput,
                                                     const AudioChannelSet& mainOutput)
{
    auto current = defaultLayoutAllEnabled(plugin);
    const auto numInputBuses = plugin.getBusCount(true);
    const auto numOutputBuses = plugin.getBusCount(false);

    const auto mainsAccepted = [&] {
        if (const auto* bus = plugin.getBus(true, 0))
            if (!bus->isLayoutSupported(mainInput, &current))
                return false;
        if (const auto* bus = plugin.getBus(false, 0))
            if (!bus->isLayoutSupported(mainOutput, &current))
                return false;
        return true;
    };
    const auto mainsAre = [&](const BusesLayout& layout) {
        return (numInputBuses == 0 || layout.inputBuses.getReference(0) == mainInput)
               && (numOutputBuses == 0 || layout.outputBuses.getReference(0) == mainOutput);
    };
    const auto sideChainMonoOrOff = [&] {
        const auto& sideChain = current.inputBuses.getReference(1);
        return sideChain == AudioChannelSet::mono() || sideChain == AudioChannelSet::disabled();
    };

    if (!mainsAccepted())
        return std::nullopt;
    if (numInputBuses > 0 && current.inputBuses.getReference(0) != mainInput)
        return std::nullopt;

    std::optional<BusesLayout> full;
    {
        auto onlyMains = current;
        for (int i = 1; i < numInputBuses; ++i)
            onlyMains.inputBuses.getReference(i) = AudioChannelSet::disabled();
        for (int i = 1; i < numOutputBuses; ++i)
            onlyMains.outputBuses.getReference(i) = AudioChannelSet::disabled();
        if (plugin.checkBusesLayoutSupported(onlyMains))
            full = onlyMains;
    }

    if (numInputBuses > 1)
    {
        // The first extra input must be able to be a mono side-chain or off, all others off.
        if (const auto* bus = plugin.getBus(true, 1))
            if (!bus->isLayoutSupported(AudioChannelSet::mono(), &current)
                && !bus->isLayoutSupported(AudioChannelSet::disabled(), &current))
                return full;
        for (int i = 2; i < numInputBuses; ++i)
            if (const auto* bus = plugin.getBus(true, i))
                if (!bus->isLayoutSupported(AudioChannelSet::disabled(), &current))
                    return full;
        if (!mainsAccepted() || !mainsAre(current) || !sideChainMonoOrOff())
            return full;
        for (int i = 2; i < numInputBuses; ++i)
            if (!current.inputBuses.getReference(i).isDisabled())
                return full;
    }

    if (numInputBuses > 1 && current.inputBuses.getReference(1) == AudioChannelSet::mono())
    {
        auto mainsAndSideChain = current;
        for (int i = 1; i < numOutputBuses; ++i)
            mainsAndSideChain.outputBuses.getReference(i) = AudioChannelSet::disabled();
        if (plugin.checkBusesLayoutSupported(mainsAndSideChain))
            full = mainsAndSideChain;
    }

    if (numOutputBuses > 1)
    {
        auto auxLikeMain = current;
        const auto maxAuxBuses = juce::jmin(16, numOutputBuses);
        for (int i = 1; i < maxAuxBuses; ++i)
            auxLikeMain.outputBuses.getReference(i) = mainOutput;
        for (int i = maxAuxBuses; i < numOutputBuses; ++i)
            auxLikeMain.outputBuses.getReference(i) = AudioChannelSet::disabled();

        if (plugin.checkBusesLayoutSupported(auxLikeMain))
            return auxLikeMain;

        // Otherwise the negotiated layout itself, when its auxiliary outputs are all on, the
        // outputs beyond 16 off, and the mains still the pair.
        for (int i = 1; i < maxAuxBuses; ++i)
            if (current.outputBuses.getReference(i).isDisabled())
                return full;
        for (int i = maxAuxBuses; i < numOutputBuses; ++i)
            if (const auto* bus = plugin.getBus(false, i))
                if (!bus->isLayoutSupported(AudioChannelSet::disabled(), &current))
                    return full;
        if (!mainsAccepted() || !mainsAre(current) || (numInputBuses > 1 && !sideChainMonoOrOff()))
            return full;
        for (int i = maxAuxBuses; i < numOutputBuses; ++i)
            if (!current.outputBuses.getReference(i).isDisabled())
                return full;
        return current;
    }
    return full;
}
} // namespace quen::aax
