#pragma once

// ReclarusProcessor: the plug-in's processor. The dereverberation engine, plus the learned early
// reflections as custom data, the preset manager, and the Voice network loaded from its model file
// with the control layer through which "Voice detection sensitivity" biases it.
//
//     auto processor = std::make_shared<quen::audio::ReclarusProcessor>();   // the installed model
//     quen::audio::ReclarusProcessor local(juce::File("resources/models/ReclarusDialogue.rna"),
//                                          { scratch.getChildFile("common"), scratch.getChildFile("user") });
//
// The model is read once, by the constructor. A missing or unreadable file is not reported: the
// processor then has no network, "Voice" mode passes its input with nothing removed (the engine's
// rule) and "Other" works as always.
//
// Custom data: while "ER mode" is Enabled the state and presets carry the learned early-reflection
// magnitudes as the item "EarlyReflectionMagnitudes" (int32 rows, int32 length, rows x length
// float32). setCustomData takes every such item in order, and the engine rebuilds the removal
// filter from it outside its processing lock; an item whose counts are negative or claim more
// values than its bytes hold is skipped (never read past its end), and so are magnitudes that are
// not usable (EarlyReflections::readItem). A list without the item leaves the learned magnitudes
// as they are.
//
// Threading: constructed on the thread that creates the plug-in instance, before it is shared.
// getCustomData and setCustomData run on the thread that saves, restores or applies a preset and
// reach the learned magnitudes only through the engine's locked operations, so they may overlap
// with processing. Everything else as Dereverberation and ProcessorSettingsManager.
// Allocation: construction (the model, the preset list) and the custom data allocate.

#include "dereverb/Dereverberation.h"
#include "framework/CustomData.h"
#include "framework/ProcessorSettingsManager.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace quen::audio
{
class ReclarusProcessor : public Dereverberation, public BaseCustomData, public ProcessorSettingsManager
{
public:
    static constexpr const char* earlyReflectionItemName = EarlyReflections::itemName;

    // Where the installed model lies: the common application data folder (/opt on Linux), then
    // "Quen Digital/AIModels/ReclarusDialogue.rna".
    static juce::File standardModelFile();
    // The same below another folder in place of the common application data folder.
    static juce::File modelFileBelow(const juce::File& commonDataFolder);

    // The network from modelFile; the preset folders below presetRoots.
    explicit ReclarusProcessor(const juce::File& modelFile = standardModelFile(),
                               FolderRoots presetRoots = FolderRoots::standard());
    ~ReclarusProcessor() override;

    // c5dbffbc-b8ef-47d3-96c34b26b65d9895: the identifier that presets of this processor carry.
    Guid getUID() override;

    // The editor. The user interface sits above the engine, so the processor cannot name it: the
    // plug-in layer registers the function that makes it (once, before any editor is asked for).
    // Without one there is no editor. createUI's caller owns the result.
    using UIFactory = ProcessorUI* (*)(BaseAudioProcessor* processor);
    static void setUIFactory(UIFactory factory);
    bool hasUI() override;
    ProcessorUI* createUI() override;

    // BaseCustomData
    bool getCustomData(std::vector<CustomDataItem>& items) override;
    bool setCustomData(const std::vector<CustomDataItem>& items) override;
};
} // namespace quen::audio
