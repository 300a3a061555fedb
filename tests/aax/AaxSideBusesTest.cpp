// What the description gives a plug-in with more than the product's one bus each way and with a
// meter: a small processor with a mono side-chain input, an auxiliary output that follows the main
// output, a meter parameter and an ordinary one. The product itself has none of these; the
// description must still treat them as JUCE's AAX client does.

#include "RecordingCollection.h"

#include "aax/AaxDescription.h"
#include "plugin/StateChunk.h"
#include "tests/support/StubProcessor.h"

#include <gtest/gtest.h>

namespace
{
using juce::AudioChannelSet;
using quen::aax::StemFormat;

class SideBusesFixture final : public quen::testsupport::StubProcessor
{
public:
    explicit SideBusesFixture(bool acceptsDifferentFormats = false)
        : StubProcessor("Side buses", BusesProperties()
                                          .withInput("Main", AudioChannelSet::stereo(), true)
                                          .withInput("Key", AudioChannelSet::mono(), true)
                                          .withOutput("Main", AudioChannelSet::stereo(), true)
                                          .withOutput("Monitor", AudioChannelSet::stereo(), true)),
          differentFormats(acceptsDifferentFormats)
    {
        addParameter(new juce::AudioParameterFloat(
            juce::ParameterID("level", 1), "Output level", juce::NormalisableRange<float>(0.0f, 1.0f), 0.0f,
            juce::AudioParameterFloatAttributes().withCategory(juce::AudioProcessorParameter::outputMeter)));
        addParameter(new juce::AudioParameterFloat(juce::ParameterID("gain", 1), "Gain", 0.0f, 1.0f, 0.5f));
    }

    // Mono or stereo, the same in and out; the key input mono or off; the monitor output like the
    // main output, or off. Accepting different formats, the main input, main output and monitor
    // output are each mono or stereo (the monitor may be off).
    bool isBusesLayoutSupported(const BusesLayout& layout) const override
    {
        const auto monoOrStereo = [](const AudioChannelSet& set) {
            return set == AudioChannelSet::mono() || set == AudioChannelSet::stereo();
        };
        const auto in = layout.getMainInputChannelSet();
        const auto out = layout.getMainOutputChannelSet();
        return monoOrStereo(in) && monoOrStereo(out) && (differentFormats || in == out)
               && (layout.getChannelSet(true, 1) == AudioChannelSet::mono() || layout.getChannelSet(true, 1).isDisabled())
               && (layout.getChannelSet(false, 1) == out || layout.getChannelSet(false, 1).isDisabled()
                   || (differentFormats && monoOrStereo(layout.getChannelSet(false, 1))));
    }

private:
    const bool differentFormats;
};

TEST(AaxSideBuses, SideChainAuxiliaryOutputAndMetersAreDescribed)
{
    quen::aax::testing::RecordingCollection host;
    ASSERT_EQ(quen::aax::DescribeResult::success,
              quen::aax::describe(host, [] { return std::make_unique<SideBusesFixture>(); }));
    ASSERT_EQ(1u, host.effects.size());
    const auto& effect = *host.effects.front().second;

    // The plug-in name first, then the instance's own name.
    EXPECT_EQ(std::vector<std::string>({ "Quen Digital Reclarus 3", "Side buses" }), effect.names);

    ASSERT_EQ(1u, effect.meters.size());
    EXPECT_EQ(static_cast<std::uint32_t>(quen::fourCharCode("Metr")), effect.meters[0].id);
    EXPECT_EQ("Output level", effect.meters[0].name);
    EXPECT_EQ(juce::AudioProcessorParameter::outputMeter, effect.meters[0].parameterCategory);

    using Pairs = std::vector<std::pair<StemFormat, StemFormat>>;
    EXPECT_EQ(Pairs({ { StemFormat::mono, StemFormat::mono }, { StemFormat::stereo, StemFormat::stereo } }), effect.pairs());
    for (const auto* component : effect.components)
    {
        const auto format = component->stemFormats->second;
        SCOPED_TRACE(quen::aax::nameOf(format));
        EXPECT_EQ(1, component->sideChainInputs);
        EXPECT_EQ((std::vector<std::pair<StemFormat, std::string>> { { format, "Monitor" } }), component->auxOutputStems);
    }
}

// Pairs of different formats come in JUCE's order too: input format in the outer loop.
TEST(AaxSideBuses, PairsOfDifferentFormatsInputFormatOutermost)
{
    quen::aax::testing::RecordingCollection host;
    ASSERT_EQ(quen::aax::DescribeResult::success,
              quen::aax::describe(host, [] { return std::make_unique<SideBusesFixture>(true); }));
    ASSERT_EQ(1u, host.effects.size());

    using Pairs = std::vector<std::pair<StemFormat, StemFormat>>;
    EXPECT_EQ(Pairs({ { StemFormat::mono, StemFormat::mono },
                      { StemFormat::mono, StemFormat::stereo },
                      { StemFormat::stereo, StemFormat::mono },
                      { StemFormat::stereo, StemFormat::stereo } }),
              host.effects.front().second->pairs());
}
} // namespace
