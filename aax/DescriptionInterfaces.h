#pragma once

// What an AAX host offers the module while it describes itself, as interfaces of our own: a
// collection that takes the effect and the package's identity, an effect descriptor that takes
// the effect's names, categories, meters, page table and components, and a component descriptor
// that takes the properties of one supported pair of stem formats. They carry only what the AAX
// module's description uses; describe() (AaxDescription.h) drives them as JUCE's AAX client
// drives the host's.
//
// The host owns every descriptor it hands out; a null descriptor means the host gives none.
// Threading: one description at a time, on the host's thread.

#include "aax/StemFormats.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quen::aax
{
// The host's stem-format feature information.
class StemFormatSupport
{
public:
    virtual ~StemFormatSupport() = default;

    // Whether the host supports the format; nothing when it does not say.
    virtual std::optional<bool> supports(StemFormat format) const = 0;
};

// One component: one supported pair of main stem formats.
class ComponentDescriptor
{
public:
    virtual ~ComponentDescriptor() = default;

    virtual void setManufacturerId(std::int32_t fourCharCode) = 0;
    virtual void setProductId(std::int32_t fourCharCode) = 0;
    virtual void setCanBypass(bool canBypass) = 0;
    virtual void setStemFormats(StemFormat input, StemFormat output) = 0;
    virtual void setNativePluginId(std::int32_t id) = 0;
    virtual void setAudioSuitePluginId(std::int32_t id) = 0;
    virtual void setMultiMonoSupport(bool supported) = 0;
    virtual void addSideChainInput() = 0;   // a mono side-chain input
    virtual void addAuxOutputStem(StemFormat format, const std::string& name) = 0;
};

class EffectDescriptor
{
public:
    virtual ~EffectDescriptor() = default;

    virtual void addName(const std::string& name) = 0;
    virtual void addCategory(std::uint32_t categoryBits) = 0;
    virtual void addMeter(std::uint32_t id, const std::string& name, int parameterCategory) = 0;
    virtual void setPageTableFile(const std::string& fileName) = 0;
    virtual ComponentDescriptor* newComponentDescriptor() = 0;
    virtual void addComponent(ComponentDescriptor& component) = 0;
};

class Collection
{
public:
    virtual ~Collection() = default;

    // The host's stem-format feature information; null when the host offers none.
    virtual const StemFormatSupport* stemFormatSupport() const = 0;

    virtual EffectDescriptor* newDescriptor() = 0;
    virtual void addEffect(const std::string& identifier, EffectDescriptor& descriptor) = 0;
    virtual void setManufacturerName(const std::string& name) = 0;
    virtual void addPackageName(const std::string& name) = 0;
    virtual void setPackageVersion(std::uint32_t version) = 0;
};
} // namespace quen::aax
