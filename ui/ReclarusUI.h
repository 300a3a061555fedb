#pragma once

// The product's editor. For now it shows the header bar alone, across the top of its panel; the
// controls of the dereverberation engine join it below the header.
//
//     auto* ui = new ReclarusUI(processor);   // 736 x 400, the smallest size it can have
//
// Threading: message thread only.

#include "ui/ProcessorHeaderComponent.h"
#include "ui/ProcessorUI.h"

class ReclarusUI : public quen::audio::ProcessorUI, public ProcessorHeaderComponent::Listener
{
public:
    static constexpr int defaultWidth = 736;
    static constexpr int defaultHeight = 400;
    static constexpr int headerHeight = 48;

    explicit ReclarusUI(quen::audio::BaseAudioProcessor* processor);
    ~ReclarusUI() override;

    void updateFromProcessor() override {}
    void resized() override;
    void paint(juce::Graphics& g) override;

    ProcessorHeaderComponent& getHeader() { return header; }

private:
    ProcessorHeaderComponent header;
};
