#pragma once

#include "model/SongData.h"
#include "server/UndoAction.h"

/** Snapshot a timeline recording takes before it starts: the song's timeline (the patterns a
    take adds go again) and the notes of every timeline pattern that has any, since a take of
    MIDI played over an existing pattern writes its notes into that very pattern. A restore
    puts back the timeline first, then each pattern's notes and note viewport. */
class RecordTakeUndo : public UndoAction
{
public:
    explicit RecordTakeUndo (SongData* song);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    SongData::Ptr song;
    UndoAction::Ptr timeline;
    juce::ReferenceCountedArray<UndoAction> notes;
};
