#pragma once

// The product's editor: the dereverberation engine's parameters as knobs, buttons and curve
// handles around a live spectrum display.
//
//     auto* ui = new ReclarusUI(&processor);           // 736 x 400, its smallest size
//     ReclarusUI test(&processor, &fakeDisplayData);   // the display fed from elsewhere
//
// Top: the header bar (presets, undo and redo, A/B, the menu). Left: the reverb estimation group (Voice with its sensitivity, or Other with reverb time, reverb
// level and the "A" toggle) and the early-reflections group (Learn, the curve's eye, Enable).
// Centre: the spectrum display between three axes. Bottom: smoothing, the output levels with
// their switches, the legend, Emphasis and Difference.
//
// The display has two views chosen by "ER mode": the spectrum view (input, output and reverb
// spectra over 20 Hz .. fs / 2, the emphasis bands and the early-reflection curve with its three
// handles) and, while early reflections are learned, the response view (the learned response's
// peak envelope in dB over milliseconds).
//
// Controls follow the parameters: every notified change marks the editor stale and asks for one
// refresh (coalesced: a burst of changes from any thread costs one refresh, ending in the final
// state). Every edit the user makes is one undo step and one host gesture per parameter.
//
// The "A" toggle lives in the editor and starts off whenever it opens: while on, "Estimate reverb
// time" is 1, the reverb-time knob is disabled and the timer keeps it at the engine's estimate.
//
// Threading: message thread only. The display data are copied from the engine every 40 ms; each
// copy holds the engine's processing lock only while it copies (ReclarusDisplayData).

#include "dereverb/ReclarusDisplayData.h"
#include "ui/Axis.h"
#include "ui/EqualizerCurveEditor.h"
#include "ui/IconButton.h"
#include "ui/ProcessorHeaderComponent.h"
#include "ui/ProcessorParameterSlider.h"
#include "ui/ProcessorUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

class ReclarusUI : public quen::audio::ProcessorUI,
                   public juce::Timer,
                   public CurveEditor::Listener,
                   public EqualizerCurveEditor::Listener,
                   public ProcessorHeaderComponent::Listener,
                   public juce::Slider::Listener,
                   public juce::Button::Listener,
                   private juce::AsyncUpdater
{
public:
    static constexpr int defaultWidth = 736;
    static constexpr int defaultHeight = 400;
    static constexpr int headerHeight = 48;
    static constexpr int timerPeriod = 40; // milliseconds

    // The early-reflection handles of the curve editor.
    enum HandleId
    {
        erGainHandle = 0x3000,
        erLowCutHandle = 0x3001,
        erHighCutHandle = 0x3002,
    };

    // The curves of the display.
    enum CurveId
    {
        inputCurve = 0,
        outputCurve = 1,
        reverbCurve = 2, // the response envelope in the response view
        erCurve = 3,
    };

    // The display data come from the processor when it provides them (the engine does).
    explicit ReclarusUI(quen::audio::BaseAudioProcessor* processor);
    // displayData: not owned, may be null (an empty display); it must outlive the editor.
    ReclarusUI(quen::audio::BaseAudioProcessor* processor, quen::audio::ReclarusDisplayData* displayData);
    ~ReclarusUI() override;

    // ---- ProcessorUI ----
    void updateFromProcessor() override;
    // Coalesced: marks the controls stale and asks for one refresh.
    void parameterChanged(int index, float value) override;
    using ProcessorUI::parameterChanged;
    void resized() override;
    void paint(juce::Graphics& g) override;

    // ---- the display ----
    void timerCallback() override;
    void updateAxes();
    void updateCurves();
    // The one rule for the early-reflection curve: its eye button may be used only with learned
    // data while the filter is enabled; the curve, its handles and the eye's on state show only
    // when it may be used and "Enable ER curve" is on.
    bool isEarlyReflectionCurveAvailable();
    bool isEarlyReflectionCurveShown();
    // The sample rate of the display: the engine's, or 48 kHz before it is prepared.
    double getDisplaySampleRate() const;

    ProcessorHeaderComponent& getHeader() { return header; }

    // Refreshes made so far (updateFromProcessor calls), for tests of the coalescing.
    int getRefreshCount() const { return refreshCount; }
    bool isRefreshPending() const { return isUpdatePending(); }
    // Gestures opened by the display's handles and bands that are not closed yet.
    const std::multiset<int>& getOpenGestures() const { return openGestures; }

    // ---- listeners ----
    void handleDragStarted(CurveEditor*, int id, CurveEditor::Handle& handle) override;
    void handleDragEnded(CurveEditor*, int id, const CurveEditor::Handle& handle) override;
    void handleMoved(CurveEditor*, int id, CurveEditor::Handle& handle) override;
    void bandChanged(EqualizerCurveEditor*, int id, EqualizerCurveEditor::Band& band) override;
    void bandDoubleClicked(EqualizerCurveEditor*, int id) override;
    void bandGesture(bool starting, EqualizerCurveEditor*, int id) override;
    void sliderValueChanged(juce::Slider*) override {}
    void sliderDragStarted(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider*) override {}
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button*) override {}
    void menuItemSelected(int) override {}

    // ---- the display's fields ----
    float bellSlope = 12.0f;
    float minimumFrequency = 20.0f;
    float maximumFrequency = 24000.0f;
    float spectrumFloor = -80.0f;
    float spectrumCeiling = 0.0f;
    float responseRange = 48.0f;
    float emphasisMinimum = -8.0f;
    float emphasisMaximum = 8.0f;

    // ---- the controls (named as their parameters where they edit one) ----
    juce::GroupComponent reverbEstimationGroup;
    ProcessorParameterSlider sensitivitySlider;
    juce::GroupComponent earlyReflectionsGroup;
    ProcessorParameterSlider dryLevelSlider;
    juce::Label dryLevelLabel;
    Axis spectrumAxis;
    Axis horizontalAxis;
    ProcessorParameterSlider reverbTimeSlider;
    juce::Label reverbTimeLabel;
    EqualizerCurveEditor spectrumCurveEditor;
    Axis emphasisAxis;
    ProcessorParameterSlider reverbLevelSlider;
    juce::Label reverbLevelLabel;
    ProcessorParameterSlider outputReverbSlider;
    juce::Label outputReverbLabel;
    ProcessorParameterSlider smoothingSlider;
    juce::Label smoothingLabel;
    juce::ToggleButton dryEnableButton;
    juce::ToggleButton reverbEnableButton;
    juce::Label inputLegendLabel;
    juce::Label outputLegendLabel;
    juce::Label reverbLegendLabel;
    juce::TextButton estimateButton;
    IconButton learnButton;
    IconButton erEnableButton;
    ProcessorHeaderComponent header;
    IconButton erCurveButton;
    juce::TextButton otherButton;
    juce::TextButton voiceButton;
    IconButton differenceButton;
    IconButton emphasisButton;
    juce::Label sensitivityLabel;

private:
    void handleAsyncUpdate() override;
    void setUpControls();
    void setUpDisplay();
    float value(int index) const;
    int rounded(int index) const;
    void pushUndoSnapshot();
    void setWithGesture(int index, float newValue);
    // Host gestures opened by the display, closed by their ends or the destructor.
    void beginGesture(int index);
    void endGesture(int index);
    void beginBandGestures(int band);
    void endBandGestures(int band);
    void showResponse(double sampleRate);
    void showSpectra(double sampleRate);

    quen::audio::ReclarusDisplayData* displayData;
    std::multiset<int> openGestures;
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ReclarusUI)
};

// Makes the product's editor for a processor (the factory the plug-in layer registers).
quen::audio::ProcessorUI* createReclarusUI(quen::audio::BaseAudioProcessor* processor);
