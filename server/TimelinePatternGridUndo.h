#pragma once

#include "model/SongData.h"
#include "server/UndoAction.h"

#include <vector>

/** Snapshot of a song's timeline: every timeline pattern of every track with its place and
    selected flag, each track's selected pattern, the first visible track and the timeline
    viewport. A restore puts the same pattern objects back as they were (names, order and
    overlaps untouched). */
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
        double start, end, loopPlayStart, fadeIn, fadeOut;
        bool selected;
        PatternData::Ptr pattern;
    };

    SongData::Ptr song;
    std::vector<CapturedPattern> patterns;
    std::vector<int> selectedPatterns;   // per track
    double firstVisibleTrack = 0.0, viewportStart = 0.0, viewportEnd = 0.0;
};
