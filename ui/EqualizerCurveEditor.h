#pragma once

// A curve editor that shows and edits equaliser bands on a logarithmic frequency axis: one handle
// per band, dragged in frequency and gain; extra handles on the selected band for its bandwidth,
// slope and corner resonance; the wheel, modifier keys and double-clicks for further changes; a
// read-out while dragging. Besides the handles it draws the selected band's response, the channel
// sums of all bands, spectra handed in by a client, a shade above half the sample rate, its grid
// and an optional keyboard strip.
//
//     EqualizerCurveEditor eq;
//     eq.setBounds(0, 0, 404, 168);
//     eq.setFrequencyRange({20.0f, 24000.0f});
//     eq.addListener(&client);                 // bandChanged may correct a band before it is stored
//     EqualizerCurveEditor::Band bell;
//     bell.frequency = 1000.0f; bell.gain = 3.0f; bell.colour = juce::Colours::orange;
//     eq.setBand(1, bell);                     // the first band with a handle becomes the selected one
//     eq.setSpectrum(0, magnitudes, eq.getLevelRange(), 48000.0, line, fill, 1.5f);
//
// The editor owns no band meaning: every change goes through the listeners, and the editor bounds
// no value itself. Bands, handles and curves go in ascending id order. Band ids 0 .. 8190 are
// bands (and their handles' ids); 8192 .. 8196 are the selected band's extra handles; handles from
// 12287 belong to clients and are left alone; curves 4096 .. 4100 and 65520 are the editor's.
//
// Read-out numbers are formatted here, independent of the process's numeric locale; only units
// pass through juce::translate ("oct.", "dB / oct.", "dB").
//
// Threading: message thread only (the base's curve table has its own lock).

#include "ui/CurveEditor.h"

#include <limits>
#include <map>

class EqualizerCurveEditor : public CurveEditor
{
public:
    enum ColourIds
    {
        sumCurveColourId = 0x2001400,     // line of the mid (main) sum
        sumCurveFillColourId = 0x2001401, // fill under every sum
    };

    enum BandType
    {
        LowShelf = 0,
        Bell = 1,
        HighShelf = 2,
        HighPass = 3,
        Notch = 4,
        BandPass = 5,
        LowPass = 6,
        Tilt = 7,
        // 8 and above: no handle and a flat response
    };

    enum BandChannel
    {
        allChannels = 0,
        midChannel = 1,
        sideChannel = 2,
        leftChannel = 3,
        rightChannel = 4,
    };

    enum HandleIds
    {
        maxBandId = 8190,
        lowerBandwidthHandle = 8192,
        upperBandwidthHandle = 8193,
        lowerSlopeHandle = 8194,
        upperSlopeHandle = 8195,
        resonanceHandle = 8196,
        lastEditorHandleId = 12286, // client handles start above
    };

    enum CurveIds
    {
        selectedBandCurveId = 4096,
        leftSumCurveId = 4097,
        rightSumCurveId = 4098,
        sideSumCurveId = 4099,
        midSumCurveId = 4100,
    };

    struct Band
    {
        int type = Bell;
        float frequency = 0.0f; // Hz
        float gain = 0.0f;      // dB
        float bandwidth = 1.0f; // octaves
        float slope = 12.0f;    // dB per octave
        float resonance = 0.0f; // dB
        int channel = allChannels;
        bool fixedSlope = false;
        juce::Colour colour{0xff000000u};
        bool listen = false;
        bool bypass = false;

        bool operator==(const Band&) const = default;
    };

    // Whether a band type has a handle (and can be selected automatically): types 0 .. 7.
    static bool typeHasHandle(int type) { return type >= LowShelf && type <= Tilt; }

    // Notifications run from the last registered listener to the first.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A band changed or is about to: during drags and wheel turns the listener may correct band.
        virtual void bandChanged(EqualizerCurveEditor*, int /*id*/, Band& /*band*/) {}
        virtual void bandDoubleClicked(EqualizerCurveEditor*, int /*id*/) {}
        virtual void bandSelected(EqualizerCurveEditor*, int /*id*/) {}
        // The background was double-clicked at this frequency (Hz) and gain (dB).
        virtual void addBandRequested(EqualizerCurveEditor*, float /*frequency*/, float /*gain*/) {}
        // The user asks for the selected band's listen and bypass states to be these.
        virtual void monitoringRequested(EqualizerCurveEditor*, bool /*listen*/, bool /*bypass*/) {}
        // Brackets a change made by the mouse wheel.
        virtual void bandGesture(bool /*starting*/, EqualizerCurveEditor*, int /*id*/) {}
    };

    EqualizerCurveEditor();
    ~EqualizerCurveEditor() override;

    // ---- bands ----
    // Stores band and tells the listeners, unless it equals the stored one (or the default band for
    // a new id). The first band with a handle is selected automatically.
    void setBand(int id, const Band& band);
    Band getBand(int id) const;
    bool hasBand(int id) const;
    std::vector<int> getBandIds() const;
    void clearBands();
    int getSelectedBand() const { return selectedBand; }
    bool isAnyBandListening() const;
    void updateBandHandles();

    // ---- ranges and grid ----
    void setFrequencyRange(juce::Range<float> range);
    juce::Range<float> getFrequencyRange() const { return frequencyRange; }
    void setGainRange(juce::Range<float> range);
    juce::Range<float> getGainRange() const { return gainRange; }
    juce::Range<float> getLevelRange() const { return levelRange; }
    // Spacing of the horizontal grid lines as a fraction of the height; a step that is not positive
    // is refused (the previous one stays).
    void setGridStep(float step);
    float getGridStep() const { return gridStep; }
    void setFrequencyGridVisible(bool visible) { frequencyGridVisible = visible; }
    float getHandleOffset() const { return handleOffset; }

    // ---- listeners ----
    // Null and listeners already present are ignored; one that is also a CurveEditor::Listener
    // joins the base's list too.
    void addListener(Listener* listener);
    using CurveEditor::addListener;

    // ---- mappings (unclamped; a range with equal ends maps to the middle) ----
    float frequencyToX(float hz) const;
    float xToFrequency(float x) const;
    float gainToY(float db) const;
    float yToGain(float y) const;
    float yToLevel(float y) const;

    // ---- notes: A4 (tuning) is note 48, A0 note 0 ----
    static constexpr int noNote = std::numeric_limits<int>::min();
    int noteNumber(float hz) const; // noNote for frequencies that are not positive
    float noteFrequency(int note) const;
    // "A", "Bb", "B", "C", ... "Ab" followed by the octave (octaves start at C): 39 is "C4".
    static juce::String noteName(int note);
    // "440.0 Hz (A4)"; the note is left out below A0.
    juce::String frequencyText(float hz) const;

    // ---- what the editor draws from its bands (curves 4096 .. 4100, 65520) ----
    void updateResponseCurves();
    // A magnitude spectrum (channels x bins, 0 Hz .. sampleRate / 2) as curve id: one point per
    // pixel column where a column spans several bins (their peak), one per bin where a bin spans
    // several columns. No storage or no bins removes the curve.
    void setSpectrum(int id, const quen::audio::Signal<>& magnitudes, const juce::Range<float>& levelRange,
                     double sampleRate, const juce::Colour& lineColour, const juce::Colour& fillColour,
                     float lineThickness);
    void updateNyquistShade();
    void updateGrid();

    // ---- juce::Component ----
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    void resized() override;
    void colourChanged() override;

    // Set by clients directly.
    bool passMarkersAtTop = true; // pass-type handles: triangles at the top, else squares at mid-height
    bool resonanceHandleVisible = false;
    double sampleRate = 0.0;      // for the shade above half of it
    juce::Range<float> levelRange{-90.0f, 0.0f};
    Axis* gainAxis = nullptr;     // not owned; receives the gain labels
    Axis* levelAxis = nullptr;    // not owned; receives the level labels
    bool keyboardVisible = false;
    float tuning = 440.0f;        // A4 in Hz

    static constexpr int nyquistCurveId = 65520;

protected:
    void handleMoving(int id, Handle& handle) override;
    void activeHandleChanged(int id) override;
    void handleDoubleClicked(int id, const Handle& handle) override;
    void backgroundDoubleClicked(const juce::Point<float>& value) override;
    void getCrosshairText(const juce::Point<float>& value, juce::String& text) override;
    virtual void updateReadoutText();

private:
    void paintKeyboard(juce::Graphics& g);
    template <typename Call>
    void notify(Call call)
    {
        for (int i = eqListeners.size(); --i >= 0;)
            call(*eqListeners.getUnchecked(i));
    }

    juce::Array<Listener*> eqListeners;
    int selectedBand = -1;
    juce::Range<float> gainRange{-10.0f, 10.0f};
    juce::Range<float> frequencyRange{20.0f, 20000.0f};
    float handleOffset = 0.0f; // 9 pixels in value units
    float gridStep = 1.0f / 12.0f;
    bool frequencyGridVisible = true;
    Band pressedBand;
    std::map<int, Band> bands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EqualizerCurveEditor)
};
