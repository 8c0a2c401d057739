#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ButtonFamily.h"
#include "ui/VUMeter.h"
#include "views/song/TrackHeaderButton.h"
#include "views/editors/seams/AutomationCurveButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TrackListView;

/** The start of a track row: the track's number and name, its icon, solo, mute, automation and
    arm buttons, the "linked" indicator and the level meters. A press selects the track, a click
    right of the icon switches all headers between wide and narrow, and drags go to the track
    list, which reorders the tracks. Message thread. */
class TrackHeaderControl : public juce::Component,
                           public LessonStepCallback
{
public:
    explicit TrackHeaderControl (TrackListView* owner);
    ~TrackHeaderControl() override;

    /** Binds the header to a track; without a track the header hides. */
    void SetTrack (int trackIndex);
    void Refresh() { SetTrack (trackIndex); }
    int GetTrackIndex() const noexcept { return trackIndex; }
    bool HasSelectedLook() const noexcept { return selectedLook; }

    void ServerValueChanged (const ServerNotification& notification);
    bool HighlightLessonStep (const LessonStepAddress& step) override;

    TrackHeaderButton& GetIconButton() noexcept { return iconButton; }
    ButtonControl& GetSoloButton() noexcept { return soloButton; }
    ButtonControl& GetMuteButton() noexcept { return muteButton; }
    ArmRecordButton& GetArmButton() noexcept { return armButton; }
    AutomationCurveButton& GetAutomationButton() noexcept { return automationButton; }
    VUMeter& GetInputMeter() noexcept { return inputMeter; }
    VUMeter& GetOutputMeter() noexcept { return outputMeter; }
    juce::Label& GetNameLabel() noexcept { return nameLabel; }
    juce::Label& GetLinkedIndicator() noexcept { return linkedIndicator; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    bool IsTall() const;

    TrackListView* owner;
    BaseGuiControl control;
    juce::Label nameLabel;
    TrackHeaderButton iconButton;
    ButtonControl soloButton, muteButton;
    AutomationCurveButton automationButton;
    ArmRecordButton armButton;
    VUMeter inputMeter, outputMeter;
    juce::Label linkedIndicator;
    int trackIndex = -1;
    bool selectedLook = false, wide = false, timelineView = true;
};
