// Note editing and the scale lock of a pattern.

#include "model/PatternData.h"

#include "app/GridHelpers.h"
#include "app/NumericHelpers.h"
#include "app/WorkerThreadPool.h"
#include "model/PatternDataJob.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
// Taken off the length of a filled note so that it ends just before the next one starts.
constexpr double fillGap = 0.000001;
// Bounds the work for a tiny loop: one of 0.001 beats stops after about 65.5 beats, however far
// away the target is.
constexpr int maxLoopRepeats = 65536;
} // namespace

void PatternData::AddNoteObject (NoteData* note)
{
    if (note == nullptr)
        return;

    // Only a length of exactly zero is replaced. With a default size of 0.25, a note at beat 3
    // then ends at 3.25.
    if (note->GetLength() == 0.0)
        note->SetEnd (note->GetStart() + defaultNoteSize);

    notes->AddNote (note);
    countEdit();
}

NoteData::Ptr PatternData::AddNote (int pitch, double start, double end)
{
    NoteData::Ptr note = new NoteData();
    note->SetSemitone (pitch);
    if (end == start)
    {
        note->Move (start, true); // no length: the default note size follows
    }
    else
    {
        note->SetEnd (end);
        note->SetStart (start);
    }
    AddNoteObject (note.get());
    return note;
}

void PatternData::RemoveNoteAt (int pitch, int i)
{
    // A held note is still being recorded, so it stays in its row.
    if (auto* note = notes->GetNote (pitch, i); note != nullptr && ! note->IsHeld())
        notes->RemoveAt (pitch, i);
    countEdit();
}

void PatternData::DeleteSelectedNotes()
{
    notes->RemoveSelected();
    // Ends all sounding notes, not just the deleted ones. The sounding list holds its own
    // references, so a note removed above can still send its note-off here.
    StopSoundingNotes (0.0);
    countEdit();
}

void PatternData::ClearAllNotes()
{
    notes->Clear();
    countEdit();
}

void PatternData::RemoveNoteRow (int row)
{
    notes->RemoveRow (row);
    countEdit();
}

void PatternData::SwapNoteRows (int a, int b)
{
    notes->SwapRows (a, b);
    countEdit();
}

void PatternData::MoveNoteRow (int from, int to)
{
    notes->MoveRow (from, to);
    countEdit();
}

void PatternData::DuplicateNoteRow (int row)
{
    notes->DuplicateRow (row);
    UpdateNoteArrays (true);
}

void PatternData::FillRow (int row, double from, double step)
{
    // A looping pattern is filled up to its loop end, another one up to the end of the visible
    // range.
    const double to = loop ? loopEnd : GetViewportEnd();
    notes->RemoveInRange (row, from, to);
    // Notes are at most a quarter beat long: a step of 0.5 gives 0.249999, a step of 0.125 gives
    // 0.124999.
    notes->FillRow (row, from, to, juce::jmin (0.25, step) - fillGap, step);
    UpdateNoteArrays (true);
    countEdit();
}

void PatternData::RemoveRange (int row, double from, double to)
{
    notes->RemoveInRange (row, from, to);
    countEdit();
}

void PatternData::RepeatLoopUntil (double beat)
{
    const double length = GetLoopLength();
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (! HasNotes() || ! (length > 0.0) || ! std::isfinite (length) || ! std::isfinite (beat))
        return;

    // Whole loops are copied, so the last may reach past the target: a loop from 0 to 4 repeated
    // until beat 10 is copied to 4 and to 8, and ends at 12.
    double d = loopEnd;
    for (int repeat = 0; d < beat && repeat < maxLoopRepeats; ++repeat)
    {
        notes->CopyRange (loopStart, loopEnd, d);
        // Far from zero, adding a very small length can round back to the same double, and the
        // position would stand still.
        if (d + length <= d)
            break; // too short a loop to advance from here
        d += length;
    }

    UpdateNoteArrays (true);
    countEdit();
}

void PatternData::MoveAllNotes (double delta, double wrap)
{
    notes->MoveAll (delta, wrap);
}

//==============================================================================
bool PatternData::MoveSelectedNotes (NoteData* grabbed, double x, bool absolute, bool snap)
{
    // With absolute set, x is the new start of the grabbed note, and the other selected notes
    // shift by the same offset. Otherwise x is a distance that each note moves by. Without
    // snapping, grabbing a note at 1 and dropping it at 1.5 takes another from 3 to 3.5.
    if (! std::isfinite (x))
        return false;

    const bool snapping = snap && gridSize > 0.0;
    const auto snapped = [this, snapping] (double position, double own)
    {
        return snapping ? SnapToGrid (position, own, gridSize) : position;
    };

    double offset = 0.0;
    if (grabbed != nullptr)
    {
        if (absolute)
        {
            // x is replaced by the snapped position, so the offset for the other notes includes
            // the snap and their spacing to the grabbed note is kept.
            x = snapped (x, grabbed->GetStart());
            offset = x - grabbed->GetStart();
            grabbed->Move (x, true);
        }
        else
        {
            // In a relative move the grabbed note goes by the raw distance; only the others are
            // snapped, each from its own start.
            grabbed->Move (x, false);
        }
    }

    NoteList selected;
    notes->CollectSelected (selected);

    bool otherOffTarget = false;
    for (auto* note : selected)
    {
        if (note == grabbed)
            continue;

        if (absolute)
            note->Move (offset, false);
        else
            note->Move (snapped (note->GetStart() + x, note->GetStart()), true);

        otherOffTarget = otherOffTarget || note->GetStart() != x;
    }

    const bool moved = (! absolute && x != 0.0) || (grabbed != nullptr && absolute && grabbed->GetStart() != x)
                       || (absolute && otherOffTarget);
    countEdit();
    UpdateNoteArrays (true);
    return moved;
}

bool PatternData::resizeSelectedNotes (double x, bool ends)
{
    NoteData::Ptr current = notes->GetCurrentNote();
    if (current == nullptr || ! std::isfinite (x))
        return false;

    const auto edge = [ends] (const NoteData& n) { return ends ? n.GetEnd() : n.GetStart(); };
    const auto setEdge = [ends] (NoteData& n, double v) { if (ends) n.SetEnd (v); else n.SetStart (v); };

    // The current note's edge goes to x, and the other selected notes move the same edge by the
    // same distance. If its end goes from 2 to 2.5, a note ending at 4 then ends at 4.5. The
    // distance has to be taken before the edge is set.
    const double d = x - edge (*current);
    setEdge (*current, x);
    // The next note added without a length takes the size just set.
    defaultNoteSize = current->GetLength();

    NoteList selected;
    notes->CollectSelected (selected);
    bool others = false;
    for (auto* note : selected)
        if (note != current.get())
        {
            setEdge (*note, edge (*note) + d);
            others = true;
        }

    countEdit();
    return edge (*current) != x || (d != 0.0 && others);
}

bool PatternData::ResizeSelectedNotesStart (double x) { return resizeSelectedNotes (x, false); }
bool PatternData::ResizeSelectedNotesEnd (double x) { return resizeSelectedNotes (x, true); }

void PatternData::SetSelectedNotesLength (double x)
{
    NoteList selected;
    notes->CollectSelected (selected);
    for (auto* note : selected)
        note->SetLength (x);

    // Longer notes may now run into their neighbours, so overlaps are settled after all lengths
    // are set.
    notes->ResolveSelectedOverlaps();
    countEdit();
}

void PatternData::SetSelectedNotesVelocity (NoteData* note, int v, bool absolute)
{
    // A given note is changed alone, whatever is selected. Without one, the current note and the
    // selection change together.
    if (note != nullptr)
    {
        note->SetVelocity (absolute ? v : note->GetVelocity() + v);
    }
    else if (auto* current = notes->GetCurrentNote())
    {
        // Read before the change, because an absolute value shifts the other notes by the
        // difference. With the current note going from 80 to 100, one at 60 becomes 80 and the
        // balance between them is kept.
        const int c = current->GetVelocity();
        current->SetVelocity (absolute ? v : c + v);

        NoteList selected;
        notes->CollectSelected (selected);
        for (auto* other : selected)
            if (other != current)
                other->SetVelocity (absolute ? other->GetVelocity() + v - c : other->GetVelocity() + v);
    }

    NotifyGui (DT_NOTE, DF_VELOCITY);
}

void PatternData::QuantizeSelectedNotes (double strength)
{
    notes->QuantizeSelected (gridSize, strength);
    countEdit();
}

void PatternData::JoinSelectedNotes() { notes->JoinSelected(); }

int PatternData::drumSoundCount() const noexcept
{
    const auto* track = GetParentTrack();
    const int n = track != nullptr ? track->GetDrumSoundCount() : -1;
    // Without a parent track, or when the track reports a negative count, 16 drum sounds are
    // assumed.
    return n < 0 ? 16 : n;
}

void PatternData::transposeNotes (int semitones, bool allNotes, const ScaleLockSettings* lock)
{
    if (IsAudioPatternWithPlayer())
    {
        player->SetPitchSemitones (semitones, false);
        return;
    }

    // Must come before the pitches change: a note-off is built from the note's semitone when it is
    // sent, so a later one would carry the new pitch and leave the old one ringing.
    StopSoundingNotes (0.0);
    const int low = drumKitLink ? drumBaseNote : 0;
    // A linked drum pattern is limited to the rows of its drum sounds: 16 of them span
    // drumBaseNote to drumBaseNote + 15.
    const int high = drumKitLink ? drumBaseNote + drumSoundCount() - 1 : 127;
    notes->Transpose (semitones, allNotes, low, high, lock);
    countEdit();
    UpdateNoteArrays (true);
}

void PatternData::TransposeNotes (int semitones, bool allNotes) { transposeNotes (semitones, allNotes, scaleLock.get()); }
void PatternData::TransposeNotesChromatic (int semitones) { transposeNotes (semitones, false, nullptr); }

void PatternData::TransposeToNote (int target, int reference)
{
    if (IsAudioPatternWithPlayer())
    {
        player->SetPitchSemitones (target, true);
        return;
    }

    // The distance is counted in scale indexes rather than semitones, because TransposeNotes
    // passes the same scale lock on with it.
    if (HasNotes())
        TransposeNotes (scaleLock->GetScaleIndex (target) - scaleLock->GetScaleIndex (reference), false);
}

int PatternData::GetAudioTranspose() const noexcept
{
    return player != nullptr ? player->GetPitchSemitones() : 0;
}

void PatternData::applySwing()
{
    notes->ApplySwing (swingPreset.get(), startBeat - loopPlayStart);
}

void PatternData::UpdateNoteArrays (bool reorder)
{
    if (reorder)
    {
        notes->SortAll();
        notes->ResolveSelectedOverlaps();
    }

    // Comes after sorting and overlap handling, so the swing is worked out on the final order and
    // lengths.
    if (swingActive)
        applySwing();
}

void PatternData::TrimNoteOverlaps() { notes->TrimOverlaps(); }

//==============================================================================
void PatternData::DeselectAllNotes() { notes->DeselectAll(); }

void PatternData::SelectAllNotes()
{
    notes->SelectAll (scaleLock.get());
    NotifyGui (DT_NOTE, DF_SELECT);
}

void PatternData::SelectNote (int row, int i, bool select)
{
    notes->SelectNote (row, i, select);
    if (auto* note = notes->GetNote (row, i))
    {
        // Keeps the focus inside the viewport bounds: with bounds of 0 and 16, a note at 20 gives
        // 16. The focus and the default size also follow a note that is being deselected.
        focusBeat = juce::jmax (viewportLowerBound, juce::jmin (note->GetStart(), viewportUpperBound));
        defaultNoteSize = note->GetLength();
    }
}

void PatternData::LassoSelect (double from, double to, int lowRow, int highRow)
{
    notes->SelectInRange (from, to, lowRow, highRow, scaleLock.get());
}

int PatternData::FindNoteAtPitch (int row, double beat, int hint) const noexcept
{
    bool inside = false;
    const int i = notes->FindIndexAt (row, beat, inside, hint);
    // The search can return an index without the beat lying in that note, so only the inside flag
    // decides whether there is a hit.
    return inside ? i : -1;
}

void PatternData::CollectNotesInRange (int row, double from, double to, int& hint, NoteList& list) const noexcept
{
    if (auto* r = notes->GetRow (row))
        r->CollectInRange (from, to, hint, list);
}

//==============================================================================
void PatternData::SetSwingActive (bool on)
{
    swingActive = on;
    if (on)
        applySwing();
    else
        notes->ApplySwing (nullptr, 0.0);
}

void PatternData::SetSwingPreset (SwingPreset* preset)
{
    swingPreset = preset;
    // While swing is off the preset is only remembered; SetSwingActive applies it later.
    if (swingActive)
        applySwing();
}

void PatternData::SaveGrooveToSwingPreset (SwingPreset* preset)
{
    const double g = gridSize;
    // A zero, negative or NaN grid size has no lines to measure an offset from.
    if (preset == nullptr || ! (g > 0.0))
        return;

    if (loop)
        preset->SetLength (GetLoopLength());
    preset->SetGridSize (g);

    NoteList all;
    notes->CollectAll (all);
    for (auto* note : all)
    {
        // The offset from the nearest grid line, -g/2 < r <= g/2, recorded at that line.
        const double start = note->GetStart();
        double r = PositiveModulo (start, g);
        if (r > g / 2.0)
            r -= g;
        if (r != 0.0)
            preset->AddPointIfMissing (start - r, r);
    }

    preset->SaveToFolder();
}

//==============================================================================
void PatternData::PasteNotes (NoteList& notesToPaste, double beat, int pitch)
{
    // The request gets notes of its own, so later edits to the originals don't alter a waiting
    // paste. The caller's list is emptied.
    NoteList copies;
    for (auto* note : notesToPaste)
        if (note != nullptr)
            copies.add (new NoteData (*note));
    notesToPaste.clear();

    auto* pool = GetWorkerThreadPool();
    if (pool == nullptr)
    {
        const ScopedServerLock sl;
        PasteNow (copies, beat, pitch);
        return;
    }

    bool startJob = false;
    {
        const juce::ScopedLock sl (pasteLock);
        pasteRequest.kind = 1;
        // A newer paste replaces one that no job has taken yet. The replaced notes land in copies
        // and are released after pasteLock is let go.
        pasteRequest.notes.swapWith (copies);
        pasteRequest.beat = beat;
        pasteRequest.pitch = pitch;

        // A running job takes a request that arrives meanwhile before it finishes.
        startJob = ! pasteJobQueued;
        // Set under the same lock that takePasteRequest uses, so either the queued job finds this
        // request or a new job is started for it.
        pasteJobQueued = true;
    }

    if (startJob)
        pool->AddJob (new PatternDataJob (*this), "Pasting", false, false, true);
}

bool PatternData::takePasteRequest (PasteRequest& request)
{
    const juce::ScopedLock sl (pasteLock);
    if (pasteRequest.kind != 1)
    {
        // Cleared in the same hold of the lock that found no request. If the lock were released in
        // between, a paste arriving then would count on a job that is about to finish.
        pasteJobQueued = false;
        return false;
    }

    request.kind = pasteRequest.kind;
    request.notes.swapWith (pasteRequest.notes);
    request.beat = pasteRequest.beat;
    request.pitch = pasteRequest.pitch;
    pasteRequest = {};
    return true;
}

void PatternData::abandonPasteJob()
{
    // Declared before the lock and so destroyed after it: the dropped notes are released once
    // pasteLock is free.
    PasteRequest dropped;
    const juce::ScopedLock sl (pasteLock);
    dropped.notes.swapWith (pasteRequest.notes);
    pasteRequest = {};
    pasteJobQueued = false;
}

bool PatternData::IsPasteQueued() const
{
    const juce::ScopedLock sl (pasteLock);
    // Stays true while a job applies a request it has already taken, when HasPendingPasteRequest
    // may be false.
    return pasteJobQueued;
}

bool PatternData::HasPendingPasteRequest() const
{
    const juce::ScopedLock sl (pasteLock);
    return pasteRequest.kind == 1;
}

int PatternData::GetPasteReferencePitch (const NoteList& pasted) const
{
    if (pasted.isEmpty())
        return -1;

    double earliest = pasted.getObjectPointerUnchecked (0)->GetStart();
    for (auto* note : pasted)
        earliest = juce::jmin (earliest, note->GetStart());

    // Starts from an extreme that a real pitch replaces. With 60 and 64 at the earliest beat and
    // 55 later, the result is 60, or 64 for a drum pattern; the 55 does not count.
    int basePitch = IsDrumPattern() ? -2147483647 : 2147483647;
    for (auto* note : pasted)
        if (IsNearlyEqual (note->GetStart(), earliest))
            basePitch = IsDrumPattern() ? juce::jmax (basePitch, note->GetSemitone()) : juce::jmin (basePitch, note->GetSemitone());
    return basePitch;
}

// Callers hold the server lock. The earliest note lands on beat and the reference pitch on pitch,
// and the rest keep their distances. With an earliest start of 2 and a reference of 60, pasting at
// beat 8 and pitch 72 puts a note from 3.5 and 64 at 9.5 and 76.
void PatternData::PasteNow (const NoteList& pasted, double beat, int pitch)
{
    DeselectAllNotes();
    if (pasted.isEmpty())
        return;

    double earliest = pasted.getObjectPointerUnchecked (0)->GetStart();
    for (auto* note : pasted)
        earliest = juce::jmin (earliest, note->GetStart());

    const int basePitch = GetPasteReferencePitch (pasted);
    for (auto* note : pasted)
    {
        NoteData::Ptr copy = new NoteData();
        copy->CopyValues (note);
        copy->Move (note->GetStart() - earliest + beat, true);
        // Both ends by the same offset: a note that ended where the next began still does,
        // where start plus length could reach an ulp into it (a load would then trim it).
        copy->SetEnd (note->GetEnd() - earliest + beat);
        copy->SetSemitone (pitch + note->GetSemitone() - basePitch);
        AddNoteObject (copy.get());
    }

    NotifyGui (DT_NOTE, DF_PASTE);
}

//==============================================================================
void PatternData::SetScaleLockActive (bool on)
{
    if (scaleLock == nullptr || scaleLock->IsActive() == on)
        return;

    scaleLock->SetActive (on);
    if (on)
        DeselectAllNotes();
    CountVisibleRows();
}

void PatternData::SetScaleLock (const ScaleLockSettings& lock)
{
    scaleLock->CopyFrom (lock);
    DeselectAllNotes();

    if (scaleLock->IsActive())
    {
        // Moves both bounds inwards to the nearest enabled rows: if 61 is off and 62 is on, a low
        // bound of 61 becomes 62.
        int low = lowNote, high = highNote;
        while (! IsRowEnabled (low) && low < high - 1)
            ++low;
        while (! IsRowEnabled (high) && low < high - 1)
            --high;

        // If the search squeezed the bounds together without finding a usable range, the visible
        // rows stay as they were.
        if (low < high - 1)
        {
            SetLowNote (low);
            SetHighNote (high);
        }
    }
    CountVisibleRows();
}

void PatternData::RemapNotesToScale (const ScaleLockSettings& newLock)
{
    // Needs two active locks that differ in key or mode; otherwise the notes and the current lock
    // are left alone.
    if (! newLock.IsActive() || ! scaleLock->IsActive()
        || (newLock.GetKey() == scaleLock->GetKey() && newLock.GetMode() == scaleLock->GetMode()))
        return;

    // Works on a gathered list, because the loop moves notes between rows, and walking the rows
    // directly could meet a moved note twice.
    NoteList all;
    notes->CollectAll (all);
    for (auto* note : all)
    {
        int pitch = newLock.MapKeyToScale (scaleLock->MapScaleToKey (note->GetSemitone()));

        // A note mapped past the keyboard stays, an octave nearer.
        while (pitch > 127)
            pitch -= 12;
        while (pitch < 0)
            pitch += 12;

        if (pitch == note->GetSemitone())
            continue;

        // Rows are kept by pitch, so the note leaves its old row before its semitone changes and
        // then joins the new one. This reference keeps it alive in between.
        NoteData::Ptr keep = note;
        notes->Remove (note);
        note->SetSemitone (pitch);
        notes->AddNote (note);
    }

    // Stored only now, since the mapping above reads the old lock for every note.
    SetScaleLock (newLock);
    UpdateNoteArrays (true);
}
