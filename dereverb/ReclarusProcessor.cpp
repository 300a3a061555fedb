#include "dereverb/ReclarusProcessor.h"

namespace quen::audio
{
juce::File ReclarusProcessor::standardModelFile()
{
    return juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
        .getChildFile("Quen Digital")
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
        // Checks the counts against the bytes before reading any value: a damaged item is skipped.
        Signal<> magnitudes;
        if (item.readSignal(magnitudes))
            setEarlyReflectionMagnitudes(magnitudes);
    }
    return true;
}
} // namespace quen::audio
