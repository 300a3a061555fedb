/*
 * Keeps one map of values and one list of listeners: a write changes the map before anyone is
 * told, and a read looks the id up without changing anything.
 */
#include "framework/PropertyContainer.h"

#include "framework/Paths.h"

namespace quen
{
void PropertyContainer::setProperty(int id, const Variant& value)
{
    properties.insert_or_assign(id, value);
    propertyChanged(id, value);
    for (Listener* listener : listeners)
        listener->propertyChanged(id, value);
}

template <>
const std::string& PropertyContainer::getProperty<std::string>(int id) const
{
    // Gives the returned reference something to refer to when the id is missing; being static, it
    // outlives the call.
    static const std::string missing;
    const auto found = properties.find(id);
    if (found == properties.end())
        return missing;
    if (const std::string* text = found->second.getIf<std::string>())
        return *text;
    throw std::runtime_error("Variant::get: Invalid type exception.");
}

template <>
editing::UILanguage PropertyContainer::getProperty<editing::UILanguage>(int id) const
{
    return getProperty(id, editing::UILanguage::english);
}

Variant PropertyContainer::getVariant(int id) const
{
    const auto found = properties.find(id);
    return found != properties.end() ? found->second : Variant();
}

void PropertyContainer::addListener(Listener* listener)
{
    listeners.push_back(listener);
}

void PropertyContainer::removeListener(Listener* listener)
{
    // A listener that is not in the list changes nothing.
    listeners.remove(listener);
}

void PropertyContainer::propertyChanged(int, const Variant&) {}

PropertyContainer& getGlobalProperties()
{
    struct GlobalProperties : PropertyContainer
    {
        GlobalProperties() { setProperty(0, files::getTemporaryFolder()); }
    };
    // Built on the first call, so initialisers elsewhere can call this in any order, and the
    // constructor has stored key 0 before a caller gets the reference.
    static GlobalProperties instance;
    return instance;
}

namespace
{
// Makes the process-wide properties when the module loads, before any instance is created.
[[maybe_unused]] const PropertyContainer& loadedWithTheModule = getGlobalProperties();
} // namespace
} // namespace quen
