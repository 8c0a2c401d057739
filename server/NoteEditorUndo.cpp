#include "server/NoteEditorUndo.h"

NoteEditorUndo::NoteEditorUndo (PatternData* p) : UndoAction (p, 0, 0), pattern (p)
{
    if (pattern == nullptr)
        return;

    for (int pitch = 0; pitch < SemitoneArray::numRows; ++pitch)
        for (auto* note : pattern->GetNotesAtPitch (pitch)->GetNotes())
            notes.push_back ({ note->GetStart(), note->GetEnd(), note->GetSemitone(), note->GetVelocity(),
                               note->GetPan(), note->IsSelected(), note });

    viewportStart = pattern->GetViewportStart();
    viewportEnd = pattern->GetViewportEnd();
    highNote = pattern->GetHighNote();
    lowNote = pattern->GetLowNote();
}

void NoteEditorUndo::Restore()
{
    if (pattern == nullptr)
        return;

    pattern->ClearAllNotes();

    for (auto& captured : notes)
    {
        auto* note = captured.note.get();
        // Each end is clamped against the other, so the start is set again once the end is
        // back: a note moved past its old end would otherwise keep a clamped start.
        note->SetStart (captured.start);
        note->SetEnd (captured.end);
        note->SetStart (captured.start);
        note->SetSemitone (captured.semitone);
        note->SetVelocity (captured.velocity);
        note->SetPan (captured.pan);
        pattern->AddNoteObject (note);
        note->SetSelected (captured.selected);
    }

    pattern->SetViewportStart (viewportStart);
    pattern->SetViewportEnd (viewportEnd);
    pattern->SetHighNote (highNote);
    pattern->SetLowNote (lowNote);
}

UndoAction::Ptr NoteEditorUndo::CreateInverse() { return new NoteEditorUndo (pattern.get()); }
