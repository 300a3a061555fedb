// The engine on the audio thread: no heap allocation and no lock shared with other instances from
// the first block after preparation on, while any one parameter is automated with a new value every
// block, in both processing modes, while early reflections are learned and while they are removed,
// at host blocks of 64, 512 and an odd size, and with a block size that changes from block to block.
//
// The real-time probe (tools/probe) counts the allocation functions and the static locks that the
// test's thread calls inside its scope; a failure lists where each event came from.
#include "EngineTestSupport.h"

#include "tests/support/HostBlockSizes.h"
#include "tools/probe/RealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <cmath>
#include <string>
#include <vector>

#ifndef RECLARUS_SHIPPED_MODEL
#error "RECLARUS_SHIPPED_MODEL must name the shipped Voice network"
#endif

namespace quen::audio::dereverbtest
{
namespace
{
using Mode = Dereverberation::ProcessingMode;
using ERMode = Dereverberation::ERCMode;

constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int blocksPerRun = 1000;

struct Case
{
    std::string name;
    Mode mode;
    ERMode er;
    std::vector<int> blockSizes; // cycled through, one per block
    std::string network = RECLARUS_SHIPPED_MODEL; // Voice mode's network
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// A value of the parameter's range for block b: a triangle through the whole range, so that every
// block brings a new value and choices visit each of their entries.
float sweepValue(Dereverberation& engine, int index, int b)
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    engine.getParameterRange(index, minimum, maximum);
    constexpr int period = 14;
    const int step = b % period;
    const float position = static_cast<float>(step < period / 2 ? step : period - step) / (period / 2);
    return minimum + (maximum - minimum) * position;
}

// Learned early-reflection magnitudes that vary over frequency, as a real room's do.
Signal<> roomMagnitudes(int bins)
{
    Signal<> m(channels, bins);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < bins; ++k)
            m.getWritePointer(c)[k] = 1.0f + 0.6f * static_cast<float>(std::sin(0.01 * k + c));
    return m;
}

class EngineOnTheAudioThread : public ::testing::TestWithParam<Case>
{
public:
    static void SetUpTestSuite() { probe::prepare(); }

    // A prepared engine for the case: formats, the largest block, the network in Voice mode, the ER
    // mode, and learned magnitudes while early reflections are removed.
    std::unique_ptr<Dereverberation> makeEngine() const
    {
        const Case& c = GetParam();
        auto engine = std::make_unique<Dereverberation>();
        engine->setParameterValue(Dereverberation::processingModeIndex, static_cast<float>(c.mode), nullptr, true);
        engine->setParameterValue(Dereverberation::erModeIndex, static_cast<float>(c.er), nullptr, true);
        engine->setMaximumBlockSize(*std::max_element(c.blockSizes.begin(), c.blockSizes.end()));
        EXPECT_TRUE(prepare(*engine, channels, sampleRate));
        if (c.mode == Mode::Voice)
        {
            EXPECT_TRUE(engine->loadModel(c.network));
        }
        if (c.er == ERMode::Enabled)
        {
            EXPECT_TRUE(engine->setEarlyReflectionMagnitudes(roomMagnitudes(engine->getEarlyReflectionBinCount() + 1)));
        }
        return engine;
    }

    // The host blocks, cut before anything is watched.
    std::vector<Signal<>> makeBlocks() const
    {
        const std::vector<int>& sizes = GetParam().blockSizes;
        const Signal<> source = reverberantBursts(channels, static_cast<int>(3 * sampleRate), sampleRate, 0.8, 5);
        std::vector<Signal<>> blocks;
        int start = 0;
        for (int b = 0; b < 64; ++b)
        {
            const int n = sizes[static_cast<std::size_t>(b) % sizes.size()];
            blocks.push_back(slice(source, start, n));
            start += n;
        }
        return blocks;
    }

    struct Report
    {
        std::string allocations;
        std::string sharedLocks;
    };

    // Runs blocksPerRun blocks, setting the parameter (unless index < 0) before each, and returns
    // what the thread did meanwhile; where it happened is described in *report.
    static probe::Counts run(Dereverberation& engine, const std::vector<Signal<>>& blocks, int index,
                             Report* report)
    {
        probe::Counts counts;
        {
            probe::AudioThreadScope scope;
            for (int b = 0; b < blocksPerRun; ++b)
            {
                if (index >= 0)
                    engine.setParameterValue(index, sweepValue(engine, index, b), nullptr, true);
                const Signal<> out = engine.process(blocks[static_cast<std::size_t>(b) % blocks.size()], false);
                if (out.getNumChannels() != channels && out.getNumSamples() > 0)
                    break;
            }
            counts = probe::threadCounts();
        }
        report->allocations = probe::describeDistinct(probe::Event::Kind::allocation, 8);
        report->sharedLocks = probe::describeDistinct(probe::Event::Kind::sharedLock, 8);
        return counts;
    }
};

void expectSteadyStateClean(EngineOnTheAudioThread& test)
{
    const auto engine = test.makeEngine();
    const auto blocks = test.makeBlocks();
    EngineOnTheAudioThread::Report report;
    const probe::Counts counts = EngineOnTheAudioThread::run(*engine, blocks, -1, &report);
    EXPECT_EQ(counts.allocations, 0) << report.allocations;
    EXPECT_EQ(counts.sharedLocks, 0) << report.sharedLocks;
}

// Each parameter in turn, automated on a freshly prepared engine.
void expectAutomationClean(EngineOnTheAudioThread& test)
{
    const auto blocks = test.makeBlocks();
    for (int index = 0; index < Dereverberation::numParameters; ++index)
    {
        const auto engine = test.makeEngine();
        EngineOnTheAudioThread::Report report;
        const probe::Counts counts = EngineOnTheAudioThread::run(*engine, blocks, index, &report);
        const std::string name = engine->getParameterInfo(index).name;
        EXPECT_EQ(counts.allocations, 0) << "automating " << name << "\n" << report.allocations;
        EXPECT_EQ(counts.sharedLocks, 0) << "automating " << name << "\n" << report.sharedLocks;
    }
}

TEST_P(EngineOnTheAudioThread, SteadyStateNeitherAllocatesNorTakesSharedLocks)
{
    expectSteadyStateClean(*this);
}

TEST_P(EngineOnTheAudioThread, AutomatingAnyParameterNeitherAllocatesNorTakesSharedLocks)
{
    expectAutomationClean(*this);
}

// Every processing mode with every early-reflection state at every kind of host block.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const Mode mode : {Mode::Other, Mode::Voice})
        for (const ERMode er : {ERMode::Estimate, ERMode::Enabled})
            for (const auto& blocks : quen::testsupport::hostBlockKinds())
            {
                cases.push_back({std::string(mode == Mode::Other ? "Other" : "Voice")
                                     + (er == ERMode::Estimate ? "Learning" : "Removing") + blocks.name,
                                 mode, er, blocks.sizes});
            }
    // A network that declares a delay of three frames: switching the mode changes the latency and
    // releases the frames that wait for the network's estimate.
    for (const ERMode er : {ERMode::Estimate, ERMode::Enabled})
        cases.push_back({std::string("DelayedVoice") + (er == ERMode::Estimate ? "Learning" : "Removing")
                             + "BlocksSwitching",
                         Mode::Voice, er, {512, 333, 64, 256}, fixturePath("gate3.rna")});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineOnTheAudioThread, ::testing::ValuesIn(allCases()), caseName);
} // namespace
} // namespace quen::audio::dereverbtest
