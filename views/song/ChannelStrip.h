#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ButtonControl.h"
#include "ui/ButtonFamily.h"
#include "ui/KnobFamily.h"
#include "views/song/BigGainFader.h"
#include "views/song/SubtractiveFilterControl.h"
#include "views/song/TrackMenuButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The top section of the track inspector: a header with a collapse button and the track's
    name, and, expanded, the gain fader with its meter and readout, solo, mute and arm (on the
    master track the three song-wide section toggles instead), the track menu button, the pan
    and the low and high cut filter. Every value comes from the server. Message thread. */
class ChannelStrip : public juce::Component,
                     public BaseGuiControl,
                     public juce::Button::Listener
{
public:
    ChannelStrip();
    ~ChannelStrip() override;

    void SetTrack (int trackIndex);
    void SetExpanded (bool expanded);
    bool IsExpanded() const noexcept { return expanded; }
    /** b + 7 H + m + 2 L, whatever the track. */
    int GetExpandedHeight() const;

    juce::Colour GetStripColour() const noexcept { return stripColour; }
    const juce::Label& GetNameLabel() const noexcept { return nameLabel; }
    ButtonControl& GetCollapseButton() noexcept { return collapseButton; }
    ButtonControl& GetSoloButton() noexcept { return soloButton; }
    ButtonControl& GetMuteButton() noexcept { return muteButton; }
    ArmRecordButton& GetArmButton() noexcept { return armButton; }
    TrackMenuButton& GetMenuButton() noexcept { return menuButton; }
    ButtonControl& GetStripToggle() noexcept { return stripToggle; }
    ButtonControl& GetChainToggle() noexcept { return chainToggle; }
    ButtonControl& GetSendsToggle() noexcept { return sendsToggle; }
    BigGainFader& GetGainFader() noexcept { return gainFader; }
    PanControl& GetPan() noexcept { return pan; }
    SubtractiveFilterControl& GetFilter() noexcept { return filter; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void ServerValueChanged (const ServerNotification& notification) override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;
    void buttonClicked (juce::Button* button) override;

private:
    void SetUpToggle (ButtonControl& toggle, const juce::Image& image, int function);

    ButtonControl collapseButton;
    juce::Label nameLabel { {}, "Track" };
    ButtonControl soloButton, muteButton;
    ArmRecordButton armButton;
    TrackMenuButton menuButton;
    ButtonControl stripToggle, chainToggle, sendsToggle;
    BigGainFader gainFader;
    PanControl pan;
    SubtractiveFilterControl filter;
    int trackIndex = -1;
    juce::Colour stripColour = juce::Colours::transparentBlack;
    bool expanded = true;
};
