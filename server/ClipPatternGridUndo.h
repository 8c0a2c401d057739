#pragma once

#include "model/SongData.h"
#include "server/UndoAction.h"

#include <vector>

/** Snapshot of a song's clip grid: every clip pattern in its track's slot, every clip scene,
    and the first visible track and scene. */
class ClipPatternGridUndo : public UndoAction
{
public:
    explicit ClipPatternGridUndo (SongData* song);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    struct CapturedClip
    {
        int trackIndex, sceneIndex;
        bool selected;
        ClipPatternData::Ptr clip;
    };

    SongData::Ptr song;
    std::vector<CapturedClip> clips;
    std::vector<ClipSceneData::Ptr> scenes;
    double firstVisibleTrack = 0.0;
    int firstVisibleScene = 0;
    int selectedScene = -1;
};
