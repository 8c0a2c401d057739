#pragma once

#include "effects/ParameterAutomator.h"
#include "ui/ButtonControl.h"
#include "ui/CustomKnob.h"
#include "ui/WaveformComboBox.h"
#include "views/effects/WaveGeneratorGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Sets up the automator of one of several parameters of a built-in processor: a target list,
    a wave shape, Sync (rate in Hz or in measures), a graph that doubles as a rate/depth handle
    and Rate and Depth knobs. Exactly one automator of the list is selected and enabled; a new
    target takes over the old one's whole setting and the old parameter returns to its centre.
    It keeps no state of its own: all it shows lives in the automators, saved with their
    processor. Sends a change message when the target or the Sync mode changes.
    Message thread. */
class AutomationControl : public juce::Component,
                          public juce::Button::Listener,
                          public juce::ComboBox::Listener,
                          public juce::ChangeListener,
                          public juce::TooltipClient,
                          public juce::ChangeBroadcaster
{
public:
    static constexpr int triangleWave = 3;

    AutomationControl (ParameterAutomator* first, const juce::String& name);
    ~AutomationControl() override;

    /** A null automator is ignored; an empty name shows the parameter's own. An automator that
        is already enabled becomes the selected one. */
    void AddParameter (ParameterAutomator* automator, const juce::String& name);
    void SetControlWidth (int width);
    /** The graph width with which the widget is the given width wide. */
    static int GraphWidthWithin (int widgetWidth);
    void SetSyncButtonColours (juce::Colour off, juce::Colour on);
    ParameterValueObject* GetSelectedParameter() const;
    ParameterAutomator* GetSelectedAutomator() const;
    int GetSelectedIndex() const noexcept { return selected; }
    int GetNumTargets() const noexcept { return automators.size(); }

    /** Disables the present automator and brings the one at the index to the controls; -1
        selects none. */
    void SelectTarget (int index);
    void UpdateControls();

    WaveGeneratorGraph& GetGraph() const noexcept { return *graph; }
    CustomKnob& GetRateKnob() const noexcept { return *rateKnob; }
    CustomKnob& GetDepthKnob() const noexcept { return *depthKnob; }
    WaveformComboBox& GetWaveformChooser() const noexcept { return *waveform; }
    juce::ComboBox& GetTargetList() const noexcept { return *targetList; }
    ButtonControl& GetSyncButton() const noexcept { return *sync; }

    juce::String getTooltip() override { return "Automation Control - Automate this parameter"; }
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void colourChanged() override;
    void resized() override;

private:
    void ReplaceGraph (WaveGenerator& generator);
    void Bring (int index, bool enable);

    juce::ReferenceCountedArray<ParameterAutomator> automators;
    juce::CriticalSection automatorsLock;
    int selected = -1;
    int graphWidth = 0;

    std::unique_ptr<WaveGeneratorGraph> graph;
    std::unique_ptr<CustomKnob> depthKnob, rateKnob;
    std::unique_ptr<WaveformComboBox> waveform;
    std::unique_ptr<juce::ComboBox> targetList;
    std::unique_ptr<ButtonControl> sync;

    JUCE_DECLARE_NON_COPYABLE (AutomationControl)
};
