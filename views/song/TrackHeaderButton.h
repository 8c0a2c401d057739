#pragma once

#include "ui/ButtonControl.h"
#include "ui/ClickTests.h"

/** The track icon at the left of a track header. Its toggle state shows the track's monitor
    flag; a press selects its track, a double-click opens the track's editor or instrument and a
    right press the track menu. The header hears its mouse events too. Message thread. */
class TrackHeaderButton : public ButtonControl
{
public:
    enum MenuItemIds { trackRowLessonItem = 1899 };

    TrackHeaderButton();

    void SetState (int trackIndex, bool selected, bool monitor);
    /** The track's icon, coloured while selected; no icon for a negative index. */
    void RefreshImage (int trackIndex);
    int GetTrackIndex() const noexcept { return track; }

    void mouseDown (const juce::MouseEvent& event) override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;

private:
    void OpenEditorOrInstrument();

    int track = -1;
    bool selected = false, monitor = false;
    bool stateSet = false;
    LastClickRecord lastClick;
};
