/*
 * Test double that stands in for a host and records what a module describes. Each descriptor is
 * created and owned here, handed out as a bare pointer, and enters the ordered lists only once it
 * is added back, so made and added can be compared separately. Adding a descriptor that came from
 * elsewhere throws.
 */
#include "RecordingCollection.h"

#include <algorithm>
#include <stdexcept>

namespace quen::aax::testing
{
ComponentDescriptor* RecordedEffect::newComponentDescriptor()
{
    // Held by unique_ptr so that the pointers handed out, and those in components, stay valid when
    // this vector grows.
    madeComponents.push_back(std::make_unique<RecordedComponent>());
    return madeComponents.back().get();
}

void RecordedEffect::addComponent(ComponentDescriptor& component)
{
    // Only descriptors this effect handed out can be added, as a host would require.
    const auto made = std::find_if(madeComponents.begin(), madeComponents.end(),
                                   [&](const auto& c) { return c.get() == &component; });
    if (made == madeComponents.end())
        throw std::logic_error("component not made by this effect");
    components.push_back(made->get());
}

// A component whose stem formats were never set shows as none/none, the same as one set to that
// explicitly.
std::vector<std::pair<StemFormat, StemFormat>> RecordedEffect::pairs() const
{
    std::vector<std::pair<StemFormat, StemFormat>> result;
    for (const auto* component : components)
        result.push_back(component->stemFormats.value_or(std::pair(StemFormat::none, StemFormat::none)));
    return result;
}

RecordingCollection::RecordingCollection(std::map<StemFormat, bool> table) : supportTable(std::move(table)) {}

const StemFormatSupport* RecordingCollection::stemFormatSupport() const
{
    // Null is what keeps supports() from dereferencing an absent table; an empty table still
    // counts as present.
    return supportTable.has_value() ? this : nullptr;
}

EffectDescriptor* RecordingCollection::newDescriptor()
{
    if (refusesDescriptors)
        return nullptr;
    madeDescriptors.push_back(std::make_unique<RecordedEffect>());
    return madeDescriptors.back().get();
}

void RecordingCollection::addEffect(const std::string& identifier, EffectDescriptor& descriptor)
{
    const auto made = std::find_if(madeDescriptors.begin(), madeDescriptors.end(),
                                   [&](const auto& d) { return d.get() == &descriptor; });
    if (made == madeDescriptors.end())
        throw std::logic_error("effect descriptor not made by this collection");
    effects.emplace_back(identifier, made->get());
}

std::optional<bool> RecordingCollection::supports(StemFormat format) const
{
    // Noted before the lookup, so formats the table lacks are recorded too.
    askedFormats.push_back(format);
    const auto entry = supportTable->find(format);
    return entry != supportTable->end() ? std::optional<bool>(entry->second) : std::nullopt;
}
} // namespace quen::aax::testing
