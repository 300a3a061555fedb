#pragma once

// A keyed property store: a map from integer ids to Variant values, with listeners that hear
// every change. Processors keep their persistent settings in one, the editor its user-interface
// settings, and the process-wide instance (getGlobalProperties) the values the whole module
// shares:
//
//     key 0  std::string  the system's temporary folder, ending with a path separator
//     key 4  UILanguage   the user-interface language (Translation.h)
//
//     container.setProperty(3, true);               // stored as a bool
//     bool tips = container.getProperty(3, false);  // the default when 3 is missing or no bool
//
// setProperty stores the value (replacing any earlier one), calls the container's own
// propertyChanged hook and then every listener in registration order; every call notifies, also
// when the value did not change. A listener's exception propagates out of setProperty with the new
// value stored and the later listeners not called. The typed setters store the type they are
// given: true stays a bool, 0.5f a float, 2.5 a double, 7u an unsigned int.
//
// Threading: no lock. Properties are set and read on one thread at a time (the message thread for
// editor settings, the thread that creates plug-in instances for the process-wide language);
// listeners are called on the thread that sets the property.
// Allocation: setProperty allocates the holder of a typed value and map nodes for new ids.

#include "framework/UILanguage.h"
#include "framework/Variant.h"

#include <concepts>
#include <list>
#include <map>
#include <string>

namespace quen
{
// The value types a property can hold (juce::String only where JUCE is included).
template <typename T>
concept PropertyValue = variantforms::Convertible<T> || std::same_as<T, juce::String>;

class PropertyContainer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void propertyChanged(int id, const Variant& value) = 0;
    };

    PropertyContainer() = default;
    virtual ~PropertyContainer() = default;
    PropertyContainer(const PropertyContainer&) = delete;
    PropertyContainer& operator=(const PropertyContainer&) = delete;

    // Stores value under id (sharing its holder) and notifies.
    void setProperty(int id, const Variant& value);

    // Wraps the value in a new Variant of exactly its type.
    template <PropertyValue T>
    void setProperty(int id, const T& value)
    {
        setProperty(id, Variant(value));
    }
    void setProperty(int id, const char* text) { setProperty(id, Variant(text)); }

    // The held text; the id must hold a std::string (check with hasPropertyOfType first). Throws
    // "Variant::get: Invalid type exception." for another type; an id that is missing reads as the
    // empty text.
    template <typename T>
        requires std::same_as<T, std::string>
    const std::string& getProperty(int id) const;

    // The held language, or English when the id is missing or holds another type.
    template <typename T>
        requires std::same_as<T, editing::UILanguage>
    editing::UILanguage getProperty(int id) const;

    // The held value when the id holds exactly a T, otherwise defaultValue. Never throws.
    template <PropertyValue T>
    T getProperty(int id, const T& defaultValue) const
    {
        const auto found = properties.find(id);
        if (found == properties.end())
            return defaultValue;
        const T* value = found->second.getIf<T>();
        return value != nullptr ? *value : defaultValue;
    }

    // True when id is present and holds exactly a T.
    template <typename T>
    bool hasPropertyOfType(int id) const
    {
        const auto found = properties.find(id);
        return found != properties.end() && found->second.holds<T>();
    }

    // The stored value (the empty Variant when id is missing).
    Variant getVariant(int id) const;
    bool hasProperty(int id) const { return properties.contains(id); }
    const std::map<int, Variant>& getProperties() const { return properties; }

    // The container does not own its listeners; one added twice is called twice.
    void addListener(Listener* listener);
    // Removes every occurrence.
    void removeListener(Listener* listener);

protected:
    // Called on the container itself before its listeners.
    virtual void propertyChanged(int id, const Variant& value);

private:
    std::list<Listener*> listeners;
    std::map<int, Variant> properties;
};

template <>
const std::string& PropertyContainer::getProperty<std::string>(int id) const;
template <>
editing::UILanguage PropertyContainer::getProperty<editing::UILanguage>(int id) const;

// The process-wide properties, made on first use (at the latest when the module loads) with the
// temporary folder stored under key 0.
PropertyContainer& getGlobalProperties();
} // namespace quen
