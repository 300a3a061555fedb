// Processor wrapper in-process: host parameters, bus rules, preparation and the audio path with
// its latency queue and failure handling.

#include "plugin/ProcessorWrapper.h"
#include "tests/plugin/TestEnvironment.h"
#include "tests/plugin/TestProcessors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace
{
using quen::ProcessorWrapper;
using quen::test::GainProcessor;
using Set = juce::AudioChannelSet;

ProcessorWrapper::BusesProperties stereoBuses()
{
    return ProcessorWrapper::BusesProperties()
        .withInput("Input", Set::stereo(), true)
        .withOutput("Output", Set::stereo(), true);
}

// Sample i of channel c: a ramp that differs per channel and never repeats within a test.
float ramp(int c, long i)
{
    return 0.001f * static_cast<float>(i + 1) + static_cast<float>(c);
}

struct WrapperFixture : ::testing::Test
{
    quen::test::ScratchEnvironment scratch;
    std::shared_ptr<GainProcessor> processor = std::make_shared<GainProcessor>();
    std::unique_ptr<ProcessorWrapper> wrapper;
    long position = 0;   // samples fed so far

    void make(const ProcessorWrapper::BusesProperties& buses = stereoBuses())
    {
        wrapper = std::make_unique<ProcessorWrapper>(processor, "Test", "Test Gain", "1.2.3", buses, scratch.environment());
    }

    void prepare(int blockSize = 256, double rate = 48000.0)
    {
        wrapper->setRateAndBufferSizeDetails(rate, blockSize);
        wrapper->prepareToPlay(rate, blockSize);
    }

    // One block of the ramp through the wrapper; returns the buffer as the host gets it back.
    juce::AudioBuffer<float> run(int length, bool bypassed = false)
    {
        juce::AudioBuffer<float> buffer(std::max(wrapper->getTotalNumInputChannels(), wrapper->getTotalNumOutputChannels()), length);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample(c, i, ramp(c, position + i));
        position += length;
        juce::MidiBuffer midi;
        if (bypassed)
            wrapper->processBlockBypassed(buffer, midi);
        else
            wrapper->processBlock(buffer, midi);
        return buffer;
    }
};

TEST_F(WrapperFixture, OneHostParameterPerProcessorParameterInIndexOrder)
{
    make();
    const auto& parameters = wrapper->getParameters();
    ASSERT_EQ(4, parameters.size());   // index 1 holds no parameter
    EXPECT_EQ("Gain", parameters[0]->getName(100));
    EXPECT_EQ("Frequency", parameters[1]->getName(100));
    EXPECT_EQ("Mode", parameters[2]->getName(100));
    EXPECT_EQ("Invert", parameters[3]->getName(100));
    EXPECT_EQ("Quen Digital Test Gain", wrapper->getName());
    EXPECT_EQ("Test", processor->getProperty<std::string>(6));   // the settings name
    EXPECT_EQ(0x10203, wrapper->getVersionNumber());
    EXPECT_EQ(0.0, wrapper->getTailLengthSeconds());
    EXPECT_FALSE(wrapper->acceptsMidi());
    EXPECT_FALSE(wrapper->producesMidi());
}

TEST_F(WrapperFixture, BusLayoutRules)
{
    make();
    const auto layout = [](const Set& in, const Set& out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };

    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool equalOnly;      // accepted by a processor that needs equal formats
        bool different;      // accepted by one that supports different formats
    };
    const std::vector<Case> cases = {
        { "stereo", layout(Set::stereo(), Set::stereo()), true, true },
        { "mono", layout(Set::mono(), Set::mono()), true, true },
        { "5.1", layout(Set::create5point1(), Set::create5point1()), true, true },
        { "7.1.4 (12 channels)", layout(Set::create7point1point4(), Set::create7point1point4()), true, true },
        { "stereo in, mono out", layout(Set::stereo(), Set::mono()), false, true },
        { "ambisonic", layout(Set::ambisonic(1), Set::ambisonic(1)), false, false },
        { "discrete", layout(Set::discreteChannels(4), Set::discreteChannels(4)), false, false },
        { "disabled input", layout(Set::disabled(), Set::stereo()), false, false },
        { "16 channels", layout(Set::create9point1point6(), Set::create9point1point6()), false, false },
    };
    for (const auto& c : cases)
    {
        processor->differentFormats = false;
        EXPECT_EQ(c.equalOnly, wrapper->checkBusesLayoutSupported(c.layout)) << c.what;
        processor->differentFormats = true;
        EXPECT_EQ(c.different, wrapper->checkBusesLayoutSupported(c.layout)) << c.what;
    }

    auto twoInputs = layout(Set::stereo(), Set::stereo());
    twoInputs.inputBuses.add(Set::stereo());   // more buses than the processor has signals
    EXPECT_FALSE(wrapper->checkBusesLayoutSupported(twoInputs));
}

TEST_F(WrapperFixture, PreparationSetsFormatsAndReportsLatency)
{
    make();
    processor->latency = 300;
    processor->additionalLatency = 20;
    prepare(256, 44100.0);

    const auto& input = processor->getInputFormat();
    EXPECT_EQ((std::vector<int> { 2, 3 }), input.speakerTypes);   // L R
    EXPECT_EQ(44100.0, input.sampleRate);
    EXPECT_EQ(256, processor->getMaximumBlockSize());
    EXPECT_EQ(320, wrapper->getLatencySamples());                  // latency + additional
    EXPECT_EQ(1, processor->resets);
}

TEST_F(WrapperFixture, WithoutLatencyTheResultIsTheOutputAndShortResultsArePadded)
{
    make();
    prepare();
    processor->gain.setValue(-6.0f);
    const float factor = std::pow(10.0f, -6.0f / 20.0f);

    auto out = run(256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_FLOAT_EQ(ramp(c, i) * factor, out.getSample(c, i));

    processor->samplesShort = 1;                 // one sample short: padded with one zero
    out = run(256);
    EXPECT_FLOAT_EQ(ramp(0, 256 + 254) * factor, out.getSample(0, 254));
    EXPECT_EQ(0.0f, out.getSample(0, 255));
    EXPECT_EQ(0.0f, out.getSample(1, 255));

    processor->samplesShort = 0;
    out = run(256, true);                        // bypassed: the processor's bypass path
    EXPECT_FLOAT_EQ(ramp(1, 512 + 10), out.getSample(1, 10));
}

TEST_F(WrapperFixture, LatencyQueueDelaysByExactlyTheLatency)
{
    make();
    processor->latency = 512;
    prepare(256);

    // Host blocks of several lengths: output sample n is input sample n - 512, zeros before.
    std::vector<float> left;
    for (int length : { 256, 256, 100, 300, 7, 256, 512, 1 })
    {
        const auto out = run(length);
        for (int i = 0; i < length; ++i)
            left.push_back(out.getSample(0, i));
    }
    for (std::size_t n = 0; n < left.size(); ++n)
        ASSERT_FLOAT_EQ(n < 512 ? 0.0f : ramp(0, static_cast<long>(n) - 512), left[n]) << n;
    EXPECT_EQ(512, wrapper->getLatencySamples());
}

TEST_F(WrapperFixture, ShortResultsWaitInTheQueue)
{
    make();
    processor->latency = 4;
    prepare(8);
    processor->samplesShort = 6;   // 2 of 8 samples come back per block

    // First block: 4 priming zeros + 2 samples < 8: zeros out, the 6 samples kept.
    auto out = run(8);
    EXPECT_EQ(0.0f, out.getMagnitude(0, 8));
    // Second block: 6 + 2 = 8: the zeros, then input samples 0 1 and 8 9.
    out = run(8);
    const std::vector<long> sources = { -1, -1, -1, -1, 0, 1, 8, 9 };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(sources[static_cast<std::size_t>(i)] < 0 ? 0.0f : ramp(0, sources[static_cast<std::size_t>(i)]), out.getSample(0, i)) << i;
    // Third block: only 2 samples queued again: zeros, and they wait.
    out = run(8);
    EXPECT_EQ(0.0f, out.getMagnitude(0, 8));
}

TEST_F(WrapperFixture, LatencyChangeInTheCallbackReprimesTheQueueAndTellsTheHost)
{
    make();
    prepare(64);
    run(64);
    processor->latency = 32;
    const int resetsBefore = processor->resets;
    const auto out = run(64);
    EXPECT_EQ(resetsBefore + 1, processor->resets);
    // The host hears of it from the message thread (the wrapper's timer), not from the callback.
    EXPECT_EQ(0, wrapper->getLatencySamples());
    wrapper->reportLatencyToHost();
    EXPECT_EQ(32, wrapper->getLatencySamples());
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ(i < 32 ? 0.0f : ramp(0, 64 + i - 32), out.getSample(0, i)) << i;
}

TEST_F(WrapperFixture, AnyExceptionGivesSilenceAndItsTextOnStandardError)
{
    make();
    prepare(128);

    struct Case
    {
        bool standard;
        const char* text;
    };
    for (const auto& c : { Case { true, "gain failed" }, Case { false, "Unknown exception" } })
    {
        processor->throwStandard = c.standard;
        processor->throwOther = !c.standard;
        ::testing::internal::CaptureStderr();
        const auto out = run(128);
        const std::string error = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(error, ::testing::HasSubstr(c.text));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ(0.0f, out.getSample(ch, i));
    }

    processor->throwStandard = processor->throwOther = false;   // the next block runs normally
    const auto out = run(128);
    EXPECT_FLOAT_EQ(ramp(1, 256 + 5), out.getSample(1, 5));
}

TEST_F(WrapperFixture, ChannelsWithoutAResultAreSilentNotTheInput)
{
    make();
    prepare(64);
    processor->outputChannels = 1;
    const auto out = run(64);
    EXPECT_FLOAT_EQ(ramp(0, 3), out.getSample(0, 3));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0.0f, out.getSample(1, i)) << i;

    processor->outputChannels = 0;                     // an empty result: silence
    const auto silent = run(64);
    EXPECT_EQ(0.0f, silent.getMagnitude(0, 64));
}

TEST_F(WrapperFixture, EmptyBuffersAndMismatchedFormats)
{
    make();
    prepare(64);
    const int calls = processor->processCalls;
    run(0);
    EXPECT_EQ(calls, processor->processCalls);         // nothing touched

    // The processor's input format disagrees with the buffer (placeholders after an empty bus):
    // silence, and the processor is not called.
    quen::audio::ChannelFormat mono;
    mono.setDefaultLayout(1);
    mono.sampleRate = 48000.0;
    processor->setFormats(mono, mono);
    const auto out = run(64);
    EXPECT_EQ(calls, processor->processCalls);
    EXPECT_EQ(0.0f, out.getMagnitude(0, 64));
}

TEST_F(WrapperFixture, MonoLayoutRunsMono)
{
    make();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(Set::mono());
    mono.outputBuses.add(Set::mono());
    ASSERT_TRUE(wrapper->setBusesLayout(mono));
    prepare(32);
    EXPECT_EQ((std::vector<int> { 4 }), processor->getInputFormat().speakerTypes);   // JUCE's mono is its centre channel
    const auto out = run(32);
    EXPECT_FLOAT_EQ(ramp(0, 31), out.getSample(0, 31));
}

} // namespace
