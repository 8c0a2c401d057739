/*
 * Keeps a pattern's notes in 128 rows, one per pitch, and forwards most whole-pattern edits to the
 * rows one by one. Work that crosses rows is done here: transposing, reordering rows, copying a
 * time window, selection under a scale lock, and the XML form. Notes enter through AddNote or
 * AddNoteInRoom, which pick the row from the note's semitone and then make the note current, while
 * the row operations relabel the notes of the rows they shift. The current note is a counted
 * reference of its own, so it can outlive its place in a row, and bulk removals drop it.
 * IsConsistent checks the order and the pitch labels that the other methods rely on.
 */
#include "model/SemitoneArray.h"

#include "app/NumericHelpers.h"
#include "app/XmlChildAppender.h"
#include "app/XmlFileHelpers.h"
#include "model/ContentXmlNames.h"
#include "model/RecordBlockReader.h"
#include "model/ScaleLockSettings.h"
#include "model/SwingPreset.h"

#include <cmath>

namespace
{
// Two 8-byte doubles, start and end, followed by one 8-byte packed word: 8 + 8 + 8 = 24.
constexpr int compactRecordSize = 24;

// True for 0..127. Public calls that take a row pass through this test, directly or by GetRow,
// before the unchecked row access.
bool isRow (int row) noexcept { return juce::isPositiveAndBelow (row, SemitoneArray::numRows); }
} // namespace

// The 128 rows exist from the start, empty or not. Row edits put the count back to 128 before they
// return, so a row number that passes isRow can be fetched unchecked.
SemitoneArray::SemitoneArray()
{
    rows.ensureStorageAllocated (numRows);
    for (int i = 0; i < numRows; ++i)
        rows.add (new NoteArray());
}

SemitoneArray::~SemitoneArray() = default;

NoteArray* SemitoneArray::GetRow (int row) const noexcept
{
    return isRow (row) ? rows.getObjectPointerUnchecked (row) : nullptr;
}

// Null for a row outside 0..127; the index is left to the row to judge.
NoteData* SemitoneArray::GetNote (int row, int i) const noexcept
{
    auto* r = GetRow (row);
    return r != nullptr ? r->GetNote (i) : nullptr;
}

int SemitoneArray::GetRowCount (int row) const noexcept
{
    auto* r = GetRow (row);
    return r != nullptr ? r->GetCount() : 0;
}

int SemitoneArray::GetNoteCount() const noexcept
{
    int total = 0;
    for (auto* row : rows)
        total += row->GetCount();
    return total;
}

bool SemitoneArray::IsEmpty() const noexcept
{
    for (auto* row : rows)
        if (row->GetCount() > 0)
            return false;
    return true;
}

// The semitone must be set before the call, since it alone decides the row. Notes selected earlier
// stay selected; only the current note is replaced.
void SemitoneArray::AddNote (NoteData* note)
{
    if (note == nullptr || ! isRow (note->GetSemitone()))
        return;

    rows.getObjectPointerUnchecked (note->GetSemitone())->AddSorted (note);
    SetCurrentNote (note, true);
}

// The semitone, start and length are set before AddNote, because the row sorts the note in as it
// stands at that moment. The note is returned even when AddNote finds no row for it, so a non-null
// result does not prove that it was added.
NoteData::Ptr SemitoneArray::AddNewNote (int semitone, double start, double length)
{
    NoteData::Ptr note = new NoteData();
    note->SetSemitone (semitone);
    note->SetVelocity (127);
    note->Move (start, true);
    note->SetLength (length);
    AddNote (note.get());
    return note;
}

void SemitoneArray::Remove (NoteData* note)
{
    if (note != nullptr)
        if (auto* row = GetRow (note->GetSemitone()))
            row->Remove (note);
}

// The current note is forgotten whichever note goes, even when the row does not exist.
void SemitoneArray::RemoveAt (int row, int i)
{
    if (auto* r = GetRow (row))
        r->RemoveAt (i);
    currentNote = nullptr;
}

// With select false only the note's flag is cleared and the current note stays. A null note with
// select true leaves no current note.
void SemitoneArray::SetCurrentNote (NoteData* note, bool select)
{
    if (select)
        currentNote = note;
    if (note != nullptr)
        note->SetSelected (select);
}

// The current note is cleared first, so a missing note, or select false, ends with none.
void SemitoneArray::SelectNote (int row, int i, bool select)
{
    currentNote = nullptr;
    if (auto* note = GetNote (row, i))
        SetCurrentNote (note, select);
}

void SemitoneArray::SelectInRange (double from, double to, int lowRow, int highRow, const ScaleLockSettings* lock)
{
    for (int row = juce::jmax (0, lowRow); row <= juce::jmin (numRows - 1, highRow); ++row)
    {
        if (lock != nullptr && ! lock->IsInScale (row))
            continue;

        auto* first = rows.getObjectPointerUnchecked (row)->SelectInRange (from, to);
        // The current note moves to the earliest start among the rows' results. On a tie the
        // later, higher row wins, and a current note from before the call stays if it starts
        // earlier than the notes found.
        if (first != nullptr && (currentNote == nullptr || first->GetStart() <= currentNote->GetStart()))
            currentNote = first;
    }
}

// Notes in rows the lock excludes are actively deselected, not just passed over. The first allowed
// note is taken in row order, so it belongs to the lowest pitch and need not be the earliest in
// time; it becomes current only if there was no current note.
void SemitoneArray::SelectAll (const ScaleLockSettings* lock)
{
    NoteData* firstSelected = nullptr;
    for (int row = 0; row < numRows; ++row)
    {
        const bool allowed = lock == nullptr || lock->IsInScale (row);
        for (auto* note : rows.getObjectPointerUnchecked (row)->GetNotes())
        {
            note->SetSelected (allowed);
            if (allowed && firstSelected == nullptr)
                firstSelected = note;
        }
    }

    if (currentNote == nullptr)
        currentNote = firstSelected;
}

void SemitoneArray::DeselectAll()
{
    for (auto* row : rows)
        row->DeselectAll();
    currentNote = nullptr;
}

void SemitoneArray::RemoveSelected()
{
    currentNote = nullptr;
    for (auto* row : rows)
        row->RemoveSelected();
}

void SemitoneArray::Clear()
{
    for (auto* row : rows)
        row->Clear();
    currentNote = nullptr;
}

void SemitoneArray::CollectAll (NoteList& list) const
{
    for (auto* row : rows)
        list.addArray (row->GetNotes());
}

// Notes come out by row from low to high, so the list is not in time order across pitches.
void SemitoneArray::CollectSelected (NoteList& list) const
{
    for (auto* row : rows)
        for (auto* note : row->GetNotes())
            if (note->IsSelected())
                list.add (note);
}

// For an array without notes the defaults remain: a huge start, an end of 0 and highRow -1, which
// callers can test. Otherwise the first note of each filled row supplies a start and its last note
// an end, which relies on the rows being sorted.
SemitoneArray::NoteBounds SemitoneArray::GetNoteBounds() const noexcept
{
    NoteBounds bounds;
    for (int row = 0; row < numRows; ++row)
    {
        const auto& notes = rows.getObjectPointerUnchecked (row)->GetNotes();
        if (notes.isEmpty())
            continue;

        bounds.start = juce::jmin (bounds.start, notes.getObjectPointerUnchecked (0)->GetStart());
        bounds.end = juce::jmax (bounds.end, notes.getObjectPointerUnchecked (notes.size() - 1)->GetEnd());
        bounds.lowRow = juce::jmin (bounds.lowRow, row);
        bounds.highRow = juce::jmax (bounds.highRow, row);
    }
    return bounds;
}

void SemitoneArray::MoveAll (double delta, double wrap)            { for (auto* row : rows) row->MoveAll (delta, wrap); }
void SemitoneArray::QuantizeSelected (double grid, double strength) { for (auto* row : rows) row->QuantizeSelected (grid, strength); }
void SemitoneArray::SortAll()                                       { for (auto* row : rows) row->Sort(); }
// Rows are treated separately, so notes of different pitch never affect one another here.
void SemitoneArray::ResolveSelectedOverlaps()                       { for (auto* row : rows) row->ResolveSelectedOverlaps(); }
void SemitoneArray::TrimOverlaps()                                  { for (auto* row : rows) row->TrimOverlaps(); }
void SemitoneArray::JoinSelected()                                  { for (auto* row : rows) row->JoinSelected(); }
void SemitoneArray::TruncateAt (double x)                           { for (auto* row : rows) row->TruncateAt (x); }
void SemitoneArray::ClearSoundingFlags() noexcept                   { for (auto* row : rows) row->ClearSoundingFlags(); }

void SemitoneArray::RemoveOverlapping (const NoteData* note)
{
    if (note != nullptr)
        if (auto* row = GetRow (note->GetSemitone()))
            row->RemoveOverlapping (note);
}

void SemitoneArray::PrepareRoom (int count)
{
    for (auto* row : rows)
        row->PrepareRoom (count);
}

int SemitoneArray::GetLongestRowCount() const noexcept
{
    int longest = 0;
    for (auto* row : rows)
        longest = juce::jmax (longest, row->GetCount());
    return longest;
}

bool SemitoneArray::AddNoteInRoom (NoteData* note, std::vector<NoteData::Ptr>& dropped)
{
    if (note == nullptr || ! isRow (note->GetSemitone()))
        return false;

    // A count of 1 means that no row holds the current note any more, so replacing it below would
    // delete it on this thread. It is handed to dropped instead, for the caller to release later.
    const bool lastHolder = currentNote != nullptr && currentNote->getReferenceCount() == 1;
    // Checked before the row is touched, so a refusal changes nothing. The spare capacity is what
    // keeps push_back below from allocating.
    if (lastHolder && dropped.size() >= dropped.capacity())
        return false;
    if (! rows.getObjectPointerUnchecked (note->GetSemitone())->AddSortedInRoom (note))
        return false;
    if (lastHolder)
        dropped.push_back (currentNote);
    SetCurrentNote (note, true);
    return true;
}

bool SemitoneArray::RemoveOverlappingInPlace (const NoteData* note, std::vector<NoteData::Ptr>& removed,
                                              std::vector<NoteData::Ptr>& scratch)
{
    auto* row = note != nullptr ? GetRow (note->GetSemitone()) : nullptr;
    // A null note or one without a row counts as success, since there is nothing to remove; false
    // comes only from the row.
    return row == nullptr || row->RemoveOverlappingInPlace (note, removed, scratch);
}

int SemitoneArray::FindIndexAt (int row, double x, bool& inside, int hint) const noexcept
{
    // Set before the row is checked, so the caller gets a defined value together with -1 for a row
    // outside the array.
    inside = false;
    auto* r = GetRow (row);
    return r != nullptr ? r->FindIndexAtFrom (x, hint, inside) : -1;
}

// Searches from the lowest row up and stops at the first match. Selecting the match leaves other
// selected notes as they are.
NoteData* SemitoneArray::FindByUid (const juce::String& uidText, bool select)
{
    for (auto* row : rows)
        if (auto* note = row->FindByUid (uidText))
        {
            if (select)
                SetCurrentNote (note, true);
            return note;
        }
    return nullptr;
}

bool SemitoneArray::Transpose (int steps, bool allNotes, int low, int high, const ScaleLockSettings* lock)
{
    const auto newPitch = [&] (const NoteData& note)
    {
        return lock != nullptr ? lock->TransposeInScale (note.GetSemitone(), steps) : note.GetSemitone() + steps;
    };

    // A first pass that only tests the targets. One note outside low..high ends the call before
    // anything has changed, which makes the move all or nothing.
    for (auto* row : rows)
        for (auto* note : row->GetNotes())
            if (allNotes || note->IsSelected())
            {
                const int p = newPitch (*note);
                if (p < low || p > high)
                    return false;
            }

    // Moved notes wait here until the rows have been walked. Put straight into its new row, a note
    // going from 60 to 61 would be met again at row 61 and moved twice.
    NoteList moved;
    for (int r = 0; r < numRows; ++r)
    {
        auto* row = rows.getObjectPointerUnchecked (r);
        // Backwards, because RemoveAt shifts the later notes down by one and a forward walk would
        // skip some.
        for (int i = row->GetCount(); --i >= 0;)
        {
            auto* note = row->GetNote (i);
            if (! (allNotes || note->IsSelected()))
                continue;

            const int p = juce::jlimit (low, high, newPitch (*note));
            if (p == note->GetSemitone())
                continue;

            note->SetSemitone (p);
            // Added to the list before the row lets go of it, so the note keeps a holder in
            // between.
            moved.add (note);
            row->RemoveAt (i);
        }
    }

    for (auto* note : moved)
        if (auto* row = GetRow (note->GetSemitone()))
            row->AddSorted (note);

    return true;
}

void SemitoneArray::SwapRows (int a, int b)
{
    if (! isRow (a) || ! isRow (b) || a == b)
        return;

    // Whole rows change places, so the notes must then be given the semitone of their new row. The
    // order in time within a row is unaffected.
    rows.swap (a, b);
    rows.getObjectPointerUnchecked (a)->SetSemitoneOfAll (a);
    rows.getObjectPointerUnchecked (b)->SetSemitoneOfAll (b);
}

void SemitoneArray::MoveRow (int from, int to)
{
    if (! isRow (from) || ! isRow (to) || from == to)
        return;

    rows.move (from, to);
    // Only the rows between the two ends have shifted. Moving row 3 to 6 brings old rows 4, 5 and
    // 6 to 3, 4 and 5, so rows 3 to 6 are relabelled.
    for (int r = juce::jmin (from, to); r <= juce::jmax (from, to); ++r)
        rows.getObjectPointerUnchecked (r)->SetSemitoneOfAll (r);
}

void SemitoneArray::RemoveRow (int row)
{
    if (! isRow (row))
        return;

    rows.remove (row);
    // The rows above have dropped by one, so an empty row at the top restores the count of 128.
    rows.add (new NoteArray());
    for (int r = row; r < numRows; ++r)
        rows.getObjectPointerUnchecked (r)->SetSemitoneOfAll (r);
}

void SemitoneArray::DuplicateRow (int row)
{
    if (! isRow (row))
        return;

    NoteArray::Ptr copy = new NoteArray();
    copy->AppendCopiesOf (rows.getObjectPointerUnchecked (row)->GetNotes());
    // Duplicating row 60 puts the copy at 61 and moves old row 61 to 62. For row 127 the copy
    // lands at index 128 and is itself the row removed next, so nothing changes.
    rows.insert (row + 1, copy.get());
    rows.removeLast(); // the top row leaves the array
    for (int r = row + 1; r < numRows; ++r)
        rows.getObjectPointerUnchecked (r)->SetSemitoneOfAll (r);
}

void SemitoneArray::RemoveInRange (int row, double from, double to)
{
    auto* r = GetRow (row);
    if (r == nullptr)
        return;

    const int i = r->FindIndexAt (from);
    if (i < 0)
        return;

    // The index is not advanced, because RemoveAt brings the next note to the same place. The run
    // ends at the first note that meets neither condition.
    while (i < r->GetCount())
    {
        const auto* note = r->GetNote (i);
        const double m = note->GetMidpoint();
        // The middle decides, not the start: with a window of 4 to 8, a middle of 4.5 is inside
        // and one of 8 is not. The lower edge allows for rounding, the upper edge is strict.
        const bool inWindow = IsLessOrNearlyEqual (from, m) && m < to;
        // A window that begins at 0 also takes notes starting at or before 0, wherever their
        // middle lies.
        const bool atStart = from == 0.0 && IsLessOrNearlyEqual (note->GetStart(), 0.0);
        if (! (inWindow || atStart))
            break;
        r->RemoveAt (i);
    }
}

void SemitoneArray::FillRow (int row, double from, double to, double length, double step)
{
    // Written as a negated comparison so that a NaN step is refused too. An infinite end would
    // keep the loop below from finishing.
    if (! isRow (row) || ! (step > 0.0) || ! std::isfinite (step) || ! std::isfinite (from) || ! std::isfinite (to))
        return;

    while (from < to)
    {
        AddNewNote (row, from, length);
        const double next = from + step;
        // Near 1e17 a step of 1 is lost to rounding, so next equals from and the loop would never
        // end.
        if (next <= from)
            break; // a step too small to advance from here
        from = next;
    }
}

void SemitoneArray::CopyRange (double from, double to, double destination)
{
    // Testing the difference covers both ends at once: an infinite or NaN from or to makes it
    // infinite or NaN.
    if (! (to - from > 0.0) || ! std::isfinite (to - from) || ! std::isfinite (destination))
        return;

    for (int row = 0; row < numRows; ++row)
    {
        RemoveInRange (row, destination, destination + to - from);

        auto* r = rows.getObjectPointerUnchecked (row);
        const int first = r->FindIndexAt (from);
        if (first < 0)
            continue;

        // Taken first, so copies landing inside the source window are not copied again.
        NoteList sources;
        for (int i = first; i < r->GetCount() && r->GetNote (i)->GetStart() < to; ++i)
            sources.add (r->GetNote (i));

        for (auto* source : sources)
        {
            NoteData::Ptr copy = new NoteData (*source);
            // Keeps the distance from the window's start: with from 4 and destination 16, a note
            // at 5 lands at 5 - 4 + 16 = 17.
            copy->Move (source->GetStart() - from + destination, true);
            AddNote (copy.get());
        }
    }
}

// Call it again after notes or the preset change, since the offsets are stored in the notes. A
// note without a matching preset point gets a swing of 0.
void SemitoneArray::ApplySwing (const SwingPreset* preset, double offset)
{
    for (auto* row : rows)
    {
        const auto& notes = row->GetNotes();
        for (int j = 0; j < notes.size(); ++j)
        {
            auto* note = notes.getObjectPointerUnchecked (j);
            double swing = 0.0;
            if (preset != nullptr)
                if (auto* point = preset->FindPoint (note->GetStart() + offset))
                    swing = point->offset * preset->GetStrength();

            note->SetSwingOffset (swing);
            note->SetEndAdjustment (0.0);

            // Without a preset nothing is swung, so nothing is shortened either.
            if (j > 0 && preset != nullptr)
            {
                auto* previous = notes.getObjectPointerUnchecked (j - 1);
                // The adjustment is negative: if the previous note ends at 4.0 and the limit is
                // 3.75, it becomes -0.25. Rows are walked in time order, so only direct neighbours
                // are compared.
                if (note->GetStartLimitedEnd() < previous->GetEnd())
                    previous->SetEndAdjustment (note->GetStartLimitedEnd() - previous->GetEnd());
            }
        }
    }
}

void SemitoneArray::CopyFrom (const SemitoneArray& other)
{
    if (&other == this)
        return;

    // The new rows are built aside and swapped in whole. The old ones end up in this local array
    // and are released when the method returns.
    juce::ReferenceCountedArray<NoteArray> copies;
    copies.ensureStorageAllocated (numRows);
    for (auto* row : other.rows)
    {
        NoteArray::Ptr copy = new NoteArray();
        copy->AppendCopiesOf (row->GetNotes());
        copies.add (copy.get());
    }

    rows.swapWith (copies);
    // It belonged to the replaced rows, and the copies have no current note of their own.
    currentNote = nullptr;
}

void SemitoneArray::WriteXml (juce::XmlElement& element, bool verbose) const
{
    if (IsEmpty())
        return;

    if (verbose)
    {
        XmlChildAppender notes (element);
        for (auto* row : rows)
            row->WriteVerbose (notes);
        return;
    }

    juce::MemoryOutputStream stream;
    // Rows are written from low to high into one block, so the notes carry no row marker; the
    // reader gets the pitch from the record itself.
    for (auto* row : rows)
        row->WriteCompact (stream);

    auto* child = element.createNewChildElement (ContentXml::notes);
    child->setAttribute (ContentXml::count, GetNoteCount());
    child->addTextElement (EncodeRecordBlock (stream.getMemoryBlock()));
}

NoteList SemitoneArray::ReadCompactNotes (const juce::XmlElement& notesElement)
{
    NoteList result;
    // Without a usable count nothing is read, even if the element holds text.
    const int count = GetIntAttributeSafely (notesElement, ContentXml::count, 0);
    if (count <= 0)
        return result;

    RecordBlockReader reader (RecordBlockReader::GetBlockText (notesElement), compactRecordSize, count);
    juce::uint8 record[compactRecordSize];

    while (reader.ReadNext (record))
    {
        const double start = RecordBlockReader::ReadDouble (record);
        const double end = RecordBlockReader::ReadDouble (record + 8);
        if (! std::isfinite (start) || ! std::isfinite (end))
            continue;

        // The low seven bits are the velocity and bits 8 to 14 the semitone: 0x3CE4 gives 100 and
        // 60. The masks hold both to 0..127, so a semitone read here has a row. The top bit of
        // byte 16 is the active flag.
        const auto packed = RecordBlockReader::ReadInt64 (record + 16);
        NoteData::Ptr note = new NoteData();
        note->Move (start, true);
        note->SetEnd (end);
        note->SetVelocity ((int) (packed & 0x7f));
        note->SetActive ((record[16] & 0x80) != 0);
        note->SetSemitone ((int) ((packed >> 8) & 0x7f));
        result.add (note.get());
    }

    return result;
}

// Read-only check of the row count, the sorting and the match between semitone and row; the first
// mismatch ends it.
bool SemitoneArray::IsConsistent() const noexcept
{
    if (rows.size() != numRows)
        return false;

    for (int r = 0; r < numRows; ++r)
    {
        auto* row = rows.getObjectPointerUnchecked (r);
        if (! row->IsSorted())
            return false;
        for (auto* note : row->GetNotes())
            if (note->GetSemitone() != r)
                return false;
    }
    return true;
}
