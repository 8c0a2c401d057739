#pragma once

#include "effects/DynFilterProcessor.h"
#include "ui/CustomKnob.h"
#include "views/effects/DynFilterDisplay.h"

#include <array>
#include <memory>

/** A filter band's editor: a family and a type box that choose the band's design, one knob per
    band parameter, named and ranged after the installed design, and the band's response display.
    Opening shows the design the band records without installing one; a choice installs the
    pair's design, which takes over the settings of the one before (the frequency among them).
    Message thread. */
class DynFilterControls : public juce::AudioProcessorEditor,
                          public juce::ComboBox::Listener,
                          public juce::ChangeListener
{
public:
    explicit DynFilterControls (DynFilterProcessor& band);
    ~DynFilterControls() override;

    juce::ComboBox& GetFamilyBox() noexcept          { return familyBox; }
    juce::ComboBox& GetTypeBox() noexcept            { return typeBox; }
    CustomKnob& GetKnob (int index) noexcept         { return *knobs[(size_t) index]; }
    DynFilterDisplay& GetDisplay() noexcept          { return *display; }

    /** Installs the design of the selected pair (nothing for a pair without one). */
    void ApplyDesign();
    /** Names and ranges the knobs after the band's parameters. */
    void UpdateControls();

    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void FillTypes (int family);

    DynFilterProcessor& band;
    juce::ComboBox familyBox, typeBox;
    std::array<std::unique_ptr<CustomKnob>, DynFilterProcessor::numBandParameters> knobs;
    std::unique_ptr<DynFilterDisplay> display;
    int lastTypeId = 0;
};
