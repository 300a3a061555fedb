// The product's wrapper in-process, as the audio thread sees it: sample rates the engine refuses
// pass the audio through unchanged (and say so once), and the whole path from the host's buffer to
// the host's buffer, our code only, allocates nothing and takes no shared lock, also while the
// processing latency changes under automation (Voice with a delaying network against Other).

#include "dereverb/Dereverberation.h"
#include "plugin/ProcessorWrapper.h"
#include "plugin/ReclarusWrapper.h"
#include "tests/plugin/TestEnvironment.h"
#include "tools/probe/RealtimeProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#ifndef RECLARUS_DELAYED_NETWORK
#error "RECLARUS_DELAYED_NETWORK must name a network that declares a delay of some frames"
#endif

namespace
{
// The product as createPluginFilter makes it, with its settings file and data folders in a scratch
// folder of the process's own (the settings file is written when the last wrapper goes).
std::unique_ptr<quen::ProcessorWrapper> makeProduct()
{
    static const quen::test::ScratchEnvironment scratch;
    return quen::ReclarusWrapper::create(scratch.environment());
}

void prepare(quen::ProcessorWrapper& wrapper, double rate, int blockSize)
{
    wrapper.setRateAndBufferSizeDetails(rate, blockSize);
    wrapper.prepareToPlay(rate, blockSize);
}

// A stereo block of noise-like values that differ per channel and block.
void fill(juce::AudioBuffer<float>& buffer, int block)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, 0.3f * static_cast<float>(std::sin(0.37 * (block * 997 + i) + 1.3 * c)));
}

void setParameter(quen::ProcessorWrapper& wrapper, const juce::String& name, float normalised)
{
    for (auto* parameter : wrapper.getParameters())
        if (parameter->getName(100) == name)
            parameter->setValue(normalised);
}

TEST(RefusedSampleRates, PassTheAudioThroughUnchangedAndSaySoOnce)
{
    struct Case
    {
        double rate;
        bool refused;
    };
    const Case cases[] = {{4000.0, true},    {7999.0, true},    {8000.0, false},  {44100.0, false},
                          {384000.0, false}, {384001.0, true},  {768000.0, true}, {0.5, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        auto wrapper = makeProduct();
        setParameter(*wrapper, "Processing mode", 1.0f); // Other: processes without a network
        prepare(*wrapper, 48000.0, 256);                 // a supported rate first: its settings must not stay
        ::testing::internal::CaptureStderr();
        prepare(*wrapper, c.rate, 256);
        prepare(*wrapper, c.rate, 256); // hosts prepare more than once
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        bool unchanged = true;
        for (int block = 0; block < 40; ++block)
        {
            fill(buffer, block);
            juce::AudioBuffer<float> input(buffer);
            wrapper->processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    unchanged = unchanged && buffer.getSample(ch, i) == input.getSample(ch, i);
        }
        const std::string error = ::testing::internal::GetCapturedStderr();
        if (c.refused)
        {
            EXPECT_TRUE(unchanged);
            EXPECT_EQ(0, wrapper->getLatencySamples());
            EXPECT_THAT(error, ::testing::HasSubstr("passes through unchanged"));
            EXPECT_EQ(error.find("passes through"), error.rfind("passes through")) << "said more than once";
        }
        else
        {
            EXPECT_FALSE(unchanged); // processed: delayed by the latency, so not the input
            EXPECT_GT(wrapper->getLatencySamples(), 0);
            EXPECT_EQ("", error);
        }

        // Back at a supported rate the plug-in processes again.
        prepare(*wrapper, 48000.0, 256);
        EXPECT_EQ(2560, wrapper->getLatencySamples());
    }
}

class ProductOnTheAudioThread : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite() { quen::probe::prepare(); }
};

// "Processing mode" switches between Voice with a network of three frames' delay and Other every
// few blocks: every switch changes the processing latency, which the callback handles (reset, new leading zeros)
// and hands to the message thread. Nothing of that allocates or takes a shared lock.
TEST_P(ProductOnTheAudioThread, LatencyChangesUnderAutomationNeitherAllocateNorTakeSharedLocks)
{
    const int blockSize = GetParam();
    auto wrapper = makeProduct();
    auto* engine = dynamic_cast<quen::audio::Dereverberation*>(wrapper->getProcessor().get());
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->loadModel(std::string(RECLARUS_DELAYED_NETWORK)));
    prepare(*wrapper, 48000.0, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    juce::AudioProcessorParameter* mode = nullptr;
    for (auto* parameter : wrapper->getParameters())
        if (parameter->getName(100) == "Processing mode")
            mode = parameter;
    ASSERT_NE(mode, nullptr);

    int latencyChanges = 0;
    int latencySeen = -1;
    quen::probe::Counts counts;
    {
        quen::probe::AudioThreadScope scope;
        for (int block = 0; block < 1000; ++block)
        {
            mode->setValue((block / 7) % 2 == 0 ? 0.0f : 1.0f);
            fill(buffer, block);
            wrapper->processBlock(buffer, midi);
            const int latency = engine->getLatencyInfo().latency;
            latencyChanges += latency != latencySeen ? 1 : 0;
            latencySeen = latency;
        }
        counts = quen::probe::threadCounts();
    }
    EXPECT_GT(latencyChanges, 100);
    EXPECT_EQ(counts.allocations, 0) << quen::probe::describeDistinct(quen::probe::Event::Kind::allocation, 6);
    EXPECT_EQ(counts.sharedLocks, 0) << quen::probe::describeDistinct(quen::probe::Event::Kind::sharedLock, 6);

    // The host hears of the last latency from the message thread.
    wrapper->reportLatencyToHost();
    EXPECT_EQ(latencySeen, wrapper->getLatencySamples());
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, ProductOnTheAudioThread, ::testing::Values(64, 512, 333));
} // namespace
