#include "ui/ReclarusUI.h"

ReclarusUI::ReclarusUI(quen::audio::BaseAudioProcessor* shown) : ProcessorUI(shown)
{
    header.setName("header");
    header.setOwner(this);
    header.addListener(this);
    header.setPresetControlsVisible(true, 0);
    addAndMakeVisible(header);
    setSize(defaultWidth, defaultHeight);
}

ReclarusUI::~ReclarusUI()
{
    header.removeListener(this);
}

void ReclarusUI::resized()
{
    header.setBounds(0, 0, getWidth(), headerHeight);
    ProcessorUI::resized();
}

void ReclarusUI::paint(juce::Graphics& g)
{
    paintBackground(g, getWidth(), getHeight());
}
