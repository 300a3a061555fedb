// Loads the built Reclarus3.vst3 through JUCE's VST3 hosting, as a host would, and checks what a
// host sees: the factory's identity, the instance's buses, and audio through the module.
#include "tests/host/HostedPlugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using quen::hosting::PluginHost;
using quen::hosting::test::bundle;
using quen::hosting::test::host;

TEST(PluginModule, BundleHasTheLinuxLayoutAndEntryPoints)
{
    EXPECT_TRUE(bundle().isDirectory());
    EXPECT_EQ(bundle().getFileName(), "Reclarus3.vst3");
    const auto module = bundle().getChildFile("Contents/x86_64-linux/Reclarus3.so");
    ASSERT_TRUE(module.existsAsFile());

    juce::DynamicLibrary library;
    ASSERT_TRUE(library.open(module.getFullPathName()));

    // Linux hosts call ModuleEntry and ModuleExit around the factory; InitDll and ExitDll are the
    // Windows names and are not exported here.
    for (auto* name : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE(library.getFunction(name), nullptr) << name;
    for (auto* name : { "InitDll", "ExitDll", "createPluginFilter" })
        EXPECT_EQ(library.getFunction(name), nullptr) << name;
}

TEST(PluginModule, DeclaresTheProductIdentity)
{
    ASSERT_EQ(host().getDescriptions().size(), 1);
    const auto& description = host().getDescription();

    // The VST3 class name is the manufacturer followed by the product name.
    EXPECT_EQ(description.name, "Quen Digital Reclarus 3");
    EXPECT_EQ(description.manufacturerName, "Quen Digital");
    EXPECT_EQ(description.version, "3.0.4");
    EXPECT_EQ(description.category, "Fx|Restoration");
    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_FALSE(description.isInstrument);
}

TEST(PluginModule, ClassIdentifierDerivesFromThePluginCodeAndName)
{
    // The audio module's class id as text: "565354" ('VST'), "52434C33" ('RCL3'), then the first nine
    // bytes of "Quen Digital Reclarus 3" with upper-case letters lowered ("quen digi"). Outside
    // Windows the 16 bytes of the id are that text's bytes in order.
    const juce::uint8 classId[16] = { 0x56, 0x53, 0x54, 0x52, 0x43, 0x4C, 0x33,
                                      0x71, 0x75, 0x65, 0x6E, 0x20, 0x64, 0x69, 0x67, 0x69 };

    // JUCE's host keeps a 31-based hash of the raw class id bytes as the deprecated id.
    juce::uint32 hash = 0;
    for (auto byte : classId)
        hash = hash * 31 + byte;

    EXPECT_EQ(host().getDescription().deprecatedUid, (int) hash);
}

class HostedInstance : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        plugin = host().createInstance(sampleRate, blockSize);
        PluginHost::runMessageLoop(50);
    }

    void TearDown() override
    {
        plugin->releaseResources();
        plugin.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F(HostedInstance, HasOneStereoBusEachWay)
{
    EXPECT_EQ(plugin->getBusCount(true), 1);
    EXPECT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ(plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_FALSE(plugin->hasEditor());
}

juce::MemoryBlock stateOf(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

TEST_F(HostedInstance, StateRestoredIntoANewInstanceSavesTheSameBytes)
{
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName(100) != "Bypass")
            parameter->setValueNotifyingHost(0.3f);
    PluginHost::runMessageLoop(20);
    const auto saved = stateOf(*plugin);

    auto other = host().createInstance(sampleRate, blockSize);
    other->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    PluginHost::runMessageLoop(20);
    EXPECT_EQ(saved, stateOf(*other));
    other->releaseResources();
}

TEST_F(HostedInstance, MalformedStatesAreRefusedWithoutACrash)
{
    const auto before = stateOf(*plugin);
    ASSERT_GT(before.getSize(), 0u);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back(before.getData(), before.getSize() / 2);     // cut in half
    bad.emplace_back(before.getData(), 4);                        // a header only
    juce::MemoryBlock flipped(before);
    for (size_t i = 0; i < flipped.getSize(); i += 7)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    bad.push_back(flipped);
    juce::Random random(1);
    juce::MemoryBlock noise(300);
    random.fillBitsRandomly(noise.getData(), noise.getSize());
    bad.push_back(noise);

    for (std::size_t i = 0; i < bad.size(); ++i)
    {
        plugin->setStateInformation(bad[i].getData(), static_cast<int>(bad[i].getSize()));
        PluginHost::runMessageLoop(10);
        EXPECT_EQ(before, stateOf(*plugin)) << "chunk " << i;
    }
}

// A VST3 host lists programs when a plug-in has more than one (the presets); each needs a name.
TEST_F(HostedInstance, EveryProgramHasAName)
{
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        EXPECT_FALSE(plugin->getProgramName(i).isEmpty()) << i;
}

TEST_F(HostedInstance, BypassParameterAndLatencyReachTheHost)
{
    EXPECT_NE(nullptr, PluginHost::findParameter(*plugin, "Bypass"));
    EXPECT_EQ(0, plugin->getLatencySamples());   // the stand-in has no latency
}

} // namespace
