#include "ui/Resources.h"

namespace quen::resources
{
const juce::Typeface::Ptr& iconTypeface()
{
    // Made on first use rather than during the module's static initialisation, which may run
    // before JUCE's own font machinery exists.
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor(fontAwesome.data, fontAwesome.size);
    return typeface;
}

std::unique_ptr<juce::Drawable> createDrawable(const Resource& svg)
{
    return juce::Drawable::createFromImageData(svg.data, svg.size);
}
} // namespace quen::resources
