#pragma once

#include "ui/ButtonControl.h"
#include "ui/KnobFamily.h"
#include "views/editors/DrumSoundMenuButton.h"
#include "views/editors/DrumSoundSignalChainControl.h"
#include "views/editors/SampleView.h"
#include "views/song/AutomationCurveButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The inspector beside the step sequencer for the selected drum sound of the selected track's
    drum sampler: its menu button with the sound's name, its sample with the start and end
    points, mute and solo, the Gain, Tune, Low, High and Pan knobs, the choke and stretch
    switches, the sound's effect chain and its automation curve button. Every control addresses
    the selected sound through the server; the inspector keeps no model state but the sample
    view's cached waveform. The song view's inspector column owns it, shows it and passes it
    every notification. Message thread. */
class DrumSoundInspector : public juce::Component,
                           public KnobListener
{
public:
    DrumSoundInspector();
    ~DrumSoundInspector() override;

    /** Re-reads the cut limits, mute and solo, the name, the sample and the chain. */
    void Refresh();
    void UpdateGui (const ServerNotification& notification);

    void KnobValueChanged (KnobControl* knob, const juce::MouseEvent&) override;
    void KnobReleased (KnobControl* knob, const juce::MouseEvent&) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    DrumSoundMenuButton& GetMenuButton() noexcept { return menuButton; }
    SampleView& GetSampleView() noexcept { return sampleView; }
    ButtonControl& GetMute() noexcept { return mute; }
    ButtonControl& GetSolo() noexcept { return solo; }
    ButtonControl& GetChoke() noexcept { return choke; }
    ButtonControl& GetStretch() noexcept { return stretch; }
    KnobWithLabel& GetGain() noexcept { return gain; }
    KnobWithLabel& GetPan() noexcept { return pan; }
    KnobWithLabel& GetTune() noexcept { return tune; }
    KnobWithLabel& GetLow() noexcept { return low; }
    KnobWithLabel& GetHigh() noexcept { return high; }
    DrumSoundSignalChainControl& GetChain() noexcept { return chain; }
    AutomationCurveButton& GetCurveButton() noexcept { return curveButton; }

private:
    std::vector<ButtonControl*> Buttons();
    std::vector<KnobControl*> Knobs();

    DrumSoundMenuButton menuButton;
    SampleView sampleView;
    ButtonControl mute, solo, choke, stretch;
    KnobWithLabel gain { "Gain" }, pan { "Pan" }, tune { "Tune" }, low { "Low" }, high { "High" };
    juce::Label chokeLabel, stretchLabel;
    DrumSoundSignalChainControl chain;
    AutomationCurveButton curveButton;
};
