/*
 * Builds and runs the editor of a dereverberation processor: knobs, buttons and a plot that shows
 * live spectra or, while early reflections are being estimated, their response over time. The
 * processor holds the parameter values; edits are written to it, and parameterChanged schedules
 * updateFromProcessor, which reads the values back and rebuilds axes and curves. Separately from
 * that, a timer polls the display data and redraws the live curves. Drags on the plot open one
 * host gesture per parameter, remembered in openGestures until it is ended, at the latest in the
 * destructor. An undo snapshot is pushed before an edit from a button or the plot is written.
 */
#include "ui/ReclarusUI.h"

#include "dereverb/Dereverberation.h"
#include "framework/ProcessorSettingsManager.h"
#include "ui/Resources.h"
#include "ui/ValueMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using Engine = quen::audio::Dereverberation;

namespace
{
// Colours are ARGB. The fills use a low alpha so that overlapping spectra stay visible through
// each other: 0x60 is 96 of 255, about 38 percent.
constexpr juce::uint32 inputColour = 0xffbbac60u;
constexpr juce::uint32 inputFill = 0x60bbac60u;
constexpr juce::uint32 outputFill = 0x60a0a0a0u;
constexpr juce::uint32 outputSwatch = 0x80a0a0a0u;
constexpr juce::uint32 reverbColour = 0xffeeac18u;
constexpr juce::uint32 handleColour = 0xffb0c4deu;
constexpr juce::uint32 erCurveFill = 0x33b0c4deu;
constexpr float curveThickness = 1.5f;

// The parameters of an emphasis band (frequency, gain, then slope or bandwidth), or none.
bool bandParameters(int band, int (&indices)[3])
{
    // For a band outside 0 to 3 the array is left unwritten, so a caller that cannot vouch for its
    // band has to test the result before reading it.
    if (band < 0 || band > 3)
        return false;
    // Relies on the engine numbering the band parameters without gaps, three per band from the low
    // shelf to the high shelf. Band 2, for example, starts 6 places after the low shelf's
    // frequency. Inserting or reordering engine parameters in this run would make the bands edit
    // the wrong values.
    const int first = Engine::lowShelfFrequencyIndex + 3 * band;
    indices[0] = first;
    indices[1] = first + 1;
    indices[2] = first + 2;
    return true;
}

// Maps an early-reflection handle to the parameter it edits. The result -1 means that the handle
// is none of the three, which the drag callbacks take as a handle of an emphasis band.
int erHandleParameter(int id)
{
    switch (id)
    {
    case ReclarusUI::erGainHandle: return Engine::erFilterGainIndex;
    case ReclarusUI::erLowCutHandle: return Engine::erLowCutIndex;
    case ReclarusUI::erHighCutHandle: return Engine::erHighCutIndex;
    default: return -1;
    }
}

// The text is translated here, so callers pass the untranslated string marked with NEEDS_TRANS;
// the name stays as given, whatever the language.
void setUpLabel(juce::Label& label, const juce::String& name, const juce::String& text, juce::Justification justification)
{
    label.setName(name);
    label.setText(juce::translate(text), juce::dontSendNotification);
    label.setFont(juce::Font(13.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    label.setJustificationType(justification);
    label.setEditable(false, false, false);
}
} // namespace

// Nothing here keeps the pointer: whoever calls this has to take ownership of the new editor.
quen::audio::ProcessorUI* createReclarusUI(quen::audio::BaseAudioProcessor* audioProcessor)
{
    return new ReclarusUI(audioProcessor);
}

// The display interface is found by a cross-cast from the processor. It is null when the processor
// does not implement it, which is why each use of displayData tests it first.
ReclarusUI::ReclarusUI(quen::audio::BaseAudioProcessor* audioProcessor)
    : ReclarusUI(audioProcessor, dynamic_cast<quen::audio::ReclarusDisplayData*>(audioProcessor))
{
}

ReclarusUI::ReclarusUI(quen::audio::BaseAudioProcessor* audioProcessor, quen::audio::ReclarusDisplayData* data)
    : ProcessorUI(audioProcessor),
      sensitivitySlider("Voice detection sensitivity"),
      dryLevelSlider("Output dry level"),
      spectrumAxis("spectrumAxis"),
      horizontalAxis("horizontalAxis"),
      reverbTimeSlider("Reverb time"),
      emphasisAxis("emphasisAxis"),
      reverbLevelSlider("Input reverb level"),
      outputReverbSlider("Output reverb level"),
      smoothingSlider("Spectral smoothing"),
      learnButton("ER mode"),
      erEnableButton("ER mode"),
      erCurveButton("Enable ER curve"),
      differenceButton("Residual mode"),
      emphasisButton("Enable emphasis filter"),
      displayData(data)
{
    // The controls are set up first because setSize runs resized, and through it updateCurves,
    // straight away. That first pass comes before the gain limits below are read;
    // updateFromProcessor computes the curves again once they are known.
    setUpControls();
    setSize(defaultWidth, defaultHeight);

    // The gain range of the low shelf becomes the vertical scale for all four bands, the emphasis
    // axis and the early-reflection gain handle and curve.
    float minimum = -8.0f;
    float maximum = 8.0f;
    processor->getParameterRange(Engine::lowShelfGainIndex, minimum, maximum);
    emphasisMinimum = minimum;
    emphasisMaximum = maximum;

    // Needs the gain limits just stored, since it hands them to the emphasis axis and the curve
    // editor.
    setUpDisplay();
    updateFromProcessor();
    startTimer(timerPeriod);
}

ReclarusUI::~ReclarusUI()
{
    // Stopped before any member is destroyed: both the timer and a pending update call into the
    // controls and the curve editor.
    stopTimer();
    cancelPendingUpdate();
    header.removeListener(this);
    // A drag still under way when the editor closes: the host sees every gesture ended.
    while (!openGestures.empty())
        endGesture(*openGestures.begin());
}

// ---- construction ---------------------------------------------------------------------------------

void ReclarusUI::setUpControls()
{
    const auto centred = juce::Justification::centred;
    const auto legend = juce::Justification::centredLeft;

    // The two groups have names of their own (they are not bound to any parameter).
    reverbEstimationGroup.setName("reverbEstimationGroup");
    reverbEstimationGroup.setText(juce::translate("Reverb Estimation"));
    earlyReflectionsGroup.setName("earlyReflectionsGroup");
    earlyReflectionsGroup.setText(juce::translate("Early Reflections"));
    for (auto* group : {&reverbEstimationGroup, &earlyReflectionsGroup})
        group->setInterceptsMouseClicks(false, false);

    // The tooltips are only marked by NEEDS_TRANS, which leaves the literal as it is for the
    // translation tools to find; the lookup itself happens in the loop.
    struct SliderSetting
    {
        ProcessorParameterSlider* slider;
        const char* tooltip;
    };
    const SliderSetting sliders[] = {
        {&sensitivitySlider, NEEDS_TRANS("The sensitivity of the AI based reverb detection in percent.")},
        {&dryLevelSlider, NEEDS_TRANS("The level of the estimated direct signal in the output mix")},
        {&reverbTimeSlider, NEEDS_TRANS("The input reverberation time in seconds")},
        {&reverbLevelSlider, NEEDS_TRANS("The amount of reverberation in the input signal specified in dB. Start at low level and increase until the reverberation is reduced without affecting the direct signal.")},
        {&outputReverbSlider, NEEDS_TRANS("The level of the estimated reverb signal in the output mix")},
        {&smoothingSlider, NEEDS_TRANS("Spectral smoothing for artifact reduction (in percent). Lower values increase the level of reverb reduction")},
    };
    for (const auto& setting : sliders)
    {
        auto& slider = *setting.slider;
        slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 54, 20);
        slider.setTooltip(juce::translate(setting.tooltip));
        slider.addListener(this);
        // Knobs take their undo snapshot through this callback. Buttons do it in buttonClicked,
        // and the plot in its drag, gesture and double-click callbacks.
        slider.onGestureStarting = [this] { pushUndoSnapshot(); };
    }
    // A skew below 1 gives the low end of the range more of the knob's travel. Halfway round, the
    // value is 0.5 to the power 1/0.7, about 37 percent of the way from minimum to maximum.
    reverbTimeSlider.setSkewFactor(0.7, false);

    setUpLabel(dryLevelLabel, "outputDryLevelLabel", NEEDS_TRANS("Dry\nlevel (dB)"), centred);
    setUpLabel(reverbTimeLabel, "reverbTimeLabel", NEEDS_TRANS("Reverb\ntime (sec)"), centred);
    setUpLabel(reverbLevelLabel, "reverbLevelLabel", NEEDS_TRANS("Reverb\nlevel (dB)"), centred);
    setUpLabel(outputReverbLabel, "outputReverbLevelLabel", NEEDS_TRANS("Reverb\nlevel (dB)"), centred);
    setUpLabel(smoothingLabel, "smoothingLabel", NEEDS_TRANS("Spectral\nsmoothing (%)"), centred);
    setUpLabel(sensitivityLabel, "sensitivityLabel", NEEDS_TRANS("Sensitivity (%)"), centred);
    setUpLabel(inputLegendLabel, "inputLegendLabel", NEEDS_TRANS("Input"), legend);
    setUpLabel(outputLegendLabel, "outputLegendLabel", NEEDS_TRANS("Output"), legend);
    setUpLabel(reverbLegendLabel, "reverbLegendLabel", NEEDS_TRANS("Reverberation"), legend);

    spectrumCurveEditor.setName("spectrumCurveEditor");
    // Alpha 0 makes this fill invisible.
    spectrumCurveEditor.setColour(EqualizerCurveEditor::sumCurveFillColourId, juce::Colour(0x00000000u));

    dryEnableButton.setName("Enable dry signal");
    dryEnableButton.setButtonText({});
    dryEnableButton.setTooltip(juce::translate("Enable or disable the estimated dry signal"));
    reverbEnableButton.setName("Enable reverb signal");
    reverbEnableButton.setButtonText({});
    reverbEnableButton.setTooltip(juce::translate("Enable or disable the estimated reverb signal"));
    // These two flip their own state before buttonClicked runs, so the handler reads the new state
    // from them. All the other buttons work the opposite way, see the loop further down.
    for (auto* toggle : {&dryEnableButton, &reverbEnableButton})
        toggle->setClickingTogglesState(true);

    struct ButtonSetting
    {
        juce::TextButton* button;
        const char* name;
        const char* text;
        const char* tooltip;
    };
    const ButtonSetting buttons[] = {
        {&estimateButton, "Estimate reverb time", NEEDS_TRANS("A"),
         NEEDS_TRANS("Automatically estimates the source reverb settings based on the input audio signal.")},
        {&learnButton, "ER mode", NEEDS_TRANS("Learn"), NEEDS_TRANS("Click to start the early reflections estimation")},
        {&erEnableButton, "ER mode", NEEDS_TRANS("Enable"), NEEDS_TRANS("Click to enable or disable the early reflections filter")},
        {&erCurveButton, "Enable ER curve", NEEDS_TRANS("Enable"), NEEDS_TRANS("Click to show or hide the early reflections filter controls")},
        {&otherButton, "Processing mode", NEEDS_TRANS("Other"),
         NEEDS_TRANS("Enables conventional reverb estimation based on reverb time and reverb level. ")},
        {&voiceButton, "Processing mode", NEEDS_TRANS("Voice"), NEEDS_TRANS("Enables AI based reverb estimation for voice, vocals and dialogue.")},
        {&differenceButton, "Residual mode", NEEDS_TRANS("Difference"),
         NEEDS_TRANS("Enables or disables the difference monitoring. Use this to listen to the signal being removed.")},
        {&emphasisButton, "Enable emphasis filter", NEEDS_TRANS("Emphasis"), NEEDS_TRANS("Enable or disable the reverb profile emphasis curve")},
    };
    for (const auto& setting : buttons)
    {
        auto& button = *setting.button;
        button.setName(setting.name);
        button.setButtonText(juce::translate(setting.text));
        button.setTooltip(juce::translate(setting.tooltip));
        // A click does not change the state of these buttons: buttonClicked sees the state from
        // before the click and writes the opposite or the chosen mode. Turning this on for one of
        // them would invert its handler's logic.
        button.setClickingTogglesState(false);
    }
    for (juce::Button* button : std::initializer_list<juce::Button*>{
             &dryEnableButton, &reverbEnableButton, &estimateButton, &learnButton, &erEnableButton, &erCurveButton,
             &otherButton, &voiceButton, &differenceButton, &emphasisButton})
        button->addListener(this);

    // The connected edges make neighbours look like one strip, so they have to match the bounds
    // set below: voice ends at x 120 where other begins, and learn, curve and enable meet at 128
    // and 168.
    voiceButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    otherButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    learnButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    erCurveButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    erEnableButton.setConnectedEdges(juce::Button::ConnectedOnLeft);

    learnButton.setDrawable(quen::resources::createDrawable(quen::resources::earSvg));
    differenceButton.setDrawable(quen::resources::createDrawable(quen::resources::soloSvg));
    emphasisButton.setDrawable(quen::resources::createDrawable(quen::resources::emphasisSvg));
    for (auto* iconButton : {&learnButton, &differenceButton, &emphasisButton})
        iconButton->setStyle(3);
    erCurveButton.setIconText(juce::String::charToString(quen::resources::glyphs::eye));
    erEnableButton.setIconText(juce::String::charToString(quen::resources::glyphs::power));

    header.setName("header");
    header.setOwner(this);
    header.addListener(this);
    header.setPresetControlsVisible(true, 0);

    // In the order of the members, each with its fixed bounds (the rest follow the size, resized).
    juce::Component* children[] = {
        &reverbEstimationGroup, &sensitivitySlider, &earlyReflectionsGroup, &dryLevelSlider, &dryLevelLabel,
        &spectrumAxis, &horizontalAxis, &reverbTimeSlider, &reverbTimeLabel, &spectrumCurveEditor, &emphasisAxis,
        &reverbLevelSlider, &reverbLevelLabel, &outputReverbSlider, &outputReverbLabel, &smoothingSlider,
        &smoothingLabel, &dryEnableButton, &reverbEnableButton, &inputLegendLabel, &outputLegendLabel,
        &reverbLegendLabel, &estimateButton, &learnButton, &erEnableButton, &header, &erCurveButton, &otherButton,
        &voiceButton, &differenceButton, &emphasisButton, &sensitivityLabel,
    };
    // Later children lie in front of earlier ones. The groups come first so that they stay behind
    // their contents, and the small estimate, dry and reverb buttons come after the knobs whose
    // bounds they overlap, or the knobs would take their clicks.
    for (auto* child : children)
        addAndMakeVisible(child);

    // The sensitivity controls and the reverb time and level controls share the same area of the
    // group. updateFromProcessor shows one set and hides the other according to the processing
    // mode.
    reverbEstimationGroup.setBounds(16, 56, 208, 224);
    voiceButton.setBounds(32, 96, 88, 28);
    otherButton.setBounds(120, 96, 88, 28);
    sensitivityLabel.setBounds(32, 136, 176, 16);
    sensitivitySlider.setBounds(66, 156, 112, 100);
    reverbTimeLabel.setBounds(36, 136, 88, 32);
    reverbTimeSlider.setBounds(36, 172, 88, 80);
    // On the same line as the reverb-time label beside it.
    reverbLevelLabel.setBounds(120, 136, 88, 32);
    reverbLevelSlider.setBounds(120, 172, 88, 80);
    estimateButton.setBounds(29, 231, 22, 22);
    earlyReflectionsGroup.setBounds(16, 296, 208, 92);
    learnButton.setBounds(32, 338, 96, 28);
    erCurveButton.setBounds(128, 338, 40, 28);
    erEnableButton.setBounds(168, 338, 40, 28);
}

void ReclarusUI::setUpDisplay()
{
    // Starts with the frequency view; updateAxes later switches between it and the time view and
    // sets the range of the horizontal axis, which is left out here.
    spectrumAxis.setPosition(Axis::left);
    spectrumAxis.setRange(spectrumFloor, spectrumCeiling);
    spectrumAxis.setTitle(juce::translate("Spectral level (dB)"));
    emphasisAxis.setPosition(Axis::right);
    emphasisAxis.setRange(emphasisMinimum, emphasisMaximum);
    emphasisAxis.setTitle(juce::translate("Emphasis filter (dB)"));
    horizontalAxis.setPosition(Axis::bottom);
    horizontalAxis.setValueMapping(std::make_shared<quen::LogarithmicValueMapping>());
    horizontalAxis.setTitle(juce::translate("Frequency (Hz)"));

    // The plot ends at half the sample rate, the highest frequency the signal can hold: 24000 Hz
    // at 48000 Hz.
    maximumFrequency = static_cast<float>(getDisplaySampleRate() / 2.0);
    spectrumCurveEditor.setFrequencyRange({minimumFrequency, maximumFrequency});
    spectrumCurveEditor.setGainRange({emphasisMinimum, emphasisMaximum});
    spectrumCurveEditor.setGridStep(0.125f);
    // The spectra are drawn over the level axis's own range, so that the plot and its scale agree.
    spectrumCurveEditor.levelRange = {spectrumFloor, spectrumCeiling};
    // The editor listens in two roles, for handles and for bands. The casts name which listener
    // base is registered by each call; both are needed, since handleMoved belongs to one and
    // bandChanged to the other.
    spectrumCurveEditor.addListener(static_cast<CurveEditor::Listener*>(this));
    spectrumCurveEditor.addListener(static_cast<EqualizerCurveEditor::Listener*>(this));
}

// ---- layout ---------------------------------------------------------------------------------------

void ReclarusUI::resized()
{
    // The margins of the plot tie these lines together: 280 on the left plus 52 on the right give
    // w - 332, and 64 above plus 168 below give h - 232. Each axis reaches 16 pixels past the plot
    // at both of its ends, for example from 48 to h - 152 beside a plot from 64 to h - 168. Moving
    // the plot means moving all three axes with it.
    ProcessorUI::resized();
    const int w = getWidth();
    const int h = getHeight();
    header.setBounds(0, 0, w, headerHeight);
    spectrumAxis.setBounds(236, 48, 44, h - 200);
    spectrumCurveEditor.setBounds(280, 64, w - 332, h - 232);
    emphasisAxis.setBounds(w - 52, 48, 44, h - 200);
    horizontalAxis.setBounds(264, h - 168, w - 300, 42);
    // Centred over the smoothing knob, as the other labels are over theirs.
    smoothingLabel.setBounds(236, h - 128, 112, 32);
    smoothingSlider.setBounds(248, h - 96, 88, 80);
    dryLevelLabel.setBounds(378, h - 128, 88, 32);
    dryLevelSlider.setBounds(378, h - 96, 88, 80);
    dryEnableButton.setBounds(371, h - 38, 23, 24);
    outputReverbLabel.setBounds(478, h - 128, 88, 32);
    outputReverbSlider.setBounds(478, h - 96, 88, 80);
    reverbEnableButton.setBounds(471, h - 38, 23, 24);
    inputLegendLabel.setBounds(w - 120, h - 140, 56, 16);
    outputLegendLabel.setBounds(w - 120, h - 124, 56, 16);
    reverbLegendLabel.setBounds(w - 120, h - 108, 96, 16);
    emphasisButton.setBounds(w - 136, h - 80, 120, 28);
    differenceButton.setBounds(w - 136, h - 44, 120, 28);
    // The curves are one point per pixel column: a new width needs them again.
    updateCurves();
}

// Draws the legend's colour marks 16 pixels to the left of the three legend labels. Both are
// measured from the right and bottom edges, here and in resized, so they have to be moved
// together.
void ReclarusUI::paint(juce::Graphics& g)
{
    paintBackground(g, getWidth(), getHeight());
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(juce::Colour(inputColour));
    g.fillRect(w - 136, h - 137, 12, 12);
    g.setColour(juce::Colour(outputSwatch));
    g.fillRect(w - 136, h - 121, 12, 12);
    g.setColour(juce::Colour(reverbColour));
    g.fillRect(w - 136, h - 101, 12, 2);
}

// ---- following the parameters --------------------------------------------------------------------

float ReclarusUI::value(int index) const
{
    return getProcessor()->getParameterValue(index);
}

// For parameters that stand for a choice but are held as float. Rounding keeps a value such as
// 0.9999 at 1, where a bare cast would give 0.
int ReclarusUI::rounded(int index) const
{
    return static_cast<int>(std::nearbyint(value(index)));
}

// Never returns zero or less: without display data, or while it reports no usable rate, 48000
// stands in. The axis and curve code divides by this value and takes logarithms of half of it.
double ReclarusUI::getDisplaySampleRate() const
{
    const double rate = displayData != nullptr ? displayData->getDisplaySampleRate() : 0.0;
    return rate > 0.0 ? rate : 48000.0;
}

// Needs both a learned response and the Enabled mode. While estimating, or with nothing learned,
// there is no filter curve to show and the curve button is disabled.
bool ReclarusUI::isEarlyReflectionCurveAvailable()
{
    const bool learned = displayData != nullptr && displayData->hasEarlyReflections();
    return learned && rounded(Engine::erModeIndex) == static_cast<int>(Engine::ERCMode::Enabled);
}

// Adds the user's show or hide switch to the condition above; like the other on/off parameters it
// counts as on above 0.5.
bool ReclarusUI::isEarlyReflectionCurveShown()
{
    return isEarlyReflectionCurveAvailable() && value(Engine::enableErCurveIndex) > 0.5f;
}

// Touches no control, it only posts an update to the message thread. Several changes before that
// update runs are merged into one, and the arguments can be ignored because updateFromProcessor
// reads the values afresh.
void ReclarusUI::parameterChanged(int, float)
{
    triggerAsyncUpdate();
}

void ReclarusUI::handleAsyncUpdate()
{
    updateFromProcessor();
}

// Brings the controls and the plot in line with the processor. It runs at construction, after
// parameter changes and directly from some button handlers, so every step has to bear being
// repeated.
void ReclarusUI::updateFromProcessor()
{
    ++refreshCount;
    reverbTimeSlider.attachToParameter(processor, Engine::reverbTimeIndex);
    reverbLevelSlider.attachToParameter(processor, Engine::inputReverbLevelIndex);
    dryLevelSlider.attachToParameter(processor, Engine::outputDryLevelIndex);
    outputReverbSlider.attachToParameter(processor, Engine::outputReverbLevelIndex);
    sensitivitySlider.attachToParameter(processor, Engine::voiceSensitivityIndex);
    smoothingSlider.attachToParameter(processor, Engine::spectralSmoothingIndex);

    // States are set without notification here and below. A notification would count as a click
    // and reach buttonClicked, which would push an undo snapshot and write the parameter again.
    emphasisButton.setToggleState(value(Engine::enableEmphasisIndex) > 0.5f, juce::dontSendNotification);
    dryEnableButton.setToggleState(value(Engine::enableDryIndex) > 0.5f, juce::dontSendNotification);
    reverbEnableButton.setToggleState(value(Engine::enableReverbIndex) > 0.5f, juce::dontSendNotification);
    differenceButton.setToggleState(value(Engine::residualModeIndex) > 0.5f, juce::dontSendNotification);

    // Learn is lit while estimating, Enable only when the mode is Enabled and a response has been
    // learned. With the mode Enabled but nothing learned, Enable is therefore both off and greyed
    // out.
    const int erMode = rounded(Engine::erModeIndex);
    const bool learned = displayData != nullptr && displayData->hasEarlyReflections();
    learnButton.setToggleState(erMode == static_cast<int>(Engine::ERCMode::Estimate), juce::dontSendNotification);
    erEnableButton.setToggleState(erMode == static_cast<int>(Engine::ERCMode::Enabled) && learned,
                                  juce::dontSendNotification);
    erEnableButton.setEnabled(learned);
    erCurveButton.setToggleState(isEarlyReflectionCurveShown(), juce::dontSendNotification);
    erCurveButton.setEnabled(isEarlyReflectionCurveAvailable());

    // Mode 0 is voice and mode 1 is other. The two buttons are tested separately, so any further
    // mode would light neither, while the controls of the conventional mode would still be shown.
    const bool voice = rounded(Engine::processingModeIndex) == 0;
    voiceButton.setToggleState(voice, juce::dontSendNotification);
    otherButton.setToggleState(rounded(Engine::processingModeIndex) == 1, juce::dontSendNotification);
    sensitivitySlider.setVisible(voice);
    sensitivityLabel.setVisible(voice);
    for (juce::Component* other : std::initializer_list<juce::Component*>{
             &reverbTimeLabel, &reverbTimeSlider, &reverbLevelLabel, &reverbLevelSlider, &estimateButton})
        other->setVisible(!voice);
    // While "A" is on the engine sets the reverb time: the knob only shows it.
    reverbTimeSlider.setEnabled(!estimateButton.getToggleState());

    // The sample rate may differ from the last refresh, so the frequency limits are worked out
    // again. This has to come before updateAxes and updateCurves, which both build on them.
    minimumFrequency = 20.0f;
    maximumFrequency = static_cast<float>(getDisplaySampleRate() / 2.0);
    spectrumCurveEditor.setFrequencyRange({minimumFrequency, maximumFrequency});
    spectrumCurveEditor.sampleRate = getDisplaySampleRate();

    updateAxes();
    updateCurves();
}

// ---- the display ----------------------------------------------------------------------------------

void ReclarusUI::updateAxes()
{
    const double fs = getDisplaySampleRate();
    if (rounded(Engine::erModeIndex) == static_cast<int>(Engine::ERCMode::Estimate))
    {
        // Estimating shows level over time: 0 dB at the top, responseRange below it at the bottom.
        // The emphasis scale has no meaning in this view and is hidden.
        spectrumAxis.setRange(-responseRange, 0.0);
        spectrumAxis.setTitle(juce::translate("Amplitude (dB)"));
        emphasisAxis.setVisible(false);
        const int bins = displayData != nullptr ? displayData->getEarlyReflectionBinCount() : 0;
        // The time axis starts at 0, which a logarithmic scale cannot show, so the mapping of the
        // frequency view is dropped before the range is set.
        horizontalAxis.setValueMapping({});
        // Each bin counts as one sample: 4800 bins at 48000 Hz give 1000 * 4800 / 48000 = 100 ms.
        horizontalAxis.setRange(0.0, static_cast<double>(1000.0f * static_cast<float>(bins) / static_cast<float>(fs)));
        horizontalAxis.setTitle(juce::translate("Time (ms)"));
        spectrumCurveEditor.setFrequencyGridVisible(false);
        // The grid lines are taken from the axes' ticks, so both ranges have to be set first.
        spectrumCurveEditor.setGridValues(spectrumAxis.getTickPositions(), horizontalAxis.getTickPositions());
    }
    else
    {
        spectrumAxis.setRange(spectrumFloor, spectrumCeiling);
        spectrumAxis.setTitle(juce::translate("Spectral level (dB)"));
        emphasisAxis.setVisible(true);
        // Undoes each change of the time view, mapping before range as above. The range starts at
        // minimumFrequency, which must stay above 0 for the logarithm.
        horizontalAxis.setValueMapping(std::make_shared<quen::LogarithmicValueMapping>());
        horizontalAxis.setRange(minimumFrequency, fs / 2.0);
        horizontalAxis.setTitle(juce::translate("Frequency (Hz)"));
        spectrumCurveEditor.setFrequencyGridVisible(true);
        spectrumCurveEditor.updateGrid();
    }
    spectrumAxis.repaint();
    horizontalAxis.repaint();
    spectrumCurveEditor.repaint();
}

// Rebuilds what depends on parameters and width: the early-reflection handles with their curve,
// and the emphasis bands. The live curves are left to the timer. In the response view both parts
// are removed, since their horizontal position means a frequency.
void ReclarusUI::updateCurves()
{
    const bool responseView = rounded(Engine::erModeIndex) == static_cast<int>(Engine::ERCMode::Estimate);
    const float emphasisSpan = emphasisMaximum - emphasisMinimum;
    // The width of the plot in decades. From 20 to 24000 Hz it is log10(1200), about 3.08; 1000 Hz
    // then sits at log10(50) / 3.08, about 0.55 of the width.
    const float frequencySpan = std::log10(maximumFrequency / minimumFrequency);

    if (!responseView && isEarlyReflectionCurveShown())
    {
        // One handle object serves all three: size, shape and colour are set once, and only
        // position, orientation and guide change between the setHandle calls.
        CurveEditor::Handle handle;
        handle.size = 32.0f;
        handle.shape = CurveEditor::triangle;
        handle.colour = juce::Colour(handleColour);

        handle.x = 1.0f;
        // Positions are fractions of the plot, with y growing upwards along the gain scale. On a
        // scale from -8 to 8 dB, 0 dB lies at 0.5 and 4 dB at 0.75.
        handle.y = (value(Engine::erFilterGainIndex) - emphasisMinimum) / emphasisSpan;
        handle.orientation = 1;
        handle.flags = CurveEditor::horizontalGuide;
        spectrumCurveEditor.setHandle(erGainHandle, handle);

        // Both cut handles are fixed to the top edge and move sideways only; handleMoved holds
        // them there during a drag.
        handle.y = 1.0f;
        handle.orientation = 0;
        handle.flags = CurveEditor::verticalGuide;
        handle.x = std::log10(value(Engine::erLowCutIndex) / minimumFrequency) / frequencySpan;
        spectrumCurveEditor.setHandle(erLowCutHandle, handle);
        handle.x = std::log10(value(Engine::erHighCutIndex) / minimumFrequency) / frequencySpan;
        spectrumCurveEditor.setHandle(erHighCutHandle, handle);

        const int width = spectrumCurveEditor.getWidth();
        // One frequency per pixel column, evenly spaced on the logarithmic scale. From 20 to 24000
        // Hz, a plot 100 columns wide has 20 Hz in column 0 and about 693 Hz in column 50. Since i
        // stays below width, the last column lies just short of the maximum.
        std::vector<float> frequencies(static_cast<std::size_t>(std::max(width, 0)));
        for (int i = 0; i < width; ++i)
            frequencies[static_cast<std::size_t>(i)] =
                minimumFrequency * std::pow(10.0f, frequencySpan * static_cast<float>(i) / static_cast<float>(width));
        quen::audio::Signal<> heights(1, width);
        if (width > 0 && displayData != nullptr)
        {
            const quen::audio::Signal<> gains = displayData->computeEarlyReflectionCurve(frequencies);
            for (int i = 0; i < width; ++i)
            {
                // Columns without a returned gain count as gain 1, which is 0 dB, so a shorter
                // result reads as an unfiltered signal there.
                const float gain = i < gains.getNumSamples() ? gains.getReadPointer(0)[i] : 1.0f;
                // From linear gain to decibels, then to a fraction of the emphasis scale. A gain
                // of 0.5 is about -6 dB, which on a scale from -8 to 8 gives a height of about
                // 0.12.
                const float db = std::log(gain) * 20.0f / std::log(10.0f);
                heights.getWritePointer(0)[i] = (db - emphasisMinimum) / emphasisSpan;
            }
        }
        // The line colour is fully transparent: the curve appears as a filled area only, in the
        // colour of its handles.
        spectrumCurveEditor.setCurve(erCurve, Curve(heights, juce::Colour(0x00000000u), juce::Colour(erCurveFill),
                                                     curveThickness));
    }
    else
    {
        // Removal runs on every pass in which the curve is not shown, also when nothing was there
        // before.
        for (int id : {erGainHandle, erLowCutHandle, erHighCutHandle})
            spectrumCurveEditor.removeHandle(id);
        spectrumCurveEditor.removeCurve(erCurve);
    }

    if (!responseView && value(Engine::enableEmphasisIndex) > 0.5f)
    {
        const juce::uint32 colours[] = {0xffff0000u, 0xff008000u, 0xff0000ffu, 0xffee82eeu};
        for (int id = 0; id < 4; ++id)
        {
            int indices[3];
            // The result needs no test, as id runs from 0 to 3 here.
            bandParameters(id, indices);
            EqualizerCurveEditor::Band band;
            // The third parameter of a band is a slope for the two shelves and a bandwidth for the
            // two bells. The field that has no parameter gets a constant instead: bandwidth 1 for
            // a shelf, bellSlope for a bell. bandChanged applies the same split when it writes
            // back.
            const bool shelf = id == 0 || id == 3;
            band.type = id == 0 ? EqualizerCurveEditor::LowShelf
                                : (id == 3 ? EqualizerCurveEditor::HighShelf : EqualizerCurveEditor::Bell);
            band.frequency = value(indices[0]);
            band.gain = value(indices[1]);
            band.bandwidth = shelf ? 1.0f : value(indices[2]);
            band.slope = shelf ? value(indices[2]) : bellSlope;
            band.resonance = 0.0f;
            band.channel = EqualizerCurveEditor::allChannels;
            band.fixedSlope = !shelf;
            band.colour = juce::Colour(colours[id]);
            spectrumCurveEditor.setBand(id, band);
        }
    }
    else
    {
        spectrumCurveEditor.clearBands();
    }
    spectrumCurveEditor.repaint();
}

// Polls what changes without a user's edit. While the estimate button is on, the reverb time knob
// is refreshed on each tick, and the plot then gets fresh data for the view that the current mode
// calls for.
void ReclarusUI::timerCallback()
{
    if (estimateButton.getToggleState())
        reverbTimeSlider.refreshFromProcessor();

    const double fs = getDisplaySampleRate();
    if (rounded(Engine::erModeIndex) == static_cast<int>(Engine::ERCMode::Estimate))
        showResponse(fs);
    else
        showSpectra(fs);
}

// The sample rate is not needed: the response is spread over the full width, and the time scale
// comes from the horizontal axis.
void ReclarusUI::showResponse(double)
{
    if (displayData == nullptr)
        return;
    // The copy is made under the engine's lock; the envelope is computed here, outside it.
    const quen::audio::Signal<> response = displayData->getEarlyReflectionResponse();
    const int n = response.getNumSamples();
    const int width = spectrumCurveEditor.getWidth();
    if (!response.isEmpty() && n > 0 && response.getNumChannels() > 0)
    {
        // Reduces the response to one peak per pixel column. With 4800 samples on 600 columns the
        // step is 8, and column 10 covers samples 80 to 87. With fewer samples than columns the
        // step stays 1 and neighbouring columns repeat a sample.
        const int perPixel = width > 0 ? n / width : 0;
        const int step = perPixel >= 2 ? perPixel : 1;
        quen::audio::Signal<> heights(1, std::max(width, 0));
        for (int i = 0; i < width; ++i)
        {
            // Multiplied in 64 bits because n * i can exceed an int: 3000000 samples times column
            // 1000 is already 3 billion. The division is reached only with a width above 0.
            const int start = static_cast<int>(static_cast<std::int64_t>(n) * i / width);
            float peak = 0.0f;
            for (int c = 0; c < response.getNumChannels(); ++c)
                for (int k = start; k < std::min(start + step, n); ++k)
                    peak = std::max(peak, std::abs(response.getReadPointer(c)[k]));
            // Full scale lands on the top edge: a peak of 1 is 0 dB and gives height 1, and a peak
            // responseRange below that gives 0. This matches the axis range that updateAxes sets
            // for this view.
            heights.getWritePointer(0)[i] = (responseRange + 20.0f * std::log10(peak)) / responseRange;
        }
        // Uses the same curve id as the reverb spectrum, so each view replaces the other's curve
        // instead of drawing over it.
        spectrumCurveEditor.setCurve(reverbCurve, Curve(heights, juce::Colour(reverbColour),
                                                         juce::Colour(0x00000000u), curveThickness));
    }
    // The two spectra do not belong on a time axis. showSpectra puts them back on the first tick
    // after the mode leaves Estimate.
    spectrumCurveEditor.removeCurve(inputCurve);
    spectrumCurveEditor.removeCurve(outputCurve);
    spectrumCurveEditor.repaint();
}

void ReclarusUI::showSpectra(double fs)
{
    const auto levels = spectrumCurveEditor.getLevelRange();
    const juce::Colour none(0x00000000u);
    if (displayData == nullptr)
        return;
    // Input and output are drawn as translucent areas without a line and the reverb as a line
    // without an area, so that all three can be read on top of each other.
    spectrumCurveEditor.setSpectrum(inputCurve, displayData->getInputSpectrum(), levels, fs, none,
                                    juce::Colour(inputFill), curveThickness);
    spectrumCurveEditor.setSpectrum(outputCurve, displayData->getOutputSpectrum(), levels, fs, none,
                                    juce::Colour(outputFill), curveThickness);
    spectrumCurveEditor.setSpectrum(reverbCurve, displayData->getReverbSpectrum(), levels, fs,
                                    juce::Colour(reverbColour), none, curveThickness);
}

// ---- edits ----------------------------------------------------------------------------------------

void ReclarusUI::pushUndoSnapshot()
{
    // Without a settings manager the edit still goes ahead, just without an undo step.
    if (auto* manager = getSettingsManager())
        manager->pushUndoState();
}

// For edits that are finished in one step, such as a button click. Drags use beginGesture and
// endGesture instead, so that the many values of one drag share a gesture.
void ReclarusUI::setWithGesture(int index, float newValue)
{
    getProcessor()->setParameterValueWithGesture(index, newValue);
}

// Recorded only when the processor reports that the gesture was begun, so endGesture never ends
// one that was not opened here.
void ReclarusUI::beginGesture(int index)
{
    if (getProcessor()->beginParameterGesture(index))
        openGestures.insert(index);
}

// Does nothing for a parameter without an open gesture, which lets callers end more than they
// began. The entry is removed first, and this removal is what makes the destructor's loop come to
// an end.
void ReclarusUI::endGesture(int index)
{
    const auto open = openGestures.find(index);
    if (open == openGestures.end())
        return;
    openGestures.erase(open);
    getProcessor()->endParameterGesture(index);
}

// Opens gestures for all three parameters of the band, since bandChanged writes all three
// whichever one the user moves. An id outside 0 to 3 opens none.
void ReclarusUI::beginBandGestures(int band)
{
    int indices[3];
    if (bandParameters(band, indices))
        for (int index : indices)
            beginGesture(index);
}

void ReclarusUI::endBandGestures(int band)
{
    int indices[3];
    if (bandParameters(band, indices))
        for (int index : indices)
            endGesture(index);
}

void ReclarusUI::handleDragStarted(CurveEditor*, int id, CurveEditor::Handle&)
{
    // Taken before the first move writes a value, so that undo returns to the state before the
    // drag.
    pushUndoSnapshot();
    // A press on an early-reflection handle edits its own parameter only; any other handle belongs
    // to the selected band (its own handle or one of its extra handles).
    const int parameter = erHandleParameter(id);
    if (parameter >= 0)
        beginGesture(parameter);
    else
        beginBandGestures(spectrumCurveEditor.getSelectedBand());
}

void ReclarusUI::handleDragEnded(CurveEditor*, int id, const CurveEditor::Handle&)
{
    const int parameter = erHandleParameter(id);
    if (parameter >= 0)
    {
        endGesture(parameter);
        return;
    }
    // The band whose gestures were opened, whichever band is selected now.
    for (int band = 0; band < 4; ++band)
        endBandGestures(band);
}

// Turns the dragged position into a parameter value, then moves the handle to where the stored
// value lies. Band handles are left alone here, as their changes arrive through bandChanged.
void ReclarusUI::handleMoved(CurveEditor*, int id, CurveEditor::Handle& handle)
{
    const int parameter = erHandleParameter(id);
    if (parameter < 0)
        return;
    float minimum = 0.0f;
    float maximum = 0.0f;
    processor->getParameterRange(parameter, minimum, maximum);

    if (id == erGainHandle)
    {
        // The inverse of the height formula in updateCurves: on a scale from -8 to 8 dB, y = 0.75
        // gives 4 dB. The result is then held within the parameter's own range, which need not be
        // the same as that scale.
        const float wanted = emphasisMinimum + (emphasisMaximum - emphasisMinimum) * handle.y;
        processor->setParameterValue(parameter, juce::jlimit(minimum, maximum, wanted), nullptr, true);
        // Read back rather than assumed, so that handle and readout show what the processor holds
        // even if it adjusted the value.
        const float stored = processor->getParameterValue(parameter);
        // The handle sits where the value is: at the right edge, at the stored gain's height.
        handle.x = 1.0f;
        handle.y = (stored - emphasisMinimum) / (emphasisMaximum - emphasisMinimum);
        spectrumCurveEditor.setReadoutText(juce::String(stored, 1) + " dB");
        return;
    }
    const auto range = spectrumCurveEditor.getFrequencyRange();
    const float fmin = range.getStart();
    const float fmax = range.getEnd();
    // Equal distances multiply the frequency by equal factors: between 20 and 24000 Hz, x = 0.5
    // gives 20 * sqrt(1200), about 693 Hz. The logarithm below is the inverse and has to be
    // changed along with it.
    const float wanted = fmin * std::pow(fmax / fmin, handle.x);
    processor->setParameterValue(parameter, juce::jlimit(minimum, maximum, wanted), nullptr, true);
    const float stored = processor->getParameterValue(parameter);
    handle.y = 1.0f;
    handle.x = std::log10(stored / fmin) / std::log10(fmax / fmin);
    spectrumCurveEditor.setReadoutText(juce::String(stored, 1) + " Hz");
}

// Writes an edited band to its three parameters. The band is passed by reference, so the limits
// applied here also reach the caller's copy.
void ReclarusUI::bandChanged(EqualizerCurveEditor*, int id, EqualizerCurveEditor::Band& band)
{
    auto clampTo = [this](int index, float& field) {
        float minimum = 0.0f;
        float maximum = 0.0f;
        processor->getParameterRange(index, minimum, maximum);
        field = juce::jlimit(minimum, maximum, field);
    };
    // The ranges of the low shelf, and for the bandwidth those of the low mid band, are applied to
    // every band. This holds only as long as the engine gives all bands the same ranges.
    clampTo(Engine::lowShelfFrequencyIndex, band.frequency);
    clampTo(Engine::lowShelfGainIndex, band.gain);
    clampTo(Engine::lowShelfSlopeIndex, band.slope);
    clampTo(Engine::lowMidBandwidthIndex, band.bandwidth);

    int indices[3];
    if (!bandParameters(id, indices))
        return;
    const bool bell = id == 1 || id == 2;
    // Set again after the limits above, which may have altered it: a bell's slope is a constant
    // without a parameter and need not lie within the shelves' slope range.
    if (bell)
        band.slope = bellSlope;
    processor->setParameterValue(indices[0], band.frequency, nullptr, true);
    processor->setParameterValue(indices[1], band.gain, nullptr, true);
    // Slope and bandwidth share the third place, as in updateCurves. Writing the wrong field would
    // store a shelf's placeholder bandwidth as its slope.
    processor->setParameterValue(indices[2], bell ? band.bandwidth : band.slope, nullptr, true);
}

// Resets the three parameters of the given band, or all twelve when id is -1. One snapshot covers
// the whole reset, so a single undo brings everything back.
void ReclarusUI::bandDoubleClicked(EqualizerCurveEditor*, int id)
{
    pushUndoSnapshot();
    for (int band = 0; band < 4; ++band)
    {
        int indices[3];
        if ((id == band || id == -1) && bandParameters(band, indices))
            for (int index : indices)
                getProcessor()->resetParameter(index);
    }
    // Moves the bands to their reset values at once instead of waiting for the posted update.
    updateCurves();
}

// Brackets an edit of one band: the snapshot and the gestures come at the start, and the end
// closes the same three parameters.
void ReclarusUI::bandGesture(bool starting, EqualizerCurveEditor*, int id)
{
    if (starting)
    {
        pushUndoSnapshot();
        beginBandGestures(id);
    }
    else
    {
        endBandGestures(id);
    }
}

// Handles every button. The snapshot comes first, before any branch writes a parameter.
void ReclarusUI::buttonClicked(juce::Button* button)
{
    pushUndoSnapshot();
    // Reads the state anew at each call, so within a branch the result changes once the toggle
    // state has been set.
    const auto on = [button] { return button->getToggleState(); };
    if (button == &dryEnableButton)
        setWithGesture(Engine::enableDryIndex, on() ? 1.0f : 0.0f);
    else if (button == &reverbEnableButton)
        setWithGesture(Engine::enableReverbIndex, on() ? 1.0f : 0.0f);
    else if (button == &estimateButton)
    {
        // Flipped by hand, as the click does not do it; both uses of on() below therefore see the
        // new state. Switching on writes 1 and disables the reverb time knob, which timerCallback
        // then keeps up to date.
        estimateButton.setToggleState(!on(), juce::dontSendNotification);
        setWithGesture(Engine::estimateReverbTimeIndex, on() ? 1.0f : 0.0f);
        reverbTimeSlider.setEnabled(!on());
    }
    else if (button == &learnButton)
    {
        // A click during estimation ends it and puts the filter to use. Otherwise the old response
        // is cleared before the mode changes, so that it is gone when estimation starts.
        if (on())
            setWithGesture(Engine::erModeIndex, static_cast<float>(Engine::ERCMode::Enabled));
        else
        {
            if (displayData != nullptr)
                displayData->clearEarlyReflections();
            setWithGesture(Engine::erModeIndex, static_cast<float>(Engine::ERCMode::Estimate));
        }
        // Called directly because the mode decides which view, axes and buttons are shown; the
        // display switches with the click.
        updateFromProcessor();
    }
    else if (button == &erEnableButton)
    {
        if (on())
        {
            // Switching the filter off also switches its curve off, both the button and the
            // parameter. Enabling the filter again therefore leaves the curve hidden until the
            // user asks for it.
            setWithGesture(Engine::erModeIndex, static_cast<float>(Engine::ERCMode::Disabled));
            erCurveButton.setToggleState(false, juce::dontSendNotification);
            setWithGesture(Engine::enableErCurveIndex, 0.0f);
        }
        else
        {
            setWithGesture(Engine::erModeIndex, static_cast<float>(Engine::ERCMode::Enabled));
        }
        // The mode may have been Estimate before the click, in which case the axes have to return
        // from time to frequency.
        updateAxes();
    }
    else if (button == &erCurveButton)
    {
        // The state is still the one from before the click, so on means hide and writes 0. The
        // difference and emphasis buttons below follow the same pattern.
        setWithGesture(Engine::enableErCurveIndex, on() ? 0.0f : 1.0f);
        updateFromProcessor();
    }
    else if (button == &otherButton)
        setWithGesture(Engine::processingModeIndex, 1.0f);
    else if (button == &voiceButton)
        setWithGesture(Engine::processingModeIndex, 0.0f);
    else if (button == &differenceButton)
        setWithGesture(Engine::residualModeIndex, on() ? 0.0f : 1.0f);
    else if (button == &emphasisButton)
    {
        setWithGesture(Engine::enableEmphasisIndex, on() ? 0.0f : 1.0f);
        // Adds or removes the bands in the plot right away.
        updateCurves();
    }
}
