// Offline rendering through the hosted plug-in, and the renderer program end to end.
#include "tests/host/HostedPlugin.h"
#include "tools/hosting/OfflineRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <utility>

namespace
{

using quen::hosting::renderOffline;
using quen::hosting::RenderSettings;
using quen::hosting::test::host;

// Samples are drawn channel after channel from one generator, so the channels differ from each
// other while the same seed and size give the same buffer again. Values stay within -0.5 to 0.5,
// below full scale, which also lets them pass through the 24-bit WAV file below without clipping.
juce::AudioBuffer<float> noise(int channels, int samples, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, uniform(random));
    return buffer;
}

// The ASSERT macros return from this helper, not from the test that calls it. The size checks must
// come first because the loop indexes both buffers with the expected sizes, and stopping at the
// first differing sample keeps one bad render from printing thousands of failures. A tolerance of
// 0 demands equal values.
void expectSameSamples(const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual, float tolerance)
{
    ASSERT_EQ(expected.getNumChannels(), actual.getNumChannels());
    ASSERT_EQ(expected.getNumSamples(), actual.getNumSamples());
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR(expected.getSample(c, i), actual.getSample(c, i), tolerance) << "channel " << c << " sample " << i;
}

// "Other" mode with both outputs at 0 dB: the dry and reverb estimates add up to the input, so the
// render (latency removed) is the input itself, for every channel count, for lengths that are not
// a multiple of the block size and at other rates (96 kHz: frames of 4096, latency 5120).
TEST(OfflineRender, BothOutputsAtUnityReturnTheInput)
{
    struct Case { int channels; int samples; int blockSize; double rate; int latency; };
    for (const auto& c : { Case { 1, 6000, 256, 44100.0, 2560 }, Case { 2, 9000, 512, 48000.0, 2560 },
                           Case { 2, 1, 64, 96000.0, 5120 } })
    {
        // Failures are raised inside expectSameSamples, whose position says nothing about the
        // case; the three rates differ, so the rate is enough to identify it.
        SCOPED_TRACE(c.rate);
        const auto input = noise(c.channels, c.samples, 7);
        RenderSettings settings;
        // The block sizes leave a short last block: 6000 samples are 23 blocks of 256 and 112
        // more, 9000 are 17 blocks of 512 and 296 more, and the single sample of the last case
        // does not fill its block of 64.
        settings.blockSize = c.blockSize;
        settings.parameters = { { "Processing mode", "Other" }, { "Enable reverb signal", "On" } };
        const auto result = renderOffline(host(), input, c.rate, settings);
        // The expected latency follows the sample rate and not the block size: 2560 samples for
        // blocks of 256 as well as 512, and twice that at 96 kHz with the smallest blocks.
        EXPECT_EQ(c.latency, result.latency);
        expectSameSamples(input, result.output, 1e-4f);
    }
}

// With the host's bypass the plug-in outputs its input delayed by exactly the latency it reports:
// once the renderer has removed that latency, the impulse is back at its own sample, untouched.
TEST(OfflineRender, BypassedImpulseComesOutExactlyTheLatencyLater)
{
    auto plugin = host().createInstance(48000.0, 256);
    auto* bypass = quen::hosting::PluginHost::findParameter(*plugin, "Bypass");
    ASSERT_NE(nullptr, bypass);
    // Settings are given to the renderer as texts, so this instance serves only to ask the bypass
    // parameter how it words the value 1. The second argument is the maximum length of that text.
    const auto on = bypass->getText(1.0f, 100);
    plugin->releaseResources();

    juce::AudioBuffer<float> impulse(2, 8000);
    impulse.clear();
    // Position, height and sign differ between the channels, so swapped or mixed channels would
    // show. Delayed by 2560, the impulses leave the plug-in at samples 3794 and 6881, and removing
    // the latency must bring them back to 1234 and 4321.
    impulse.setSample(0, 1234, 1.0f);
    impulse.setSample(1, 4321, -0.5f);

    RenderSettings settings;
    settings.parameters = { { "Processing mode", "Other" }, { "Bypass", on } };
    const auto result = renderOffline(host(), impulse, 48000.0, settings);
    EXPECT_EQ(2560, result.latency);
    // Tolerance 0, unlike the 1e-4 of the unity test: bypassed samples must not go through
    // arithmetic that rounds them.
    expectSameSamples(impulse, result.output, 0.0f);
}

TEST(OfflineRender, UnknownParameterNameIsAnError)
{
    RenderSettings settings;
    settings.parameters = { { "No such parameter", "1" } };
    try
    {
        renderOffline(host(), noise(2, 100, 1), 48000.0, settings);
        // Reached only if nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        FAIL() << "expected an error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Unknown parameter \"No such parameter\""));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("\"Bypass\""));   // the names it does have
    }
}

TEST(OfflineRender, DiscreteParametersAreSetByTheirTexts)
{
    auto plugin = host().createInstance(48000.0, 256);
    auto* bypass = quen::hosting::PluginHost::findParameter(*plugin, "Bypass");
    ASSERT_NE(nullptr, bypass);
    ASSERT_TRUE(bypass->isDiscrete());
    const auto on = bypass->getText(1.0f, 100), off = bypass->getText(0.0f, 100);
    // If both states had the same text, setting the parameter by text could not tell them apart
    // and the checks below would mean nothing.
    ASSERT_NE(on, off);

    // The upper-case text checks that matching ignores case. Going to 1 first and then to 0 makes
    // sure the second result is a real change and not the value the parameter started with.
    quen::hosting::setParameterFromText(*bypass, on.toUpperCase());
    EXPECT_EQ(1.0f, bypass->getValue());
    quen::hosting::setParameterFromText(*bypass, off);
    EXPECT_EQ(0.0f, bypass->getValue());
    plugin->releaseResources();
}

// A value text that is no choice and no number is refused with a message that names the choices,
// instead of being read as 0 (the first choice).
TEST(OfflineRender, ValueTextsThatMatchNothingAreRefused)
{
    const std::pair<const char*, const char*> refused[] = {
        { "Processing mode", "Others" }, { "ER mode", "Enable" }, { "Residual mode", "yes" },
        { "Enable dry signal", "" }, { "Reverb time", "long" }, { "Output dry level", "dB" },
    };
    for (const auto& [name, text] : refused)
    {
        RenderSettings settings;
        settings.parameters = { { name, text } };
        try
        {
            renderOffline(host(), noise(2, 100, 1), 48000.0, settings);
            // This failure is not fatal, so the remaining pairs are still tried and one run
            // reports all texts that were wrongly accepted.
            ADD_FAILURE() << name << "=" << text << " was accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(std::string("\"") + text + "\" is no value of \"" + name + "\""));
        }
    }

    // The loop above already fails if this pair is accepted; the repeated render looks only at the
    // list of choices in the message, which must be quoted, separated by commas and in the
    // parameter's own order.
    RenderSettings settings;
    settings.parameters = { { "Processing mode", "Others" } };
    try
    {
        renderOffline(host(), noise(2, 100, 1), 48000.0, settings);
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("\"Voice\", \"Other\""));
    }

    // What is accepted: choices in any case, numbers, numbers with their unit.
    auto plugin = host().createInstance(48000.0, 256);
    // The third column is the text the parameter shows afterwards, so a row checks both
    // directions: "-6" is stored and comes back as "-6.0 dB". The rows share one instance, so "0"
    // has to move the mode back from the "Other" that the first row set to the first choice,
    // "Voice".
    const std::tuple<const char*, const char*, const char*> accepted[] = {
        { "Processing mode", "other", "Other" }, { "Processing mode", "0", "Voice" }, { "ER mode", "ESTIMATE", "Estimate" },
        { "Residual mode", "on", "On" }, { "Reverb time", "2.5 s", "2.50 s" }, { "Output dry level", "-6", "-6.0 dB" },
    };
    for (const auto& [name, text, shown] : accepted)
    {
        auto* parameter = quen::hosting::PluginHost::findParameter(*plugin, name);
        ASSERT_NE(nullptr, parameter);
        quen::hosting::setParameterFromText(*parameter, text);
        EXPECT_EQ(shown, parameter->getCurrentValueAsText()) << name << "=" << text;
    }
    plugin->releaseResources();
}

TEST(RenderProgram, WritesAWavOfTheSameFormatAndLength)
{
    const juce::TemporaryFile inputFile(".wav"), outputFile(".wav");
    const auto input = noise(1, 3001, 3);
    {
        // The inner scope destroys the writer before the program starts. Only then is the WAV file
        // complete, with its header filled in and its data flushed.
        juce::WavAudioFormat wav;
        auto stream = inputFile.getFile().createOutputStream();
        ASSERT_NE(stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.release(), 22050.0, 1, 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(input, 0, input.getNumSamples()));
    }

    juce::ChildProcess render;
    // Both outputs at 0 dB: the output is the input (see BothOutputsAtUnityReturnTheInput).
    ASSERT_TRUE(render.start(juce::StringArray { RECLARUS_RENDER_PROGRAM, "--block-size", "100",
                                                   quen::hosting::test::bundle().getFullPathName(),
                                                   inputFile.getFile().getFullPathName(),
                                                   outputFile.getFile().getFullPathName(),
                                                   "Processing mode=Other", "Enable reverb signal=On" }));
    // Reading until the output ends comes before the wait, because a child that fills the pipe
    // would otherwise block and never finish. The text is also what explains an unexpected exit
    // code below.
    const auto text = render.readAllProcessOutput();
    ASSERT_TRUE(render.waitForProcessToFinish(10000));
    ASSERT_EQ(0u, render.getExitCode()) << text;
    EXPECT_THAT(text.toStdString(), ::testing::HasSubstr("latency removed: 1280 samples"));   // 22.05 kHz: frames of 1024

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(outputFile.getFile().createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(22050.0, reader->sampleRate);
    EXPECT_EQ(1u, reader->numChannels);
    EXPECT_EQ(24u, reader->bitsPerSample);
    // The program must neither append the latency nor cut the end. 3001 samples are 30 blocks of
    // 100 and one more, and the check is fatal because the buffer below is sized for exactly this
    // length.
    ASSERT_EQ(3001, reader->lengthInSamples);

    juce::AudioBuffer<float> output(1, 3001);
    reader->read(&output, 0, 3001, 0, true, false);
    expectSameSamples(input, output, 1e-4f);   // 24-bit quantisation and the spectral round trip
}

// The exit code separates two kinds of failure: 2 together with the usage text for a malformed
// command line, and 1 with a specific message when the arguments are well formed but the render
// cannot be done.
TEST(RenderProgram, RefusesBadArguments)
{
    // No arguments, a missing output path, and a setting without an equals sign. The file names
    // need not exist, since code 2 is expected before the program could fail on opening them.
    for (const auto& args : { juce::StringArray { RECLARUS_RENDER_PROGRAM },
                              juce::StringArray { RECLARUS_RENDER_PROGRAM, "a.vst3", "in.wav" },
                              juce::StringArray { RECLARUS_RENDER_PROGRAM, "a.vst3", "in.wav", "out.wav", "not-a-setting" } })
    {
        juce::ChildProcess render;
        ASSERT_TRUE(render.start(args));
        const auto text = render.readAllProcessOutput();
        ASSERT_TRUE(render.waitForProcessToFinish(10000));   // once: a second wait loses the exit code
        EXPECT_EQ(2u, render.getExitCode()) << text;
        EXPECT_THAT(text.toStdString(), ::testing::HasSubstr("usage:"));
    }

    // A value that matches nothing: an error, and no output file.
    {
        const juce::TemporaryFile inputFile(".wav"), outputFile(".wav");
        {
            juce::WavAudioFormat wav;
            auto stream = inputFile.getFile().createOutputStream();
            ASSERT_NE(stream, nullptr);
            std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.release(), 48000.0, 1, 16, {}, 0));
            ASSERT_NE(writer, nullptr);
            const auto input = noise(1, 100, 2);
            ASSERT_TRUE(writer->writeFromAudioSampleBuffer(input, 0, input.getNumSamples()));
        }
        juce::ChildProcess render;
        ASSERT_TRUE(render.start(juce::StringArray { RECLARUS_RENDER_PROGRAM, quen::hosting::test::bundle().getFullPathName(),
                                                       inputFile.getFile().getFullPathName(), outputFile.getFile().getFullPathName(),
                                                       "Processing mode=Others" }));
        const auto text = render.readAllProcessOutput();
        ASSERT_TRUE(render.waitForProcessToFinish(10000));
        EXPECT_EQ(1u, render.getExitCode()) << text;
        EXPECT_THAT(text.toStdString(), ::testing::HasSubstr("\"Others\" is no value of \"Processing mode\""));
        // TemporaryFile only picks an unused name and creates nothing, so a file found here could
        // only have been written by the program.
        EXPECT_FALSE(outputFile.getFile().exists());
    }

    juce::ChildProcess render;
    // The bundle is the real one and no settings are given, which leaves the missing input file as
    // the cause of the error.
    ASSERT_TRUE(render.start(juce::StringArray { RECLARUS_RENDER_PROGRAM, quen::hosting::test::bundle().getFullPathName(),
                                                   "/nonexistent/in.wav", "/tmp/out.wav" }));
    const auto text = render.readAllProcessOutput();
    ASSERT_TRUE(render.waitForProcessToFinish(10000));
    EXPECT_EQ(1u, render.getExitCode()) << text;
    EXPECT_THAT(text.toStdString(), ::testing::HasSubstr("Cannot read a WAV file"));
}

} // namespace
