#pragma once

// The abstract base of every layer of the neural network, and the static description of the
// frames a layer emits.
//
// Frames are pushed through the graph: a layer computes its output as soon as it has what it
// needs and forwards it to its successors (the layers that read it), in the order in which they
// subscribed. A layer that consumes a frame without producing one calls its own flush, so that
// the layers behind it learn that a step passed. process returns true when something reached the
// network's output as a consequence of the call.
//
//     class MyLayer : public BaseLayer
//     {
//         MyLayer(const LayerMap& layers, files::InputStream& stream) : BaseLayer(42, layers, stream) {}
//         bool process(const Tensor& input, BaseLayer*) override { ...; return forward(output); }
//     };
//
// Besides the stream protocol every layer describes, for the loader's static check, the frames it
// emits given the frames it receives (describeOutput): bins, channels and frame rate, and the
// floats it will hold. The check runs once after loading, from the network's input frame
// {1, numBins, 1}; a layer throws std::runtime_error naming what does not fit.
//
// Threading: not thread-safe; a network is used by one thread at a time (the engine's processing
// lock). Allocation: process, flush and reset allocate nothing in steady state (output tensors and
// rings are sized at the first frame); constructors read the file and allocate.

#include "neural/Tensor.h"

#include <cstdint>
#include <map>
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
class BaseLayer;

// Every layer of a model by name; owns the layers.
using LayerMap = std::map<std::string, std::shared_ptr<BaseLayer>>;

// Type codes of the model file (the input layer has none in the file; it reports 0).
enum LayerType : int
{
    inputLayerType = 0,
    outputLayerType = 1,
    convLayerType = 2,
    transposedConvLayerType = 3,
    reluLayerType = 4,
    eluLayerType = 5,
    sigmoidLayerType = 6,
    normLayerType = 7,
    fixationLayerType = 8,
    concatLayerType = 9,
    controlLayerType = 10,
    fillMaskLayerType = 11,
    leakyReluLayerType = 12,
    logLayerType = 13,
    denseLayerType = 14,
};

// The frames a layer emits, as the static check sees them: bins x channels per frame, and
// rateNumerator / rateDenominator frames per input frame of the network (in lowest terms).
struct FrameFormat
{
    int bins = 0;
    int channels = 0;
    std::int64_t rateNumerator = 1;
    std::int64_t rateDenominator = 1;

    // The same format at rate x numerator / denominator; throws when the rate leaves the range the
    // check accepts (numerator and denominator up to 2^20).
    FrameFormat withRateScaled(std::int64_t numerator, std::int64_t denominator) const;
    bool hasSameRateAs(const FrameFormat& other) const
    {
        return rateNumerator == other.rateNumerator && rateDenominator == other.rateDenominator;
    }
};

// What describeOutput reports: the emitted format and the floats the layer will hold while it
// runs (rings, outputs, scratch; its weights are counted when it is read, getHeldFloats).
struct LayerDescription
{
    FrameFormat output;
    std::int64_t floats = 0;
};

// Bounds of the loader: floats of one layer's frame, history or kernel (16 MB), and of the whole
// model, weights and running buffers together (128 MB). A voice network needs a few MB.
inline constexpr std::int64_t maxLayerFloats = std::int64_t{1} << 22;
inline constexpr std::int64_t maxModelFloats = std::int64_t{1} << 25;

class BaseLayer
{
public:
    virtual ~BaseLayer() = default;
    BaseLayer(const BaseLayer&) = delete;
    BaseLayer& operator=(const BaseLayer&) = delete;

    // Consumes one tensor {frames, bins, channels} from sender (null for the network's entry).
    virtual bool process(const Tensor& input, BaseLayer* sender) = 0;

    // Forgets everything earlier frames left behind.
    virtual void reset() {}

    // A step of the stream passed without a new tensor; passed on to every successor in order.
    virtual void flush();

    // Calls process(output, this) on every successor in order, all of them even after one
    // returned true; true when at least one did.
    bool forward(const Tensor& output);

    int getType() const { return type; }

    const std::vector<BaseLayer*>& getSuccessors() const { return successors; }
    void setSuccessors(std::vector<BaseLayer*> newSuccessors) { successors = std::move(newSuccessors); }

    // The layers this one reads, in the order of its record (one, or several for a concatenation).
    const std::vector<BaseLayer*>& getInputs() const { return inputs; }

    // Puts this layer between existing and existing's successors: it takes over their list (in
    // order), existing feeds this layer alone, and every successor is re-pointed (replaceInput).
    void insertAfter(BaseLayer& existing);

    // Makes the layer read `to` where it read `from`. The graph is rewired by the caller; a layer
    // that tells its inputs apart by their sender (the concatenation) follows here.
    virtual void replaceInput(BaseLayer* from, BaseLayer* to);

    // The static check: the format emitted for inputs of these formats (one per getInputs entry).
    // The base passes the first input's format on and holds nothing. Throws std::runtime_error.
    virtual LayerDescription describeOutput(std::span<const FrameFormat> inputFormats) const;

    // The floats the layer holds from the file (weights, in every form it keeps them); the loader
    // adds them up as it reads, so that a file cannot make it allocate without bound.
    virtual std::int64_t getHeldFloats() const { return 0; }

protected:
    // A layer without an input (the network's input, or a layer that is inserted later).
    explicit BaseLayer(int typeCode) : type(typeCode) {}

    // Reads the record's input name (a length-prefixed string), looks it up and subscribes.
    BaseLayer(int typeCode, const LayerMap& layers, files::InputStream& stream);

    // Subscribes this layer to input (appends it to input's successors).
    void subscribeTo(BaseLayer& input);

    // The layer named name; throws std::runtime_error when the map has none.
    static BaseLayer& findLayer(const LayerMap& layers, const std::string& name);

private:
    std::vector<BaseLayer*> successors; // plain pointers: the model's map owns the layers
    std::vector<BaseLayer*> inputs;
    int type;
};

// Reading the records of the model file. Each throws std::runtime_error (or std::length_error from
// the stream) when the stream ends first or a value is out of range.
namespace record
{
std::int8_t readInt8(files::InputStream& stream);
std::int16_t readInt16(files::InputStream& stream);
float readFloat(files::InputStream& stream);
std::string readName(files::InputStream& stream);
// An int8 that must be at least 1 (strides, dilations).
int readPositiveInt8(files::InputStream& stream, const char* what);
[[noreturn]] void fail(const std::string& what);
} // namespace record
} // namespace quen::neural
