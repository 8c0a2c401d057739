#pragma once

#include "model/LiveControlData.h"
#include "model/SetData.h"
#include "server/UndoAction.h"

#include <utility>
#include <vector>

/** Snapshot of the set's songs: every song in order with its cell on the launch grid and its
    live controls (a removed song lets go of them), and the current song. A pasted song leaves
    on restore, a cut one comes back where it was, current again if it was. */
class SongListUndo : public UndoAction
{
public:
    explicit SongListUndo (SetData* set);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    struct CapturedControls
    {
        std::vector<LiveControlData::Ptr> controls;
        int selected = -1;
        juce::Colour defaultColour;
    };

    SetData::Ptr set;
    juce::ReferenceCountedArray<SongData> songs;
    std::vector<std::pair<int, int>> cells;
    std::vector<CapturedControls> controls;
    int selectedSong = -1;
};
