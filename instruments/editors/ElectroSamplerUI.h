#pragma once

#include "instruments/ElectroSamplerAP.h"
#include "instruments/editors/ModSlider.h"
#include "instruments/editors/PitchSlider.h"
#include "ui/BarSlider.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "views/effects/AutomationControl.h"
#include "views/effects/BrickWallChart.h"

#include <array>
#include <memory>
#include <vector>

/** The sample-bank instrument's editor: four page buttons (Filter, LFO 1, LFO 2, Effects) and the
    controls of the page shown. Every control is bound to a parameter of the instrument or of
    one of its embedded processors; the editor keeps nothing but the page and refreshes on its
    own clicks, its LFO widgets' changes and the instrument's change message. Message thread. */
class ElectroSamplerUI : public juce::Button::Listener,
                         public juce::AudioProcessorEditor,
                         public juce::ChangeListener,
                         public juce::ComboBox::Listener
{
public:
    enum Page { filterPage = 0, lfo1Page, lfo2Page, effectsPage, numPages };
    enum Effect { bitCrusherEffect = 0, chorusEffect, delayEffect, reverbEffect, numEffects };
    static constexpr int pageGroup = 6187;
    static constexpr int numFilterTypes = 4;

    explicit ElectroSamplerUI (ElectroSamplerAP& instrument);
    ~ElectroSamplerUI() override;

    void RefreshControls();

    juce::Colour GetEditorColour() const noexcept { return editorColour; }
    juce::Colour GetShadeColour() const noexcept { return shadeColour; }
    ButtonControl& GetPageButton (int page) const noexcept { return *pageButtons[(size_t) page]; }
    ButtonControl& GetFilterTypeButton (int b) const noexcept { return *filterTypeButtons[(size_t) b]; }
    CustomKnob& GetAttackKnob() const noexcept { return *attackKnob; }
    CustomKnob& GetReleaseKnob() const noexcept { return *releaseKnob; }
    CustomKnob& GetFreqKnob() const noexcept { return *freqKnob; }
    CustomKnob& GetResKnob() const noexcept { return *resKnob; }
    CustomKnob& GetEffectKnob (int which) const noexcept { return which == 0 ? *p1 : *p2; }
    BarSlider& GetMixBar (int effect) const noexcept { return *mixBars[(size_t) effect]; }
    juce::ComboBox& GetEffectSelector() const noexcept { return *effectSelector; }
    ButtonControl& GetEffectSwitch() const noexcept { return *effectSwitch; }
    AutomationControl& GetLfo1() const noexcept { return *lfo1; }
    AutomationControl& GetLfo2() const noexcept { return *lfo2; }
    PitchSlider& GetPitchSlider() const noexcept { return *pitchSlider; }
    ModSlider& GetModSlider() const noexcept { return *modSlider; }
    BrickWallChart& GetChart() const noexcept { return *chart; }
    /** The page whose button is on; -1 when none is. */
    int GetShownPage() const;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    /** The mod slider on the LFO 2 target's depth; kept when there is no target. */
    void BindModSliderToLfo2Depth();
    static void PaintCaption (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& text, juce::Colour fill);

    ElectroSamplerAP& sampler;
    juce::Colour editorColour, shadeColour, knobColour;
    std::array<std::vector<juce::Component*>, numPages> pages;

    std::array<std::unique_ptr<ButtonControl>, numPages> pageButtons;
    std::unique_ptr<CustomKnob> attackKnob, releaseKnob;
    std::unique_ptr<BrickWallChart> chart;
    std::unique_ptr<CustomKnob> freqKnob, resKnob;
    std::array<std::unique_ptr<ButtonControl>, numFilterTypes> filterTypeButtons;
    std::unique_ptr<juce::ComboBox> effectSelector;
    std::unique_ptr<CustomKnob> p1, p2;
    std::array<std::unique_ptr<BarSlider>, numEffects> mixBars;
    std::unique_ptr<ButtonControl> effectSwitch;
    std::unique_ptr<AutomationControl> lfo1, lfo2;
    std::unique_ptr<PitchSlider> pitchSlider;
    std::unique_ptr<ModSlider> modSlider;
};
