#pragma once

#include "server/DataTypes.h"
#include "server/ServerNotification.h"
#include "views/song/MiniTimelineControl.h"
#include "views/song/SongPositionControl.h"
#include "views/song/TimeMarkerControl.h"
#include "views/song/LoopMarkerControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip above the track list and the mixer: the song position display, the mini overview
    with the loop marker band in front of it, and the bar ruler below them. It follows the song's
    visible range and never scrolls or zooms it. Its owner sets its bounds and passes every
    notification to UpdateGui. Message thread. */
class MiniTimelineView : public juce::Component
{
public:
    MiniTimelineView();

    void UpdateGui (const ServerNotification& notification);

    void paint (juce::Graphics& g) override;
    void resized() override;

    SongPositionControl& GetPositionDisplay() noexcept { return position; }
    MiniTimelineControl& GetOverview() noexcept { return overview; }
    LoopMarkerControl& GetLoopBand() noexcept { return loopBand; }
    TimeMarkerControl& GetRuler() noexcept { return ruler; }

private:
    SongPositionControl position;
    MiniTimelineControl overview;
    LoopMarkerControl loopBand { DT_SONG };
    TimeMarkerControl ruler { DT_SONG };
};
