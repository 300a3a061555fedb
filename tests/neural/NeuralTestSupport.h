#pragma once

// Helpers of the neural tests: whole sequences of frames, layer records built in memory, a layer
// that captures what reaches it, the direct-loop references every layer is checked against, and
// the fixture files that tests/neural/make_fixtures.py writes with tools/rnawriter.py.

#include "neural/BaseLayer.h"
#include "neural/NeuralModel.h"
#include "neural/PackedMatrix.h"
#include "neural/Tensor.h"

#include "framework/MemoryStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quen::neural::testing
{
// A sequence of frames {count, bins, channels}, row-major.
struct Frames
{
    int count = 0;
    int bins = 0;
    int channels = 0;
    std::vector<float> values;

    Frames() = default;
    Frames(int numFrames, int numBins, int numChannels)
        : count(numFrames), bins(numBins), channels(numChannels),
          values(static_cast<std::size_t>(numFrames) * numBins * numChannels, 0.0f)
    {
    }

    float& at(int t, int f, int c) { return values[index(t, f, c)]; }
    float at(int t, int f, int c) const { return values[index(t, f, c)]; }
    std::size_t index(int t, int f, int c) const
    {
        return (static_cast<std::size_t>(t) * bins + static_cast<std::size_t>(f)) * channels + static_cast<std::size_t>(c);
    }

    // Frames [first, first + n) as a tensor {n, bins, channels}.
    Tensor slice(int first, int n) const;
    void append(const Tensor& t); // t's frames (its bins and channels must match, or set them when empty)
};

// Uniform values in [-1, 1) from a fixed seed.
std::vector<float> randomValues(std::size_t n, unsigned seed);
Frames randomFrames(int count, int bins, int channels, unsigned seed);
Tensor makeTensor(std::vector<int> shape, const std::vector<float>& values);
std::vector<int> shapeOf(const Tensor& t);

// The first count frames of f (all of them when it has fewer).
Frames firstFrames(const Frames& f, int count);

// The largest absolute difference, with counts compared first (a count mismatch is reported as infinity).
double maxDifference(const Frames& a, const Frames& b);

// The product kernels this processor can run, and their names for traces.
std::vector<PackedMatrix::KernelSet> availableKernels();
std::string kernelName(PackedMatrix::KernelSet set);

// ---- records built in memory --------------------------------------------------------------------

// The bytes of one layer record after its name and type (or any bytes), as the framework's stream
// writes them; stream() gives them back positioned at 0.
class RecordBytes
{
public:
    RecordBytes& name(const std::string& text);
    RecordBytes& i8(int value);
    RecordBytes& i16(int value);
    RecordBytes& i32(std::int32_t value);
    RecordBytes& f32(float value);
    RecordBytes& tensor(const std::vector<int>& shape, const std::vector<float>& values);
    RecordBytes& tensor(const Tensor& t);
    std::shared_ptr<files::MemoryStream> stream() const;

private:
    std::shared_ptr<files::MemoryStream> bytes = std::make_shared<files::MemoryStream>();
};

// {KT, KF, A, B} -> {KT, KF, B, A}: the version-4096 layout of convolution weights.
Tensor swapLastTwo(const Tensor& t);

// A graph under test: "input", the layers made from records, and a capture at the end.
struct LayerRig
{
    LayerMap layers;
    BaseLayer* input = nullptr;

    LayerRig();
    // Constructs a layer of type T from the record (after its name and type) and stores it under name.
    template <typename T, typename... Extra>
    T& add(const std::string& name, const RecordBytes& record, Extra... extra)
    {
        auto layer = std::make_shared<T>(layers, *record.stream(), extra...);
        T& result = *layer;
        layers[name] = std::move(layer);
        return result;
    }
};

// A successor that keeps what reaches it and counts the flushes it is given. process returns
// `reaches` (whether the capture stands for the network's output).
class Capture : public BaseLayer
{
public:
    explicit Capture(BaseLayer& source, bool reaches = true);
    bool process(const Tensor& input, BaseLayer* sender) override;
    void flush() override { ++flushes; }

    Frames frames;
    std::vector<int> framesPerCall; // dimension 0 of every tensor that arrived
    int flushes = 0;
    bool reaches;
};

// ---- references (direct loops over whole sequences) ----------------------------------------------

struct ConvSettings
{
    int timeStride = 1;
    int freqStride = 1;
    int timeDilation = 1;
    int freqDilation = 1;
    int timeOffset = 0;
};

// weights {KT, KF, Cin, Cout} before dilation; bias empty or Cout values. Output frames for every
// input frame n >= timeOffset with (n - timeOffset) a multiple of the time stride.
Frames referenceConv(const Frames& in, const Tensor& weights, const Tensor& bias, const ConvSettings& settings);

// weights {KT, KF, Cout, Cin}. Output frames timeOffset .. count x timeStride - 1.
Frames referenceTransposedConv(const Frames& in, const Tensor& weights, const Tensor& bias, int timeStride,
                               int freqStride, int timeOffset);

Frames referenceDense(const Frames& in, const std::vector<float>& weights);
Frames referenceAffine(const Frames& in, const std::vector<float>& scale, const std::vector<float>& offset, bool perBin);
// The channels of the inputs side by side, as many frames as the shortest input has.
Frames referenceConcat(const std::vector<const Frames*>& inputs);

// Runs every layer of a loaded model over the whole input sequence, from the layers' own settings
// (weights after the load-time conversions), and returns the sequence that reaches the output.
Frames referenceNetwork(const NeuralModel& model, const Frames& input);

// ---- fixture files --------------------------------------------------------------------------------

// The path of a file that make_fixtures.py wrote.
std::string fixturePath(const std::string& name);
std::vector<char> readFixture(const std::string& name);
std::shared_ptr<files::MemoryStream> fixtureStream(const std::string& name);
std::shared_ptr<files::MemoryStream> streamOf(const std::vector<char>& bytes);
} // namespace quen::neural::testing
