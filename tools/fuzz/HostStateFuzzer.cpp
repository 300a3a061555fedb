// The host-state fuzzer: mutated component states through the built VST3 module's
// IComponent::setState, as a host restores a project (JUCE's hosting, tools/hosting).
//
// What runs behind setState is JUCE's VST3 client (the "VstW" header, the "CcnK" bank, VST3 preset
// files, JUCE's private-data tail), our guard in front of it and our chunk reader behind it, so the
// module itself must be built with AddressSanitizer (tools/test.sh builds it with g++). libFuzzer
// needs clang, which does not compile the whole plug-in, so this is a mutation loop of its own that
// knows the framing: it starts from seed states (the folder given and the frames the module writes
// itself), rewrites their sizes, offsets and counts with values at and beyond their limits, and
// mixes in plain byte mutations. A fixed random seed makes a run repeatable.
//
// Checks per input: no crash (AddressSanitizer), and an input whose framing is malformed
// (HostStateFraming) leaves the component's saved state byte for byte as it was. When an input
// fails, it is written to <artifact folder>/host-state-failure.bin.
//
// Usage: fuzz_host_state <bundle> <seed folder> [--seconds S] [--runs N] [--seed R]
//                        [--artifacts DIR] [--write-seeds DIR]
// The module keeps user presets below HOME, so the fuzzer runs with a scratch HOME of its own.

#include "plugin/HostStateFraming.h"
#include "tools/hosting/HostStateFrames.h"
#include "tools/hosting/PluginHost.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sanitizer/common_interface_defs.h>

#include <chrono>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#ifndef __SANITIZE_ADDRESS__
extern "C" void __sanitizer_set_death_callback(void (*)(void)) {}
#endif

namespace
{
namespace frames = quen::hosting::frames;
using frames::Bytes;
using quen::hosting::PluginHost;

// The input being tried, for the crash report.
Bytes current;
std::string artifactPath;

void writeArtifact()
{
    if (artifactPath.empty())
        return;
    if (FILE* file = std::fopen(artifactPath.c_str(), "wb"))
    {
        std::fwrite(current.data(), 1, current.size(), file);
        std::fclose(file);
        std::fprintf(stderr, "fuzz_host_state: the input is in %s\n", artifactPath.c_str());
    }
}

Bytes toBytes(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const unsigned char*>(block.getData());
    return Bytes(data, data + block.getSize());
}

class Mutator
{
public:
    explicit Mutator(std::uint32_t seed) : random(seed) {}

    Bytes mutate(const std::vector<Bytes>& seeds)
    {
        Bytes bytes = seeds[pick(seeds.size())];
        const int steps = 1 + static_cast<int>(pick(3));
        for (int i = 0; i < steps; ++i)
            mutateOnce(bytes, seeds);
        return bytes;
    }

private:
    std::size_t pick(std::size_t count) { return count == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, count - 1)(random); }

    // Sizes at and around the limits that matter to the framing.
    std::int64_t interesting(std::size_t size)
    {
        const auto s = static_cast<std::int64_t>(size);
        const std::int64_t values[] = { 0, 1, -1, 8, 12, 160, s, s - 1, s + 1, s - 160, s - 176, s + 160, s - 23, s - 31,
                                        INT32_MIN, INT32_MAX, 0x7ffffff0, 1000000000, -65536,
                                        static_cast<std::int64_t>(random() & 0xffff) };
        return values[pick(std::size(values))];
    }

    // Where the framing keeps its numbers: the "VstW" length, the bank's content size (framed and
    // bare), the preset file's list offset, the tail's tree size, and any place at all.
    std::size_t fieldOffset(const Bytes& bytes)
    {
        const std::size_t size = bytes.size();
        const std::size_t candidates[] = { 4, frames::vstWBytes + frames::bankContentSizeOffset, frames::bankContentSizeOffset,
                                           40, size >= 23 ? size - 23 : 0, size >= 19 ? size - 19 : 0,
                                           size >= 28 ? size - 24 : 0, size >= 28 ? size - 16 : 0, size >= 28 ? size - 8 : 0,
                                           pick(size + 1) };
        return candidates[pick(std::size(candidates))];
    }

    void mutateOnce(Bytes& bytes, const std::vector<Bytes>& seeds)
    {
        switch (pick(9))
        {
        case 0: // a 32-bit size, big-endian (the VST2 records)
        case 1: // a 32-bit size, little-endian (the preset file)
        {
            const std::size_t at = fieldOffset(bytes);
            if (at + 4 <= bytes.size())
            {
                const auto value = interesting(bytes.size());
                if (pick(2) == 0)
                    frames::putBigEndian32(bytes, at, value);
                else
                    frames::putLittleEndian32(bytes, at, value);
            }
            break;
        }
        case 2: // a 64-bit size or offset (the tail, the preset file's entries)
        {
            const std::size_t at = fieldOffset(bytes);
            if (at + 8 <= bytes.size())
                frames::putLittleEndian64(bytes, at, static_cast<std::uint64_t>(interesting(bytes.size())));
            break;
        }
        case 3: // a few bytes changed
            for (int i = 0, n = 1 + static_cast<int>(pick(4)); i < n && !bytes.empty(); ++i)
                bytes[pick(bytes.size())] ^= static_cast<unsigned char>(1u << pick(8));
            break;
        case 4: // cut
            bytes.resize(pick(bytes.size() + 1));
            break;
        case 5: // bytes inserted or removed in the middle
        {
            const std::size_t at = pick(bytes.size() + 1);
            if (pick(2) == 0 && at < bytes.size())
                bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 1 + pick(16))));
            else
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 1 + pick(16), static_cast<unsigned char>(random()));
            break;
        }
        case 6: // a new private tree with hostile counts (compressed ints of JUCE's format)
        {
            Bytes tree = { 'T', 0 };
            const Bytes counts[] = { { 0 }, { 1, 1 }, { 0x81, 1 }, { 4, 0x00, 0xca, 0x9a, 0x3b }, { 4, 0xff, 0xff, 0xff, 0x7f }, { 5, 1 } };
            for (int i = 0, n = 1 + static_cast<int>(pick(4)); i < n; ++i)
                frames::append(tree, counts[pick(std::size(counts))]);
            const std::size_t chunkSize = bytes.size() > 200 ? bytes.size() - 200 : 0;
            bytes = frames::withPrivateTail(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(chunkSize)), tree);
            break;
        }
        case 7: // wrapped once more
            switch (pick(3))
            {
            case 0: bytes = frames::bank(bytes); break;
            case 1: bytes = frames::vstW(frames::bank(bytes)); break;
            default: bytes = frames::presetFile(bytes); break;
            }
            break;
        default: // the start of one seed with the end of another
        {
            const Bytes& other = seeds[pick(seeds.size())];
            const std::size_t keep = pick(bytes.size() + 1);
            const std::size_t from = pick(other.size() + 1);
            bytes.resize(keep);
            bytes.insert(bytes.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
            break;
        }
        }
        if (bytes.size() > 1 << 20)
            bytes.resize(1 << 20);
    }

    std::mt19937 random;
};

// The component state once saving it again changes nothing.
Bytes settledState(juce::AudioPluginInstance& plugin)
{
    Bytes state = toBytes(PluginHost::getComponentState(plugin));
    for (int i = 0; i < 20; ++i)
    {
        PluginHost::runMessageLoop(1);
        Bytes again = toBytes(PluginHost::getComponentState(plugin));
        if (again == state)
            break;
        state = std::move(again);
    }
    return state;
}

// The frames built from the module's own saved state.
std::vector<Bytes> derivedSeeds(const Bytes& state)
{
    const Bytes chunk = frames::chunkOf(state);
    const Bytes ours = frames::withoutPrivateTail(chunk);
    return { state, frames::bank(chunk), chunk, frames::presetFile(state), ours, frames::withPrivateTail(ours, frames::bypassTree(true)) };
}

int run(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: fuzz_host_state <bundle> <seed folder> [--seconds S] [--runs N] [--seed R] [--artifacts DIR] [--write-seeds DIR]\n";
        return 2;
    }
    double seconds = 30.0;
    long maximumRuns = -1;
    std::uint32_t seed = 1;
    juce::File artifacts = juce::File::getCurrentWorkingDirectory();
    juce::File writeSeeds;
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--runs")
            maximumRuns = std::atol(argv[i + 1]);
        else if (option == "--seed")
            seed = static_cast<std::uint32_t>(std::atol(argv[i + 1]));
        else if (option == "--artifacts")
            artifacts = juce::File::getCurrentWorkingDirectory().getChildFile(argv[i + 1]);
        else if (option == "--write-seeds")
            writeSeeds = juce::File::getCurrentWorkingDirectory().getChildFile(argv[i + 1]);
        else
        {
            std::cerr << "fuzz_host_state: unknown option " << option << "\n";
            return 2;
        }
    }
    artifactPath = artifacts.getChildFile("host-state-failure.bin").getFullPathName().toStdString();

    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    // The module keeps process-wide caches (its FFT plans) until the process ends; it stays mapped
    // after JUCE unloads it, so that the leak check at exit still sees them referenced.
    const juce::File module = bundle.getChildFile("Contents/x86_64-linux").getChildFile(bundle.getFileNameWithoutExtension() + ".so");
    dlopen(module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NODELETE);
    const PluginHost host(bundle);
    auto plugin = host.createInstance(48000.0, 512);
    PluginHost::runMessageLoop(20);
    const Bytes baseline = toBytes(PluginHost::getComponentState(*plugin));

    std::vector<Bytes> seeds = derivedSeeds(baseline);
    if (writeSeeds != juce::File())
    {
        const char* names[] = { "component_state.bin", "bank.bin", "chunk_with_tail.bin", "preset_file.bin", "chunk.bin", "chunk_bypassed.bin" };
        writeSeeds.createDirectory();
        for (std::size_t i = 0; i < seeds.size(); ++i)
            writeSeeds.getChildFile(names[i]).replaceWithData(seeds[i].data(), seeds[i].size());
        std::cout << "fuzz_host_state: wrote " << seeds.size() << " seeds to " << writeSeeds.getFullPathName() << "\n";
        plugin->releaseResources();
        return 0;
    }
    for (const auto& file : juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]).findChildFiles(juce::File::findFiles, false))
    {
        juce::MemoryBlock block;
        if (file.loadFileAsData(block))
            seeds.push_back(toBytes(block));
    }

    // What a refused input must leave. After an accepted one the baseline is restored; JUCE's host
    // then still pushes the values it cached for the previous state into the plug-in (whenever it
    // saves a state), rounded through normalised floats, so the reference is taken once that is over.
    Bytes reference = settledState(*plugin);

    __sanitizer_set_death_callback(writeArtifact);
    Mutator mutator(seed);
    const auto start = std::chrono::steady_clock::now();
    long runs = 0;
    long refused = 0;
    long changed = 0;
    while (maximumRuns < 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds
                           : runs < maximumRuns)
    {
        current = mutator.mutate(seeds);
        PluginHost::setComponentState(*plugin, current.data(), current.size());
        const Bytes after = toBytes(PluginHost::getComponentState(*plugin));
        ++runs;
        if (!quen::HostStateFraming::isSound(current.data(), current.size()))
        {
            ++refused;
            if (after != reference)
            {
                __sanitizer_set_death_callback(nullptr);
                std::cerr << "fuzz_host_state: a state with malformed framing changed the instance (run " << runs << ")\n";
                writeArtifact();
                artifacts.getChildFile("host-state-before.bin").replaceWithData(reference.data(), reference.size());
                artifacts.getChildFile("host-state-after.bin").replaceWithData(after.data(), after.size());
                return 1;
            }
        }
        else if (after != baseline)
        {
            ++changed;
            PluginHost::setComponentState(*plugin, baseline.data(), baseline.size());
            reference = settledState(*plugin);
        }
    }
    __sanitizer_set_death_callback(nullptr);
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "Done " << runs << " runs in " << static_cast<int>(elapsed + 0.5) << " s (" << refused << " refused by the framing check, "
              << changed << " changed the state)\n";
    plugin->releaseResources();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("reclarus-fuzz-home-", "", false);
    if (!home.createDirectory() || setenv("HOME", home.getFullPathName().toRawUTF8(), 1) != 0 || unsetenv("XDG_CONFIG_HOME") != 0)
        return 2;
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        try
        {
            result = run(argc, argv);
        }
        catch (const std::exception& e)
        {
            std::cerr << "fuzz_host_state: " << e.what() << "\n";
            result = 2;
        }
    }
    home.deleteRecursively();
    return result;
}
