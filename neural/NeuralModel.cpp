/*
 * Reads a network from a stream, checks that its layers fit together, and runs frames through it.
 * A load builds a separate graph in readGraph, follows frame formats and memory through it in
 * checkGraph, and swaps it in with adopt, so a load that fails on the way leaves the current
 * network in place. Running pushes a tensor into the input layer, from where the layers call one
 * another, and then collects what reached the output layer.
 */
#include "neural/NeuralModel.h"

#include "neural/ActivationLayers.h"
#include "neural/AffineLayers.h"
#include "neural/ConcatLayer.h"
#include "neural/ControlLayer.h"
#include "neural/ConvLayer.h"
#include "neural/DenseLayer.h"
#include "neural/FillMaskLayer.h"
#include "neural/InputLayer.h"
#include "neural/OutputLayer.h"
#include "neural/TransposedConvLayer.h"

#include "framework/FileStream.h"
#include "framework/IppCalls.h"
#include "framework/Streams.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace quen::neural
{
namespace
{
constexpr char magic[] = "RNAe.model";
constexpr int oldLayoutVersion = 4096;

// T sets how many bytes are taken from the stream, so each call must name the field's stored
// width; the result is widened to int.
template <typename T>
int readHeaderValue(files::InputStream& stream)
{
    T value{};
    if (!stream.readValue(value))
        record::fail("the file ends inside its header");
    return static_cast<int>(value);
}

// Layers look up their inputs by name in layers while they are constructed, so the map must
// already hold all that the record refers to.
std::shared_ptr<BaseLayer> makeLayer(int type, const LayerMap& layers, files::InputStream& stream, int version)
{
    switch (type)
    {
        case convLayerType: return std::make_shared<ConvLayer>(layers, stream, version);
        case transposedConvLayerType: return std::make_shared<TransposedConvLayer>(layers, stream);
        case reluLayerType: return std::make_shared<ReLULayer>(layers, stream);
        case eluLayerType: return std::make_shared<ELULayer>(layers, stream);
        case sigmoidLayerType: return std::make_shared<SigmoidLayer>(layers, stream);
        case normLayerType: return std::make_shared<NormLayer>(layers, stream);
        case fixationLayerType: return std::make_shared<FixationLayer>(layers, stream);
        case concatLayerType: return std::make_shared<ConcatLayer>(layers, stream);
        case controlLayerType: return std::make_shared<ControlLayer>(layers, stream);
        case fillMaskLayerType: return std::make_shared<FillMaskLayer>(layers, stream);
        case leakyReluLayerType: return std::make_shared<LeakyReLULayer>(layers, stream);
        case logLayerType: return std::make_shared<LogLayer>(layers, stream);
        case denseLayerType: return std::make_shared<DenseLayer>(layers, stream);
        default: record::fail("unknown layer type " + std::to_string(type)); // the output layer's 1 included
    }
}
} // namespace

// A graph being read: it replaces the model's only when it is complete and checked.
struct NeuralModel::Graph
{
    // The map owns the layers; order holds plain pointers into it, which are good only as long as
    // the map keeps them.
    LayerMap layers;
    std::vector<std::pair<std::string, BaseLayer*>> order; // every layer after the input, in file order
    std::int64_t heldFloats = 0;                           // the layers' weights, as they are read
    std::shared_ptr<InputLayer> input;
    std::shared_ptr<OutputLayer> output;
    ModelHeader header;
};

NeuralModel::NeuralModel()
    : inputLayer(std::make_shared<InputLayer>()),
      outputLayer(std::make_shared<OutputLayer>(*inputLayer))
{
    // Until the first successful load, the graph is just the input wired to the output.
    layers["input"] = inputLayer;
    layers["output"] = outputLayer;
}

NeuralModel::~NeuralModel() = default;

bool NeuralModel::loadFile(const std::string& utf8Path)
{
    try
    {
        auto file = std::make_shared<files::FileStream>();
        if (!file->openForReading(utf8Path))
        {
            loadError = "cannot open " + utf8Path;
            return false;
        }
        // load catches its own exceptions and sets loadError itself; the handlers below cover
        // opening the file.
        return load(std::move(file));
    }
    catch (const std::exception& e)
    {
        loadError = e.what();
    }
    catch (...)
    {
        loadError = "unknown failure";
    }
    return false;
}

bool NeuralModel::load(std::shared_ptr<files::InputStream> stream)
{
    try
    {
        if (stream == nullptr)
            record::fail("no stream");
        // Being local, an unfinished graph is destroyed when reading or checking throws, before
        // adopt has touched the model.
        Graph graph;
        readGraph(graph, *stream);
        checkGraph(graph);
        adopt(graph);
        loadError.clear();
        return true;
    }
    catch (const std::exception& e)
    {
        loadError = e.what();
    }
    catch (...)
    {
        loadError = "unknown failure";
    }
    return false;
}

void NeuralModel::readGraph(Graph& graph, files::InputStream& stream)
{
    graph.input = std::make_shared<InputLayer>();
    // Entered before any record is read, so that the first layers can name "input" as their
    // source.
    graph.layers["input"] = graph.input;

    if (!stream.setPosition(0))
        record::fail("the stream cannot be read from its start");
    std::string fileMagic;
    try
    {
        fileMagic = stream.readString();
    }
    catch (const std::length_error&)
    {
        // A string read that fails on its length gets the same message as a wrong signature, since
        // a file of another kind may start with any bytes.
        record::fail("not a model file");
    }
    if (fileMagic != magic)
        record::fail("not a model file");

    ModelHeader& h = graph.header;
    h.version = readHeaderValue<std::int32_t>(stream);
    if (h.version < oldLayoutVersion)
        record::fail("format version " + std::to_string(h.version) + " is older than the oldest readable");
    if (!stream.readValue(h.value))
        record::fail("the file ends inside its header");
    h.bytes[0] = readHeaderValue<std::int8_t>(stream);
    h.bytes[1] = readHeaderValue<std::int8_t>(stream);
    // Version 4096 files lack this byte. Reading it regardless would shift every field after it by
    // one.
    h.bytes[2] = h.version > oldLayoutVersion ? readHeaderValue<std::int8_t>(stream) : 0;
    h.bytes[3] = readHeaderValue<std::int8_t>(stream);
    h.bytes[4] = readHeaderValue<std::int8_t>(stream);
    h.shorts[0] = readHeaderValue<std::int16_t>(stream);
    h.shorts[1] = readHeaderValue<std::int16_t>(stream);
    h.numBins = readHeaderValue<std::int16_t>(stream);
    h.latencyFrames = readHeaderValue<std::int16_t>(stream);
    h.flag = readHeaderValue<std::uint8_t>(stream) != 0;
    if (!stream.readValue(h.floats[0]) || !stream.readValue(h.floats[1]))
        record::fail("the file ends inside its header");

    // The count covers neither the input, which has no record, nor the output, whose record
    // follows the others.
    const int count = readHeaderValue<std::int32_t>(stream);
    if (count < 0 || count > maxLayers)
        record::fail("a layer count of " + std::to_string(count));

    for (int i = 0; i < count; ++i)
    {
        // Read outside the try block because the handler puts the name into its message.
        const std::string name = record::readName(stream);
        try
        {
            // "input" and "output" are keys the model fills itself. A file layer called "control"
            // would make insertLayerAfter refuse a new layer of that name.
            if (name == "input" || name == "output" || name == "control")
                record::fail("the name is reserved");
            if (graph.layers.count(name) != 0)
                record::fail("the name is used twice");
            const int type = record::readInt16(stream);
            // The map holds only earlier layers at this point, so a record can refer only
            // backwards. The graph therefore has no loops, and file order is a valid order for
            // checkGraph.
            auto layer = makeLayer(type, graph.layers, stream, h.version);
            // Added up layer by layer, so a file with too many weights is stopped before the rest
            // is read.
            graph.heldFloats += layer->getHeldFloats();
            if (graph.heldFloats > maxModelFloats)
                record::fail("the weights need more memory than a model may take");
            // The pointer is taken before the next line moves layer away and leaves it null.
            graph.order.emplace_back(name, layer.get());
            graph.layers[name] = std::move(layer);
        }
        catch (const std::exception& e)
        {
            record::fail("layer '" + name + "': " + e.what());
        }
    }

    try
    {
        // Built last, so the output can name any layer of the file as its source.
        graph.output = std::make_shared<OutputLayer>(graph.layers, stream);
    }
    catch (const std::exception& e)
    {
        record::fail(std::string("output: ") + e.what());
    }
    graph.layers["output"] = graph.output;
}

void NeuralModel::checkGraph(const Graph& graph)
{
    const ModelHeader& h = graph.header;
    if (h.numBins < 1 || h.numBins > maxBins)
        record::fail("numBins " + std::to_string(h.numBins) + " is outside 1.." + std::to_string(maxBins));
    if (h.latencyFrames < 0 || h.latencyFrames > maxLatencyFrames)
        record::fail("latencyFrames " + std::to_string(h.latencyFrames) + " is outside 0.." +
                     std::to_string(maxLatencyFrames));

    std::map<const BaseLayer*, FrameFormat> formats;
    // The walk starts from numBins bins, one channel and a rate of one frame per input frame.
    formats[graph.input.get()] = FrameFormat{h.numBins, 1, 1, 1};
    // The total starts with the weights and one input frame; each layer then adds a frame of
    // output and the working memory it reports.
    std::int64_t floats = graph.heldFloats + h.numBins;
    std::vector<FrameFormat> inputFormats;
    for (const auto& [name, layer] : graph.order)
    {
        try
        {
            inputFormats.clear();
            // Formats are passed in the order of getInputs(), which layers with several inputs
            // rely on to match them up. Each lookup succeeds because file order puts inputs before
            // their users.
            for (const BaseLayer* input : layer->getInputs())
                inputFormats.push_back(formats.at(input));
            const LayerDescription d = layer->describeOutput(inputFormats);
            if (d.output.bins < 1 || d.output.channels < 1)
                record::fail("frames without bins or channels");
            // Computed in 64 bits, so a large product reaches the limit check without overflowing.
            const std::int64_t frameFloats = std::int64_t{d.output.bins} * d.output.channels;
            if (frameFloats > maxLayerFloats)
                record::fail("frames of " + std::to_string(frameFloats) + " values");
            floats += frameFloats + d.floats;
            if (floats > maxModelFloats)
                record::fail("the network needs more memory than a model may take");
            formats[layer] = d.output;
        }
        catch (const std::exception& e)
        {
            record::fail("layer '" + name + "': " + e.what());
        }
    }

    const FrameFormat& out = formats.at(graph.output->getInputs().front());
    if (out.bins != h.numBins)
        record::fail("the output has " + std::to_string(out.bins) + " bins, the input " + std::to_string(h.numBins));
    // Rate changes inside the network must cancel out: a time stride of 2 gives 1/2, which a later
    // layer has to bring back to 1/1.
    if (out.rateNumerator != 1 || out.rateDenominator != 1)
        record::fail("the output gives " + std::to_string(out.rateNumerator) + "/" + std::to_string(out.rateDenominator) +
                     " frames per input frame");
}

// Exchanges the model's layers for the new graph's, including any that insertLayerAfter had added,
// so those must be inserted again after a load. The old ones are released when load's local graph
// goes out of scope.
void NeuralModel::adopt(Graph& graph)
{
    // The old graph goes with `graph`: its layers only point at each other.
    layers.swap(graph.layers);
    inputLayer.swap(graph.input);
    outputLayer.swap(graph.output);
    header = graph.header;
    checked = true;
}

Tensor NeuralModel::run(const Tensor& input)
{
    // After a load the input must be {frames, numBins, 1}; anything else gives an empty tensor and
    // leaves the layers' histories untouched. Before a load there is no header to compare with.
    if (checked && (input.getRank() != 3 || input.dim(1) != header.numBins || input.dim(2) != 1))
        return {};
    // The call returns once the frames have passed through the layers, so collect has to come
    // after it.
    inputLayer->process(input, nullptr);
    return outputLayer->collect();
}

void NeuralModel::reset()
{
    // Goes through the map, so layers inserted after the load are reset as well.
    for (auto& [name, layer] : layers)
        layer->reset();
}

// Puts newLayer behind the named one and returns false, changing nothing, when name is unknown,
// newName is taken or newLayer is null. Formats are checked only during a load, so the new layer
// has to give its successors frames of the size they expect.
bool NeuralModel::insertLayerAfter(const std::string& name, const std::string& newName, std::shared_ptr<BaseLayer> newLayer)
{
    const auto existing = layers.find(name);
    if (existing == layers.end() || layers.count(newName) != 0 || newLayer == nullptr)
        return false;
    // A layer already in the graph would close a loop.
    for (const auto& [key, layer] : layers)
        if (layer == newLayer)
            return false;
    // The rewiring uses newLayer, so it comes before the move into the map. The map entry then
    // keeps the layer alive and lets findLayer and reset reach it.
    newLayer->insertAfter(*existing->second);
    layers[newName] = std::move(newLayer);
    return true;
}

// Returns null for an unknown name. The model keeps ownership, and a successful load replaces the
// layers, so a pointer should be fetched again after one.
BaseLayer* NeuralModel::findLayer(const std::string& name) const
{
    const auto found = layers.find(name);
    return found != layers.end() ? found->second.get() : nullptr;
}
} // namespace quen::neural
