// reclarus-render: processes a WAV file through the built VST3 plug-in, offline.
//
//   reclarus-render [--block-size N] <plugin.vst3> <input.wav> <output.wav> ["Name=value" ...]
//
// The input may be mono or stereo at any sample rate; the plug-in runs with that many channels at
// that rate. Each "Name=value" sets the host parameter of that name from the value's text (in the
// parameter's own units or choice texts, as the plug-in reads them). The output has the input's
// length, channels, rate and sample format, with the plug-in's latency removed.
#include "tools/hosting/OfflineRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{

int usage()
{
    std::cerr << "usage: reclarus-render [--block-size N] <plugin.vst3> <input.wav> <output.wav> [\"Name=value\" ...]\n";
    return 2;
}

int run(const juce::StringArray& args)
{
    quen::hosting::RenderSettings settings;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--block-size" && i + 1 < args.size())
            settings.blockSize = args[++i].getIntValue();
        else if (positional.size() < 3)
            positional.add(args[i]);
        else if (args[i].contains("="))
            settings.parameters.emplace_back(args[i].upToFirstOccurrenceOf("=", false, false).trim(),
                                              args[i].fromFirstOccurrenceOf("=", false, false).trim());
        else
            return usage();
    }

    if (positional.size() != 3 || settings.blockSize < 1)
        return usage();

    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(positional[0]);
    const juce::File inputFile = juce::File::getCurrentWorkingDirectory().getChildFile(positional[1]);
    const juce::File outputFile = juce::File::getCurrentWorkingDirectory().getChildFile(positional[2]);

    juce::WavAudioFormat wav;
    auto inputStream = inputFile.createInputStream();
    std::unique_ptr<juce::AudioFormatReader> reader(inputStream != nullptr ? wav.createReaderFor(inputStream.release(), true) : nullptr);
    if (reader == nullptr)
        throw std::runtime_error("Cannot read a WAV file from " + inputFile.getFullPathName().toStdString());

    const int channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
        throw std::runtime_error("The input must be mono or stereo");
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        throw std::runtime_error("The input is too long");

    juce::AudioBuffer<float> input(channels, (int) reader->lengthInSamples);
    reader->read(&input, 0, input.getNumSamples(), 0, true, true);

    const quen::hosting::PluginHost host(bundle);
    const auto result = quen::hosting::renderOffline(host, input, reader->sampleRate, settings);

    outputFile.deleteFile();
    auto stream = outputFile.createOutputStream();
    if (stream == nullptr)
        throw std::runtime_error("Cannot write " + outputFile.getFullPathName().toStdString());

    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), reader->sampleRate, (unsigned int) channels,
                                                                          (int) reader->bitsPerSample, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error("Cannot write a WAV file with " + std::to_string(reader->bitsPerSample) + " bits per sample");
    stream.release();   // the writer owns it now

    if (!writer->writeFromAudioSampleBuffer(result.output, 0, result.output.getNumSamples()))
        throw std::runtime_error("Writing " + outputFile.getFullPathName().toStdString() + " failed");

    std::cout << "rendered " << result.output.getNumSamples() << " samples x " << channels << " channels at "
              << reader->sampleRate << " Hz; latency removed: " << result.latency << " samples\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    try
    {
        return run(args);
    }
    catch (const std::exception& e)
    {
        std::cerr << "reclarus-render: " << e.what() << "\n";
        return 1;
    }
}
