#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ButtonControl.h"
#include "views/song/FrozenInputBlocker.h"
#include "views/song/StreamProcessorListControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The signal chain section of the track inspector: a header with the title "Plugins" and a
    collapse button over the MIDI effect, instrument and audio effect lists of the track's
    chain, and the cover that lies over a frozen track. Message thread. */
class SignalChainControl : public juce::Component,
                           public BaseGuiControl,
                           public juce::Button::Listener
{
public:
    SignalChainControl();
    ~SignalChainControl() override;

    void SetTrack (int trackIndex);
    void SetExpanded (bool expanded);
    bool IsExpanded() const noexcept { return expanded; }
    /** The bottom edge of the audio effect list. */
    int GetContentHeight() const;

    StreamProcessorListControl& GetMidiEffectList() noexcept { return midiEffects; }
    StreamProcessorListControl& GetInstrumentList() noexcept { return instruments; }
    StreamProcessorListControl& GetAudioEffectList() noexcept { return audioEffects; }
    FrozenInputBlocker& GetCover() noexcept { return cover; }
    ButtonControl& GetCollapseButton() noexcept { return collapseButton; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void ServerValueChanged (const ServerNotification& notification) override;
    void buttonClicked (juce::Button*) override;

private:
    bool ShowsMidiEffects (bool hasGenerator) const noexcept { return hasGenerator && midiEffectsInInspector; }

    // MIDI effects are kept out of the inspector; the list follows the track all the same.
    static constexpr bool midiEffectsInInspector = false;

    juce::Label title { {}, "Plugins" };
    ButtonControl collapseButton;
    StreamProcessorListControl midiEffects { 2, {} };
    StreamProcessorListControl instruments { 4, {} };
    StreamProcessorListControl audioEffects { 3, {} };
    FrozenInputBlocker cover;
    int trackIndex = -1;
    bool expanded = true;
};
