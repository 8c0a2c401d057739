/*
 * Builds one undo step from a timeline snapshot and a note snapshot for each timeline pattern that
 * has notes, all taken in the constructor; the inverse is the same capture made again.
 */
#include "server/RecordTakeUndo.h"

#include "model/PatternData.h"
#include "model/TrackData.h"
#include "server/NoteEditorUndo.h"
#include "server/TimelinePatternGridUndo.h"

RecordTakeUndo::RecordTakeUndo (SongData* s) : UndoAction (s, 0, 0), song (s)
{
    if (song == nullptr)
        return;

    timeline = new TimelinePatternGridUndo (song.get());
    for (int t = 0; t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t))
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* pattern = track->GetTimelinePattern (i); pattern != nullptr && pattern->HasNotes())
                    notes.add (new NoteEditorUndo (pattern));
}

void RecordTakeUndo::Restore()
{
    // Without a song the constructor made no timeline snapshot, so there is nothing to call here.
    if (song == nullptr)
        return;
    timeline->Restore();
    for (auto* patternNotes : notes)
        patternNotes->Restore();
}

UndoAction::Ptr RecordTakeUndo::CreateInverse()
{
    return new RecordTakeUndo (song.get());
}
