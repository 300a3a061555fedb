/*
 * Links the layers into a graph and pushes tensors and flushes through it. While a model loads,
 * each constructor reads its input's name, finds that layer in the map and subscribes to it, so a
 * layer must be in the map before another can read it. At run time, forward and flush walk the
 * successors in order of subscription. The record functions turn a short or malformed file into
 * exceptions.
 */
#include "neural/BaseLayer.h"

#include "framework/Streams.h"

#include <numeric>
#include <stdexcept>

namespace quen::neural
{
FrameFormat FrameFormat::withRateScaled(std::int64_t numerator, std::int64_t denominator) const
{
    constexpr std::int64_t limit = std::int64_t{1} << 20;
    FrameFormat result = *this;
    result.rateNumerator *= numerator;
    result.rateDenominator *= denominator;
    // Reducing to lowest terms lets hasSameRateAs compare the fields directly: 1/2 scaled by 2/1
    // gives 2/2 and is stored as 1/1. The limit is tested after the reduction, so only the reduced
    // rate has to fit.
    const std::int64_t divisor = std::gcd(result.rateNumerator, result.rateDenominator);
    result.rateNumerator /= divisor;
    result.rateDenominator /= divisor;
    if (result.rateNumerator > limit || result.rateDenominator > limit)
        record::fail("the frame rate leaves the range a network can have");
    return result;
}

void BaseLayer::flush()
{
    for (BaseLayer* successor : successors)
        successor->flush();
}

bool BaseLayer::forward(const Tensor& output)
{
    bool reached = false;
    // The call stands left of ||, so a true result from an earlier successor does not skip the
    // later ones.
    for (BaseLayer* successor : successors)
        reached = successor->process(output, this) || reached;
    return reached;
}

void BaseLayer::insertAfter(BaseLayer& existing)
{
    // The list must be copied before the next line overwrites it. With A feeding B and C,
    // inserting X gives A to X and X to B and C. X must not already be subscribed to A, or it
    // would become its own successor.
    successors = existing.successors;
    existing.successors.assign(1, this);
    inputs.assign(1, &existing);
    for (BaseLayer* successor : successors)
        successor->replaceInput(&existing, this);
}

void BaseLayer::replaceInput(BaseLayer* from, BaseLayer* to)
{
    // Replaces each matching entry, so a layer that reads the same input twice is re-pointed in
    // both places.
    for (BaseLayer*& input : inputs)
        if (input == from)
            input = to;
}

LayerDescription BaseLayer::describeOutput(std::span<const FrameFormat> inputFormats) const
{
    if (inputFormats.empty())
        record::fail("a layer without an input");
    return {inputFormats.front(), 0};
}

BaseLayer::BaseLayer(int typeCode, const LayerMap& layers, files::InputStream& stream) : type(typeCode)
{
    subscribeTo(findLayer(layers, record::readName(stream)));
}

void BaseLayer::subscribeTo(BaseLayer& input)
{
    // Both directions are recorded together: successors drives processing, inputs serves the
    // static check.
    input.successors.push_back(this);
    inputs.push_back(&input);
}

BaseLayer& BaseLayer::findLayer(const LayerMap& layers, const std::string& name)
{
    const auto found = layers.find(name);
    // find is used because operator[] would add an empty entry to the map; a null entry counts as
    // missing.
    if (found == layers.end() || found->second == nullptr)
        record::fail("no layer named '" + name + "' before this record");
    return *found->second;
}

namespace record
{
namespace
{
template <typename T>
T readOrFail(files::InputStream& stream, const char* what)
{
    T value{};
    if (!stream.readValue(value))
        fail(std::string("the file ends inside ") + what);
    return value;
}
} // namespace

void fail(const std::string& what) { throw std::runtime_error(what); }

std::int8_t readInt8(files::InputStream& stream) { return readOrFail<std::int8_t>(stream, "an 8-bit value"); }
std::int16_t readInt16(files::InputStream& stream) { return readOrFail<std::int16_t>(stream, "a 16-bit value"); }
float readFloat(files::InputStream& stream) { return readOrFail<float>(stream, "a float"); }

std::string readName(files::InputStream& stream)
{
    try
    {
        return stream.readString();
    }
    catch (const std::length_error&)
    {
        // Turns the stream's length_error into the runtime_error used by the other readers. fail
        // does not return, so no return statement is needed after it.
        fail("a name whose length is negative or runs past the end of the file");
    }
}

int readPositiveInt8(files::InputStream& stream, const char* what)
{
    // Widened to int; the accepted range is 1 to 127, and a byte of 0x80 or more reads as negative
    // and fails.
    const int value = readInt8(stream);
    if (value < 1)
        fail(std::string(what) + " below 1");
    return value;
}
} // namespace record
} // namespace quen::neural
