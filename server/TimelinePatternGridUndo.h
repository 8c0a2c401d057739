#pragma once

#include "model/SongData.h"
#include "server/UndoAction.h"

#include <vector>

/** Snapshot of a song's timeline: every timeline pattern of every track with its place and
    selected flag, the first visible track and the timeline viewport. */
class TimelinePatternGridUndo : public UndoAction
{
public:
    explicit TimelinePatternGridUndo (SongData* song);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    struct CapturedPattern
    {
        int trackIndex;
        double start, end, loopPlayStart;
        bool selected;
        PatternData::Ptr pattern;
    };

    SongData::Ptr song;
    std::vector<CapturedPattern> patterns;
    double firstVisibleTrack = 0.0, viewportStart = 0.0, viewportEnd = 0.0;
};
