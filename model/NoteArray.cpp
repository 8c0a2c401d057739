/*
 * Keeps one row of notes in order and edits, searches and writes it. Sorting, sorted insertion and
 * the index search all rest on NoteData::IsBefore, so they agree on where a note belongs. The
 * overlap edits build on IndexOf and FindOverlapRange and shorten notes by a tiny gap. Playback
 * goes from CollectInRange through the hinted lookup to the binary search. Adding without
 * allocation needs PrepareRoom first, and most removals cancel that room.
 */
#include "model/NoteArray.h"

#include "app/NumericHelpers.h"
#include "app/XmlChildAppender.h"
#include "model/ContentXmlNames.h"
#include "model/RecordBlockReader.h"

#include <algorithm>

namespace
{
// Left between a shortened note and its neighbour, so that the two no longer share a point in
// time.
constexpr double gapBeats = 0.000001;

bool lessOrNear (double a, double b) noexcept { return IsLessOrNearlyEqual (a, b); }

struct NoteOrder
{
    // Asks IsBefore both ways, so that Sort gives the same order that AddSorted and IsSorted go
    // by.
    static int compareElements (const NoteData* a, const NoteData* b) noexcept
    {
        if (NoteData::IsBefore (*a, *b)) return -1;
        if (NoteData::IsBefore (*b, *a)) return 1;
        return 0;
    }
};
} // namespace

NoteArray::NoteArray() = default;
NoteArray::~NoteArray() = default;

void NoteArray::Append (NoteData* note)
{
    if (note != nullptr)
        notes.add (note);
}

void NoteArray::AddSorted (NoteData* note)
{
    if (note == nullptr)
        return;

    // Upper bound: after every note that does not sort after the new one.
    int lo = 0, hi = notes.size();
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (NoteData::IsBefore (*note, *notes.getObjectPointerUnchecked (mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    notes.insert (lo, note);
}

int NoteArray::IndexOf (const NoteData* note) const noexcept
{
    if (note == nullptr)
        return -1;

    // Lower bound: the first note that does not sort before the wanted one. The pointer is then
    // compared, since a different note may stand there.
    int lo = 0, hi = notes.size();
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (NoteData::IsBefore (*notes.getObjectPointerUnchecked (mid), *note))
            lo = mid + 1;
        else
            hi = mid;
    }

    if (lo < notes.size() && notes.getObjectPointerUnchecked (lo) == note)
        return lo;

    // Between an edit and the next sort the list may be out of order.
    return notes.indexOf (note);
}

void NoteArray::Remove (const NoteData* note)
{
    const int i = IndexOf (note);
    if (i >= 0)
        eraseAt (i);
}

void NoteArray::RemoveAt (int i)
{
    if (juce::isPositiveAndBelow (i, notes.size()))
        eraseAt (i);
}

// Every single removal goes through here, so that AddSortedInRoom refuses until PrepareRoom is
// called again.
void NoteArray::eraseAt (int i)
{
    notes.remove (i);
    room = 0;   // the storage may have shrunk
}

void NoteArray::PrepareRoom (int count)
{
    notes.ensureStorageAllocated (notes.size() + count);
    // A total, not a remainder: with 10 notes and a count of 4, adding works until the list holds
    // 14.
    room = notes.size() + count;
}

bool NoteArray::AddSortedInRoom (NoteData* note)
{
    if (note == nullptr || notes.size() >= room)
        return false;
    AddSorted (note);
    return true;
}

// An absent note or one without overlaps counts as success. Both capacities are checked before
// anything changes, so a refusal leaves the list as it was.
bool NoteArray::RemoveOverlappingInPlace (const NoteData* note, std::vector<NoteData::Ptr>& removed,
                                          std::vector<NoteData::Ptr>& scratch)
{
    const int i = IndexOf (note);
    if (i < 0)
        return true;

    const auto [lo, hi] = FindOverlapRange (i);
    // The range includes i itself, so the difference is the number of other notes: 2 to 5 means
    // three to remove.
    const int count = hi - lo;
    if (count == 0)
        return true;
    // Removed is appended to, so only its free capacity counts; scratch is emptied first, so its
    // whole capacity does.
    if (removed.capacity() - removed.size() < (size_t) count || scratch.capacity() < (size_t) (notes.size() - count))
        return false;

    // The removed notes live on in the list until the message thread lets them go; the kept ones
    // go back into the same storage, which a removal would have shrunk.
    scratch.clear();
    for (int j = 0; j < notes.size(); ++j)
    {
        auto* n = notes.getObjectPointerUnchecked (j);
        if (j < lo || j > hi || j == i)
            scratch.emplace_back (n);
        else
            removed.emplace_back (n);
    }
    // Keeps the storage, so the prepared room stays valid. Each note is still referenced by
    // scratch or removed, so none is deleted here.
    notes.clearQuick();
    for (auto& kept : scratch)
        notes.add (kept.get());
    scratch.clear();
    return true;
}

void NoteArray::Clear()
{
    notes.clear();
    room = 0;
}

void NoteArray::Sort()
{
    NoteOrder order;
    notes.sort (order, false); // the order key makes the order total
}

bool NoteArray::IsSorted() const noexcept
{
    for (int i = 1; i < notes.size(); ++i)
        if (NoteData::IsBefore (*notes.getObjectPointerUnchecked (i), *notes.getObjectPointerUnchecked (i - 1)))
            return false;
    return true;
}

void NoteArray::AppendCopiesOf (const NoteList& list)
{
    for (auto* note : list)
        if (note != nullptr)
            notes.add (new NoteData (*note));
}

void NoteArray::ClearSoundingFlags() noexcept
{
    for (auto* note : notes)
        note->SetSounding (false);
}

// A shift by one delta keeps the order; only a wrap can break it. With delta -1 and wrap 8, a note
// at 0.5 goes to -0.5 and then to 7.5, behind notes it used to precede.
void NoteArray::MoveAll (double delta, double wrap)
{
    bool wrapped = false;
    for (auto* note : notes)
    {
        note->Move (delta, false);
        if (note->GetStart() < 0.0 && wrap > 0.0)
        {
            note->Move (wrap, false);
            wrapped = true;
        }
    }

    if (wrapped)
        Sort();
}

// Starts may change places here and no sort follows, so the order holds again only after Sort.
void NoteArray::QuantizeSelected (double grid, double strength)
{
    for (auto* note : notes)
        if (note->IsSelected())
            note->Quantize (grid, strength);
}

// Walks outwards from i and stops on each side at the first neighbour that does not overlap. The
// comparisons are strict: a note ending exactly where the other starts is left out. An index
// outside the list gives an empty range.
std::pair<int, int> NoteArray::FindOverlapRange (int i) const noexcept
{
    if (! juce::isPositiveAndBelow (i, notes.size()))
        return { i, i };

    const auto* p = notes.getObjectPointerUnchecked (i);
    int lo = i, hi = i;
    while (lo > 0 && p->GetStart() < notes.getObjectPointerUnchecked (lo - 1)->GetEnd())
        --lo;
    while (hi + 1 < notes.size() && notes.getObjectPointerUnchecked (hi + 1)->GetStart() < p->GetEnd())
        ++hi;
    return { lo, hi };
}

void NoteArray::ResolveOverlaps (int i)
{
    if (! juce::isPositiveAndBelow (i, notes.size()))
        return;

    // Counted pointers keep p and q alive while the list drops or inserts notes.
    NoteData::Ptr p = notes.getObjectPointerUnchecked (i);
    auto [lo, hi] = FindOverlapRange (i);

    for (int j = lo; j <= hi && j < notes.size(); ++j)
    {
        NoteData::Ptr q = notes.getObjectPointerUnchecked (j);
        if (q == p)
            continue;

        // The order of the cases matters: a note with the same span as p satisfies this test and
        // the next, and is removed instead of split.
        if (lessOrNear (p->GetStart(), q->GetStart()) && lessOrNear (q->GetEnd(), p->GetEnd()))
        {
            eraseAt (j);
            // The notes behind moved down by one, so both the end and the position step back to
            // avoid skipping one.
            --hi;
            --j;
        }
        else if (lessOrNear (q->GetStart(), p->GetStart()) && lessOrNear (p->GetEnd(), q->GetEnd()))
        {
            // A split: with p at 1..2 and q at 0..4, q becomes 0..0.999999 and its copy r
            // 2.000001..4.
            NoteData::Ptr r = new NoteData (*q);
            q->SetEnd (p->GetStart() - gapBeats);
            r->SetStart (p->GetEnd() + gapBeats);

            // A piece that the minimum length pulls back over p would be split again forever.
            if (r->GetStart() > p->GetStart())
            {
                AddSorted (r.get());
                // The insertion pushes later notes up by one, so the end moves along to still
                // reach the last of them.
                if (IndexOf (r.get()) <= hi)
                    ++hi;
            }
        }
        else if (lessOrNear (p->GetStart(), q->GetEnd()) && lessOrNear (q->GetEnd(), p->GetEnd()))
        {
            // Only the tail of q lies in p: q at 0..1.5 against p at 1..2 ends at 0.999999.
            q->SetEnd (p->GetStart() - gapBeats);
        }
        else if (lessOrNear (p->GetStart(), q->GetStart()) && lessOrNear (q->GetStart(), p->GetEnd()))
        {
            // Only the head of q lies in p: q at 1.5..3 against p at 1..2 starts at 2.000001. Its
            // start is taken from p's end before p itself is shortened to 1.999999.
            q->SetStart (p->GetEnd() + gapBeats);
            p->SetEnd (p->GetEnd() - gapBeats);
        }
    }
}

void NoteArray::ResolveSelectedOverlaps()
{
    for (int i = 0; i < notes.size(); ++i)
        if (notes.getObjectPointerUnchecked (i)->IsSelected())
            ResolveOverlaps (i);
}

void NoteArray::TrimOverlaps()
{
    for (int i = 0; i + 1 < notes.size();)
    {
        auto* current = notes.getObjectPointerUnchecked (i);
        auto* next = notes.getObjectPointerUnchecked (i + 1);

        if (IsNearlyEqual (current->GetStart(), next->GetStart()))
        {
            // The index stays, so the same note is compared with its new neighbour.
            eraseAt (i + 1);
            continue;
        }
        // A note that ends where the next one starts does not overlap it (the playback ends one
        // before it starts the other): trimmed, it would come back shorter from every load.
        if (next->GetStart() < current->GetEnd() && ! IsNearlyEqual (next->GetStart(), current->GetEnd()))
            current->SetEnd (next->GetStart() - gapBeats);
        ++i;
    }
}

void NoteArray::RemoveOverlapping (const NoteData* note)
{
    const int i = IndexOf (note);
    if (i < 0)
        return;

    const auto [lo, hi] = FindOverlapRange (i);
    // Going down, a removal does not move the notes still to be visited, and i stays valid until
    // it has been passed.
    for (int j = hi; j >= lo; --j)
        if (j != i)
            eraseAt (j);
}

void NoteArray::JoinSelected()
{
    int first = -1;
    for (int i = 0; i < notes.size() && first < 0; ++i)
        if (notes.getObjectPointerUnchecked (i)->IsSelected())
            first = i;

    if (first < 0)
        return;

    // Looks for the last selected note from the end; with only one selected, the loop runs out and
    // nothing changes.
    for (int last = notes.size() - 1; last > first; --last)
    {
        auto* r = notes.getObjectPointerUnchecked (last);
        if (! r->IsSelected())
            continue;

        // The union comes before the removal, which may drop the last reference to r. With first 2
        // and last 5, notes 3, 4 and 5 go, selected or not.
        notes.getObjectPointerUnchecked (first)->Union (r);
        notes.removeRange (first + 1, last - first);
        room = 0;   // the storage may have shrunk
        return;
    }
}

// Adds to the selection and never clears it, so the note returned may be an earlier selected one
// outside the range.
NoteData* NoteArray::SelectInRange (double from, double to)
{
    NoteData* firstSelected = nullptr;
    for (auto* note : notes)
    {
        const double s = note->GetStart(), e = note->GetEnd();
        // Start inside, end inside, or note around the range. For 4..8, notes at 2..4 and 8..9
        // only touch it and stay out; an empty range 4..4 does take a note at 2..4.
        if ((from <= s && s < to) || (from < e && e <= to) || (s <= from && to <= e))
            note->SetSelected (true);

        if (firstSelected == nullptr && note->IsSelected())
            firstSelected = note;
    }
    return firstSelected;
}

void NoteArray::DeselectAll() noexcept
{
    for (auto* note : notes)
        note->SetSelected (false);
}

NoteData* NoteArray::FindByUid (const juce::String& uidText) const
{
    for (auto* note : notes)
        if (note->HasUidText (uidText))
            return note;
    return nullptr;
}

void NoteArray::TruncateAt (double x)
{
    for (int i = notes.size(); --i >= 0;)
    {
        auto* note = notes.getObjectPointerUnchecked (i);
        if (note->GetStart() >= x)
            eraseAt (i);
        else if (note->GetEnd() >= x)
            note->SetEnd (x - gapBeats);
    }
}

void NoteArray::RemoveSelected()
{
    for (int i = notes.size(); --i >= 0;)
    {
        auto* note = notes.getObjectPointerUnchecked (i);
        if (note->IsSelected() && ! note->IsHeld())
            eraseAt (i);
    }
}

void NoteArray::SetSemitoneOfAll (int n) noexcept
{
    for (auto* note : notes)
        note->SetSemitone (n);
}

// True when x lies in note k or in the gap before it. The note is tested first, so at a shared
// border it counts as inside. The index must be valid, and a false result leaves "inside"
// untouched.
bool NoteArray::isAt (int k, double x, bool& inside) const noexcept
{
    const auto* note = notes.getObjectPointerUnchecked (k);
    const double swungStart = note->GetStartLimitedEnd();

    if (lessOrNear (swungStart, x) && lessOrNear (x, note->GetEnd()))
    {
        inside = true;
        return true;
    }

    const bool previousEnded = k == 0 || lessOrNear (notes.getObjectPointerUnchecked (k - 1)->GetEnd(), x);
    if (previousEnded && lessOrNear (x, swungStart))
    {
        inside = false;
        return true;
    }
    return false;
}

int NoteArray::FindIndexAt (double x, bool& inside) const noexcept
{
    inside = false;
    const int count = notes.size();
    // Relies on the order: once the last note has ended, there is nothing left to find.
    if (count == 0 || lessOrNear (notes.getObjectPointerUnchecked (count - 1)->GetEnd(), x))
        return -1;

    if (x < notes.getObjectPointerUnchecked (0)->GetStartLimitedEnd() || x == 0.0)
    {
        // Called only to set "inside"; the answer is index 0 either way.
        isAt (0, x, inside);
        return 0;
    }

    // Each probe covers a note and the gap before it. With notes at 0..1, 2..3 and 4..5 and x at
    // 1.5, the first probe, index 1, matches through its gap.
    int lo = 0, hi = count - 1, mid = hi / 2;
    while (lo <= hi)
    {
        if (isAt (mid, x, inside))
            return mid;

        const auto* note = notes.getObjectPointerUnchecked (mid);
        if (lessOrNear (x, note->GetStartLimitedEnd()))
            hi = mid - 1;
        else if (lessOrNear (note->GetEnd(), x))
            lo = mid + 1;
        else
            break; // overlapping notes out of order: no progress is possible

        mid = lo + (hi - lo) / 2;
    }

    inside = false;
    return juce::isPositiveAndBelow (mid, count) ? mid : -1;
}

// As playback moves on, the hinted note or the next one usually matches and saves the search. A
// negative or outdated hint is harmless: the index is checked and the full search follows.
int NoteArray::FindIndexAtFrom (double x, int hint, bool& inside) const noexcept
{
    if (hint >= 0)
        for (int k = hint; k <= hint + 1; ++k)
            if (k < notes.size() && isAt (k, x, inside))
                return k;

    return FindIndexAt (x, inside);
}

void NoteArray::CollectInRange (double from, double to, int& hint, NoteList& list) const noexcept
{
    bool inside = false;
    // When every note has ended the hint becomes -1, and the next call searches from scratch.
    hint = FindIndexAtFrom (from, hint, inside);
    if (hint < 0)
        return;

    for (int i = hint; i < notes.size(); ++i)
    {
        auto* note = notes.getObjectPointerUnchecked (i);
        // The first note outside the range ends the walk, so the hint stays on the last note
        // taken, or on the one found if none was.
        if (! (lessOrNear (note->GetStartLimitedEnd(), to) && lessOrNear (from, note->GetEndLimitedStart())))
            break;

        list.add (note);
        hint = i;
    }
}

void NoteArray::WriteCompactRecord (const NoteData& note, juce::uint8* record) noexcept
{
    RecordBlockReader::WriteDouble (record, note.GetStart());
    RecordBlockReader::WriteDouble (record + 8, note.GetEnd());
    // Bits 0 to 6 hold the velocity, bit 7 the active flag and bits 8 to 14 the semitone: velocity
    // 100, active, semitone 60 gives 100 + 128 + 15360 = 15588. The masks cut larger values off
    // instead of limiting them.
    const juce::int64 packed = (juce::int64) (note.GetVelocity() & 0x7f)
                             | (juce::int64) (note.IsActive() ? 0x80 : 0)
                             | ((juce::int64) (note.GetSemitone() & 0x7f) << 8);
    RecordBlockReader::WriteInt64 (record + 16, packed);
}

void NoteArray::WriteCompact (juce::MemoryOutputStream& stream) const
{
    for (auto* note : notes)
    {
        juce::uint8 record[24];
        WriteCompactRecord (*note, record);
        stream.write (record, sizeof (record));
    }
}

void NoteArray::WriteVerbose (XmlChildAppender& element) const
{
    for (auto* note : notes)
        note->WriteXml (element.Create (ContentXml::note));
}
