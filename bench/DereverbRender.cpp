// Processes a WAV file through the dereverberation engine and writes the result, aligned with the
// input (the engine's latency removed), as a 32-bit float WAV file of the same length.
//
//   dereverb_render in.wav out.wav [--mode voice|other] [--reverb-time SECONDS]
//                   [--estimate-reverb-time] [--model FILE.rna] [--param INDEX=VALUE]...
//                   [--block SAMPLES]
//
// The engine's output stream starts with the input's first sample (its first blocks are shorter
// than the input's while it fills its frames), so removing the latency means feeding latency
// zeros after the input and keeping the first input-length samples of what came out. Prints the
// latency and the reverb time in use at the end (the estimate, when estimation is on).

#include "dereverb/Dereverberation.h"

#include "framework/ChannelFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using quen::audio::Dereverberation;
using quen::audio::Signal;

// Samples are held planar, one vector per channel, while the file interleaves them. readWav makes
// all vectors equally long, and writeWav takes the frame count from the first, so any Audio passed
// to it needs at least that many samples in every channel.
struct Audio
{
    int channels = 0;
    int sampleRate = 0;
    std::vector<std::vector<float>> samples; // per channel
};

std::uint32_t readU32(const unsigned char* p)
{
    // Assembles the value byte by byte, lowest first, so the result doesn't depend on the host's
    // byte order or on alignment. The top byte is widened to unsigned before the shift because a
    // value of 128 or more would reach the sign bit of an int. Bytes 44 AC 00 00 (hex) give 44100.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t readU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// PCM 16, 24 and 32 bit and 32-bit float, plain or extensible format.
Audio readWav(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file into memory. The extra parentheses around the first iterator keep the
    // line from being parsed as a function declaration. A file that can't be opened gives an empty
    // vector, which the size test below rejects.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error(path + ": not a WAV file");
    Audio audio;
    int format = 0;
    int bits = 0;
    // Chunks start after the 12 bytes of RIFF tag, size and WAVE tag.
    std::size_t position = 12;
    while (position + 8 <= bytes.size())
    {
        const unsigned char* chunk = bytes.data() + position;
        const std::size_t size = readU32(chunk + 4);
        // Limits the chunk's declared size to the bytes really present, so a truncated file is
        // read up to its end and not beyond.
        const std::size_t available = std::min(size, bytes.size() - position - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16)
        {
            format = readU16(chunk + 8);
            audio.channels = readU16(chunk + 10);
            audio.sampleRate = static_cast<int>(readU32(chunk + 12));
            bits = readU16(chunk + 22);
            // The extensible format keeps the real format code in the first two bytes of its
            // sub-format field, 24 bytes into the chunk body, hence 32 from the chunk's start and
            // at least 26 body bytes.
            if (format == 0xFFFE && available >= 26)
                format = readU16(chunk + 32);
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // Channels and bits are still 0 if the data comes before a format chunk, so this also
            // enforces that order and keeps the division below from dividing by zero.
            if (audio.channels < 1 || bits % 8 != 0 || bits == 0)
                throw std::runtime_error(path + ": no usable format before the data");
            const int width = bits / 8;
            // The division drops an incomplete last frame: 100 bytes of 24-bit stereo, at 6 bytes
            // a frame, give 16 frames and leave 4 bytes unread.
            const std::size_t frames = available / static_cast<std::size_t>(width * audio.channels);
            audio.samples.assign(static_cast<std::size_t>(audio.channels), std::vector<float>(frames));
            const unsigned char* data = chunk + 8;
            for (std::size_t i = 0; i < frames; ++i)
                for (int c = 0; c < audio.channels; ++c)
                {
                    // Frames are interleaved: in 16-bit stereo, channel 1 of frame 10 starts at
                    // byte (10 * 2 + 1) * 2 = 42.
                    const unsigned char* p = data + (i * static_cast<std::size_t>(audio.channels) + static_cast<std::size_t>(c)) * width;
                    float v = 0.0f;
                    if (format == 3 && bits == 32)
                        std::memcpy(&v, p, 4);
                    else if (format == 1 && bits == 16)
                        v = static_cast<float>(static_cast<std::int16_t>(readU16(p))) / 32768.0f;
                    else if (format == 1 && bits == 24)
                        v = static_cast<float>(static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 8) |
                                                                         (static_cast<std::uint32_t>(p[1]) << 16) |
                                                                         (static_cast<std::uint32_t>(p[2]) << 24))) /
                            2147483648.0f;
                    else if (format == 1 && bits == 32)
                        v = static_cast<float>(static_cast<std::int32_t>(readU32(p))) / 2147483648.0f;
                    else
                        throw std::runtime_error(path + ": unsupported sample format");
                    audio.samples[static_cast<std::size_t>(c)][i] = v;
                }
            return audio;
        }
        // Chunks are padded to even length and the pad byte isn't counted in the size: a chunk of
        // 5 bytes advances the position by 8 + 5 + 1 = 14.
        position += 8 + size + (size & 1);
    }
    throw std::runtime_error(path + ": no data chunk");
}

void writeWav(const std::string& path, const Audio& audio)
{
    const std::size_t frames = audio.samples.empty() ? 0 : audio.samples[0].size();
    const auto dataBytes = static_cast<std::uint32_t>(frames * static_cast<std::size_t>(audio.channels) * 4);
    std::ofstream file(path, std::ios::binary);
    // These helpers write the value's bytes as they lie in memory, which matches the WAV layout on
    // a little-endian host.
    const auto u32 = [&file](std::uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&file](std::uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    file.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36. For 1000 stereo frames dataBytes is 8000 and this field
    // 8036.
    u32(36 + dataBytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    // Format code 3 is IEEE float, the same code readWav accepts with 32 bits.
    u16(3);
    u16(static_cast<std::uint16_t>(audio.channels));
    u32(static_cast<std::uint32_t>(audio.sampleRate));
    u32(static_cast<std::uint32_t>(audio.sampleRate * audio.channels * 4));
    u16(static_cast<std::uint16_t>(audio.channels * 4));
    u16(32);
    file.write("data", 4);
    u32(dataBytes);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < audio.channels; ++c)
            file.write(reinterpret_cast<const char*>(&audio.samples[static_cast<std::size_t>(c)][i]), 4);
    // A stream's error state persists, so this one test also catches a failed open and failed
    // earlier writes.
    if (!file)
        throw std::runtime_error(path + ": cannot write");
}

int run(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s in.wav out.wav [--mode voice|other] [--reverb-time S] "
                             "[--estimate-reverb-time] [--model FILE] [--param INDEX=VALUE]... [--block N]\n",
                     argv[0]);
        return 2;
    }
    const Audio input = readWav(argv[1]);
    Dereverberation engine;
    int blockSize = 512;
    // Parameters are collected in command-line order and applied only after setFormats has
    // succeeded; a model, in contrast, is loaded while the options are parsed.
    std::vector<std::pair<int, float>> parameters;
    for (int i = 3; i < argc; ++i)
    {
        const std::string option = argv[i];
        // Advances the loop's own index through the reference capture, so the value isn't parsed
        // as an option next.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(option + " needs a value");
            return argv[++i];
        };
        if (option == "--mode")
        {
            const std::string mode = value();
            parameters.emplace_back(Dereverberation::processingModeIndex, mode == "voice" ? 0.0f : 1.0f);
        }
        else if (option == "--reverb-time")
            parameters.emplace_back(Dereverberation::reverbTimeIndex, std::stof(value()));
        else if (option == "--estimate-reverb-time")
            parameters.emplace_back(Dereverberation::estimateReverbTimeIndex, 1.0f);
        else if (option == "--model")
        {
            const std::string path = value();
            if (!engine.loadModel(path))
                throw std::runtime_error(path + ": the network does not load");
        }
        else if (option == "--param")
        {
            const std::string assignment = value();
            const auto equals = assignment.find('=');
            if (equals == std::string::npos)
                throw std::runtime_error("--param needs INDEX=VALUE");
            parameters.emplace_back(std::stoi(assignment.substr(0, equals)), std::stof(assignment.substr(equals + 1)));
        }
        else if (option == "--block")
            blockSize = std::max(1, std::stoi(value()));
        else
            throw std::runtime_error("unknown option " + option);
    }

    quen::audio::ChannelFormat format;
    format.setDefaultLayout(input.channels);
    format.sampleRate = input.sampleRate;
    if (!engine.setFormats(format, format))
        throw std::runtime_error("the engine does not take this format");
    for (const auto& [index, v] : parameters)
        engine.setParameterValue(index, v, nullptr, false);

    const int latency = engine.getLatencyInfo().latency;
    const int length = input.samples.empty() ? 0 : static_cast<int>(input.samples[0].size());
    // One block more than length plus latency is fed as a margin. With length 1000, latency 300
    // and blocks of 512, total is 1812 and the loop feeds 512, 512, 512 and 276 samples.
    const int total = length + latency + blockSize;
    Audio output{input.channels, input.sampleRate, {}};
    output.samples.assign(static_cast<std::size_t>(input.channels), {});
    Signal<> block(input.channels, blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        block.resize(input.channels, n);
        for (int c = 0; c < input.channels; ++c)
        {
            float* x = block.getWritePointer(c);
            for (int i = 0; i < n; ++i)
                x[i] = start + i < length ? input.samples[static_cast<std::size_t>(c)][static_cast<std::size_t>(start + i)] : 0.0f;
        }
        // The result's length may differ from n, so the output grows by whatever count comes back,
        // and an empty result adds nothing.
        const Signal<> y = engine.process(block, false);
        if (y.isEmpty())
            continue;
        for (int c = 0; c < input.channels; ++c)
        {
            auto& out = output.samples[static_cast<std::size_t>(c)];
            out.insert(out.end(), y.getReadPointer(c), y.getReadPointer(c) + y.getNumSamples());
        }
    }
    // Cuts the surplus at the end, or fills with zeros if too little came out, so all channels
    // match the input's length.
    for (auto& channel : output.samples)
        channel.resize(static_cast<std::size_t>(length), 0.0f);
    writeWav(argv[2], output);
    std::printf("latency %d samples, reverb time %.2f s\n", latency,
                engine.getParameterValue(Dereverberation::reverbTimeIndex));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Errors thrown in run, including those of std::stoi and std::stof on malformed numbers, end
    // here with exit code 1; missing arguments return 2.
    try
    {
        return run(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "dereverb_render: %s\n", e.what());
        return 1;
    }
}
