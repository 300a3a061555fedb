// The AAX module's description of the plug-in, run against a recording host: the effect's
// identity, the supported stem-format pairs for hosts with and without feature information, the
// components' codes and plug-in ids, and the temporary instance.

#include "RecordingCollection.h"

#include "aax/AaxDescription.h"
#include "plugin/PluginIdentity.h"
#include "plugin/ProcessorWrapper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

namespace
{
using quen::aax::DescribeResult;
using quen::aax::StemFormat;
using quen::aax::testing::RecordedEffect;
using quen::aax::testing::RecordingCollection;
using Pairs = std::vector<std::pair<StemFormat, StemFormat>>;

// The order of formats is kept, because the component test compares its expected pairs position by
// position.
Pairs sameFormatPairs(std::initializer_list<StemFormat> formats)
{
    Pairs pairs;
    for (const auto format : formats)
        pairs.emplace_back(format, format);
    return pairs;
}

// The formats every host supports, in the order JUCE's AAX client tries them.
const std::initializer_list<StemFormat> basicFormats = {
    StemFormat::mono,           StemFormat::stereo,         StemFormat::lcr,           StemFormat::lcrs,
    StemFormat::quad,           StemFormat::surround50,     StemFormat::surround51,    StemFormat::surround60,
    StemFormat::surround61,     StemFormat::surround70Sdds, StemFormat::surround71Sdds, StemFormat::surround70Dts,
    StemFormat::surround71Dts,
};

// Builds a table with an explicit answer for each format that stemFormats() lists, so a host made
// from it leaves none of them unsaid.
std::map<StemFormat, bool> everyFormat(bool supported)
{
    std::map<StemFormat, bool> table;
    for (const auto& info : quen::aax::stemFormats())
        table[info.format] = supported;
    return table;
}

// Runs the description with its default instance factory and returns the single recorded effect.
// GoogleTest's ASSERT macros need a function returning void, so a wrong effect count throws
// instead, which fails the test before front() is used on an empty list. The reference is to an
// effect recorded in host, so host must outlive it.
const RecordedEffect& describeOnce(RecordingCollection& host)
{
    EXPECT_EQ(DescribeResult::success, quen::aax::describe(host));
    if (host.effects.size() != 1)
        throw std::runtime_error("expected one effect");
    return *host.effects.front().second;
}

// Comparing pairs as text makes a failure show the format names instead of raw enum values.
std::string pairText(const std::pair<StemFormat, StemFormat>& pair)
{
    return std::string(quen::aax::nameOf(pair.first)) + " -> " + quen::aax::nameOf(pair.second);
}

TEST(AaxDescription, DescribesOneEffectWithTheProductsIdentity)
{
    RecordingCollection host;
    const auto& effect = describeOnce(host);

    EXPECT_EQ("com.quendigital.reclarus3", host.effects.front().first);
    EXPECT_EQ(std::vector<std::string>({ "Quen Digital" }), host.manufacturerNames);
    EXPECT_EQ(std::vector<std::string>({ "Reclarus 3", "Quen Digital Reclarus 3" }), host.packageNames);
    EXPECT_EQ(std::vector<std::uint32_t>({ 0x30004 }), host.packageVersions);

    EXPECT_EQ(std::vector<std::string>({ "Quen Digital Reclarus 3" }), effect.names);   // the wrapper's name is the same
    EXPECT_EQ(std::vector<std::uint32_t>({ 136 }), effect.categories);   // reverb 0x08 | noise reduction 0x80
    EXPECT_EQ(std::vector<std::string>({ "Reclarus3.xml" }), effect.pageTableFiles);
    EXPECT_TRUE(effect.meters.empty());
    // A component that was created but never added to the effect would make the first count
    // larger.
    EXPECT_EQ(effect.madeComponents.size(), effect.components.size()) << "every component made is added";
}

TEST(AaxDescription, WithoutADescriptorFromTheHostNothingIsDescribed)
{
    RecordingCollection host;
    host.refusesDescriptors = true;
    int instances = 0;
    // The factory counts its own calls, so the zero expected below shows that a refused descriptor
    // ends the description before any plug-in instance is made.
    const auto result = quen::aax::describe(host, [&] {
        ++instances;
        return quen::aax::makeTemporaryInstance();
    });

    EXPECT_EQ(DescribeResult::noDescriptor, result);
    EXPECT_EQ(0, instances);
    EXPECT_TRUE(host.effects.empty());
    EXPECT_TRUE(host.manufacturerNames.empty());
    EXPECT_TRUE(host.packageNames.empty());
    EXPECT_TRUE(host.packageVersions.empty());
}

// Which pairs become components: the host's support, then the plug-in's layout rules (the same
// format in and out, at most 14 channels, nothing ambisonic).
TEST(AaxDescription, ComponentsFollowTheHostsSupportAndThePluginsLayouts)
{
    // The two immersive formats are expected after all the basic ones, 7.0.2 before 7.1.2;
    // swapping these lines would fail the comparison by position.
    auto withImmersive = sameFormatPairs(basicFormats);
    withImmersive.emplace_back(StemFormat::immersive702, StemFormat::immersive702);
    withImmersive.emplace_back(StemFormat::immersive712, StemFormat::immersive712);

    auto withoutStereo = sameFormatPairs(basicFormats);
    // Stereo is the second entry of basicFormats, so begin() + 1 removes it. Reordering that list
    // would remove another format here.
    withoutStereo.erase(withoutStereo.begin() + 1);

    auto with702 = sameFormatPairs(basicFormats);
    with702.emplace_back(StemFormat::immersive702, StemFormat::immersive702);

    struct Case
    {
        const char* host;
        std::optional<std::map<StemFormat, bool>> support;
        Pairs expected;
    };
    // An absent table and an empty one are separate cases with the same result: formats the host
    // says nothing about fall back to the basic set. A single entry changes only its own format,
    // so refusing stereo leaves the other twelve basic formats, and allowing 7.0.2 adds one to the
    // thirteen. With every format supported, whatever goes beyond withImmersive has to be dropped
    // by the plug-in's layout rules.
    const std::vector<Case> cases = {
        { "no feature information", std::nullopt, sameFormatPairs(basicFormats) },
        { "feature information that names no format", std::map<StemFormat, bool>(), sameFormatPairs(basicFormats) },
        { "every format supported", everyFormat(true), withImmersive },
        { "stereo refused, nothing else said", std::map<StemFormat, bool> { { StemFormat::stereo, false } }, withoutStereo },
        { "7.0.2 supported, nothing else said", std::map<StemFormat, bool> { { StemFormat::immersive702, true } }, with702 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        // The default constructor stands for a host without feature information; passing an empty
        // map would be the second case instead.
        auto host = c.support ? RecordingCollection(*c.support) : RecordingCollection();
        const auto pairs = describeOnce(host).pairs();

        EXPECT_EQ(c.expected.size(), pairs.size());
        // The size check above does not stop the test, so the loop runs to the shorter list's end
        // and still shows which component differs first.
        for (std::size_t i = 0; i < std::min(pairs.size(), c.expected.size()); ++i)
            EXPECT_EQ(pairText(c.expected[i]), pairText(pairs[i])) << "component " << i;

        for (const auto& pair : pairs)
        {
            EXPECT_NE(pairText({ StemFormat::mono, StemFormat::stereo }), pairText(pair));
            EXPECT_EQ(pair.first, pair.second) << pairText(pair);
            for (const auto ambisonic : { StemFormat::ambisonics1, StemFormat::ambisonics2, StemFormat::ambisonics3 })
                EXPECT_TRUE(pair.first != ambisonic && pair.second != ambisonic) << pairText(pair);
        }
    }
}

// Asks hostSupports directly, without the plug-in's layout rules. That is why first-order
// ambisonics can be supported here although the test above allows no component to have it.
TEST(AaxDescription, TheHostsSupportOfAFormat)
{
    using Table = std::map<StemFormat, bool>;
    struct Case
    {
        StemFormat format;
        std::optional<Table> table;
        bool supported;
    };
    // Without a table the answer depends on whether the format is basic. With one, an entry
    // decides, and a non-basic format without an entry is unsupported: 7.1.2 is false when only
    // stereo is listed. In the last row first-order ambisonics has an entry of its own set to
    // true, yet the result is false because the second-order entry is the one consulted.
    const std::vector<Case> cases = {
        { StemFormat::stereo, std::nullopt, true },
        { StemFormat::surround71Dts, std::nullopt, true },   // the last basic format
        { StemFormat::immersive702, std::nullopt, false },
        { StemFormat::ambisonics3, std::nullopt, false },
        { StemFormat::none, std::nullopt, true },             // a side without a bus
        { StemFormat::stereo, Table { { StemFormat::stereo, false } }, false },
        { StemFormat::immersive712, Table { { StemFormat::immersive712, true } }, true },
        { StemFormat::immersive712, Table { { StemFormat::stereo, true } }, false },
        // First-order ambisonics is asked as second order.
        { StemFormat::ambisonics1, Table { { StemFormat::ambisonics2, true } }, true },
        { StemFormat::ambisonics1, Table { { StemFormat::ambisonics1, true }, { StemFormat::ambisonics2, false } }, false },
    };
    for (const auto& c : cases)
    {
        const auto host = c.table ? RecordingCollection(*c.table) : RecordingCollection();
        EXPECT_EQ(c.supported, quen::aax::hostSupports(c.format, host.stemFormatSupport()))
            << quen::aax::nameOf(c.format) << (c.table ? " with feature information" : " without");
    }
}

TEST(AaxDescription, EveryComponentCarriesTheCodesAndUniquePluginIds)
{
    RecordingCollection host(everyFormat(true));
    const auto& effect = describeOnce(host);
    // With no components the loop below would check nothing and pass, so an empty list ends the
    // test here.
    ASSERT_FALSE(effect.components.empty());

    // Native and AudioSuite ids go into one set, so an id shared between the two kinds fails just
    // as a repeat within one kind does.
    std::set<std::int32_t> ids;
    for (const auto* component : effect.components)
    {
        const auto name = pairText(component->stemFormats.value());
        EXPECT_EQ(quen::fourCharCode("QUEN"), component->manufacturerId) << name;
        EXPECT_EQ(quen::fourCharCode("RCL3"), component->productId) << name;
        EXPECT_EQ(true, component->canBypass) << name;
        EXPECT_EQ(true, component->multiMonoSupport) << name;
        EXPECT_EQ(0, component->sideChainInputs) << name;
        EXPECT_TRUE(component->auxOutputStems.empty()) << name;
        EXPECT_EQ(0, component->propertiesSetTwice) << name;
        // Both ids are dereferenced next, so a missing one must end the test rather than merely be
        // recorded.
        ASSERT_TRUE(component->nativePluginId && component->audioSuitePluginId) << name;
        EXPECT_TRUE(ids.insert(*component->nativePluginId).second) << name << ": native id repeated";
        EXPECT_TRUE(ids.insert(*component->audioSuitePluginId).second) << name << ": AudioSuite id repeated";
    }

    // JUCE's rule: 'jcaa' (native) or 'jyaa' (AudioSuite) plus the positions of the input and output
    // layouts in its list (1 mono, 2 stereo) in the second and lowest bytes.
    const auto idsOf = [&](StemFormat format) {
        // A linear search by stem formats keeps the lookup independent of the order in which
        // components were added.
        for (const auto* component : effect.components)
            if (component->stemFormats == std::pair(format, format))
                return std::pair(*component->nativePluginId, *component->audioSuitePluginId);
        // A format without a component gives zeros, which match neither expected pair, so a
        // missing component shows up as a failed comparison.
        return std::pair(0, 0);
    };
    // 'jcaa' is 0x6a636161. Stereo is position 2 on both sides, so adding 0x0200 and 0x02 gives
    // 0x6a636363; mono adds 0x0101 and gives 0x6a636262.
    EXPECT_EQ(std::pair(0x6a636363, 0x6a796363), idsOf(StemFormat::stereo));   // 'jccc', 'jycc'
    EXPECT_EQ(std::pair(0x6a636262, 0x6a796262), idsOf(StemFormat::mono));     // 'jcbb', 'jybb'
}

TEST(AaxDescription, TheTemporaryInstanceIsMadeOnceAsAnAaxInstanceAndDestroyedBeforeTheDescriptionEnds)
{
    int instances = 0;
    // A weak pointer watches the inner processor without keeping it alive; a shared pointer here
    // would itself prevent the destruction being tested.
    std::weak_ptr<quen::audio::BaseAudioProcessor> processor;
    juce::AudioProcessor::WrapperType wrapperType = juce::AudioProcessor::wrapperType_Undefined;

    RecordingCollection host;
    const auto result = quen::aax::describe(host, [&] {
        ++instances;
        auto instance = quen::aax::makeTemporaryInstance();
        // The wrapper type is copied out now because describe takes ownership of the returned
        // instance, which should be gone by the time the checks run.
        wrapperType = instance->wrapperType;
        if (const auto* wrapper = dynamic_cast<quen::ProcessorWrapper*>(instance.get()))
            processor = wrapper->getProcessor();
        return instance;
    });

    EXPECT_EQ(DescribeResult::success, result);
    EXPECT_EQ(1, instances);
    EXPECT_EQ(juce::AudioProcessor::wrapperType_AAX, wrapperType);
    EXPECT_FALSE(host.effects.empty() || host.effects.front().second->components.empty());
    // The processor is shared, so this also fails if something other than the instance still holds
    // it after describe returns.
    EXPECT_TRUE(processor.expired()) << "the temporary instance outlived the description";
}

// The AAX values are written once (aax/AaxIdentity.cmake); JUCE's plug-in settings, which the
// description reads, must hold them, and must agree with the identity the plug-in uses at run time.
TEST(AaxDescription, JucesPluginSettingsAgreeWithTheAaxValuesAndTheRunTimeIdentity)
{
    // The identifier setting is stringified first because the comparison needs text. EXPECT_STREQ
    // compares characters, not the addresses of the two literals.
    EXPECT_STREQ(RECLARUS_AAX_IDENTIFIER, JUCE_STRINGIFY(JucePlugin_AAXIdentifier));
    EXPECT_EQ(RECLARUS_AAX_CATEGORY_MASK, JucePlugin_AAXCategory);
    EXPECT_STREQ(RECLARUS_AAX_PAGE_TABLE_FILE, JucePlugin_AAXPageTableFile);
    EXPECT_STREQ(RECLARUS_AAX_PACKAGE_NAME, JucePlugin_Desc);

    EXPECT_STREQ(quen::identity::productName, JucePlugin_Desc);
    EXPECT_STREQ(quen::identity::manufacturer, JucePlugin_Manufacturer);
    // The run-time version is kept as text, so it is converted to the packed number before being
    // compared with JUCE's integer setting.
    EXPECT_EQ(quen::versionNumberFromText(quen::identity::versionText), JucePlugin_VersionCode);
    EXPECT_EQ(quen::identity::manufacturerCode, JucePlugin_AAXManufacturerCode);
    EXPECT_EQ(quen::identity::pluginCode, JucePlugin_AAXProductId);
    // Zero for both settings agrees with the components test, which expects bypass and multi-mono
    // support to be on.
    EXPECT_EQ(0, JucePlugin_AAXDisableBypass);
    EXPECT_EQ(0, JucePlugin_AAXDisableMultiMono);

    // The name is asked of a real instance, which checks what the plug-in reports and not just
    // that two constants agree.
    const auto instance = quen::aax::makeTemporaryInstance();
    EXPECT_EQ(juce::String(JucePlugin_Name), instance->getName());
}

// Guards the test environment, not the plug-in: whatever the code under test stores below the
// user's home must land under the temporary directory.
TEST(AaxDescription, TestsRunWithATemporaryHome)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // The home may be nested at any depth, but the temporary directory itself does not count as
    // its own child and would fail.
    EXPECT_TRUE(home.isAChildOf(juce::File(juce::String(std::filesystem::temp_directory_path().string()))))
        << home.getFullPathName();
}
} // namespace
