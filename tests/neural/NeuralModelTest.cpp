// The model: packing and unpacking blocks, inserting layers, reset, and loading model files written
// by tools/rnawriter.py (the header at both versions, the loader's edge cases, a table of malformed
// files, truncations, failing streams). A failed load must leave the model exactly as it was.

#include "neural/ControlLayer.h"
#include "neural/ConvLayer.h"
#include "neural/NeuralModel.h"

#include "NeuralTestSupport.h"

#include "framework/Streams.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace quen::neural;
using namespace quen::neural::testing;
using quen::audio::Signal;

Signal<> ramp(int channels, int samples, float start = 1.0f)
{
    Signal<> s(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            s.getWritePointer(c)[i] = start + static_cast<float>(100 * c + i);
    return s;
}

std::vector<float> row(const Signal<>& s, int channel)
{
    return std::vector<float>(s.getReadPointer(channel), s.getReadPointer(channel) + s.getNumSamples());
}

NeuralModel& loaded(NeuralModel& model, const std::string& fixture)
{
    EXPECT_TRUE(model.load(fixtureStream(fixture))) << fixture << ": " << model.getLoadError();
    return model;
}

// What a failed load must not change: the header, and every layer by name and identity.
struct Snapshot
{
    explicit Snapshot(const NeuralModel& model) : header(model.getHeader())
    {
        for (const auto& [name, layer] : model.getLayers())
            layers[name] = layer.get();
    }
    bool operator==(const Snapshot& other) const
    {
        const ModelHeader& a = header;
        const ModelHeader& b = other.header;
        return layers == other.layers && a.version == b.version && a.value == b.value && a.bytes == b.bytes &&
               a.shorts == b.shorts && a.numBins == b.numBins && a.latencyFrames == b.latencyFrames &&
               a.flag == b.flag && a.floats == b.floats;
    }
    ModelHeader header;
    std::map<std::string, BaseLayer*> layers;
};

Frames runFrames(NeuralModel& model, const Frames& in, int first, int count)
{
    Frames out;
    for (int t = first; t < first + count; ++t)
        out.append(model.run(in.slice(t, 1)));
    return out;
}

// ---- the pass-through network and packing ---------------------------------------------------------

TEST(NeuralModel, NewModelIsAPassThroughNetwork)
{
    NeuralModel model;
    EXPECT_EQ(0, model.getNumBins());
    EXPECT_EQ(0, model.getLatencyFrames());
    EXPECT_EQ(2u, model.getLayers().size());
    ASSERT_NE(nullptr, model.findLayer("input"));
    EXPECT_EQ(outputLayerType, model.findLayer("output")->getType());

    // numBins 0: the packed tensor has no elements and nothing comes back.
    EXPECT_TRUE(model.process(ramp(1, 5)).empty());

    const Tensor frames = makeTensor({2, 3, 1}, {1, 2, 3, 4, 5, 6});
    const Tensor out = model.run(frames);
    EXPECT_EQ((std::vector<int>{2, 3, 1}), shapeOf(out));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), std::vector<float>(out.data(), out.data() + 6));
}

TEST(NeuralModel, PackingTransposesAndFills)
{
    NeuralModel model;
    loaded(model, "passthrough.4.rna");
    // Four bins from a block of six samples; the samples beyond come back as the mean of the last
    // max(1, 4 / 64) = 1 bin.
    const auto out = model.process(ramp(1, 6));
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 4, 4}), row(out[0], 0));

    // Channels become the last dimension; a short block is padded with zeros.
    const Tensor packed = model.packFrames({ramp(2, 3), ramp(2, 3, 10.0f)});
    EXPECT_EQ((std::vector<int>{2, 4, 2}), shapeOf(packed));
    EXPECT_EQ((std::vector<float>{1, 101, 2, 102, 3, 103, 0, 0, 10, 110, 11, 111, 12, 112, 0, 0}),
              std::vector<float>(packed.data(), packed.data() + 16));

    // A loaded network takes one channel of numBins bins only.
    EXPECT_TRUE(model.process(ramp(2, 4)).empty());
    EXPECT_FALSE(model.run(makeTensor({1, 5, 1}, {1, 2, 3, 4, 5})).hasStorage());
}

TEST(NeuralModel, UnpackingFillsTheTailWithTheMeanOfTheLastBins)
{
    NeuralModel model;
    loaded(model, "passthrough.256.rna");
    Tensor t({2, 256, 2});
    for (int i = 0; i < t.getNumElements(); ++i)
        t.data()[i] = static_cast<float>(i);
    const auto blocks = model.unpackOutput(t, 260);
    ASSERT_EQ(2u, blocks.size()); // two frames, in order
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < 2; ++c)
        {
            const auto samples = row(blocks[static_cast<std::size_t>(f)], c);
            const auto at = [&](int bin) { return t.data()[(f * 256 + bin) * 2 + c]; };
            EXPECT_EQ(at(0), samples[0]);
            EXPECT_EQ(at(255), samples[255]);
            const float mean = (at(252) + at(253) + at(254) + at(255)) / 4.0f; // M = 256 / 64
            EXPECT_FLOAT_EQ(mean, samples[256]);
            EXPECT_FLOAT_EQ(mean, samples[259]);
        }
    // A shorter length drops the bins beyond it.
    EXPECT_EQ(100, model.unpackOutput(t, 100)[0].getNumSamples());
    EXPECT_TRUE(model.unpackOutput(Tensor(), 10).empty());
    EXPECT_TRUE(model.unpackOutput(Tensor({3, 0, 1}), 10).empty());
}

TEST(NeuralModel, UnpackingReadsNoFurtherThanTheTensorsOwnBins)
{
    NeuralModel model;
    loaded(model, "passthrough.256.rna");
    // Four bins in a model of 256: the fifth and later samples repeat bin 3 (M = max(1, 4 / 64) = 1),
    // nothing past the tensor is read.
    const auto blocks = model.unpackOutput(makeTensor({1, 4, 1}, {1, 2, 3, 4}), 300);
    ASSERT_EQ(1u, blocks.size());
    const auto samples = row(blocks[0], 0);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 4}), std::vector<float>(samples.begin(), samples.begin() + 5));
    EXPECT_EQ(4.0f, samples.back());

    // A fresh model (numBins 0) given a tensor of elements: zeros, nothing read before the tensor.
    const NeuralModel fresh;
    const auto zeros = fresh.unpackOutput(makeTensor({1, 2, 1}, {7, 8}), 3);
    EXPECT_EQ((std::vector<float>{0, 0, 0}), row(zeros[0], 0));
}

// The form that writes into kept blocks gives the fresh form's blocks, grows the vector when it
// holds fewer blocks than frames, keeps the blocks beyond the frames, and replaces a block's
// storage only when it is too small.
TEST(NeuralModel, UnpackingIntoKeptBlocks)
{
    NeuralModel model;
    loaded(model, "passthrough.256.rna");
    Tensor t({3, 256, 2});
    for (int i = 0; i < t.getNumElements(); ++i)
        t.data()[i] = static_cast<float>(i % 1000) - 500.0f;
    const auto expected = model.unpackOutput(t, 260);

    std::vector<Signal<>> kept{Signal<>(1, 4)}; // too small: new storage
    const auto grown = model.unpackOutput(t, 260, kept);
    ASSERT_EQ(3u, grown.size());
    ASSERT_EQ(3u, kept.size());
    for (std::size_t f = 0; f < 3; ++f)
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ(expected[f].getNumChannels(), grown[f].getNumChannels());
            EXPECT_EQ(row(expected[f], c), row(grown[f], c)) << "frame " << f << " channel " << c;
        }

    // The frames again, shorter: every block keeps its storage.
    const float* first = kept[0].getReadPointer(0);
    const float* third = kept[2].getReadPointer(1);
    const auto shorter = model.unpackOutput(t, 100, kept);
    ASSERT_EQ(3u, shorter.size());
    EXPECT_EQ(first, kept[0].getReadPointer(0));
    EXPECT_EQ(100, kept[0].getNumSamples());
    EXPECT_EQ(third, kept[2].getReadPointer(1));
    const std::vector<float> whole = row(expected[1], 1);
    EXPECT_EQ(std::vector<float>(whole.begin(), whole.begin() + 100), row(kept[1], 1));

    // One frame: written into the first block; the blocks beyond it are left as they were.
    const auto one = model.unpackOutput(makeTensor({1, 4, 1}, {1, 2, 3, 4}), 5, kept);
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ(kept.data(), one.data());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 4}), row(one[0], 0));
    ASSERT_EQ(3u, kept.size());
    EXPECT_EQ(third, kept[2].getReadPointer(1));
    EXPECT_TRUE(model.unpackOutput(Tensor(), 10, kept).empty());
    EXPECT_EQ(3u, kept.size());
}

// ---- the loader -----------------------------------------------------------------------------------

TEST(NeuralModelLoading, HeaderValuesAtBothVersions)
{
    for (const int version : {4096, 4097})
    {
        SCOPED_TRACE(version);
        NeuralModel model;
        loaded(model, "header." + std::to_string(version) + ".rna");
        const ModelHeader& h = model.getHeader();
        EXPECT_EQ(version, h.version);
        EXPECT_EQ(-0.125, h.value);
        // The byte at offset 28 exists from 4097 on; a 4096 file reads it as 0.
        EXPECT_EQ((std::array<int, 5>{-1, 2, version == 4096 ? 0 : -3, 4, -5}), h.bytes);
        EXPECT_EQ((std::array<int, 2>{-300, 301}), h.shorts);
        EXPECT_EQ(12, model.getNumBins());
        EXPECT_EQ(3, model.getLatencyFrames());
        EXPECT_TRUE(h.flag);
        EXPECT_EQ((std::array<float, 2>{1.25f, -2.5f}), h.floats);
        EXPECT_TRUE(model.getLoadError().empty());
    }
}

TEST(NeuralModelLoading, EdgeCasesOfTheFormat)
{
    // No records, closing name "input": a pass-through network.
    NeuralModel passThrough;
    loaded(passThrough, "passthrough.8.rna");
    EXPECT_EQ(2u, passThrough.getLayers().size());
    const Tensor frame = makeTensor({1, 8, 1}, {1, 2, 3, 4, 5, 6, 7, 8});
    const Tensor out = passThrough.run(frame);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}), std::vector<float>(out.data(), out.data() + 8));

    // A record of type 12 makes a layer whose type code reads 4.
    NeuralModel leaky;
    loaded(leaky, "leaky.rna");
    EXPECT_EQ(reluLayerType, leaky.findLayer("leaky")->getType());
    const Tensor leaked = leaky.run(makeTensor({1, 8, 1}, {-4, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(-1.0f, leaked.data()[0]);
    EXPECT_EQ(4.0f, leaked.data()[1]);

    // Version 4096 stores the convolution weights [output][input]; after loading both files hold the
    // same kernel.
    NeuralModel old;
    NeuralModel current;
    loaded(old, "skipnet.4096.rna");
    loaded(current, "skipnet.4097.rna");
    const Tensor& a = dynamic_cast<const ConvLayer&>(*old.findLayer("enc1")).getWeights();
    const Tensor& b = dynamic_cast<const ConvLayer&>(*current.findLayer("enc1")).getWeights();
    EXPECT_EQ(shapeOf(a), shapeOf(b));
    EXPECT_EQ(std::vector<float>(a.data(), a.data() + a.getNumElements()), std::vector<float>(b.data(), b.data() + b.getNumElements()));
}

// Loads skipnet into `model` and `twin`, runs a few frames through both, and returns the input.
Frames primeTwins(NeuralModel& model, NeuralModel& twin)
{
    loaded(model, "skipnet.4097.rna");
    loaded(twin, "skipnet.4097.rna");
    const Frames in = randomFrames(12, 16, 1, 21);
    runFrames(model, in, 0, 5);
    runFrames(twin, in, 0, 5);
    return in;
}

// After a refused load, model behaves exactly as twin, which saw no load at all.
void expectUnchanged(NeuralModel& model, NeuralModel& twin, const Snapshot& before, const Frames& in)
{
    EXPECT_TRUE(Snapshot(model) == before);
    const Frames a = runFrames(model, in, 5, 7);
    const Frames b = runFrames(twin, in, 5, 7);
    EXPECT_GT(a.count, 0);
    EXPECT_EQ(a.values, b.values);
}

TEST(NeuralModelLoading, MalformedFilesAreRefusedAndChangeNothing)
{
    std::ifstream list(fixturePath("malformed.txt"));
    ASSERT_TRUE(list.good());
    std::string line;
    int count = 0;
    while (std::getline(list, line))
    {
        const auto tab = line.find('\t');
        const std::string name = line.substr(0, tab);
        const std::string reason = line.substr(tab + 1);
        SCOPED_TRACE(name);
        ++count;

        NeuralModel model;
        NeuralModel twin;
        const Frames in = primeTwins(model, twin);
        const Snapshot before(model);
        EXPECT_FALSE(model.load(fixtureStream("malformed/" + name + ".rna")));
        EXPECT_NE(std::string::npos, model.getLoadError().find(reason)) << "error: " << model.getLoadError();
        expectUnchanged(model, twin, before, in);

        // A new model stays a pass-through network.
        NeuralModel fresh;
        EXPECT_FALSE(fresh.loadFile(fixturePath("malformed/" + name + ".rna")));
        EXPECT_EQ(0, fresh.getNumBins());
        const Tensor out = fresh.run(makeTensor({1, 2, 1}, {3, 4}));
        ASSERT_EQ(2, out.getNumElements());
        EXPECT_EQ(4.0f, out.data()[1]);
    }
    EXPECT_GE(count, 40);
}

TEST(NeuralModelLoading, EveryTruncationIsRefused)
{
    for (const char* file : {"all_layers.rna", "skipnet.4096.rna"})
    {
        const std::vector<char> bytes = readFixture(file);
        NeuralModel model;
        NeuralModel twin;
        const Frames in = primeTwins(model, twin);
        const Snapshot before(model);
        for (std::size_t size = 0; size < bytes.size(); ++size)
            ASSERT_FALSE(model.load(streamOf(std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)))))
                << file << " cut to " << size << " bytes";
        expectUnchanged(model, twin, before, in);
        EXPECT_TRUE(model.load(streamOf(bytes))) << model.getLoadError();
    }
}

// A stream over bytes that fails after `limit` bytes by throwing what `fail` throws.
class FailingStream : public quen::files::BinaryInputStream
{
public:
    FailingStream(std::vector<char> data, std::size_t failAt, std::function<void()> failure)
        : bytes(std::move(data)), limit(failAt), fail(std::move(failure))
    {
    }
    int read(void* buffer, int n) override
    {
        if (position + static_cast<std::size_t>(std::max(n, 0)) > limit)
            fail();
        const int k = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), bytes.size() - position));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), k, static_cast<char*>(buffer));
        position += static_cast<std::size_t>(k);
        return k;
    }
    bool setPosition(std::int64_t p) override
    {
        position = static_cast<std::size_t>(p);
        return true;
    }
    std::int64_t getPosition() override { return static_cast<std::int64_t>(position); }
    std::int64_t getSize() override { return static_cast<std::int64_t>(bytes.size()); }

private:
    std::vector<char> bytes;
    std::size_t position = 0;
    std::size_t limit;
    std::function<void()> fail;
};

TEST(NeuralModelLoading, NothingEscapesLoad)
{
    const std::vector<char> bytes = readFixture("skipnet.4097.rna");
    const std::function<void()> failures[] = {
        [] { throw std::runtime_error("disk gone"); },
        [] { throw std::bad_alloc(); },
        [] { throw 42; },
    };
    for (const auto& failure : failures)
        for (const std::size_t at : {std::size_t{0}, std::size_t{20}, bytes.size() / 2})
        {
            NeuralModel model;
            NeuralModel twin;
            const Frames in = primeTwins(model, twin);
            const Snapshot before(model);
            bool result = true;
            EXPECT_NO_THROW(result = model.load(std::make_shared<FailingStream>(bytes, at, failure)));
            EXPECT_FALSE(result);
            EXPECT_FALSE(model.getLoadError().empty());
            expectUnchanged(model, twin, before, in);
        }
    NeuralModel model;
    EXPECT_FALSE(model.load(nullptr));
}

TEST(NeuralModelLoading, LoadFile)
{
    NeuralModel model;
    EXPECT_FALSE(model.loadFile(fixturePath("no such file.rna")));
    EXPECT_FALSE(model.loadFile(fixturePath("")));  // a folder
    EXPECT_EQ(2u, model.getLayers().size());
    EXPECT_EQ(0, model.getNumBins());
    EXPECT_TRUE(model.loadFile(fixturePath("skipnet.4096.rna"))) << model.getLoadError();
    EXPECT_EQ(16, model.getNumBins());
    EXPECT_EQ(1, model.getLatencyFrames());
    EXPECT_NE(nullptr, model.findLayer("uconv0"));
}

// ---- inserting layers -----------------------------------------------------------------------------

TEST(NeuralModel, InsertLayerAfter)
{
    NeuralModel model;
    loaded(model, "skipnet.4097.rna");
    BaseLayer* act1 = model.findLayer("act1");
    const std::vector<BaseLayer*> successors = act1->getSuccessors(); // enc2, cat1
    ASSERT_EQ(2u, successors.size());
    const Snapshot before(model);

    auto control = std::make_shared<ControlLayer>();
    EXPECT_FALSE(model.insertLayerAfter("nowhere", "ctl", control));
    EXPECT_FALSE(model.insertLayerAfter("act1", "enc0", control)); // the new name is taken
    EXPECT_FALSE(model.insertLayerAfter("act1", "ctl", nullptr));
    EXPECT_FALSE(model.insertLayerAfter("act1", "again", model.getLayers().at("act0"))); // would close a loop
    EXPECT_TRUE(Snapshot(model) == before);
    EXPECT_EQ(successors, act1->getSuccessors());

    ASSERT_TRUE(model.insertLayerAfter("act1", "ctl", control));
    EXPECT_EQ(std::vector<BaseLayer*>{control.get()}, act1->getSuccessors());
    EXPECT_EQ(successors, control->getSuccessors());
    EXPECT_EQ(control.get(), model.findLayer("ctl"));
    EXPECT_FALSE(model.insertLayerAfter("act0", "ctl2", control)); // already in the graph
}

TEST(NeuralModel, InsertingBeforeAConcatenationKeepsItConnected)
{
    // "uconv0" feeds the concatenation "cat0", which knows its inputs by their sender.
    NeuralModel plain;
    NeuralModel controlled;
    loaded(plain, "skipnet.4097.rna");
    loaded(controlled, "skipnet.4097.rna");
    auto control = std::make_shared<ControlLayer>();
    ASSERT_TRUE(controlled.insertLayerAfter("uconv0", "control", control));

    const Frames in = randomFrames(10, 16, 1, 22);
    // Bias 0: the same frames as without the layer (before, the concatenation went silent).
    const Frames a = runFrames(plain, in, 0, 10);
    const Frames b = runFrames(controlled, in, 0, 10);
    EXPECT_EQ(9, b.count);
    EXPECT_EQ(a.values, b.values);

    // A bias shows in the output, as the direct loops say it should.
    controlled.reset();
    control->setBias(-0.75f);
    const Frames biased = runFrames(controlled, in, 0, 10);
    EXPECT_GT(maxDifference(a, biased), 1e-3);
    EXPECT_LT(maxDifference(firstFrames(referenceNetwork(controlled, in), biased.count), biased), 1e-5);
}

TEST(NeuralModel, ForwardReachesEverySuccessor)
{
    LayerRig rig;
    Capture first(*rig.input, true);
    Capture second(*rig.input, true);
    EXPECT_TRUE(rig.input->process(makeTensor({1, 1, 1}, {3}), nullptr));
    EXPECT_EQ(1, first.frames.count);
    EXPECT_EQ(1, second.frames.count);
}
} // namespace
