#pragma once

#include "ui/ButtonFamily.h"
#include "ui/ClickTests.h"

/** The record button of one clip slot (track, scene): a left press arms or disarms the slot's
    clip for recording (an empty slot gets a clip, a drum track's through DF_ADD first); it
    pulses while a recording is pending or runs and decides its own visibility from the clip's
    state. Message thread. */
class RecordClipButton : public PulseControl
{
public:
    RecordClipButton (int track, int scene);

    void SetTrack (int newTrack);
    void SetScene (int newScene);
    int GetTrack() const noexcept { return track; }
    int GetScene() const noexcept { return scene; }
    void UpdateState();
    bool IsPulsing() const noexcept { return isTimerRunning(); }

    void mouseDown (const juce::MouseEvent& event) override;
    void ServerValueChanged (const ServerNotification& notification) override;

private:
    int track = -1, scene = -1;
    LastClickRecord lastClick;
};
