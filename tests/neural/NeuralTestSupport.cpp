/*
 * Supplies the neural tests with frames, tensors, serialized records and fixture files, and
 * recomputes layer results with plain nested loops as a check on the real layers. Frames are kept
 * as one flat run ordered by frame, bin and channel; slice and append convert between that run and
 * the tensors that layers take and emit. A Capture subscribed to a layer collects its output,
 * which maxDifference can then compare with one of the reference functions. Those functions see a
 * whole recording at once and keep no streaming state, while referenceNetwork chains them by
 * walking a loaded model's graph from its output back to its input.
 */
#include "NeuralTestSupport.h"

#include "neural/ActivationLayers.h"
#include "neural/AffineLayers.h"
#include "neural/ConcatLayer.h"
#include "neural/ControlLayer.h"
#include "neural/ConvLayer.h"
#include "neural/DenseLayer.h"
#include "neural/FillMaskLayer.h"
#include "neural/InputLayer.h"
#include "neural/TransposedConvLayer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>

#ifndef NEURAL_FIXTURES_DIR
#error "NEURAL_FIXTURES_DIR must name the folder of the generated fixtures"
#endif

namespace quen::neural::testing
{
// ---- frames ---------------------------------------------------------------------------------------

Tensor Frames::slice(int first, int n) const
{
    // The n frames are contiguous, so a single copy is enough. Nothing is clamped here: first + n
    // must not exceed count.
    Tensor t({n, bins, channels});
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(index(first, 0, 0)), t.getNumElements(), t.data());
    return t;
}

void Frames::append(const Tensor& t)
{
    // Tested before any dimension is read, so a call that emitted nothing neither fixes the frame
    // size nor trips the check below.
    if (t.getNumElements() == 0)
        return;
    // The first tensor with elements sets the frame size, and later ones must match it, because
    // the flat layout cannot hold frames of different sizes.
    if (count == 0)
    {
        bins = t.dim(1);
        channels = t.dim(2);
    }
    if (t.dim(1) != bins || t.dim(2) != channels)
        throw std::logic_error("Frames::append: another frame size");
    values.insert(values.end(), t.data(), t.data() + t.getNumElements());
    count += t.dim(0);
}

std::vector<float> randomValues(std::size_t n, unsigned seed)
{
    // A fixed seed makes a failure repeatable and lets two models receive identical input. The
    // standard leaves the distribution's algorithm open, so another standard library may draw
    // other values from the same seed.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = value(random);
    return v;
}

Frames randomFrames(int count, int bins, int channels, unsigned seed)
{
    Frames f(count, bins, channels);
    f.values = randomValues(f.values.size(), seed);
    return f;
}

Tensor makeTensor(std::vector<int> shape, const std::vector<float>& values)
{
    Tensor t(shape);
    // The copy below writes as many elements as there are values, so a longer list would run past
    // the tensor and a shorter one would leave part of it unset.
    if (static_cast<std::size_t>(t.getNumElements()) != values.size())
        throw std::logic_error("makeTensor: wrong number of values");
    std::copy(values.begin(), values.end(), t.data());
    return t;
}

Frames firstFrames(const Frames& f, int count)
{
    Frames result = f;
    result.count = std::min(count, f.count);
    // The index of the first frame left out equals the number of values to keep: 10 frames of 16
    // bins and 1 channel keep 160. A count above f.count keeps everything.
    result.values.resize(result.index(result.count, 0, 0));
    return result;
}

std::vector<int> shapeOf(const Tensor& t)
{
    return {t.getShape().begin(), t.getShape().end()};
}

// Returns the largest absolute difference of any value pair, or infinity when the sizes differ, so
// a test with an upper bound fails instead of comparing unrelated values. Two empty recordings
// count as equal whatever their bins and channels.
double maxDifference(const Frames& a, const Frames& b)
{
    if (a.count != b.count || (a.count > 0 && (a.bins != b.bins || a.channels != b.channels)))
        return std::numeric_limits<double>::infinity();
    double worst = 0.0;
    for (std::size_t i = 0; i < a.values.size(); ++i)
    {
        const double d = std::abs(double{a.values[i]} - double{b.values[i]});
        // std::max(worst, d) would return worst for a NaN, since comparisons with NaN are false,
        // and the bad value would go unnoticed.
        if (std::isnan(d))
            return std::numeric_limits<double>::infinity();
        worst = std::max(worst, d);
    }
    return worst;
}

std::vector<PackedMatrix::KernelSet> availableKernels()
{
    std::vector<PackedMatrix::KernelSet> sets;
    // Sets that PackedMatrix reports as unavailable are left out, so tests looping over the result
    // run only what this machine offers.
    for (const auto set : {PackedMatrix::KernelSet::avx512, PackedMatrix::KernelSet::avx2, PackedMatrix::KernelSet::portable})
        if (PackedMatrix::isAvailable(set))
            sets.push_back(set);
    return sets;
}

std::string kernelName(PackedMatrix::KernelSet set)
{
    switch (set)
    {
        case PackedMatrix::KernelSet::avx512: return "AVX-512";
        case PackedMatrix::KernelSet::avx2: return "AVX2";
        case PackedMatrix::KernelSet::portable: return "portable";
        default: return "best";
    }
}

// ---- records --------------------------------------------------------------------------------------

RecordBytes& RecordBytes::name(const std::string& text)
{
    bytes->writeString(text);
    return *this;
}

RecordBytes& RecordBytes::i8(int value)
{
    // The cast selects the width written and keeps only the low eight bits: 200 is stored as -56.
    bytes->writeValue(static_cast<std::int8_t>(value));
    return *this;
}

RecordBytes& RecordBytes::i16(int value)
{
    bytes->writeValue(static_cast<std::int16_t>(value));
    return *this;
}

RecordBytes& RecordBytes::i32(std::int32_t value)
{
    bytes->writeValue(value);
    return *this;
}

RecordBytes& RecordBytes::f32(float value)
{
    bytes->writeValue(value);
    return *this;
}

// Writes the rank as one byte, each dimension as 32 bits, then the values. The number of values is
// not compared with the shape, so a record whose data disagree with its dimensions can be written
// too.
RecordBytes& RecordBytes::tensor(const std::vector<int>& shape, const std::vector<float>& values)
{
    i8(static_cast<int>(shape.size()));
    for (const int d : shape)
        i32(d);
    for (const float v : values)
        f32(v);
    return *this;
}

RecordBytes& RecordBytes::tensor(const Tensor& t)
{
    return tensor(shapeOf(t), std::vector<float>(t.data(), t.data() + t.getNumElements()));
}

std::shared_ptr<files::MemoryStream> RecordBytes::stream() const
{
    const std::vector<char> data = bytes->toVector();
    return std::make_shared<files::MemoryStream>(data.data(), data.size());
}

// Moves element [l][j][a][b] to [l][j][b][a], which turns weights stored [output][input] into
// [input][output] and back. With shape {1, 1, 2, 3}, the element a = 0, b = 2 goes from index 2 to
// index 2 * 2 + 0 = 4. The tensor must have four dimensions.
Tensor swapLastTwo(const Tensor& t)
{
    Tensor result({t.dim(0), t.dim(1), t.dim(3), t.dim(2)});
    for (int l = 0; l < t.dim(0); ++l)
        for (int j = 0; j < t.dim(1); ++j)
            for (int a = 0; a < t.dim(2); ++a)
                for (int b = 0; b < t.dim(3); ++b)
                    result.data()[((l * t.dim(1) + j) * t.dim(3) + b) * t.dim(2) + a] =
                        t.data()[((l * t.dim(1) + j) * t.dim(2) + a) * t.dim(3) + b];
    return result;
}

LayerRig::LayerRig()
{
    auto in = std::make_shared<InputLayer>();
    // The raw pointer is taken before the move empties the shared one. The layers map owns the
    // layer, so input is valid only while that entry exists.
    input = in.get();
    layers["input"] = std::move(in);
}

Capture::Capture(BaseLayer& source, bool reachesOutput) : BaseLayer(outputLayerType), reaches(reachesOutput)
{
    subscribeTo(source);
}

// Reports the result chosen at construction whatever arrives, so a test can play a successor of
// either kind. framesPerCall keeps how the frames were split over calls, which the joined
// recording loses; a {0, bins, channels} tensor adds a 0 there although append skips it.
bool Capture::process(const Tensor& input, BaseLayer*)
{
    frames.append(input);
    framesPerCall.push_back(input.dim(0));
    return reaches;
}

// ---- references -----------------------------------------------------------------------------------

namespace
{
// Row-major lookup with the last index varying fastest. Convolutions pass (time, bin, input,
// output), transposed convolutions (time, bin, output, input).
float w4(const Tensor& t, int a, int b, int c, int d)
{
    return t.data()[((a * t.dim(1) + b) * t.dim(2) + c) * t.dim(3) + d];
}
} // namespace

// Computes each output value as a direct sum over the kernel. In time the kernel ends at the
// current frame and looks only backwards; in frequency it is placed around a centre bin. Input
// outside the recording or the bin range counts as zero.
Frames referenceConv(const Frames& in, const Tensor& weights, const Tensor& bias, const ConvSettings& s)
{
    const int kt = weights.dim(0);
    const int kf = weights.dim(1);
    const int cin = weights.dim(2);
    const int cout = weights.dim(3);
    // The span of the kernel once dilation spreads its taps: 3 taps at dilation 2 cover 5 frames,
    // namely n - 4, n - 2 and n.
    const int dilatedKt = (kt - 1) * s.timeDilation + 1;
    const int dilatedKf = (kf - 1) * s.freqDilation + 1;
    const int g = dilatedKf / 2;
    const int outBins = in.bins / s.freqStride;

    // Input frames at which an output frame appears. With offset 1 and stride 2, six input frames
    // give outputs at 1, 3 and 5.
    std::vector<int> emitted;
    for (int n = 0; n < in.count; ++n)
        if (n >= s.timeOffset && (n - s.timeOffset) % s.timeStride == 0)
            emitted.push_back(n);

    Frames out(static_cast<int>(emitted.size()), outBins, cout);
    for (std::size_t e = 0; e < emitted.size(); ++e)
    {
        const int n = emitted[e];
        for (int i = 0; i < outBins; ++i)
        {
            // The centre is the last bin of each stride group. With stride 2, five taps and i = 0,
            // c is 1 and g is 2, so the taps fall on bins -1 to 3 and bin -1 is skipped.
            const int c = s.freqStride - 1 + i * s.freqStride;
            for (int o = 0; o < cout; ++o)
            {
                // An empty bias tensor means no bias. Summing in double keeps the reference's own
                // rounding well below the tolerance of a comparison with float layers.
                double sum = bias.getNumElements() > 0 ? bias.data()[o] : 0.0;
                for (int l = 0; l < kt; ++l)
                {
                    const int t = n - (dilatedKt - 1) + l * s.timeDilation;
                    if (t < 0)
                        continue;
                    for (int j = 0; j < kf; ++j)
                    {
                        const int p = c + j * s.freqDilation - g;
                        if (p < 0 || p >= in.bins)
                            continue;
                        for (int k = 0; k < cin; ++k)
                            sum += double{w4(weights, l, j, k, o)} * in.at(t, p, k);
                    }
                }
                out.at(static_cast<int>(e), i, o) = static_cast<float>(sum);
            }
        }
    }
    return out;
}

// Works by scattering: each input frame adds a scaled kernel to the output frames from m *
// timeStride on, and overlapping kernels sum up. Output is read only after all input has been
// added.
Frames referenceTransposedConv(const Frames& in, const Tensor& weights, const Tensor& bias, int timeStride,
                               int freqStride, int timeOffset)
{
    const int kt = weights.dim(0);
    const int kf = weights.dim(1);
    const int cout = weights.dim(2);
    const int cin = weights.dim(3);
    const int outBins = in.bins * freqStride;
    const int total = in.count * timeStride;
    const int g = kf / 2;
    // Shifts the kernel within the output bins. Five taps at stride 2 give c0 = 1 and g = 2, so
    // input bin 0 reaches bins -1 to 3, of which -1 is dropped; two taps at stride 2 give c0 = 1
    // and g = 1, so it fills bins 0 and 1.
    const int c0 = std::min(kf, freqStride) - 1;

    std::vector<double> acc(static_cast<std::size_t>(total) * outBins * cout, 0.0);
    for (int m = 0; m < in.count; ++m)
        for (int t = 0; t < kt; ++t)
        {
            const int q = m * timeStride + t;
            // Each input frame accounts for timeStride output frames, so a longer kernel's tail
            // past the last of them is cut. Three frames at stride 2 give 6 output frames; with
            // three taps the last input frame reaches 4, 5 and 6, and 6 is dropped.
            if (q >= total)
                continue;
            for (int i = 0; i < in.bins; ++i)
                for (int j = 0; j < kf; ++j)
                {
                    const int p = c0 + i * freqStride + j - g;
                    if (p < 0 || p >= outBins)
                        continue;
                    for (int o = 0; o < cout; ++o)
                        for (int k = 0; k < cin; ++k)
                            acc[(static_cast<std::size_t>(q) * outBins + p) * cout + o] +=
                                double{w4(weights, t, j, o, k)} * in.at(m, i, k);
                }
        }

    // The offset removes leading output frames. Clamping it to total yields an empty result when
    // the offset covers everything. The bias is added in the loop below, once per output value; in
    // the scatter loop it would be counted once per contribution.
    const int first = std::clamp(timeOffset, 0, total);
    Frames out(total - first, outBins, cout);
    for (int q = first; q < total; ++q)
        for (int p = 0; p < outBins; ++p)
            for (int o = 0; o < cout; ++o)
                out.at(q - first, p, o) = static_cast<float>(acc[(static_cast<std::size_t>(q) * outBins + p) * cout + o] +
                                                             (bias.getNumElements() > 0 ? bias.data()[o] : 0.0f));
    return out;
}

// Every output bin is a weighted sum of all input bins of the same frame and channel. Channels
// never mix: each has its own bins-by-bins matrix, interleaved by channel, so weights needs bins *
// bins * channels values.
Frames referenceDense(const Frames& in, const std::vector<float>& weights)
{
    Frames out(in.count, in.bins, in.channels);
    const int f = in.bins;
    for (int n = 0; n < in.count; ++n)
        for (int o = 0; o < f; ++o)
            for (int c = 0; c < in.channels; ++c)
            {
                double sum = 0.0;
                for (int j = 0; j < f; ++j)
                    sum += double{in.at(n, j, c)} * weights[(static_cast<std::size_t>(o) * f + j) * in.channels + c];
                out.at(n, o, c) = static_cast<float>(sum);
            }
    return out;
}

Frames referenceAffine(const Frames& in, const std::vector<float>& scale, const std::vector<float>& offset, bool perBin)
{
    Frames out(in.count, in.bins, in.channels);
    for (int n = 0; n < in.count; ++n)
        for (int f = 0; f < in.bins; ++f)
            for (int c = 0; c < in.channels; ++c)
            {
                // With 2 channels, bin 3 and channel 1 use entry 7 per bin, but entry 1 when all
                // bins share the channel's values.
                const std::size_t k = perBin ? static_cast<std::size_t>(f) * in.channels + c : static_cast<std::size_t>(c);
                out.at(n, f, c) = in.at(n, f, c) * scale[k] + offset[k];
            }
    return out;
}

// Joins the inputs along the channels, in list order, matching frames by index. Branches may have
// emitted different numbers of frames, so the shortest decides: 10 and 9 frames give 9. The list
// must not be empty, and the bin count comes from its first entry.
Frames referenceConcat(const std::vector<const Frames*>& inputs)
{
    int count = inputs.front()->count;
    int channels = 0;
    for (const Frames* in : inputs)
    {
        count = std::min(count, in->count);
        channels += in->channels;
    }
    Frames out(count, inputs.front()->bins, channels);
    for (int n = 0; n < count; ++n)
        for (int f = 0; f < out.bins; ++f)
        {
            // The first channel of the current input in the joined frame: after an input of 2
            // channels the next one starts at 2.
            int offset = 0;
            for (const Frames* in : inputs)
            {
                for (int c = 0; c < in->channels; ++c)
                    out.at(n, f, offset + c) = in->at(n, f, c);
                offset += in->channels;
            }
        }
    return out;
}

namespace
{
template <typename F>
Frames mapValues(const Frames& in, F function)
{
    Frames out = in;
    for (float& v : out.values)
        v = function(v);
    return out;
}
} // namespace

Frames referenceNetwork(const NeuralModel& model, const Frames& input)
{
    // Results by layer, so one that feeds several successors is computed once. std::map leaves its
    // elements in place when others are added, which keeps the references and pointers held across
    // recursive calls valid.
    std::map<const BaseLayer*, Frames> done;
    // std::function lets the lambda call itself. The explicit return type matters: without it the
    // lambda would return a copy, and the reference handed on would dangle. The recursion ends
    // only because the graph has no loops.
    std::function<const Frames&(const BaseLayer*)> evaluate = [&](const BaseLayer* layer) -> const Frames& {
        if (const auto found = done.find(layer); found != done.end())
            return found->second;
        Frames out;
        const auto& inputs = layer->getInputs();
        // A layer without inputs is where the network's input enters.
        if (inputs.empty())
            out = input;
        else if (const auto* concat = dynamic_cast<const ConcatLayer*>(layer))
        {
            std::vector<const Frames*> parts;
            for (const BaseLayer* in : concat->getInputs())
                parts.push_back(&evaluate(in));
            out = referenceConcat(parts);
        }
        else
        {
            const Frames& in = evaluate(inputs.front());
            // Layers are told apart by class because type codes are ambiguous: a leaky ReLU
            // reports the plain ReLU code. The first matching cast wins, so a class derived from
            // another one tested here must come before its base. Convolutions are evaluated with
            // both dilations at 1. A class that matches nothing throws, so a new layer type needs
            // a branch here before networks containing it can be checked.
            if (const auto* conv = dynamic_cast<const ConvLayer*>(layer))
                out = referenceConv(in, conv->getWeights(), conv->getBias(),
                                    {conv->getTimeStride(), conv->getFreqStride(), 1, 1, conv->getTimeOffset()});
            else if (const auto* up = dynamic_cast<const TransposedConvLayer*>(layer))
                out = referenceTransposedConv(in, up->getWeights(), up->getBias(), up->getTimeStride(), up->getFreqStride(),
                                              up->getTimeOffset());
            else if (const auto* leaky = dynamic_cast<const LeakyReLULayer*>(layer))
                out = mapValues(in, [a = leaky->getAlpha()](float x) { return x >= 0.0f ? x : a * x; });
            else if (dynamic_cast<const ReLULayer*>(layer) != nullptr)
                out = mapValues(in, [](float x) { return std::max(x, 0.0f); });
            else if (dynamic_cast<const ELULayer*>(layer) != nullptr)
                out = mapValues(in, [](float x) { return x >= 0.0f ? x : std::expm1(x); });
            else if (dynamic_cast<const SigmoidLayer*>(layer) != nullptr)
                out = mapValues(in, [](float x) { return 1.0f / (1.0f + std::exp(-std::clamp(x, -10.0f, 10.0f))); });
            else if (dynamic_cast<const LogLayer*>(layer) != nullptr)
                out = mapValues(in, [](float x) { return std::log(std::max(x, 0.001f)); });
            else if (const auto* control = dynamic_cast<const ControlLayer*>(layer))
                out = mapValues(in, [b = control->getBias()](float x) { return x + b; });
            else if (const auto* norm = dynamic_cast<const NormLayer*>(layer))
                out = referenceAffine(in, std::vector<float>(norm->getScale().data(), norm->getScale().data() + in.channels),
                                      std::vector<float>(norm->getOffset().data(), norm->getOffset().data() + in.channels), false);
            else if (const auto* fix = dynamic_cast<const FixationLayer*>(layer))
                out = referenceAffine(in, std::vector<float>(fix->getScale().data(), fix->getScale().data() + fix->getScale().getNumElements()),
                                      std::vector<float>(fix->getOffset().data(), fix->getOffset().data() + fix->getOffset().getNumElements()),
                                      true);
            else if (const auto* dense = dynamic_cast<const DenseLayer*>(layer))
                out = referenceDense(in, std::vector<float>(dense->getWeights().data(),
                                                            dense->getWeights().data() + dense->getWeights().getNumElements()));
            else if (dynamic_cast<const FillMaskLayer*>(layer) != nullptr)
                out = in;
            else
                throw std::logic_error("referenceNetwork: a layer without a reference");
        }
        return done.emplace(layer, std::move(out)).first->second;
    };
    // The output layer itself is not evaluated; its first input already holds the network's
    // result. Returning by value copies the frames out of done before the map is destroyed.
    return evaluate(model.getLayers().at("output")->getInputs().front());
}

// ---- fixtures -------------------------------------------------------------------------------------

std::string fixturePath(const std::string& name)
{
    // The name may include a subfolder, and an empty name gives the fixture folder itself.
    return std::string(NEURAL_FIXTURES_DIR) + "/" + name;
}

std::vector<char> readFixture(const std::string& name)
{
    // Binary mode matters on Windows, where text mode would translate line endings and shift the
    // offsets of everything after them.
    std::ifstream file(fixturePath(name), std::ios::binary);
    if (!file)
        throw std::runtime_error("missing fixture " + fixturePath(name));
    // istreambuf_iterator delivers the raw bytes; istream_iterator would skip those that look like
    // white space.
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::shared_ptr<files::MemoryStream> streamOf(const std::vector<char>& bytes)
{
    return std::make_shared<files::MemoryStream>(bytes.data(), bytes.size());
}

// A missing fixture throws with its path in the message, so a test does not mistake it for a load
// the model refused.
std::shared_ptr<files::MemoryStream> fixtureStream(const std::string& name)
{
    return streamOf(readFixture(name));
}
} // namespace quen::neural::testing
