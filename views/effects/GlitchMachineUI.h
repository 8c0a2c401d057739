#pragma once

#include "effects/GlitchProcessor.h"
#include "ui/BarSlider.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "views/effects/BrickWallChart.h"
#include "views/effects/ChanceSequenceUI.h"
#include "views/effects/StutterViewer.h"

#include <array>
#include <memory>

/** The glitch machine's editor: six section buttons each showing one step sequence over the
    recorded bar with that section's knobs, and "Master" with the wet filter's chart, Freq and
    Res and the Dry and Wet levels. The Gate section has the Dry / Wet gate toggles, the Pitch
    section "Reset" (every pitch step back to the middle). Message thread. */
class GlitchMachineUI : public juce::AudioProcessorEditor,
                        public juce::Button::Listener,
                        public juce::ChangeListener
{
public:
    enum Section { repeat = 0, reverb, crush, reverse, pitch, gate, master, numSections };

    explicit GlitchMachineUI (GlitchProcessor& processor);
    ~GlitchMachineUI() override;

    ButtonControl& GetSectionButton (Section section) noexcept { return *sections[(size_t) section]; }
    ButtonControl& GetResetButton() noexcept                   { return *reset; }
    ButtonControl& GetGateToggle (bool wet) noexcept           { return wet ? *gateWet : *gateDry; }
    CustomKnob& GetKnob (int parameterIndex) noexcept          { return *knobs[(size_t) parameterIndex]; }
    BarSlider& GetLevelSlider (bool wet) noexcept              { return wet ? *wetSlider : *drySlider; }
    ChanceSequenceUI& GetSequenceView() noexcept               { return *sequenceView; }
    StutterViewer& GetStutterViewer() noexcept                 { return *stutter; }
    BrickWallChart& GetChart() noexcept                        { return *chart; }

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void ShowSection (int section);
    bool IsOn (Section section) const { return sections[(size_t) section]->getToggleState(); }

    GlitchProcessor& glitch;
    std::array<std::unique_ptr<ButtonControl>, numSections> sections;
    std::unique_ptr<ButtonControl> reset;
    std::unique_ptr<StutterViewer> stutter;
    std::unique_ptr<ChanceSequenceUI> sequenceView;
    std::array<std::unique_ptr<CustomKnob>, GlitchProcessor::numParameters> knobs;
    std::unique_ptr<BrickWallChart> chart;
    std::unique_ptr<BarSlider> drySlider, wetSlider;
    std::unique_ptr<ButtonControl> gateDry, gateWet;
};
