// State chunk and programs through the wrapper: what a host saves, what it may hand back, and the
// guard against program changes right after a restore.

#include "plugin/ProcessorWrapper.h"
#include "plugin/ReclarusWrapper.h"
#include "tests/plugin/TestEnvironment.h"
#include "tests/plugin/TestProcessors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
using quen::ProcessorWrapper;
using quen::test::GainProcessor;

// One wrapped test processor.
struct Instance
{
    // Members are built in this order and destroyed in reverse, so the folder environment exists
    // before the wrapper receives it and outlives both the wrapper and the processor.
    quen::test::ScratchEnvironment scratch;
    // The test keeps its own shared pointer, so it can set and read parameters directly and see
    // what the wrapper did to them.
    std::shared_ptr<GainProcessor> processor = std::make_shared<GainProcessor>();
    ProcessorWrapper wrapper { processor, "Test", "Test Gain", "3.0.4",
                               ProcessorWrapper::BusesProperties()
                                   .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                   .withOutput("Output", juce::AudioChannelSet::stereo(), true),
                               scratch.environment() };

    // Copies the block into a vector, so that tests can compare chunks with == and patch single
    // bytes by index.
    std::vector<char> save()
    {
        juce::MemoryBlock block;
        wrapper.getStateInformation(block);
        return std::vector<char>(static_cast<const char*>(block.getData()), static_cast<const char*>(block.getData()) + block.getSize());
    }

    void restore(const std::vector<char>& chunk) { wrapper.setStateInformation(chunk.data(), static_cast<int>(chunk.size())); }

    // The values come in a fixed order and are compared exactly, without a tolerance: a restore
    // has to bring back the same floats.
    std::vector<float> values() const
    {
        return { processor->gain.getValue(), processor->frequency.getValue(), processor->mode.getValue(), processor->invert.getValue() };
    }
};

// Inheriting Instance gives each test a fresh wrapped processor whose members it can name
// directly. A test that needs a second one declares another Instance.
struct StateFixture : ::testing::Test, Instance
{
};

TEST_F(StateFixture, ChunkStartsWithTheHeaderAndRestoresIntoANewInstance)
{
    // Four different values, so a record that landed in the wrong parameter would show in the
    // comparison below.
    processor->gain.setValue(-7.5f);
    processor->frequency.setValue(250.0f);
    processor->mode.setValue(3.0f);
    processor->invert.setValue(1.0f);
    const auto chunk = save();

    // Three little-endian 32-bit numbers: 0x5155454E ("QUEN", so the bytes read N E U Q),
    // 0x52434C33 ("RCL3") and 0x00030004, which matches the "3.0.4" given to the wrapper.
    const unsigned char header[12] = { 0x4E, 0x45, 0x55, 0x51, 0x33, 0x4C, 0x43, 0x52, 0x04, 0x00, 0x03, 0x00 };
    // Fatal on purpose: memcmp below reads 12 bytes and must not run on a shorter chunk.
    ASSERT_GE(chunk.size(), 12u);
    EXPECT_EQ(0, std::memcmp(header, chunk.data(), 12));

    // The second instance has its own processor and scratch folder, so the chunk is the one thing
    // that carries the values over.
    Instance other;
    other.restore(chunk);
    EXPECT_EQ(values(), other.values());
    EXPECT_EQ(chunk, other.save());   // saved again: the same bytes
}

TEST_F(StateFixture, MalformedChunksChangeNothing)
{
    // The good chunk holds gain at -3. The bad chunks below are cut or patched copies of it, apart
    // from the empty one.
    processor->gain.setValue(-3.0f);
    auto good = save();
    const auto before = values();

    std::vector<std::vector<char>> bad;
    bad.push_back({});
    bad.push_back(std::vector<char>(good.begin(), good.begin() + 11));   // shorter than the header
    // 20 bytes are the header (12), the parameter count (4) and the index of the first record (4);
    // its value is missing.
    bad.push_back(std::vector<char>(good.begin(), good.begin() + 20));   // cut in the parameter records
    auto wrongMagic = good;
    wrongMagic[0] = 'X';
    bad.push_back(wrongMagic);
    // Byte 4 is the lowest byte of the second code, so here the first code still matches and the
    // second check has to refuse.
    auto wrongCode = good;
    wrongCode[4] = 'X';
    bad.push_back(wrongCode);
    // Bytes 12 to 15 are the parameter count. FF FF FF 7F is 0x7fffffff, the largest positive int:
    // a test for negative counts does not catch it, and multiplied by the 8 bytes of a record it
    // no longer fits in 32 bits.
    auto hugeCount = good;
    hugeCount[12] = hugeCount[13] = hugeCount[14] = static_cast<char>(0xff);
    hugeCount[15] = 0x7f;
    bad.push_back(hugeCount);
    auto notANumber = good;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The offset is header 12 + count 4 + index 4 = 20. memcpy is used because the position inside
    // a char vector need not be aligned for a float.
    std::memcpy(notANumber.data() + 12 + 4 + 4, &nan, 4);   // parameter 0's value
    bad.push_back(notANumber);
    auto nameTooLong = good;
    // With no preset name the chunk ends in a 4-byte length of zero, and this sets its lowest
    // byte. The parameter records stay intact, so the case shows that the name is checked before
    // any value is applied.
    nameTooLong[nameTooLong.size() - 4] = 100;   // the empty name's length, now beyond the end
    bad.push_back(nameTooLong);

    // Every one of them differs from the current values in its parameter records: a chunk that were
    // applied even in part would show.
    processor->gain.setValue(5.0f);
    const auto current = values();
    for (std::size_t i = 0; i < bad.size(); ++i)
    {
        restore(bad[i]);
        EXPECT_EQ(current, values()) << "chunk " << i;
    }
    // Shows that the loop could have failed: applying the good values would have been visible.
    // Restoring the unpatched chunk then proves that the refusals came from the damage alone.
    EXPECT_NE(before, current);
    restore(good);
    EXPECT_EQ(before, values());
}

TEST_F(StateFixture, ProgramsAreAlwaysNamedAndOutOfRangeIndicesIgnored)
{
    ASSERT_GE(wrapper.getNumPrograms(), 1);
    for (int i = 0; i < wrapper.getNumPrograms(); ++i)
        EXPECT_FALSE(wrapper.getProgramName(i).isEmpty()) << i;
    // Valid indices run from 0 to getNumPrograms() - 1; these are the two neighbours just outside.
    EXPECT_TRUE(wrapper.getProgramName(-1).isEmpty());
    EXPECT_TRUE(wrapper.getProgramName(wrapper.getNumPrograms()).isEmpty());

    EXPECT_EQ(1, wrapper.getNumPrograms());   // no preset manager: the one program "Default"
    // A gain of -9 serves as a marker that would change if one of the bad indices were applied.
    // The largest int is among them because index + 1 would overflow there.
    processor->gain.setValue(-9.0f);
    wrapper.setCurrentProgram(-1);
    wrapper.setCurrentProgram(wrapper.getNumPrograms());
    wrapper.setCurrentProgram(std::numeric_limits<int>::max());
    EXPECT_FLOAT_EQ(-9.0f, processor->gain.getValue());
    EXPECT_EQ(0, wrapper.getCurrentProgram());
}

// The product's wrapper also reads the older layout with the preset name first.
TEST(ReclarusWrapper, ReadsTheNameFirstLayoutOfOldVersions)
{
    const quen::test::ScratchEnvironment scratch;
    auto processor = std::make_shared<GainProcessor>();
    // Name, version and buses are not passed in here as they are for the base wrapper; the checks
    // below pin down what the product class supplies itself.
    quen::ReclarusWrapper wrapper(processor, scratch.environment());
    EXPECT_EQ("Quen Digital Reclarus 3", wrapper.getName());
    EXPECT_EQ(juce::AudioChannelSet::stereo(), wrapper.getChannelLayoutOfBus(true, 0));
    EXPECT_EQ(juce::AudioChannelSet::stereo(), wrapper.getChannelLayoutOfBus(false, 0));
    EXPECT_EQ("Input", wrapper.getBus(true, 0)->getName());
    EXPECT_EQ("Output", wrapper.getBus(false, 0)->getName());

    // 0x20002: name "Hall" first, then the state with Gain (index 0) at -20.
    std::vector<char> chunk;
    // Takes its argument by value and appends the four bytes in the machine's own order, which
    // gives the chunk's layout on a little-endian machine.
    const auto put = [&](std::int32_t v) { chunk.insert(chunk.end(), reinterpret_cast<char*>(&v), reinterpret_cast<char*>(&v) + 4); };
    put(0x5155454E);
    put(0x52434C33);
    put(0x20002);
    // Name length 4 and its characters, then a state of one record: count 1, index 0 and the
    // value. The chunk has 32 bytes and its state starts at byte 20.
    put(4);
    chunk.insert(chunk.end(), { 'H', 'a', 'l', 'l' });
    put(1);
    put(0);
    const float gain = -20.0f;
    chunk.insert(chunk.end(), reinterpret_cast<const char*>(&gain), reinterpret_cast<const char*>(&gain) + 4);

    wrapper.setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
    EXPECT_FLOAT_EQ(-20.0f, processor->gain.getValue());

    // The same bytes as version 0x20003 are the current layout, which they do not fit: refused.
    processor->gain.setValue(0.0f);
    // Byte 8 is the lowest byte of the version. Read as the current layout, the name length 4
    // becomes a count of four parameters, which need 32 bytes where 16 are left.
    chunk[8] = 0x03;
    wrapper.setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
    EXPECT_FLOAT_EQ(0.0f, processor->gain.getValue());
}

// Programs over a preset manager whose folders lie in a scratch folder: a factory preset, one in a
// factory sub-folder and a user preset. Each preset sets Gain and Mode, so applying shows.
struct ProgramsFixture : ::testing::Test
{
    // Supplies a unique path; the folder itself comes into being when writePreset creates the
    // parents of its files.
    const juce::TemporaryFile scratch;
    const juce::File root = scratch.getFile();
    std::shared_ptr<quen::test::PresetGainProcessor> processor;
    std::unique_ptr<ProcessorWrapper> wrapper;

    // Records each announced preset name in order, so a test can check how often a change was
    // reported as well as which one.
    struct NameEar : quen::ProcessorSettingsManager::Listener
    {
        std::vector<juce::String> heard;
        void currentPresetChanged(const juce::String& name) override { heard.push_back(name); }
    };

    // Returns void because the fatal ASSERT macros need it. A failure leaves this function only,
    // not SetUp.
    static void writePreset(const juce::File& file, float gain, int mode)
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText("<Preset><ParameterSettings processor-id=\"7e570001-0001-0002-0102030405060708\">"
                                         "<Parameter id=\"0\" value=\"" + juce::String(gain) + "\"/>"
                                         "<Parameter id=\"3\" value=\"" + juce::String(mode) + "\"/>"
                                         "</ParameterSettings></Preset>"));
    }

    void SetUp() override
    {
        // The files are on disk before the processor and its preset manager are built, so the
        // manager finds them whenever it scans.
        const auto factory = root.getChildFile("common/Quen Digital/Test Gain/Presets");
        writePreset(factory.getChildFile("Hall.xml"), -6.0f, 1);
        writePreset(factory.getChildFile("Rooms/Small.xml"), -3.0f, 2);
        writePreset(root.getChildFile("user/Quen Digital/Test Gain/Presets/Mine.xml"), -12.0f, 3);
        processor = std::make_shared<quen::test::PresetGainProcessor>(
            quen::ProcessorSettingsManager::FolderRoots { root.getChildFile("common"), root.getChildFile("user") });
        wrapper = makeWrapper(processor);
    }

    void TearDown() override { root.deleteRecursively(); }

    std::unique_ptr<ProcessorWrapper> makeWrapper(std::shared_ptr<quen::test::PresetGainProcessor> owner) const
    {
        // The user folder comes first here, while FolderRoots takes the common folder first. Both
        // are juce::File, so a swap would compile. The fixed "en" keeps the machine's own language
        // out of the tests.
        const quen::PluginEnvironment environment { root.getChildFile("user"), root.getChildFile("common"),
                                                    [] { return juce::String("en"); } };
        return std::make_unique<ProcessorWrapper>(owner, "Test", "Test Gain", "3.0.4",
                                                  ProcessorWrapper::BusesProperties()
                                                      .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                                      .withOutput("Output", juce::AudioChannelSet::stereo(), true),
                                                  environment);
    }

    static std::vector<char> save(ProcessorWrapper& w)
    {
        juce::MemoryBlock block;
        w.getStateInformation(block);
        return std::vector<char>(static_cast<const char*>(block.getData()), static_cast<const char*>(block.getData()) + block.getSize());
    }
};

TEST_F(ProgramsFixture, ProgramsAreThePresetListWithTheResetEntryFirst)
{
    // The order is the reset entry, the factory preset, the one in the factory sub-folder, then
    // the user preset. The other tests of this fixture rely on these indices 0 to 3.
    const std::vector<juce::String> expected { "Reset", "Hall", "Small", "Mine" };
    ASSERT_EQ(static_cast<int>(expected.size()), wrapper->getNumPrograms());
    for (int i = 0; i < wrapper->getNumPrograms(); ++i)
        EXPECT_EQ(expected[static_cast<std::size_t>(i)], wrapper->getProgramName(i)) << i;
    EXPECT_TRUE(wrapper->getProgramName(-1).isEmpty());
    EXPECT_TRUE(wrapper->getProgramName(4).isEmpty());
    EXPECT_EQ(0, wrapper->getCurrentProgram());

    // The new name is read back through the processor too, which shows that the wrapper passes it
    // on rather than keeping it to itself.
    wrapper->changeProgramName(2, "Booth");
    EXPECT_EQ("Booth", wrapper->getProgramName(2));
    EXPECT_EQ("Booth", processor->getPresetName(2));
}

TEST_F(ProgramsFixture, SelectingAProgramAppliesThePreset)
{
    // Index 3 is "Mine", written with gain -12 and mode 3, which is GainMode::loud.
    wrapper->setCurrentProgram(3);
    EXPECT_EQ(3, wrapper->getCurrentProgram());
    EXPECT_FLOAT_EQ(-12.0f, processor->gain.getValue());
    EXPECT_EQ(quen::test::GainMode::loud, processor->mode.getTypedValue());
    EXPECT_EQ("Mine", processor->getCurrentPresetName());

    wrapper->setCurrentProgram(4);    // outside the list: nothing changes
    wrapper->setCurrentProgram(-1);
    EXPECT_EQ(3, wrapper->getCurrentProgram());
    EXPECT_FLOAT_EQ(-12.0f, processor->gain.getValue());

    wrapper->setCurrentProgram(0);    // the reset entry: defaults
    EXPECT_FLOAT_EQ(0.0f, processor->gain.getValue());
    EXPECT_EQ(quen::test::GainMode::off, processor->mode.getTypedValue());
}

TEST_F(ProgramsFixture, TheChunkCarriesThePresetNameIntoANewInstance)
{
    wrapper->setCurrentProgram(1);
    const auto chunk = save(*wrapper);
    // The name's length as four little-endian bytes, then its characters without a terminator. A
    // brace list rather than a literal keeps sizeof at 8.
    const char tail[] = { 4, 0, 0, 0, 'H', 'a', 'l', 'l' };
    ASSERT_GE(chunk.size(), sizeof tail);
    EXPECT_EQ(0, std::memcmp(tail, chunk.data() + chunk.size() - sizeof tail, sizeof tail));

    // Uses the same preset folders, so "Hall" is in the list of the new instance as well.
    auto otherProcessor = std::make_shared<quen::test::PresetGainProcessor>(
        quen::ProcessorSettingsManager::FolderRoots { root.getChildFile("common"), root.getChildFile("user") });
    auto other = makeWrapper(otherProcessor);
    NameEar ear;
    // The qualified call picks the listener list of the preset manager. The ear is attached just
    // around the restore and removed before it goes out of scope, so one "Hall" means exactly one
    // announcement.
    otherProcessor->quen::ProcessorSettingsManager::addListener(&ear);
    other->setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
    otherProcessor->quen::ProcessorSettingsManager::removeListener(&ear);

    EXPECT_EQ(std::vector<juce::String> { "Hall" }, ear.heard);
    EXPECT_EQ("Hall", otherProcessor->getCurrentPresetName());
    EXPECT_FLOAT_EQ(-6.0f, otherProcessor->gain.getValue());
    EXPECT_EQ(chunk, save(*other));
}

// A host that restores a state and then replays its program selection at once must not overwrite
// the restored settings; 200 ms later a program change applies again. A refused chunk guards too.
TEST_F(ProgramsFixture, ProgramChangesRightAfterARestoreAreIgnored)
{
    wrapper->setCurrentProgram(2);
    const auto chunk = save(*wrapper);
    // 13 bytes, one more than the header, so the refusal comes from the wrong codes and not from
    // the length.
    const std::vector<char> foreign { 'n', 'o', 't', ' ', 'o', 'u', 'r', 's', 0, 0, 0, 0, 0 };

    for (const auto* restored : { &chunk, &foreign })
    {
        // The second pass needs this because the first one ended on program 0. It takes effect
        // because the sleep below has let the guard run out.
        wrapper->setCurrentProgram(2);
        wrapper->setStateInformation(restored->data(), static_cast<int>(restored->size()));
        wrapper->setCurrentProgram(0);
        EXPECT_FLOAT_EQ(-3.0f, processor->gain.getValue());
        EXPECT_EQ(2, wrapper->getCurrentProgram());

        // 50 ms more than the guard lasts, to leave a margin for the clock.
        juce::Thread::sleep(250);
        wrapper->setCurrentProgram(0);
        EXPECT_FLOAT_EQ(0.0f, processor->gain.getValue());
        EXPECT_EQ(0, wrapper->getCurrentProgram());
    }
}

// createPluginFilter is ReclarusWrapper::create with the standard environment; here with the
// test's own folders.
TEST(PluginFactory, CreatesTheProductWrapper)
{
    // Declared before the plug-in, so the folders are still there while the plug-in is destroyed.
    const quen::test::ScratchEnvironment scratch;
    std::unique_ptr<juce::AudioProcessor> plugin = quen::ReclarusWrapper::create(scratch.environment());
    ASSERT_NE(nullptr, plugin);
    EXPECT_EQ("Quen Digital Reclarus 3", plugin->getName());
    EXPECT_NE(nullptr, dynamic_cast<quen::ReclarusWrapper*>(plugin.get()));
}
} // namespace
