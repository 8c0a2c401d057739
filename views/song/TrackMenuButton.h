#pragma once

#include "ui/ButtonControl.h"

/** The channel strip's track menu button: a press selects the track and opens the track menu
    beside the button; a right click opens the control's own menu. Message thread. */
class TrackMenuButton : public ButtonControl
{
public:
    TrackMenuButton();

    void SetTrack (int trackIndex);
    int GetTrack() const noexcept { return track; }

    void mouseDown (const juce::MouseEvent& e) override;
    void modalStateFinished (int result) override;

private:
    int track = -1;
};
