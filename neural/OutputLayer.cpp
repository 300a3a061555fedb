#include "neural/OutputLayer.h"

#include "framework/IppCalls.h"

#include <algorithm>

namespace quen::neural
{
OutputLayer::OutputLayer(const LayerMap& layers, files::InputStream& stream) : BaseLayer(outputLayerType, layers, stream)
{
}

OutputLayer::OutputLayer(BaseLayer& layer) : BaseLayer(outputLayerType)
{
    subscribeTo(layer);
}

bool OutputLayer::process(const Tensor& input, BaseLayer*)
{
    collected.push_back(input);
    return true;
}

void OutputLayer::reset()
{
    collected.clear();
}

Tensor OutputLayer::collect()
{
    if (collected.empty())
        return {};

    int frames = 0;
    for (const Tensor& t : collected)
        frames += t.dim(0);
    result.reshape({frames, collected.front().dim(1), collected.front().dim(2)});
    result.makeUnique();

    // Arrivals of another frame size (only possible in a graph changed after loading) are cut to
    // the room that is left.
    int position = 0;
    for (const Tensor& t : collected)
    {
        const int n = std::min(t.getNumElements(), result.getNumElements() - position);
        ipp::copy(t.data(), result.data() + position, n);
        position += n;
    }
    collected.clear();
    return result;
}
} // namespace quen::neural
