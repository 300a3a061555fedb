// The VST3 module on the host's audio thread: from the host's buffer to the host's buffer, no heap
// allocation and no lock shared with other instances inside the module, in steady state and while
// the host automates any one parameter with a new value every block, in both processing modes,
// while early reflections are learned and removed, at host blocks of 64, 512, an odd size and
// changing sizes.
//
// The real-time probe counts what the test's thread does inside processBlock; only events with a
// frame inside the module count (the host side's own work is not the plug-in's). JUCE 7.0.5's VST3
// client copies a channel-mapping record holding a std::vector for every input bus on every block
// (juce_VST3Common.h:693, ClientBufferMapperData::setUpInputChannels): those allocations, of one
// int per channel, are counted apart and reported as JUCE's.
#include "tests/host/HostedPlugin.h"

#include "tests/support/HostBlockSizes.h"
#include "tools/probe/RealtimeProbe.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
using quen::hosting::PluginHost;
using quen::hosting::test::bundle;
using quen::hosting::test::host;
namespace probe = quen::probe;

constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int blocksPerRun = 1000;
constexpr int productParameterCount = 29;

// An address inside the loaded module, for telling its frames from the host's.
const void* addressInModule()
{
    const auto path = bundle().getChildFile("Contents/x86_64-linux/Reclarus3.so").getFullPathName();
    void* handle = dlopen(path.toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);
    const void* symbol = handle != nullptr ? dlsym(handle, "GetPluginFactory") : nullptr;
    if (handle != nullptr)
        dlclose(handle);
    return symbol;
}

enum class Learning
{
    estimate,
    enabled,
};

struct Case
{
    std::string name;
    bool otherMode;
    Learning er;
    std::vector<int> blockSizes; // cycled through, one per block
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// What the module did on the thread, with JUCE's channel-mapping copies apart.
struct ModuleCounts
{
    long long ours = 0;          // allocations inside the module other than JUCE's copies
    long long juceCopies = 0;    // the VST3 client's per-bus channel-mapping copies
    long long sharedLocks = 0;   // static locks taken inside the module
    std::string report;
};

ModuleCounts countModuleEvents(const void* module)
{
    ModuleCounts counts;
    std::string ours;
    for (int i = 0; i < probe::threadEventCount(); ++i)
    {
        const probe::Event& event = probe::threadEvent(i);
        if (!probe::findFrameIn(event, module))
            continue;
        if (event.kind == probe::Event::Kind::sharedLock)
        {
            ++counts.sharedLocks;
            if (counts.sharedLocks <= 2)
                counts.report += probe::describe(event);
        }
        else if (event.size == channels * sizeof(int))
            ++counts.juceCopies;
        else if (++counts.ours <= 4)
            counts.report += probe::describe(event);
    }
    return counts;
}

class ModuleOnTheAudioThread : public ::testing::TestWithParam<Case>
{
public:
    static void SetUpTestSuite() { probe::prepare(); }

    void SetUp() override
    {
        const Case& c = GetParam();
        maximumBlock = *std::max_element(c.blockSizes.begin(), c.blockSizes.end());

        std::mt19937 random(3);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        source.setSize(channels, 1 << 16);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample(ch, i, noise(random) * static_cast<float>(std::exp(-(i % 24000) / 6000.0)));
    }

    // A prepared instance in the case's mode; with early reflections to remove, three seconds of
    // learning first.
    std::unique_ptr<juce::AudioPluginInstance> makeInstance()
    {
        const Case& c = GetParam();
        auto plugin = host().createInstance(sampleRate, maximumBlock, channels);
        module = addressInModule(); // where the module is loaded now
        EXPECT_NE(module, nullptr);
        PluginHost::findParameter(*plugin, "Processing mode")->setValue(c.otherMode ? 1.0f : 0.0f);
        PluginHost::findParameter(*plugin, "ER mode")->setValue(0.5f); // Estimate
        juce::AudioBuffer<float> buffer(channels, maximumBlock);
        const int learningBlocks = c.er == Learning::enabled ? static_cast<int>(3 * sampleRate) / maximumBlock : 0;
        for (int b = 0; b < learningBlocks; ++b)
            process(*plugin, buffer, maximumBlock, b);
        if (c.er == Learning::enabled)
            PluginHost::findParameter(*plugin, "ER mode")->setValue(1.0f);
        PluginHost::runMessageLoop(20);
        return plugin;
    }

    void process(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int length, int b) const
    {
        buffer.setSize(channels, length, false, false, true); // within the allocated size
        const int start = (b * 331) % (source.getNumSamples() - length);
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom(ch, 0, source, ch, start, length);
        juce::MidiBuffer midi;
        plugin.processBlock(buffer, midi);
    }

    // blocksPerRun blocks, with the parameter (when given) set to a new value before each.
    ModuleCounts run(juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter* automated)
    {
        const std::vector<int>& sizes = GetParam().blockSizes;
        juce::AudioBuffer<float> buffer(channels, maximumBlock);
        {
            probe::AudioThreadScope scope;
            for (int b = 0; b < blocksPerRun; ++b)
            {
                if (automated != nullptr)
                {
                    constexpr int period = 14;
                    const int step = b % period;
                    automated->setValue(static_cast<float>(step < period / 2 ? step : period - step) / (period / 2));
                }
                process(plugin, buffer, sizes[static_cast<std::size_t>(b) % sizes.size()], b);
            }
        }
        return countModuleEvents(module);
    }

    void expectClean(const ModuleCounts& counts, const std::string& what) const
    {
        EXPECT_EQ(counts.ours, 0) << what << "\n" << counts.report;
        EXPECT_EQ(counts.sharedLocks, 0) << what << "\n" << counts.report;
        // JUCE's copies: one per input bus and block, never more.
        EXPECT_LE(counts.juceCopies, blocksPerRun) << what;
    }

    const void* module = nullptr;
    int maximumBlock = 0;
    juce::AudioBuffer<float> source;
};

void expectSteadyStateClean(ModuleOnTheAudioThread& test)
{
    auto plugin = test.makeInstance();
    const ModuleCounts counts = test.run(*plugin, nullptr);
    test.expectClean(counts, "steady state");
    std::printf("JUCE's VST3 client: %lld channel-mapping copies in %d blocks\n", counts.juceCopies, blocksPerRun);
    plugin->releaseResources();
}

// Each product parameter in turn, automated on a fresh instance.
void expectAutomationClean(ModuleOnTheAudioThread& test)
{
    for (int index = 0; index < productParameterCount; ++index)
    {
        auto plugin = test.makeInstance();
        auto* parameter = plugin->getParameters()[index];
        const juce::String name = parameter->getName(100);
        test.expectClean(test.run(*plugin, parameter), "automating " + name.toStdString());
        plugin->releaseResources();
    }
}

TEST_P(ModuleOnTheAudioThread, SteadyStateNeitherAllocatesNorTakesSharedLocks)
{
    expectSteadyStateClean(*this);
}

TEST_P(ModuleOnTheAudioThread, AutomatingAnyParameterNeitherAllocatesNorTakesSharedLocks)
{
    expectAutomationClean(*this);
}

std::vector<Case> casesWith(const std::vector<Learning>& states)
{
    std::vector<Case> cases;
    for (const bool other : {true, false})
        for (const Learning er : states)
            for (const auto& blocks : quen::testsupport::hostBlockKinds())
                cases.push_back({std::string(other ? "Other" : "Voice")
                                     + (er == Learning::estimate ? "Learning" : "Removing") + blocks.name,
                                 other, er, blocks.sizes});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleOnTheAudioThread,
                         ::testing::ValuesIn(casesWith({Learning::estimate, Learning::enabled})), caseName);
} // namespace
