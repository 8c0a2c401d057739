#pragma once

#include "model/PatternData.h"
#include "server/UndoAction.h"

#include <vector>

/** Snapshot of a pattern's notes (each note object with its values and selected flag, pitch
    row by pitch row) and of its editor viewport and pitch range. */
class NoteEditorUndo : public UndoAction
{
public:
    explicit NoteEditorUndo (PatternData* pattern);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    struct CapturedNote
    {
        double start, end;
        int semitone, velocity;
        double pan;
        bool selected;
        NoteData::Ptr note;
    };

    PatternData::Ptr pattern;
    std::vector<CapturedNote> notes;
    double viewportStart = 0.0, viewportEnd = 0.0;
    int highNote = 0, lowNote = 0;
};
