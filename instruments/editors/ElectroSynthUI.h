/*
 * Keeps an editor's controls in unique pointers and hands them out by reference, through getters
 * that are const and yet give access for changes. The getters dereference without a null or range
 * check, so a control has to exist and its index has to lie inside its array before a call.
 * Button, combo box, slider and change callbacks arrive at the editor itself. Beside the owning
 * members stands one list of bare component pointers per tab. The synth is held by reference and
 * has to outlive the editor.
 */
#pragma once

#include "instruments/ElectroSynth.h"
#include "instruments/editors/ModSlider.h"
#include "instruments/editors/PitchSlider.h"
#include "ui/BarSlider.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "ui/WaveformComboBox.h"
#include "views/effects/AutomationControl.h"
#include "views/effects/BrickWallChart.h"
#include "views/effects/LFOGraph.h"

#include <array>
#include <memory>
#include <vector>

/** The subtractive synthesiser's editor: four tabs (Voices, LFO, Filter, Effects) over the three
    oscillators, the voice LFO and the automation widget, the envelope and filter with pitch and
    mod sliders, and the four effects. Every control is bound to one of the instrument's
    parameters; a control changes its binding by rebinding. Message thread. */
class ElectroSynthUI : public juce::AudioProcessorEditor,
                       public juce::Button::Listener,
                       public juce::TooltipClient,
                       public juce::ComboBox::Listener,
                       public juce::ChangeListener,
                       public juce::Slider::Listener
{
public:
    /* The values double as indexes: GetTab looks a tab button up by them, and tabs and pages both
       have numTabs places. A new tab goes in before numTabs, which has to stay last to be the
       count (now 4). */
    enum Tab { voicesTab = 0, lfoTab, filterTab, effectsTab, numTabs };
    /* These size the control arrays. With 3 oscillators the level, range, tune and wave arrays
       take indexes 0 to 2; the effect mix bars and the filter type buttons take 0 to 3. Raising a
       number adds null pointers until the constructor fills the new places. */
    static constexpr int numOscillators = 3, numEffects = 4, numFilterTypes = 4;

    explicit ElectroSynthUI (ElectroSynth& synth);
    ~ElectroSynthUI() override;

    void UpdateControls();

    /* The index is cast to an unsigned type, so -1 turns into a huge index instead of an error,
       and the array's operator[] does not check it. Pass 0 to numTabs - 1; the other indexed
       getters follow the same rule with their own array's size. */
    ButtonControl& GetTab (int tab) const noexcept { return *tabs[(size_t) tab]; }
    int GetShownTab() const;
    BarSlider& GetEnvelopeSlider (int i) const noexcept { return *envelopeSliders[(size_t) i]; }
    juce::ComboBox& GetEffectSelector() const noexcept { return *effectSelector; }
    /* Here i is the knob's place, 0 or 1, and not an effect's index: there are two knobs against
       four effects. GetEffectMixSlider is the one that takes 0 to numEffects - 1. */
    CustomKnob& GetEffectKnob (int i) const noexcept { return *effectKnobs[(size_t) i]; }
    BarSlider& GetEffectMixSlider (int i) const noexcept { return *effectMixSliders[(size_t) i]; }
    ButtonControl& GetEffectSwitch() const noexcept { return *effectSwitch; }
    BarSlider& GetLevelSlider (int i) const noexcept { return *levelSliders[(size_t) i]; }
    ModSlider& GetModSlider() const noexcept { return *modSlider; }
    PitchSlider& GetPitchSlider() const noexcept { return *pitchSlider; }
    juce::ComboBox& GetRangeSelector (int i) const noexcept { return *rangeSelectors[(size_t) i]; }
    CustomKnob& GetTuneKnob (int i) const noexcept { return *tuneKnobs[(size_t) i]; }
    WaveformComboBox& GetWaveSelector (int i) const noexcept { return *waveSelectors[(size_t) i]; }
    LFOGraph& GetLfoGraph() const noexcept { return *lfoGraph; }
    WaveformComboBox& GetLfoWaveSelector() const noexcept { return *lfoWaveSelector; }
    ButtonControl& GetSyncButton() const noexcept { return *syncButton; }
    CustomKnob& GetLfoKnob (int i) const noexcept { return *lfoKnobs[(size_t) i]; }
    juce::ComboBox& GetLfoTargetSelector() const noexcept { return *lfoTargetSelector; }
    juce::ComboBox& GetLfoRangeSelector() const noexcept { return *lfoRangeSelector; }
    BrickWallChart& GetFilterChart() const noexcept { return *filterChart; }
    CustomKnob& GetFilterKnob (int i) const noexcept { return *filterKnobs[(size_t) i]; }
    ButtonControl& GetFilterTypeButton (int i) const noexcept { return *filterTypeButtons[(size_t) i]; }
    AutomationControl& GetAutomationControl() const noexcept { return *automationControl; }

    juce::String getTooltip() override { return "Sampler \nthe basic building block of sets, this is a sample player"; }
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void SelectEffect (int index);
    bool IsEffectOn (int index) const;

    /* A reference is bound once, at construction, so an editor cannot be moved to another
       instrument later. */
    ElectroSynth& synth;
    /* Bare pointers that own nothing. Members go in reverse order of declaration, so without an
       earlier clear these lists outlive the controls below and must not be followed once a control
       is gone. */
    std::array<std::vector<juce::Component*>, numTabs> pages;
    std::array<std::unique_ptr<ButtonControl>, numTabs> tabs;
    std::array<std::unique_ptr<BarSlider>, 4> envelopeSliders;
    std::unique_ptr<juce::ComboBox> effectSelector;
    std::array<std::unique_ptr<CustomKnob>, 2> effectKnobs;
    std::array<std::unique_ptr<BarSlider>, numEffects> effectMixSliders;
    std::unique_ptr<ButtonControl> effectSwitch;
    std::array<std::unique_ptr<BarSlider>, numOscillators> levelSliders;
    std::unique_ptr<ModSlider> modSlider;
    std::unique_ptr<PitchSlider> pitchSlider;
    std::array<std::unique_ptr<juce::ComboBox>, numOscillators> rangeSelectors;
    std::array<std::unique_ptr<CustomKnob>, numOscillators> tuneKnobs;
    std::array<std::unique_ptr<WaveformComboBox>, numOscillators> waveSelectors;
    std::unique_ptr<LFOGraph> lfoGraph;
    std::unique_ptr<WaveformComboBox> lfoWaveSelector;
    std::unique_ptr<ButtonControl> syncButton;
    std::array<std::unique_ptr<CustomKnob>, 2> lfoKnobs;
    std::unique_ptr<juce::ComboBox> lfoTargetSelector, lfoRangeSelector;
    std::unique_ptr<BrickWallChart> filterChart;
    std::array<std::unique_ptr<CustomKnob>, 2> filterKnobs;
    std::array<std::unique_ptr<ButtonControl>, numFilterTypes> filterTypeButtons;
    std::unique_ptr<AutomationControl> automationControl;
};
