// libFuzzer target for the model-file loader: any bytes may arrive as a model file. Loading must
// not crash, leak or read out of bounds; a failed load must leave the model as it was; and every
// network that loads must run (single frames, several frames at once, a reset) without a fault.
//
//   tools/test.sh builds it with clang (RECLARUS_FUZZ=ON) and runs it for a while, seeded with the
//   model files that tests/neural/make_fixtures.py writes (valid networks and malformed files).

#include "neural/NeuralModel.h"

#include "framework/MemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
using namespace quen::neural;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::shared_ptr<quen::files::MemoryStream> streamOf(const std::uint8_t* data, std::size_t size)
{
    return std::make_shared<quen::files::MemoryStream>(data, size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NeuralModel model;
    if (!model.load(streamOf(data, size)))
    {
        // Still the pass-through network of a new model.
        check(model.getNumBins() == 0 && model.getLayers().size() == 2);
        Tensor frame({1, 3, 1});
        frame.zero();
        check(model.run(frame).getNumElements() == 3);
        return 0;
    }

    const int bins = model.getNumBins();
    check(bins >= 1 && bins <= NeuralModel::maxBins);
    check(model.getLatencyFrames() >= 0 && model.getLatencyFrames() <= NeuralModel::maxLatencyFrames);

    Tensor frame({1, bins, 1});
    for (int i = 0; i < bins; ++i)
        frame.data()[i] = static_cast<float>(data[static_cast<std::size_t>(i) % size]) / 64.0f - 2.0f;
    int frames = 0;
    for (int call = 0; call < 6; ++call)
        frames += model.run(frame).dim(0);
    model.reset();
    Tensor several({3, bins, 1});
    std::fill_n(several.data(), several.getNumElements(), 0.25f);
    for (int call = 0; call < 2; ++call)
    {
        const Tensor out = model.run(several);
        check(out.getNumElements() == 0 || out.dim(1) == bins);
    }

    // A second load of the same bytes over the loaded network succeeds as well.
    check(model.load(streamOf(data, size)));
    (void) frames;
    return 0;
}
