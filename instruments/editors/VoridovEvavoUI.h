/*
 * Keeps the controls of a tabbed editor in unique_ptrs and hands them out by reference through
 * plain getters. Controls that exist once per oscillator sit in arrays indexed by voice, while the
 * insert effects share one set of controls and have a Bind method each. User actions arrive
 * through the JUCE listener callbacks, and parameters are reached by index through the instrument
 * reference. The getters dereference without a check, so they are valid only once the control they
 * return has been created.
 */
#pragma once

#include "instruments/VoridovEvavo.h"
#include "instruments/editors/FilterTypeSelector.h"
#include "instruments/editors/GaterStepsSeam.h"
#include "instruments/editors/ModSlider.h"
#include "instruments/editors/PitchSlider.h"
#include "ui/BarSlider.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "ui/WaveformComboBox.h"
#include "views/effects/AutomationControl.h"
#include "views/effects/BrickWallChart.h"

#include <array>
#include <memory>
#include <vector>

/** The three-oscillator pulse synthesiser's editor: five tabs (A, B, Mix, FX, LFO) over the two
    oscillators' tuning, envelopes and filters, the mix with its filter, mode and wheels, the
    four insert effects with the gater, and two automation widgets. Every control edits the
    instrument directly; the editor keeps only the page shown. Message thread. */
class VoridovEvavoUI : public juce::AudioProcessorEditor,
                       public juce::Button::Listener,
                       public juce::TooltipClient,
                       public juce::ComboBox::Listener,
                       public juce::ChangeListener,
                       public juce::Slider::Listener
{
public:
    // These values index both tabs and pages. numTabs sizes the two arrays, so it must stay last;
    // a tab added before it gets a slot in each.
    enum Tab { tabA = 0, tabB, tabMix, tabFx, tabLfo, numTabs };
    enum Effect { drive = 0, delay, flanger, reverb, numEffects };
    // Sizes the per-oscillator arrays, so a voice argument below is 0 or 1. The level sliders do
    // not follow this count: there are three.
    static constexpr int numVoices = 2;

    explicit VoridovEvavoUI (VoridovEvavo& instrument);
    ~VoridovEvavoUI() override;

    void UpdateControls();
    void BindDriveControls();
    void BindDelayControls();
    void BindFlangerControls();
    void BindReverbControls();

    // The index must be below numTabs, since std::array's operator[] does no range check. A const
    // method can return a mutable control here because a const unique_ptr still points to a
    // non-const object; the getters below rely on the same rule.
    ButtonControl& GetTab (int tab) const noexcept { return *tabs[(size_t) tab]; }
    juce::ComboBox& GetRangeBox (int voice) const noexcept { return *rangeBoxes[(size_t) voice]; }
    CustomKnob& GetRangeKnob (int voice) const noexcept { return *rangeKnobs[(size_t) voice]; }
    CustomKnob& GetPwmKnob (int voice) const noexcept { return *pwmKnobs[(size_t) voice]; }
    WaveformComboBox& GetWaveformBox (int voice) const noexcept { return *waveformBoxes[(size_t) voice]; }
    // Takes the voice first although the array is stored stage first: GetEnvelopeSlider (1, 2)
    // reads envelopes[2][1]. Stage runs from 0 to 3 and voice from 0 to 1, and swapped arguments
    // still compile.
    BarSlider& GetEnvelopeSlider (int voice, int stage) const noexcept { return *envelopes[(size_t) stage][(size_t) voice]; }
    FilterTypeSelector& GetFilterSelector (int voice) const noexcept { return *filterSelectors[(size_t) voice]; }
    BrickWallChart& GetFilterChart (int voice) const noexcept { return *filterCharts[(size_t) voice]; }
    BarSlider& GetLevelSlider (int i) const noexcept { return *levelSliders[(size_t) i]; }
    FilterTypeSelector& GetMixFilterSelector() const noexcept { return *mixFilterSelector; }
    BrickWallChart& GetMixFilterChart() const noexcept { return *mixFilterChart; }
    CustomKnob& GetMixFilterKnob (int i) const noexcept { return *mixFilterKnobs[(size_t) i]; }
    ButtonControl& GetPolyButton() const noexcept { return *polyButton; }
    CustomKnob& GetSlideKnob() const noexcept { return *slideKnob; }
    PitchSlider& GetPitchSlider() const noexcept { return *pitchSlider; }
    ModSlider& GetModSlider() const noexcept { return *modSlider; }
    juce::ComboBox& GetEffectBox() const noexcept { return *effectBox; }
    ButtonControl& GetEffectSwitch() const noexcept { return *effectSwitch; }
    ButtonControl& GetLinkButton() const noexcept { return *linkButton; }
    // Index 0 or 1. There is no argument for the effect, because all four have just this one pair
    // of knobs between them.
    CustomKnob& GetEffectKnob (int i) const noexcept { return *effectKnobs[(size_t) i]; }
    BarSlider& GetSendSlider (int i) const noexcept { return *sendSliders[(size_t) i]; }
    juce::Component& GetStepEditor() const noexcept { return *stepEditor; }
    ButtonControl& GetStepsButton() const noexcept { return *stepsButton; }
    ButtonControl& GetStereoButton() const noexcept { return *stereoButton; }
    // Index 0 gives the first widget and any other value the second, so a wrong index goes
    // unnoticed here.
    AutomationControl& GetLfo (int i) const noexcept { return i == 0 ? *lfo1 : *lfo2; }

    juce::String getTooltip() override { return "Sampler \nthe basic building block of sets, this is a sample player"; }
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void BindSends (int sendA, int sendB);
    // The null test lets this be asked before the tab buttons exist, for instance from a layout
    // call during construction; the answer is then false. The index itself is not checked.
    bool IsTabOn (int tab) const { return tabs[(size_t) tab] != nullptr && tabs[(size_t) tab]->getToggleState(); }
    ParameterValueObject* P (int index) const { return instrument.GetManagedParameter (index); }

    // A reference, not a copy, so the instrument has to outlive the editor.
    VoridovEvavo& instrument;
    std::unique_ptr<juce::ComboBox> effectBox;
    std::array<std::unique_ptr<CustomKnob>, 2> effectKnobs;
    std::array<std::unique_ptr<BarSlider>, 2> sendSliders;
    std::unique_ptr<ButtonControl> effectSwitch, linkButton;
    std::unique_ptr<ModSlider> modSlider;
    std::unique_ptr<PitchSlider> pitchSlider;
    std::unique_ptr<ButtonControl> polyButton;
    std::unique_ptr<CustomKnob> slideKnob;
    std::array<std::unique_ptr<juce::ComboBox>, numVoices> rangeBoxes;
    std::array<std::unique_ptr<CustomKnob>, numVoices> rangeKnobs, pwmKnobs;
    std::array<std::unique_ptr<WaveformComboBox>, numVoices> waveformBoxes;
    // Four stages on the outside, two voices on the inside, the reverse of the getter's argument
    // order.
    std::array<std::array<std::unique_ptr<BarSlider>, numVoices>, 4> envelopes;
    std::array<std::unique_ptr<FilterTypeSelector>, numVoices> filterSelectors;
    std::array<std::unique_ptr<BrickWallChart>, numVoices> filterCharts;
    std::array<std::unique_ptr<BarSlider>, 3> levelSliders;
    std::unique_ptr<GaterStepsSeam> stepEditor;
    std::unique_ptr<ButtonControl> stepsButton, stereoButton;
    std::unique_ptr<BrickWallChart> mixFilterChart;
    std::array<std::unique_ptr<CustomKnob>, 2> mixFilterKnobs;
    std::unique_ptr<FilterTypeSelector> mixFilterSelector;
    std::unique_ptr<AutomationControl> lfo1, lfo2;
    // Raw pointers that own nothing: a component listed here must be kept alive elsewhere, and an
    // entry dangles once its control is replaced. Members are destroyed in reverse order, so these
    // lists go before the controls declared above them.
    std::array<std::vector<juce::Component*>, numTabs> pages;
    std::array<std::unique_ptr<ButtonControl>, numTabs> tabs;
    int lfoWidth = 0;   // the width the LFO widgets were given
};
