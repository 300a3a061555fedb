#include "dereverb/ReclarusProcessor.h"

#include <atomic>

namespace quen::audio
{
juce::File ReclarusProcessor::standardModelFile()
{
    return modelFileBelow(juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory));
}

juce::File ReclarusProcessor::modelFileBelow(const juce::File& commonDataFolder)
{
    return commonDataFolder.getChildFile("Quen Digital")
        .getChildFile("AIModels")
        .getChildFile("ReclarusDialogue.rna");
}

ReclarusProcessor::ReclarusProcessor(const juce::File& modelFile, FolderRoots presetRoots)
    : ProcessorSettingsManager(std::move(presetRoots))
{
    initialise(this);
    // A file that does not load leaves the engine without a network; nothing is reported.
    loadModel(modelFile.getFullPathName().toStdString());
}

ReclarusProcessor::~ReclarusProcessor() = default;

Guid ReclarusProcessor::getUID()
{
    return Guid(0xc5dbffbc, 0xb8ef, 0x47d3, {0x96, 0xc3, 0x4b, 0x26, 0xb6, 0x5d, 0x98, 0x95});
}

bool ReclarusProcessor::getCustomData(std::vector<CustomDataItem>& items)
{
    if (erMode.getTypedValue() != ERCMode::Enabled)
        return false;
    items.emplace_back(earlyReflectionItemName, getEarlyReflectionMagnitudes());
    return true;
}

bool ReclarusProcessor::setCustomData(const std::vector<CustomDataItem>& items)
{
    for (const CustomDataItem& item : items)
    {
        if (item.name != earlyReflectionItemName)
            continue;
        // The counts are checked against the item's bytes before any value is read, and the values
        // must be usable magnitudes (1 to 14 rows of finite positive values, or nothing learned);
        // anything else is skipped and changes nothing.
        Signal<> magnitudes;
        if (EarlyReflections::readItem(item, magnitudes))
            setEarlyReflectionMagnitudes(magnitudes);
    }
    return true;
}
namespace
{
std::atomic<ReclarusProcessor::UIFactory> uiFactory{nullptr};
}

void ReclarusProcessor::setUIFactory(UIFactory factory)
{
    uiFactory.store(factory);
}

bool ReclarusProcessor::hasUI()
{
    return uiFactory.load() != nullptr;
}

ProcessorUI* ReclarusProcessor::createUI()
{
    const UIFactory factory = uiFactory.load();
    return factory != nullptr ? factory(this) : nullptr;
}
} // namespace quen::audio
