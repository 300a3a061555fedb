#pragma once

// A host's side of the AAX description for the tests: it keeps everything the module tells it,
// in order, and answers stem-format questions from a table (or offers no feature information).

#include "aax/DescriptionInterfaces.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quen::aax::testing
{
struct RecordedComponent final : ComponentDescriptor
{
    std::optional<std::int32_t> manufacturerId, productId, nativePluginId, audioSuitePluginId;
    std::optional<bool> canBypass, multiMonoSupport;
    std::optional<std::pair<StemFormat, StemFormat>> stemFormats;
    int sideChainInputs = 0;
    std::vector<std::pair<StemFormat, std::string>> auxOutputStems;
    int propertiesSetTwice = 0;

    void setManufacturerId(std::int32_t code) override { set(manufacturerId, code); }
    void setProductId(std::int32_t code) override { set(productId, code); }
    void setCanBypass(bool value) override { set(canBypass, value); }
    void setStemFormats(StemFormat input, StemFormat output) override { set(stemFormats, std::pair(input, output)); }
    void setNativePluginId(std::int32_t id) override { set(nativePluginId, id); }
    void setAudioSuitePluginId(std::int32_t id) override { set(audioSuitePluginId, id); }
    void setMultiMonoSupport(bool value) override { set(multiMonoSupport, value); }
    void addSideChainInput() override { ++sideChainInputs; }
    void addAuxOutputStem(StemFormat format, const std::string& name) override { auxOutputStems.emplace_back(format, name); }

private:
    template <typename T, typename V>
    void set(std::optional<T>& property, V value)
    {
        propertiesSetTwice += property.has_value() ? 1 : 0;
        property = value;
    }
};

struct RecordedMeter
{
    std::uint32_t id;
    std::string name;
    int parameterCategory;
};

struct RecordedEffect final : EffectDescriptor
{
    std::vector<std::string> names;
    std::vector<std::uint32_t> categories;
    std::vector<RecordedMeter> meters;
    std::vector<std::string> pageTableFiles;
    std::vector<std::unique_ptr<RecordedComponent>> madeComponents;
    std::vector<RecordedComponent*> components;   // added, in order

    void addName(const std::string& name) override { names.push_back(name); }
    void addCategory(std::uint32_t bits) override { categories.push_back(bits); }
    void addMeter(std::uint32_t id, const std::string& name, int category) override { meters.push_back({ id, name, category }); }
    void setPageTableFile(const std::string& fileName) override { pageTableFiles.push_back(fileName); }
    ComponentDescriptor* newComponentDescriptor() override;
    void addComponent(ComponentDescriptor& component) override;

    std::vector<std::pair<StemFormat, StemFormat>> pairs() const;
};

class RecordingCollection final : public Collection, private StemFormatSupport
{
public:
    // A host that offers no stem-format feature information.
    RecordingCollection() = default;
    // A host that answers from the table; formats missing from it it says nothing about.
    explicit RecordingCollection(std::map<StemFormat, bool> supportTable);

    // The host gives no effect descriptor.
    bool refusesDescriptors = false;

    std::vector<std::unique_ptr<RecordedEffect>> madeDescriptors;
    std::vector<std::pair<std::string, RecordedEffect*>> effects;   // added, in order
    std::vector<std::string> manufacturerNames;
    std::vector<std::string> packageNames;
    std::vector<std::uint32_t> packageVersions;

    const StemFormatSupport* stemFormatSupport() const override;
    EffectDescriptor* newDescriptor() override;
    void addEffect(const std::string& identifier, EffectDescriptor& descriptor) override;
    void setManufacturerName(const std::string& name) override { manufacturerNames.push_back(name); }
    void addPackageName(const std::string& name) override { packageNames.push_back(name); }
    void setPackageVersion(std::uint32_t version) override { packageVersions.push_back(version); }

    // The formats the host was asked about, in order.
    mutable std::vector<StemFormat> askedFormats;

private:
    std::optional<bool> supports(StemFormat format) const override;

    std::optional<std::map<StemFormat, bool>> supportTable;
};
} // namespace quen::aax::testing
