// Loads the built Reclarus3.vst3 through JUCE's VST3 hosting, as a host would, and checks what a
// host sees: the factory's identity, the instance's buses, and audio through the module.
#include "tests/host/HostedPlugin.h"
#include "tools/hosting/HostStateFrames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <stdexcept>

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

    // The host parameter of that name; fails the test when there is none.
    juce::AudioProcessorParameter& parameter(const juce::String& name)
    {
        auto* found = PluginHost::findParameter(*plugin, name);
        if (found == nullptr)
            throw std::runtime_error("no host parameter " + name.toStdString());
        return *found;
    }

    juce::String textOf(const juce::String& name) { return parameter(name).getCurrentValueAsText(); }

    // One silent block, then the message loop: what the plug-in reported reaches the host side.
    void processSilence()
    {
        juce::AudioBuffer<float> block(2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        plugin->processBlock(block, midi);
        PluginHost::runMessageLoop(100);
    }

    // A new instance restored from the plug-in's saved state; the host reads its values afresh.
    std::unique_ptr<juce::AudioPluginInstance> restoredCopy()
    {
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        auto copy = host().createInstance(sampleRate, blockSize);
        copy->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        PluginHost::runMessageLoop(20);
        return copy;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// The processor's parameters as the host lists them, in index order, with their default texts.
struct ParameterCase
{
    const char* name;
    const char* defaultText;
    bool discrete;
};

const ParameterCase productParameters[] = {
    { "Processing mode", "Voice", true },
    { "Voice detection sensitivity", "0.0 %", false },
    { "Reverb time", "1.00 s", false },
    { "Input reverb level", "-12.0 dB", false },
    { "ER mode", "Disabled", true },
    { "Enable ER curve", "Off", true },
    { "ER filter gain", "0.0 dB", false },
    { "ER low cut frequency", "100.0 Hz", false },
    { "ER high cut frequency", "20000.0 Hz", false },
    { "Estimate reverb time", "Off", true },
    { "Enable dry signal", "On", true },
    { "Output dry level", "0.0 dB", false },
    { "Enable reverb signal", "Off", true },
    { "Output reverb level", "0.0 dB", false },
    { "Enable emphasis filter", "Off", true },
    { "Low shelf frequency", "100.0 Hz", false },
    { "Low shelf gain", "0.0 dB", false },
    { "Low shelf slope", "12.0 dB/oct.", false },
    { "Low mid frequency", "500.0 Hz", false },
    { "Low mid gain", "0.0 dB", false },
    { "Low mid bandwidth", "1.00 Oct.", false },
    { "High mid frequency", "2000.0 Hz", false },
    { "High mid gain", "0.0 dB", false },
    { "High mid bandwidth", "1.00 Oct.", false },
    { "High shelf frequency", "8000.0 Hz", false },
    { "High shelf gain", "0.0 dB", false },
    { "High shelf slope", "12.0 dB/oct.", false },
    { "Spectral smoothing", "0.0 %", false },
    { "Residual mode", "Off", true },
};

// What JUCE's host adds after the processor's parameters.
bool isHostParameter(const juce::AudioProcessorParameter& p)
{
    return p.getName(100) == "Bypass" || p.getName(100) == "Program";
}

TEST_F(HostedInstance, ListsTheProcessorParametersWithTheirDefaultsAndTexts)
{
    const auto& hosted = plugin->getParameters();
    constexpr int count = static_cast<int>(std::size(productParameters));
    ASSERT_GE(hosted.size(), count);
    for (int i = 0; i < count; ++i)
    {
        const auto& expected = productParameters[i];
        auto& p = *hosted[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(expected.name, p.getName(100));
        EXPECT_EQ(expected.discrete, p.isDiscrete());
        EXPECT_NEAR(p.getDefaultValue(), p.getValue(), 1e-6);
        EXPECT_EQ(expected.defaultText, p.getText(p.getDefaultValue(), 100));
        EXPECT_EQ(expected.defaultText, p.getCurrentValueAsText());
    }
    for (int i = count; i < hosted.size(); ++i)
        EXPECT_TRUE(isHostParameter(*hosted[i])) << hosted[i]->getName(100);

    // Texts away from the defaults: the ends of ranges and the other choices.
    EXPECT_EQ("Other", hosted[0]->getText(1.0f, 100));
    EXPECT_EQ("12.00 s", hosted[2]->getText(1.0f, 100));
    EXPECT_EQ("0.10 s", hosted[2]->getText(0.0f, 100));
    EXPECT_EQ("Enabled", hosted[4]->getText(1.0f, 100));
    EXPECT_EQ("Estimate", hosted[4]->getText(0.5f, 100));
    EXPECT_EQ("24000.0 Hz", hosted[8]->getText(1.0f, 100));
}

// Text entry through the module for every choice and switch of the processor: each choice's own
// text in any case selects it, a number selects by value, and a text that matches nothing leaves
// the value as it is.
TEST_F(HostedInstance, ChoicesAndSwitchesAreEnteredByTheirTexts)
{
    int discrete = 0;
    for (int i = 0; i < static_cast<int>(std::size(productParameters)); ++i)
    {
        if (!productParameters[i].discrete)
            continue;
        ++discrete;
        auto& p = *plugin->getParameters()[i];
        SCOPED_TRACE(productParameters[i].name);
        const int steps = p.getNumSteps();
        ASSERT_GE(steps, 2);
        for (int step = 0; step < steps; ++step)
        {
            const float value = static_cast<float>(step) / static_cast<float>(steps - 1);
            const auto text = p.getText(value, 100);
            for (const auto& typed : { text, text.toLowerCase(), text.toUpperCase(), juce::String(step) })
            {
                p.setValue(step == 0 ? 1.0f : 0.0f);
                EXPECT_NEAR(value, p.getValueForText(typed), 1e-6f) << typed;
            }
        }
        for (const float current : { 0.0f, 1.0f })
        {
            p.setValue(current);
            for (const char* typed : { "Others", "Onn", "", "-" })
                EXPECT_NEAR(current, p.getValueForText(typed), 1e-6f) << "\"" << typed << "\"";
        }
    }
    EXPECT_EQ(8, discrete);
}

TEST_F(HostedInstance, OtherModeReportsItsLatencyToTheHost)
{
    parameter("Processing mode").setValueNotifyingHost(1.0f);
    processSilence();
    EXPECT_EQ("Other", textOf("Processing mode"));
    // 48 kHz: frames of 2048 samples (the power of two nearest 48000 / 25), hops of 512.
    EXPECT_EQ(2560, plugin->getLatencySamples());
}

// The test's main put one user preset into the scratch HOME. Factory presets installed on the
// machine come between "Reset" and the user presets, so the user preset is found by its name: the
// last program. A preset's values do not reach this in-process host's parameter cache (the
// plug-in's gestures run on the host's thread, not on the plug-in's own message thread), so the
// settings are read from a copy restored from the saved state.
TEST_F(HostedInstance, ProgramsAreThePresets)
{
    const int count = plugin->getNumPrograms();
    ASSERT_GE(count, 2);
    EXPECT_EQ("Reset", plugin->getProgramName(0));
    const int user = count - 1;
    EXPECT_EQ(quen::hosting::test::userPresetName, plugin->getProgramName(user));
    for (int i = 0; i < user; ++i)
        EXPECT_NE(quen::hosting::test::userPresetName, plugin->getProgramName(i)) << i;

    plugin->setCurrentProgram(user);
    processSilence();
    EXPECT_EQ(user, plugin->getCurrentProgram());
    auto copy = restoredCopy();
    EXPECT_EQ("Other", PluginHost::findParameter(*copy, "Processing mode")->getCurrentValueAsText());
    EXPECT_EQ("2.50 s", PluginHost::findParameter(*copy, "Reverb time")->getCurrentValueAsText());
    copy->releaseResources();

    plugin->setCurrentProgram(0);
    processSilence();
    EXPECT_EQ(0, plugin->getCurrentProgram());
    copy = restoredCopy();
    EXPECT_EQ("Voice", PluginHost::findParameter(*copy, "Processing mode")->getCurrentValueAsText());
    EXPECT_EQ("1.00 s", PluginHost::findParameter(*copy, "Reverb time")->getCurrentValueAsText());
    copy->releaseResources();
}

TEST_F(HostedInstance, HasOneStereoBusEachWay)
{
    EXPECT_EQ(plugin->getBusCount(true), 1);
    EXPECT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ(plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_TRUE(plugin->hasEditor());
}

juce::MemoryBlock stateOf(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

// Every parameter away from its default, and "ER mode" Enabled so that the state carries the
// early-reflection item too (nothing learned: rows 0 and length 0).
TEST_F(HostedInstance, StateRestoredIntoANewInstanceSavesTheSameBytes)
{
    for (auto* p : plugin->getParameters())
        if (!isHostParameter(*p))
            p->setValueNotifyingHost(0.3f);
    parameter("ER mode").setValueNotifyingHost(1.0f);
    processSilence();
    const auto saved = stateOf(*plugin);

    auto other = host().createInstance(sampleRate, blockSize);
    other->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    PluginHost::runMessageLoop(20);
    EXPECT_EQ(saved, stateOf(*other));
    EXPECT_EQ("Enabled", PluginHost::findParameter(*other, "ER mode")->getCurrentValueAsText());
    for (int i = 0; i < static_cast<int>(std::size(productParameters)); ++i)
        EXPECT_EQ(plugin->getParameters()[i]->getCurrentValueAsText(), other->getParameters()[i]->getCurrentValueAsText())
            << productParameters[i].name;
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

// Host states whose VST2 framing lies about its sizes, through IComponent::setState: JUCE's VST3
// client must neither crash nor change anything. Every case starts from the instance's own saved
// state with one number changed.
TEST_F(HostedInstance, MalformedFramingIsIgnoredWithoutACrash)
{
    namespace frames = quen::hosting::frames;
    parameter("Reverb time").setValueNotifyingHost(0.7f);
    processSilence();
    const auto saved = PluginHost::getComponentState(*plugin);
    const auto reverbTime = textOf("Reverb time");
    const frames::Bytes state(static_cast<const unsigned char*>(saved.getData()),
                              static_cast<const unsigned char*>(saved.getData()) + saved.getSize());
    ASSERT_GT(state.size(), frames::vstWBytes + frames::bankBytes);
    ASSERT_EQ(0, std::memcmp(state.data(), "VstW", 4));
    const frames::Bytes chunk = frames::chunkOf(state);
    const std::size_t contentSize = frames::vstWBytes + frames::bankContentSizeOffset;
    const auto withBigEndian = [](frames::Bytes bytes, std::size_t offset, std::int64_t value) {
        frames::putBigEndian32(bytes, offset, value);
        return bytes;
    };
    // JUCE's private data with a count that its reader would allocate for.
    const frames::Bytes hugeTree = { 'T', 0, 0, 4, 0x00, 0xca, 0x9a, 0x3b };
    const frames::Bytes ourChunk(chunk.begin(), chunk.end() - static_cast<std::ptrdiff_t>(8 + frames::bypassTree(false).size() + 8 + 15));

    // Offset -65536 and a size that brings the end back inside the file.
    auto componentAtNegativeOffset = frames::presetFile(state);
    const std::size_t entry = frames::presetHeaderBytes + state.size() + 8;
    frames::putLittleEndian64(componentAtNegativeOffset, entry + 4, 0xffffffffffff0000ull);
    frames::putLittleEndian64(componentAtNegativeOffset, entry + 12, 0x10000 + 16);

    const std::pair<const char*, frames::Bytes> cases[] = {
        { "bank content size -1", withBigEndian(state, contentSize, -1) },
        { "bank content size INT_MIN", withBigEndian(state, contentSize, INT_MIN) },
        { "bank content size past the end", withBigEndian(state, contentSize, static_cast<std::int64_t>(chunk.size()) + 1) },
        { "bare bank content size -1", withBigEndian(frames::bank(chunk), frames::bankContentSizeOffset, -1) },
        { "bank cut inside its record", frames::Bytes(state.begin(), state.begin() + 100) },
        { "VstW header length -100000", withBigEndian(state, 4, -100000) },
        { "VstW header length INT_MAX", withBigEndian(state, 4, INT_MAX) },
        { "VstW header alone", frames::Bytes(state.begin(), state.begin() + 10) },
        { "preset file list offset past the end", frames::presetFile(state, { 0x7ffffff0, -1, -1, -1 }) },
        { "preset file with a billion entries", frames::presetFile(state, { -1, 1000000000, -1, -1 }) },
        { "preset file component at a negative offset that wraps", componentAtNegativeOffset },
        { "preset file component past the end", frames::presetFile(state, { -1, -1, -1, static_cast<std::int64_t>(state.size()) + 64 }) },
        { "private-data size past the start", frames::vstW(frames::bank(frames::withPrivateTail(ourChunk, frames::bypassTree(true), 1u << 30))) },
        { "private data with a billion properties", frames::vstW(frames::bank(frames::withPrivateTail(ourChunk, hugeTree))) },
    };
    for (const auto& [what, bytes] : cases)
    {
        PluginHost::setComponentState(*plugin, bytes.data(), bytes.size());
        PluginHost::runMessageLoop(5);
        EXPECT_EQ(saved, PluginHost::getComponentState(*plugin)) << what;
    }
    EXPECT_EQ(reverbTime, textOf("Reverb time")) << "the instance kept its own state";
}

// Loads a VST3 preset file through the host's preset route (the SDK's preset reader), which
// reports what IComponent::setState answered: true for kResultTrue.
class PresetFileRoute : public juce::ExtensionsVisitor
{
public:
    enum class Action { get, set };
    PresetFileRoute(Action whatToDo, juce::MemoryBlock preset = {}) : action(whatToDo), bytes(std::move(preset)) {}

    void visitVST3Client(const VST3Client& client) override
    {
        visited = true;
        if (action == Action::get)
            bytes = client.getPreset();
        else
            taken = client.setPreset(bytes);
    }

    const Action action;
    juce::MemoryBlock bytes;
    bool visited = false;
    bool taken = false;
};

// The offset of the component state in a VST3 preset file ("VST3", version, class id, list
// offset; the list's "Comp" entry gives offset and size), or 0 when there is none.
std::size_t componentStateOffset(const juce::MemoryBlock& preset)
{
    const auto* bytes = static_cast<const unsigned char*>(preset.getData());
    const auto littleEndian = [bytes](std::size_t at, int count) {
        std::uint64_t value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
        return value;
    };
    const auto list = static_cast<std::size_t>(littleEndian(40, 8));
    if (preset.getSize() < 48 || list + 8 > preset.getSize() || std::memcmp(bytes + list, "List", 4) != 0)
        return 0;
    const auto count = static_cast<std::size_t>(littleEndian(list + 4, 4));
    for (std::size_t i = 0; i < count && list + 8 + 20 * (i + 1) <= preset.getSize(); ++i)
        if (std::memcmp(bytes + list + 8 + 20 * i, "Comp", 4) == 0)
            return static_cast<std::size_t>(littleEndian(list + 8 + 20 * i + 4, 8));
    return 0;
}

// IComponent::setState answers whether the state was taken: kResultTrue for a state the instance
// restored, kResultFalse for one whose framing or chunk it refused, which changes nothing.
TEST_F(HostedInstance, SetStateAnswersWhetherTheStateWasTaken)
{
    namespace frames = quen::hosting::frames;
    parameter("Reverb time").setValueNotifyingHost(0.7f);
    processSilence();
    const auto wanted = textOf("Reverb time");
    PresetFileRoute get(PresetFileRoute::Action::get);
    plugin->getExtensions(get);
    ASSERT_TRUE(get.visited);
    const auto preset = get.bytes;
    const std::size_t component = componentStateOffset(preset);
    ASSERT_GT(component, 0u);
    ASSERT_EQ(0, std::memcmp(static_cast<const char*>(preset.getData()) + component, "VstW", 4));

    const auto changedAt = [&preset](std::size_t offset, unsigned char value) {
        auto bytes = preset;
        static_cast<unsigned char*>(bytes.getData())[offset] = value;
        return bytes;
    };
    const std::size_t bankSize = component + frames::vstWBytes + frames::bankContentSizeOffset;
    const std::size_t ourChunk = component + frames::vstWBytes + frames::bankBytes;
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool taken;
    } cases[] = {
        { "the instance's own state", preset, true },
        { "bank content size beyond the state (framing refused)", changedAt(bankSize, 0x7f), false },
        { "our chunk's first byte changed (chunk refused)", changedAt(ourChunk, 0x00), false },
    };
    for (const auto& c : cases)
    {
        auto fresh = host().createInstance(sampleRate, blockSize);
        const auto before = PluginHost::getComponentState(*fresh);
        const auto reverbTime = PluginHost::findParameter(*fresh, "Reverb time");
        const auto ownText = reverbTime->getCurrentValueAsText();
        ASSERT_NE(wanted, ownText);
        PresetFileRoute set(PresetFileRoute::Action::set, c.bytes);
        fresh->getExtensions(set);
        PluginHost::runMessageLoop(5);
        ASSERT_TRUE(set.visited);
        EXPECT_EQ(c.taken, set.taken) << c.what;
        EXPECT_EQ(c.taken ? wanted : ownText, reverbTime->getCurrentValueAsText()) << c.what;
        if (!c.taken)
        {
            EXPECT_EQ(before, PluginHost::getComponentState(*fresh)) << c.what;
        }
        fresh->releaseResources();
    }
}

// Every framing that JUCE's client reads, when sound, restores the state: a fresh instance given
// it saves the same bytes.
TEST_F(HostedInstance, SoundFramingsRestoreTheState)
{
    namespace frames = quen::hosting::frames;
    parameter("Processing mode").setValueNotifyingHost(1.0f);
    parameter("Reverb time").setValueNotifyingHost(0.25f);
    processSilence();
    const auto saved = PluginHost::getComponentState(*plugin);
    const frames::Bytes state(static_cast<const unsigned char*>(saved.getData()),
                              static_cast<const unsigned char*>(saved.getData()) + saved.getSize());

    const std::pair<const char*, frames::Bytes> cases[] = {
        { "the client's own framing", state },
        { "a bank alone", frames::bank(frames::chunkOf(state)) },
        { "the chunk with JUCE's tail, unframed", frames::chunkOf(state) },
        { "a VST3 preset file", frames::presetFile(state) },
    };
    for (const auto& [what, bytes] : cases)
    {
        auto fresh = host().createInstance(sampleRate, blockSize);
        ASSERT_NE(saved, PluginHost::getComponentState(*fresh));
        PluginHost::setComponentState(*fresh, bytes.data(), bytes.size());
        PluginHost::runMessageLoop(5);
        EXPECT_EQ(saved, PluginHost::getComponentState(*fresh)) << what;
        fresh->releaseResources();
    }
}

// A VST3 host lists programs when a plug-in has more than one (the presets); each needs a name.
TEST_F(HostedInstance, EveryProgramHasAName)
{
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        EXPECT_FALSE(plugin->getProgramName(i).isEmpty()) << i;
}

} // namespace
