#pragma once

// A trained network that runs on spectral frames as they stream in, one frame per call, with no
// look-ahead of its own: a graph of named layers read from a model file (".rna").
//
//     quen::neural::NeuralModel model;                 // a pass-through network until a load succeeds
//     if (model.loadFile(path))
//         model.insertLayerAfter("uconv0", "control", std::make_shared<ControlLayer>());
//     std::vector<Signal<>> masks = model.process(magnitudes);   // zero or more frames
//     for (const Signal<>& mask : model.process(magnitudes, kept)) // the same frames, written
//         use(mask);                                               // into the blocks of `kept`
//
// Loading is transactional: the file is read into a new graph, which is checked statically from
// the network's input frame {1, numBins, 1} (channel counts, weight sizes, strides, frame rates,
// bins, and the floats the layers will hold); only a graph that passes replaces the model's, and
// a failed load leaves the model exactly as it was, header values included. Nothing escapes load
// or loadFile as an exception; getLoadError says why the last load failed.
//
// The network lags its input by a fixed number of frames (its convolutions' time offsets and
// strides); the model does not compute the lag. The file's latencyFrames states it, and the
// engine adds it to its latency.
//
// Threading: none inside. Load on one thread; process, run and reset under the engine's
// processing lock. Allocation: loading allocates; after the first frames process allocates only
// the blocks it returns, and run and the process that fills the caller's blocks nothing (unless
// the caller still holds the previous result or shares a block's storage).

#include "neural/BaseLayer.h"
#include "neural/Tensor.h"

#include "framework/Signal.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quen::files
{
class InputStream;
}

namespace quen::neural
{
class InputLayer;
class OutputLayer;

// The values of the model file's header. Only numBins and latencyFrames are used; the others are
// kept as read. The int8 and int16 values are sign-extended.
struct ModelHeader
{
    int version = 0;
    double value = 0.0;                  // the float64 after the version
    std::array<int, 5> bytes{};          // the five int8 values; bytes[2] exists from version 4097 on (0 before)
    std::array<int, 2> shorts{};         // the two int16 values before numBins
    int numBins = 0;                     // frequency bins per frame, the width of the input
    int latencyFrames = 0;               // the network's delay in frames
    bool flag = false;
    std::array<float, 2> floats{};       // the two float32 values before the record count
};

class NeuralModel
{
public:
    static constexpr int maxBins = 8192;
    static constexpr int maxLatencyFrames = 64;
    static constexpr int maxLayers = 1024;

    // A pass-through network: "input" straight to "output"; header values 0.
    NeuralModel();
    virtual ~NeuralModel();
    NeuralModel(const NeuralModel&) = delete;
    NeuralModel& operator=(const NeuralModel&) = delete;

    // Opens the file for reading and loads it; false, with the model untouched, when it cannot be
    // opened or does not load.
    bool loadFile(const std::string& utf8Path);

    // Reads a model file from the start of the stream; false, with the model untouched, when the
    // file is malformed or fails the static check.
    bool load(std::shared_ptr<files::InputStream> stream);

    // Why the last load or loadFile returned false (empty after a success).
    const std::string& getLoadError() const { return loadError; }

    // Pushes the tensor {frames, numBins, 1} into the network and returns what reached the output:
    // {frames, bins, channels}, or an empty tensor. A loaded network takes only frames of its own
    // size: any other tensor gives an empty result and changes nothing.
    Tensor run(const Tensor& input);

    // Packs the block (channels become the last dimension, samples the bins: the first numBins
    // samples, zeros beyond the block), runs it and unpacks the result to blocks of the block's
    // sample count, one per output frame.
    std::vector<audio::Signal<>> process(const audio::Signal<>& block);

    // The same frames, written into the caller's blocks: the first of frames, which grows when
    // it has fewer blocks than there are frames. A block whose storage is large enough and not
    // shared with another handle is overwritten in place, and blocks beyond the frames are kept
    // for later calls, so a caller that keeps the vector allocates nothing once it has held the
    // most frames a call returns. The span (valid until frames changes) holds the frames, in order.
    std::span<const audio::Signal<>> process(const audio::Signal<>& block, std::vector<audio::Signal<>>& frames);

    // {count, numBins, Ch} from several blocks of Ch channels (Ch and the length from the first).
    Tensor packFrames(const std::vector<audio::Signal<>>& blocks) const;

    // One block of Ch channels and `length` samples per frame of t: sample l of channel k is
    // t[i][l][k] for l below the bin count (numBins, or t's own when smaller); the samples beyond
    // it repeat the mean of the last max(1, bins / 64) bins. Empty for a tensor of no elements.
    std::vector<audio::Signal<>> unpackOutput(const Tensor& t, int length) const;
    // The same, into the first of blocks, reused as process(block, frames) reuses them.
    std::span<const audio::Signal<>> unpackOutput(const Tensor& t, int length,
                                                  std::vector<audio::Signal<>>& blocks) const;

    // Returns every layer to its state after loading (counters 0, rings zeroed, queues emptied).
    void reset();

    // Inserts newLayer under newName between the layer `name` and its successors (a layer that
    // tells its inputs apart, the concatenation, is re-pointed to the new layer). False, and no
    // change, when name is unknown, newName is taken, or newLayer is null or already in the graph.
    bool insertLayerAfter(const std::string& name, const std::string& newName, std::shared_ptr<BaseLayer> newLayer);

    int getLatencyFrames() const { return header.latencyFrames; }
    int getNumBins() const { return header.numBins; }
    const ModelHeader& getHeader() const { return header; }
    const LayerMap& getLayers() const { return layers; }
    // The layer under name, or null.
    BaseLayer* findLayer(const std::string& name) const;

private:
    struct Graph;
    static void readGraph(Graph& graph, files::InputStream& stream);
    static void checkGraph(const Graph& graph);
    void adopt(Graph& graph);

    LayerMap layers;
    std::shared_ptr<InputLayer> inputLayer;
    std::shared_ptr<OutputLayer> outputLayer;
    ModelHeader header;
    bool checked = false; // a loaded, checked graph: run takes only frames {N, numBins, 1}
    std::string loadError;
    Tensor packed;
};
} // namespace quen::neural
