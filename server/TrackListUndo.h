#pragma once

#include "model/SongData.h"
#include "server/SongReferencesUndo.h"
#include "server/UndoAction.h"

#include <vector>

/** Snapshot of a song's track list: every track object, the sends of each track's rack
    (amounts and target tracks, so a deleted track comes back with its sends), the first
    visible track and the selected track; and what a track's or a rack's removal cuts (the
    racks of the bank, the tracks' outputs, curves and live-control links). */
class TrackListUndo : public UndoAction
{
public:
    explicit TrackListUndo (SongData* song);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    struct CapturedTrack
    {
        TrackData::Ptr track;
        bool hasSends;
        std::vector<double> sendAmounts;
        std::vector<TrackData::Ptr> sendTargets;
    };

    SongData::Ptr song;
    std::vector<CapturedTrack> tracks;
    SongReferencesUndo references;
    double firstVisibleTrack = 0.0;
    int selectedTrack = -1;
    int selectedScene = -1;
};
