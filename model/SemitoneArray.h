#pragma once

#include "model/NoteArray.h"

class ScaleLockSettings;
class SwingPreset;

/** The notes of a MIDI or drum pattern: exactly 128 per-pitch `NoteArray`s (row i holds the
    notes whose semitone is i) and the current note, the one the single-note operations last
    added or selected. Every operation keeps each note's semitone equal to its row; rows or
    indices outside the array do nothing.

    No lock of its own: changed under the command server's lock, read by playback on the audio
    thread under the same lock. */
class SemitoneArray : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SemitoneArray>;

    static constexpr int numRows = 128;

    struct NoteBounds
    {
        double start = 2147483647.0, end = 0.0;
        int lowRow = 2147483647, highRow = -1;
    };

    SemitoneArray();
    ~SemitoneArray() override;

    NoteArray* GetRow (int row) const noexcept;
    NoteData* GetNote (int row, int i) const noexcept;
    int GetRowCount (int row) const noexcept;
    int GetNoteCount() const noexcept;
    bool IsEmpty() const noexcept;

    /** Sorted into its semitone's row (nothing outside 0..127), then made the current note and
        selected. */
    void AddNote (NoteData* note);
    NoteData::Ptr AddNewNote (int semitone, double start, double length);
    void Remove (NoteData* note);
    void RemoveAt (int row, int i);

    void SetCurrentNote (NoteData* note, bool select);
    void SelectNote (int row, int i, bool select);
    bool HasCurrentNote() const noexcept { return currentNote != nullptr; }
    NoteData* GetCurrentNote() const noexcept { return currentNote.get(); }

    /** Rows outside 0..127, and rows the lock disables, are skipped. */
    void SelectInRange (double from, double to, int lowRow, int highRow, const ScaleLockSettings* lock);
    void SelectAll (const ScaleLockSettings* lock);
    void DeselectAll();
    void RemoveSelected();
    void Clear();

    void CollectAll (NoteList& list) const;
    void CollectSelected (NoteList& list) const;
    NoteBounds GetNoteBounds() const noexcept;

    void MoveAll (double delta, double wrap);
    void QuantizeSelected (double grid, double strength);
    void SortAll();
    void ResolveSelectedOverlaps();
    void TrimOverlaps();
    void JoinSelected();
    void TruncateAt (double x);
    void ClearSoundingFlags() noexcept;
    void RemoveOverlapping (const NoteData* note);

    /** Message thread: room for count more notes in every row (NoteArray::PrepareRoom). */
    void PrepareRoom (int count);
    /** The most notes any row holds. */
    int GetLongestRowCount() const noexcept;
    /** AddNote without allocating or freeing: false, adding nothing, when the note's row has no
        prepared room left. A current note that only this array still held goes into dropped. */
    bool AddNoteInRoom (NoteData* note, std::vector<NoteData::Ptr>& dropped);
    /** NoteArray::RemoveOverlappingInPlace in the note's row. */
    bool RemoveOverlappingInPlace (const NoteData* note, std::vector<NoteData::Ptr>& removed,
                                   std::vector<NoteData::Ptr>& scratch);

    int FindIndexAt (int row, double x, bool& inside, int hint) const noexcept;
    NoteData* FindByUid (const juce::String& uidText, bool select);

    /** Moves the selected notes (or all) by steps (scale steps with a lock), all or nothing:
        when any would leave low..high no note changes. True when the move was made. */
    bool Transpose (int steps, bool allNotes, int low, int high, const ScaleLockSettings* lock);

    void SwapRows (int a, int b);
    /** Row from goes to row to and the rows between shift by one towards from. */
    void MoveRow (int from, int to);
    void RemoveRow (int row);
    void DuplicateRow (int row);

    /** Removes the notes of a row whose middle lies in from..to. */
    void RemoveInRange (int row, double from, double to);
    /** New notes of the length from from while below to, step apart; a step of 0 or less adds
        nothing. */
    void FillRow (int row, double from, double to, double length, double step);
    /** Copies the window from..to to destination, clearing the destination window first. */
    void CopyRange (double from, double to, double destination);

    /** Sets every note's swing offset from the preset (none clears them) and shortens a note
        that would still sound when its swung successor begins. */
    void ApplySwing (const SwingPreset* preset, double offset);

    void CopyFrom (const SemitoneArray& other);

    /** Nothing for an empty array; verbose: one "note" per note into the element; else one
        "notes" child holding the compact block. */
    void WriteXml (juce::XmlElement& element, bool verbose) const;

    /** The notes of a "notes" element: only the whole records the text holds, at most "count";
        a record with a non-finite start or end is skipped. */
    static NoteList ReadCompactNotes (const juce::XmlElement& notesElement);

    /** Rows sorted and every note's semitone equal to its row. */
    bool IsConsistent() const noexcept;

private:
    juce::ReferenceCountedArray<NoteArray> rows;
    NoteData::Ptr currentNote;

    JUCE_DECLARE_NON_COPYABLE (SemitoneArray)
};
