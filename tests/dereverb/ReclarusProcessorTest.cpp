// The product processor: its identity, the shipped Voice network loaded from the file it is given
// (with the control layer through which the sensitivity acts), the early-reflection custom data per
// "ER mode" and the damaged items it skips, its state, its presets below a scratch folder, and the
// factory presets that ship in resources/presets.

#include "EngineTestSupport.h"

#include "dereverb/ReclarusProcessor.h"
#include "framework/MemoryStream.h"
#include "neural/NeuralModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using namespace quen::audio;
using namespace quen::audio::dereverbtest;
using D = Dereverberation;
using FolderRoots = quen::ProcessorSettingsManager::FolderRoots;

const juce::File shippedModel(RECLARUS_SHIPPED_MODEL);
const juce::File factoryPresets(RECLARUS_FACTORY_PRESETS);

// A scratch folder for the preset roots, removed at the end of the test.
struct ScratchFolder
{
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    FolderRoots roots() const { return {folder.getChildFile("common"), folder.getChildFile("user")}; }
};

struct ProductFixture : ::testing::Test
{
    ScratchFolder scratch;

    std::unique_ptr<ReclarusProcessor> make(const juce::File& model = shippedModel)
    {
        return std::make_unique<ReclarusProcessor>(model, scratch.roots());
    }
};

std::vector<char> stateOf(BaseAudioProcessor& processor)
{
    auto stream = std::make_shared<quen::files::MemoryStream>();
    EXPECT_TRUE(processor.saveState(stream));
    const auto* bytes = static_cast<const char*>(stream->getData());
    return std::vector<char>(bytes, bytes + stream->getSize());
}

bool loadState(BaseAudioProcessor& processor, const std::vector<char>& bytes)
{
    return processor.loadState(std::make_shared<quen::files::MemoryStream>(bytes.data(), bytes.size()));
}

std::shared_ptr<quen::files::MemoryStream> bytesOf(const std::vector<std::int32_t>& words, std::size_t extraBytes = 0)
{
    auto stream = std::make_shared<quen::files::MemoryStream>();
    for (const auto word : words)
        stream->writeValue(word);
    const std::vector<char> padding(extraBytes, 0);
    if (extraBytes > 0)
        stream->write(padding.data(), static_cast<int>(extraBytes));
    stream->setPosition(0);
    return stream;
}

TEST_F(ProductFixture, IdentityAndModelPlace)
{
    auto processor = make();
    const quen::Guid id = processor->getUID();
    const unsigned char expected[16] = {0xbc, 0xff, 0xdb, 0xc5, 0xef, 0xb8, 0xd3, 0x47,
                                        0x96, 0xc3, 0x4b, 0x26, 0xb6, 0x5d, 0x98, 0x95};
    static_assert(sizeof(quen::Guid) == 16);
    EXPECT_EQ(0, std::memcmp(expected, &id, 16));
    EXPECT_EQ(0u, id.toString().rfind("c5dbffbc", 0));
    EXPECT_EQ("Reclarus 3", processor->getName());
    EXPECT_EQ(29, processor->getNumParameters());
    EXPECT_EQ(juce::File("/opt/Quen Digital/AIModels/ReclarusDialogue.rna"), ReclarusProcessor::standardModelFile());
}

// The shipped network loads, adds its delay to the Voice latency, and has the layer "uconv0" that
// the control layer biases: the sensitivity changes what Voice removes. Without the file the
// processor is built all the same, Voice has the normal latency and Other works.
TEST_F(ProductFixture, LoadsTheNetworkItIsGiven)
{
    quen::neural::NeuralModel reference;
    ASSERT_TRUE(reference.loadFile(shippedModel.getFullPathName().toStdString()));
    const int networkFrames = reference.getLatencyFrames();

    const Signal<> input = reverberantBursts(2, 48000, 48000.0, 0.8, 3);
    std::vector<Signal<>> outputs;
    for (const float sensitivity : {-100.0f, 100.0f})
    {
        auto processor = make();
        ASSERT_TRUE(processor->hasNetwork());
        ASSERT_TRUE(prepare(*processor, 2, 48000.0));
        set(*processor, D::voiceSensitivityIndex, sensitivity);
        EXPECT_EQ(2560 + networkFrames * 512, processor->getLatencyInfo().latency);
        TestHost host(*processor);
        outputs.push_back(host.run(input, {512}));
    }
    EXPECT_GT(maxDifference(outputs[0], outputs[1]), 1e-3f);

    auto without = make(scratch.folder.getChildFile("missing.rna"));
    EXPECT_FALSE(without->hasNetwork());
    ASSERT_TRUE(prepare(*without, 2, 48000.0));
    EXPECT_EQ(2560, without->getLatencyInfo().latency);
    set(*without, D::processingModeIndex, 1.0f);
    TestHost host(*without);
    EXPECT_GT(maxDifference(host.run(input, {512}), Signal<>(2, 48000, 0.0f)), 0.01f);
}

// The item is part of the state only while "ER mode" is Enabled; with nothing learned it holds rows
// 0 and length 0.
TEST_F(ProductFixture, EarlyReflectionItemOnlyWhileEnabled)
{
    auto processor = make();
    struct Case
    {
        float mode;
        bool item;
    };
    for (const Case c : {Case{0.0f, false}, Case{1.0f, false}, Case{2.0f, true}})
    {
        SCOPED_TRACE(c.mode);
        set(*processor, D::erModeIndex, c.mode);
        std::vector<CustomDataItem> items;
        EXPECT_EQ(c.item, processor->getCustomData(items));
        ASSERT_EQ(c.item ? 1u : 0u, items.size());
        if (!c.item)
            continue;
        EXPECT_EQ("EarlyReflectionMagnitudes", items[0].name);
        ASSERT_EQ(8, items[0].data->getSize());
        std::int32_t counts[2] = {-1, -1};
        std::memcpy(counts, items[0].data->getData(), 8);
        EXPECT_EQ(0, counts[0]);
        EXPECT_EQ(0, counts[1]);
    }
}

// An item whose counts are negative or claim more values than its bytes hold is skipped, never
// read past its end, and so is one whose values are no usable magnitudes; items of other names are
// ignored; the list as a whole is taken (true).
TEST_F(ProductFixture, DamagedEarlyReflectionItemsAreSkipped)
{
    auto processor = make();
    const std::vector<CustomDataItem> items = {
        CustomDataItem("EarlyReflectionMagnitudes", bytesOf({-1, 4}, 64)),
        CustomDataItem("EarlyReflectionMagnitudes", bytesOf({2, -4}, 64)),
        CustomDataItem("EarlyReflectionMagnitudes", bytesOf({2, 1000}, 16)),       // 8000 bytes claimed
        CustomDataItem("EarlyReflectionMagnitudes", bytesOf({0x40000000, 0x40000000})), // overflows 32 bits
        CustomDataItem("EarlyReflectionMagnitudes", bytesOf({1})),                 // no length at all
        CustomDataItem("EarlyReflectionMagnitudes", std::make_shared<quen::files::MemoryStream>()),
        CustomDataItem("EarlyReflectionMagnitudes", bytesOf({1, 4}, 16)),                  // magnitudes of 0
        CustomDataItem("EarlyReflectionMagnitudes", Signal<>(15, 4, 1.0f)),                // 15 rows
        CustomDataItem("EarlyReflectionMagnitudes", Signal<>(1, 4, std::nanf(""))),        // not numbers
        CustomDataItem("Something else", bytesOf({1, 1}, 4)),
    };
    EXPECT_TRUE(processor->setCustomData(items));
    EXPECT_FALSE(processor->hasEarlyReflections());
    EXPECT_TRUE(processor->setCustomData({}));

    // With magnitudes in place the same items change nothing, and neither does a list without the
    // item or the reset to defaults (which passes an empty list); a usable item after the damaged
    // ones is taken.
    ASSERT_TRUE(prepare(*processor, 2, 48000.0));
    const Signal<> first(2, 4097, 0.5f);
    ASSERT_TRUE(processor->setEarlyReflectionMagnitudes(first));
    EXPECT_TRUE(processor->setCustomData(items));
    EXPECT_EQ(0.0f, maxDifference(first, processor->getEarlyReflectionMagnitudes()));
    processor->resetToDefaults();
    EXPECT_EQ(0.0f, maxDifference(first, processor->getEarlyReflectionMagnitudes()));

    const Signal<> second(2, 4097, 2.0f);
    auto withUsable = items;
    withUsable.emplace_back("EarlyReflectionMagnitudes", second);
    EXPECT_TRUE(processor->setCustomData(withUsable));
    EXPECT_EQ(0.0f, maxDifference(second, processor->getEarlyReflectionMagnitudes()));
}

// Learned in "ER mode" Estimate, saved while Enabled and restored into a new instance: the same
// magnitudes and the same removal filter. A state saved with nothing learned clears them.
TEST_F(ProductFixture, LearnedEarlyReflectionsTravelWithTheState)
{
    auto processor = make();
    ASSERT_TRUE(prepare(*processor, 2, 48000.0));
    set(*processor, D::processingModeIndex, 1.0f);
    set(*processor, D::erModeIndex, 1.0f);
    TestHost host(*processor);
    host.run(testSignal(2, 96000, 9), {512});
    ASSERT_TRUE(processor->hasEarlyReflections());
    set(*processor, D::erModeIndex, 2.0f);
    set(*processor, D::erFilterGainIndex, -3.0f);
    host.run(testSignal(2, 8 * 512, 10), {512}); // the filter is built, a step per block
    const auto saved = stateOf(*processor);

    auto other = make();
    ASSERT_TRUE(prepare(*other, 2, 48000.0));
    ASSERT_TRUE(loadState(*other, saved));
    const Signal<> learned = processor->getEarlyReflectionMagnitudes();
    const Signal<> restored = other->getEarlyReflectionMagnitudes();
    ASSERT_EQ(restored.getNumChannels(), 2);
    ASSERT_EQ(restored.getNumSamples(), 4097);
    EXPECT_EQ(0.0f, maxDifference(restored, learned));
    const Signal<> filter = other->computeEarlyReflectionFilter(true);
    ASSERT_EQ(filter.getNumSamples(), 4096);
    EXPECT_EQ(0.0f, maxDifference(filter, processor->computeEarlyReflectionFilter(true)));

    processor->clearEarlyReflections();
    ASSERT_TRUE(loadState(*other, stateOf(*processor)));
    EXPECT_FALSE(other->hasEarlyReflections());
}

// Saved with "ER mode" Enabled and every parameter away from its default, restored into a new
// instance: the same values and the same bytes when saved again.
TEST_F(ProductFixture, StateRestoresIntoANewInstance)
{
    auto processor = make();
    for (int i = 0; i < processor->getNumParameters(); ++i)
    {
        float minimum = 0.0f, maximum = 0.0f;
        processor->getParameterRange(i, minimum, maximum);
        set(*processor, i, minimum + 0.3f * (maximum - minimum));
    }
    set(*processor, D::erModeIndex, 2.0f);
    const auto saved = stateOf(*processor);

    auto other = make();
    ASSERT_TRUE(loadState(*other, saved));
    for (int i = 0; i < processor->getNumParameters(); ++i)
        EXPECT_EQ(processor->getParameterValue(i), other->getParameterValue(i)) << i;
    EXPECT_EQ(saved, stateOf(*other));
}

// Presets of this processor lie in "Quen Digital/Reclarus 3/Presets" below the roots and carry its
// identifier; one saved by one instance is listed and applied by another.
TEST_F(ProductFixture, PresetsRoundTripBetweenInstances)
{
    auto processor = make();
    EXPECT_EQ(scratch.folder.getChildFile("common/Quen Digital/Reclarus 3/Presets"), processor->getFactoryPresetFolder());
    const juce::File userFolder = processor->getUserPresetFolder();
    EXPECT_EQ(scratch.folder.getChildFile("user/Quen Digital/Reclarus 3/Presets"), userFolder);
    ASSERT_TRUE(userFolder.isDirectory());

    set(*processor, D::processingModeIndex, 1.0f);
    set(*processor, D::reverbTimeIndex, 2.5f);
    ASSERT_TRUE(processor->savePresetFile(userFolder.getChildFile("Church.xml")));
    EXPECT_TRUE(userFolder.getChildFile("Church.xml").loadFileAsString().contains("c5dbffbc-b8ef-47d3-96c34b26b65d9895"));

    auto other = make();
    ASSERT_EQ(2, other->getNumPresets());
    EXPECT_EQ("Church", other->getPresetName(1));
    other->selectPreset(1);
    EXPECT_EQ(1.0f, other->getParameterValue(D::processingModeIndex));
    EXPECT_FLOAT_EQ(2.5f, other->getParameterValue(D::reverbTimeIndex));
    EXPECT_EQ("Church", other->getCurrentPresetName());
}
TEST_F(ProductFixture, FactoryPresetsLoadWithTheirValues)
{
    struct Expected
    {
        const char* name;
        std::vector<std::pair<int, float>> values; // every other parameter stays at its default
    };
    // In the list's order (file names sorted ignoring case).
    const Expected presets[] = {
        {"Dialogue in a Large Hall", {{D::voiceSensitivityIndex, 30.0f}}},
        {"Dialogue in a Small Room", {{D::voiceSensitivityIndex, -15.0f}}},
        {"Dialogue with Background Noise", {{D::spectralSmoothingIndex, 10.0f}}},
        {"Music and Instruments",
         {{D::processingModeIndex, 1.0f}, {D::estimateReverbTimeIndex, 1.0f}, {D::inputReverbLevelIndex, -15.0f}}},
        {"Music in a Large Hall", {{D::processingModeIndex, 1.0f}, {D::estimateReverbTimeIndex, 1.0f}}},
        {"Reverb Only (Dialogue)", {{D::enableDryIndex, 0.0f}, {D::enableReverbIndex, 1.0f}}},
        {"Reverb Only (Music)",
         {{D::processingModeIndex, 1.0f}, {D::estimateReverbTimeIndex, 1.0f}, {D::enableDryIndex, 0.0f},
          {D::enableReverbIndex, 1.0f}}},
    };
    const juce::File folder = scratch.folder.getChildFile("common/Quen Digital/Reclarus 3/Presets");
    ASSERT_TRUE(folder.createDirectory());
    for (const auto& file : factoryPresets.findChildFiles(juce::File::findFiles, false, "*.xml"))
        ASSERT_TRUE(file.copyFileTo(folder.getChildFile(file.getFileName())));

    auto processor = make();
    const int count = processor->getNumParameters();
    std::vector<float> defaults;
    for (int i = 0; i < count; ++i)
        defaults.push_back(processor->getParameterValue(i));
    ASSERT_EQ(1 + static_cast<int>(std::size(presets)), processor->getNumPresets());
    for (std::size_t p = 0; p < std::size(presets); ++p)
    {
        const auto& preset = presets[p];
        SCOPED_TRACE(preset.name);
        EXPECT_EQ(juce::String(preset.name), processor->getPresetName(static_cast<int>(p) + 1));
        // Away from the defaults first, so that a value the file does not set shows.
        set(*processor, D::processingModeIndex, 1.0f - processor->getParameterValue(D::processingModeIndex));
        set(*processor, D::outputDryLevelIndex, -6.0f);
        ASSERT_TRUE(processor->loadPresetFile(folder.getChildFile(juce::String(preset.name) + ".xml"), {}));
        EXPECT_EQ(juce::String(preset.name), processor->getCurrentPresetName());
        std::vector<float> expected = defaults;
        for (const auto& [index, value] : preset.values)
            expected[static_cast<std::size_t>(index)] = value;
        for (int i = 0; i < count; ++i)
            EXPECT_FLOAT_EQ(expected[static_cast<std::size_t>(i)], processor->getParameterValue(i)) << "parameter " << i;
    }
}
} // namespace
