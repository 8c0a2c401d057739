#pragma once

#include "model/NoteData.h"

#include <vector>

class XmlChildAppender;

/** Counted notes, as collected from and handed to note arrays. */
using NoteList = juce::ReferenceCountedArray<NoteData>;

/** The notes of one pitch, kept ordered by start (then by each note's fixed order key) by every
    operation that ends with a sort or a sorted insert. Playback finds its notes with a per-pitch
    hint and a binary search (`CollectInRange`).

    No lock of its own: changed under the command server's lock, read by playback on the audio
    thread under the same lock. `FindIndexAt`, `FindIndexAtFrom` and `CollectInRange` allocate
    nothing (a collecting list needs room for its notes beforehand). */
class NoteArray : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NoteArray>;

    NoteArray();
    ~NoteArray() override;

    int GetCount() const noexcept { return notes.size(); }
    NoteData* GetNote (int i) const noexcept { return notes.getObjectPointer (i); }
    NoteData* GetFirst() const noexcept { return notes.getObjectPointer (0); }
    const NoteList& GetNotes() const noexcept { return notes; }

    /** At the end, without sorting (building copies and snapshots). */
    void Append (NoteData* note);
    /** After every note that sorts equal or lower. */
    void AddSorted (NoteData* note);
    /** Binary search under the sort order (a scan when the list is out of order); -1 when absent. */
    int IndexOf (const NoteData* note) const noexcept;
    void Remove (const NoteData* note);
    void RemoveAt (int i);
    void Clear();
    void Sort();
    bool IsSorted() const noexcept;

    void AppendCopiesOf (const NoteList& list);
    void ClearSoundingFlags() noexcept;

    /** Every note by delta; one that starts below 0 while wrap > 0 moves by wrap once more. */
    void MoveAll (double delta, double wrap);
    void QuantizeSelected (double grid, double strength);

    /** Makes the note at i the only note in its stretch of the row: notes inside it go, a note
        around it is split, partly covered neighbours are shortened. */
    void ResolveOverlaps (int i);
    void ResolveSelectedOverlaps();
    /** Each note ends before the next starts; of two notes with equal starts the later goes. */
    void TrimOverlaps();
    void RemoveOverlapping (const NoteData* note);

    /** Message thread: room for count more notes, which AddSortedInRoom then adds without
        allocating. Any removal other than RemoveOverlappingInPlace uses the room up. */
    void PrepareRoom (int count);
    /** AddSorted within the prepared room; false, adding nothing, when there is none left. */
    bool AddSortedInRoom (NoteData* note);
    /** RemoveOverlapping without allocating or freeing: the removed notes go into removed, and
        scratch (with room for the notes kept) is used on the way. False, changing nothing, when
        either list lacks the room. */
    bool RemoveOverlappingInPlace (const NoteData* note, std::vector<NoteData::Ptr>& removed,
                                   std::vector<NoteData::Ptr>& scratch);
    /** The indices around i whose notes reach into the note at i. */
    std::pair<int, int> FindOverlapRange (int i) const noexcept;
    /** The first selected note takes the span up to the last selected one; the notes between go. */
    void JoinSelected();

    /** Selects the notes that touch from..to; the first selected note of the list, or null. */
    NoteData* SelectInRange (double from, double to);
    void DeselectAll() noexcept;
    NoteData* FindByUid (const juce::String& uidText) const;
    /** Notes from x on go; a note reaching x ends just before it. */
    void TruncateAt (double x);
    /** The selected notes that are not held. */
    void RemoveSelected();
    void SetSemitoneOfAll (int n) noexcept;

    /** The index of the note at x, or of the note after the gap x lies in (inside false); -1 for
        an empty list or when every note has ended by x. */
    int FindIndexAt (double x, bool& inside) const noexcept;
    int FindIndexAt (double x) const noexcept { bool inside; return FindIndexAt (x, inside); }
    /** Tries the hint and the next index first. */
    int FindIndexAtFrom (double x, int hint, bool& inside) const noexcept;

    /** Appends the notes that sound within from..to, starting at the hint, which the caller keeps
        per pitch between blocks and which advances to the last note appended. */
    void CollectInRange (double from, double to, int& hint, NoteList& list) const noexcept;

    /** One 24-byte record per note (see SemitoneArray::WriteXml). */
    void WriteCompact (juce::MemoryOutputStream& stream) const;
    /** One "note" element per note, made through the element's appender. */
    void WriteVerbose (XmlChildAppender& element) const;

    static void WriteCompactRecord (const NoteData& note, juce::uint8* record) noexcept;

private:
    bool isAt (int k, double x, bool& inside) const noexcept;
    void eraseAt (int i);

    NoteList notes;
    int room = 0;   // the count up to which adding is known not to allocate

    JUCE_DECLARE_NON_COPYABLE (NoteArray)
};
