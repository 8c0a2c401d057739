/*
 * Checks single notes and the array that keeps one row of notes per pitch: limits, rounding,
 * reading from XML, overlaps, row edits, range searches and swing. Most tests add a few notes
 * through the fixture, call one array operation and compare the row's start and end pairs with the
 * expected ones. After each fixture test the array must still have sorted rows whose notes carry
 * the row's own semitone. An operation that moves notes between rows therefore has to renumber
 * them and keep their order as well.
 */
#include "ModelTestHelpers.h"

#include "model/ScaleLockSettings.h"
#include "model/SwingPreset.h"

using namespace ModelTest;

namespace
{
// A note cut because of another one stops or starts this fraction of a beat away from it, so the
// two do not touch.
constexpr double gap = 0.000001;

struct NoteArrays : ::testing::Test
{
    SemitoneArray::Ptr notes = new SemitoneArray();

    // The selection is set after the note has joined the array, for false as well as true. The
    // returned pointer holds a reference, so a test can still look at a note the array has
    // dropped.
    NoteData::Ptr Add (int semitone, double start, double end, bool selected = false)
    {
        auto note = MakeNote (semitone, start, end);
        notes->AddNote (note.get());
        note->SetSelected (selected);
        return note;
    }

    void TearDown() override { EXPECT_TRUE (IsConsistent (*notes)); }
};
} // namespace

TEST (NoteData, SettersKeepMinimumLengthAndLimits)
{
    auto note = MakeNote (60, 2.0, 3.0);
    // The edge being set gives way and the other one stays: a start of 5 against an end of 3 stops
    // one minimum length before 3, and an end of -1 stops one minimum length after the start.
    note->SetStart (5.0);
    EXPECT_DOUBLE_EQ (note->GetStart(), 3.0 - NoteData::minimumLength);
    note->SetEnd (-1.0);
    EXPECT_DOUBLE_EQ (note->GetEnd(), note->GetStart() + NoteData::minimumLength);

    note->SetVelocity (0);
    EXPECT_EQ (note->GetVelocity(), 1);
    note->SetVelocity (500);
    EXPECT_EQ (note->GetVelocity(), 127);
    note->SetPan (-3.0);
    EXPECT_EQ (note->GetPan(), -1.0);

    // NaN fails every ordered comparison, so a clamp built on comparisons alone can let it
    // through.
    note->SetStart (std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (note->GetStart()));

    note->SetHeld (true);
    note->SetSemitone (10);
    EXPECT_EQ (note->GetSemitone(), 60) << "a held note keeps its pitch";

    // A copy is a note of its own with a new uid. It remembers the uid it came from but not the
    // held state.
    auto copy = NoteData::Ptr (new NoteData (*note));
    EXPECT_NE (copy->GetUid(), note->GetUid());
    EXPECT_FALSE (copy->IsHeld());
    EXPECT_EQ (copy->GetOriginUid(), note->GetUid());
}

TEST (NoteData, RoundingTiesGoToEven)
{
    struct Case { double start, grid, expected; };
    // The start is divided by the grid, rounded and multiplied back: 0.375 / 0.25 = 1.5 goes to 2,
    // giving 0.5, while 0.125 / 0.25 = 0.5 goes to 0. A grid of 0 or less leaves the start alone.
    const Case cases[] = { { 0.5, 1.0, 0.0 }, { 1.5, 1.0, 2.0 }, { 2.5, 1.0, 2.0 }, { 3.5, 1.0, 4.0 },
                           { 0.375, 0.25, 0.5 }, { 0.125, 0.25, 0.0 }, { 1.0, 0.0, 1.0 }, { 1.0, -1.0, 1.0 } };
    for (const auto& c : cases)
    {
        auto note = MakeNote (60, c.start, c.start + 0.1);
        note->Quantize (c.grid, 1.0);
        EXPECT_DOUBLE_EQ (note->GetStart(), c.expected) << c.start << " on grid " << c.grid;
        EXPECT_NEAR (note->GetLength(), 0.1, 1e-12);
    }

    // Strength scales the distance moved: the nearest grid line to 0.9 is 1.0, and half of 0.1
    // gives 0.95.
    auto half = MakeNote (60, 0.9, 1.0);
    half->Quantize (1.0, 0.5);
    EXPECT_DOUBLE_EQ (half->GetStart(), 0.95);

    struct VelocityCase { double x; int expected; };
    // The value is multiplied by 127 and rounded with ties to even, so 0.5 gives 63.5 and then 64,
    // and both 3.5 and 4.5 give 4. The result is then held within 1 and 127, which turns 0.0 into
    // 1.
    const VelocityCase velocities[] = { { 0.5, 64 }, { 0.0, 1 }, { 1.0, 127 }, { 2.0, 127 }, { 3.5 / 127.0, 4 }, { 4.5 / 127.0, 4 } };
    for (const auto& c : velocities)
    {
        auto note = MakeNote (60, 0, 1);
        note->SetVelocityNormalised (c.x);
        EXPECT_EQ (note->GetVelocity(), c.expected) << c.x;
    }
}

TEST (NoteData, VerboseXmlKeepsDefaultsForNonFiniteAndClampsVelocity)
{
    struct Case { const char* attributes; double start, end; int velocity; double pan; };
    // Non-finite attributes leave the new note's 0 in place, and a velocity outside the range is
    // clamped, down to the lowest int. Start and end are taken as they are, without the minimum
    // length that the setters keep.
    const Case cases[] = {
        { R"(start="1" end="2" velocity="90" pan="0.5")", 1, 2, 90, 0.5 },
        { R"(start="nan" end="inf" velocity="300" pan="-inf")", 0, 0, 127, 0 },
        { R"(start="3" end="1" velocity="0")", 3, 1, 1, 0 },                // end before start stays as read
        { R"(start="1e308" end="-1e308" velocity="-2147483648")", 1e308, -1e308, 1, 0 },
    };

    for (const auto& c : cases)
    {
        auto element = juce::parseXML (juce::String ("<note ") + c.attributes + "/>");
        ASSERT_NE (element, nullptr);
        NoteData::Ptr note = new NoteData();
        EXPECT_TRUE (note->ReadXml (element.get()));
        EXPECT_EQ (note->GetStart(), c.start) << c.attributes;
        EXPECT_EQ (note->GetEnd(), c.end) << c.attributes;
        EXPECT_EQ (note->GetVelocity(), c.velocity) << c.attributes;
        EXPECT_EQ (note->GetPan(), c.pan) << c.attributes;
    }
}

TEST_F (NoteArrays, ResolvingANoteOverTheMiddleSplitsTheLongerOne)
{
    Add (60, 0.0, 4.0);
    Add (60, 1.0, 2.0, true);
    // The selected note keeps its place and the unselected one yields: 0 to 4 becomes a piece
    // before beat 1 and a piece after beat 2, each one gap away.
    notes->ResolveSelectedOverlaps();

    const auto spans = RowSpans (*notes, 60);
    ASSERT_EQ (spans.size(), 3u);
    EXPECT_DOUBLE_EQ (spans[0].first, 0.0);
    EXPECT_DOUBLE_EQ (spans[0].second, 1.0 - gap);
    EXPECT_DOUBLE_EQ (spans[1].first, 1.0);
    EXPECT_DOUBLE_EQ (spans[1].second, 2.0);
    EXPECT_DOUBLE_EQ (spans[2].first, 2.0 + gap);
    EXPECT_DOUBLE_EQ (spans[2].second, 4.0);
}

TEST_F (NoteArrays, ResolvingOverlapsTable)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<double, double>> others;
        std::pair<double, double> placed;
        std::vector<std::pair<double, double>> expected;
    };

    // The letter p in the names is the placed, selected note. A note that starts inside p makes
    // both give way, p ending at 2.0 - gap and the other starting at 2.0 + gap. In the last case
    // MakeNote has already stretched p from 2.0005 to the minimum length, 2.001, so the right-hand
    // piece is measured from there.
    const Case cases[] = {
        { "inside goes", { { 1.2, 1.5 } }, { 1.0, 2.0 }, { { 1.0, 2.0 } } },
        { "end in p shortens", { { 0.0, 1.5 } }, { 1.0, 2.0 }, { { 0.0, 1.0 - gap }, { 1.0, 2.0 } } },
        { "start in p moves", { { 1.5, 3.0 } }, { 1.0, 2.0 }, { { 1.0, 2.0 - gap }, { 2.0 + gap, 3.0 } } },
        { "untouched", { { 3.0, 4.0 } }, { 1.0, 2.0 }, { { 1.0, 2.0 }, { 3.0, 4.0 } } },
        { "a tiny p inside a note", { { 0.0, 4.0 } }, { 2.0, 2.0005 }, { { 0.0, 2.0 - gap }, { 2.0, 2.001 }, { 2.001 + gap, 4.0 } } },
    };

    for (const auto& c : cases)
    {
        // All cases share the fixture's array, so it is emptied before each one.
        notes->Clear();
        for (auto [s, e] : c.others)
            Add (60, s, e);
        Add (60, c.placed.first, c.placed.second, true);
        notes->ResolveSelectedOverlaps();

        const auto spans = RowSpans (*notes, 60);
        ASSERT_EQ (spans.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < spans.size(); ++i)
        {
            EXPECT_NEAR (spans[i].first, c.expected[i].first, 1e-9) << c.what << " #" << i;
            EXPECT_NEAR (spans[i].second, c.expected[i].second, 1e-9) << c.what << " #" << i;
        }
        EXPECT_TRUE (IsConsistent (*notes)) << c.what;
    }
}

TEST_F (NoteArrays, EqualStartsTrimToTheEarlierOrderedNote)
{
    auto first = Add (60, 1.0, 2.0);
    auto second = Add (60, 1.0, 3.0);
    Add (60, 1.5, 4.0);
    // The second note starts where the first does, so trimming it would leave no length and it is
    // dropped. The first is then cut at 1.5 by the third.
    notes->TrimOverlaps();

    ASSERT_EQ (notes->GetRowCount (60), 2);
    EXPECT_EQ (notes->GetNote (60, 0), first.get()) << "the note created first orders first and stays";
    EXPECT_DOUBLE_EQ (notes->GetNote (60, 0)->GetEnd(), 1.5 - gap);
    EXPECT_DOUBLE_EQ (notes->GetNote (60, 1)->GetStart(), 1.5);
}

TEST_F (NoteArrays, TrimmingLeavesNotesThatOnlyTouch)
{
    // What a load trims: a real overlap, not a note ending exactly where the next one starts.
    Add (60, 0.1, 0.3);
    Add (60, 0.3, 0.7);
    Add (60, 0.6, 0.9);
    notes->TrimOverlaps();

    ASSERT_EQ (notes->GetRowCount (60), 3);
    // EXPECT_EQ is deliberate here, because EXPECT_DOUBLE_EQ would accept a difference of a few
    // units in the last place.
    EXPECT_EQ (notes->GetNote (60, 0)->GetEnd(), 0.3) << "touching: kept to the last bit";
    EXPECT_DOUBLE_EQ (notes->GetNote (60, 1)->GetEnd(), 0.6 - gap) << "overlapping: trimmed";
}

TEST_F (NoteArrays, TransposeIsAllOrNothing)
{
    Add (120, 0, 1, true);
    Add (60, 0, 1, true);
    Add (10, 0, 1);

    // 120 + 10 is above 127, so the whole call is refused and the note at 60 stays too, although
    // it would have fitted.
    EXPECT_FALSE (notes->Transpose (10, false, 0, 127, nullptr));
    EXPECT_EQ (notes->GetRowCount (120), 1);
    EXPECT_EQ (notes->GetRowCount (60), 1);
    EXPECT_TRUE (IsConsistent (*notes));

    EXPECT_TRUE (notes->Transpose (5, false, 0, 127, nullptr));
    EXPECT_EQ (notes->GetRowCount (125), 1);
    EXPECT_EQ (notes->GetRowCount (65), 1);
    EXPECT_EQ (notes->GetRowCount (10), 1) << "not selected";
    EXPECT_TRUE (IsConsistent (*notes));

    // The second argument takes in unselected notes: the one at 10 lands on row 0, just inside the
    // range, and 125 goes to 115.
    EXPECT_TRUE (notes->Transpose (-10, true, 0, 127, nullptr));
    EXPECT_EQ (notes->GetRowCount (0), 1);
    EXPECT_EQ (notes->GetRowCount (115), 1);

    // Only switched on, with key and mode left as constructed, the lock acts as C major.
    // Transposing then counts scale steps, so C up one is D, two semitones higher.
    ScaleLockSettings major;
    major.SetActive (true);
    notes->Clear();
    Add (60, 0, 1, true); // C
    Add (64, 0, 1, true); // E
    EXPECT_TRUE (notes->Transpose (1, false, 0, 127, &major));
    EXPECT_EQ (notes->GetRowCount (62), 1);
    EXPECT_EQ (notes->GetRowCount (65), 1) << "E up one scale step is F";
}

TEST_F (NoteArrays, RemoveRowZeroRenumbersEveryHigherRow)
{
    Add (0, 0, 1);
    Add (1, 0, 1);
    Add (64, 2, 3);
    Add (127, 0, 1);

    // The note in row 0 goes and the rows above move down by one: 1 to 0, 64 to 63, 127 to 126.
    notes->RemoveRow (0);
    EXPECT_EQ (notes->GetRowCount (0), 1);
    EXPECT_EQ (notes->GetRowCount (63), 1);
    EXPECT_EQ (notes->GetRowCount (126), 1);
    EXPECT_EQ (notes->GetRowCount (127), 0);
    EXPECT_EQ (notes->GetNoteCount(), 3);

    // Row numbers outside 0 to 127 are ignored.
    notes->RemoveRow (-1);
    notes->RemoveRow (128);
    EXPECT_EQ (notes->GetNoteCount(), 3);
}

TEST_F (NoteArrays, DuplicateAndSwapRowsKeepSemitonesEqualToRows)
{
    Add (36, 0, 1);
    Add (38, 1, 2);
    Add (127, 0, 1);

    // The copy goes into row 37 and the rows above 36 move up by one, so 38 becomes 39 and the
    // note in 127 has nowhere to go.
    notes->DuplicateRow (36);
    EXPECT_EQ (notes->GetRowCount (36), 1);
    EXPECT_EQ (notes->GetRowCount (37), 1);
    EXPECT_EQ (notes->GetRowCount (39), 1);
    EXPECT_EQ (notes->GetNoteCount(), 3) << "row 127 leaves the array";
    // The duplicate has to be a separate note object, as one note cannot carry two semitones.
    EXPECT_NE (notes->GetNote (36, 0), notes->GetNote (37, 0));

    notes->SwapRows (37, 39);
    EXPECT_DOUBLE_EQ (notes->GetNote (37, 0)->GetStart(), 1.0);
    EXPECT_DOUBLE_EQ (notes->GetNote (39, 0)->GetStart(), 0.0);
}

TEST_F (NoteArrays, MoveRowShiftsTheRowsBetweenByOne)
{
    // Each note starts at its row number minus 36, so the start tells which row it came from.
    Add (36, 0, 1);
    Add (37, 1, 2);
    Add (38, 2, 3);
    Add (39, 3, 4);

    // Row 37 goes to 39 while 38 and 39 each move down one to fill the space, which gives starts
    // 2, 3 and 1 in rows 37 to 39.
    notes->MoveRow (37, 39);
    EXPECT_DOUBLE_EQ (notes->GetNote (36, 0)->GetStart(), 0.0) << "rows outside the move stay";
    EXPECT_DOUBLE_EQ (notes->GetNote (37, 0)->GetStart(), 2.0);
    EXPECT_DOUBLE_EQ (notes->GetNote (38, 0)->GetStart(), 3.0);
    EXPECT_DOUBLE_EQ (notes->GetNote (39, 0)->GetStart(), 1.0);
    EXPECT_EQ (notes->GetNote (39, 0)->GetSemitone(), 39);

    notes->MoveRow (39, 37);
    EXPECT_DOUBLE_EQ (notes->GetNote (37, 0)->GetStart(), 1.0) << "and back";
    EXPECT_DOUBLE_EQ (notes->GetNote (39, 0)->GetStart(), 3.0);

    notes->MoveRow (-1, 37);
    notes->MoveRow (37, 128);
    EXPECT_EQ (notes->GetNoteCount(), 4);
}

TEST_F (NoteArrays, BoundsOfAnEmptyAndAFilledArray)
{
    // With no notes the result is the starting point of a minimum and maximum search: start and
    // lowRow very high, end and highRow very low. A highRow below lowRow shows that nothing was
    // found.
    auto empty = notes->GetNoteBounds();
    EXPECT_EQ (empty.start, 2147483647.0);
    EXPECT_EQ (empty.end, 0.0);
    EXPECT_EQ (empty.lowRow, 2147483647);
    EXPECT_EQ (empty.highRow, -1);

    Add (40, 2, 3);
    Add (70, 1, 5);
    const auto bounds = notes->GetNoteBounds();
    EXPECT_EQ (bounds.start, 1.0);
    EXPECT_EQ (bounds.end, 5.0);
    EXPECT_EQ (bounds.lowRow, 40);
    EXPECT_EQ (bounds.highRow, 70);
}

TEST_F (NoteArrays, FindAndCollectWithHints)
{
    for (int i = 0; i < 8; ++i)
        Add (60, i, i + 0.5);

    auto* row = notes->GetRow (60);
    struct Case { double x; int index; bool inside; };
    // The index is that of the note at x or, in a space between notes, of the next one: 0.75 gives
    // 1 with inside false. Past the last note there is no next one and the result is -1.
    const Case cases[] = { { 0.0, 0, true }, { 0.25, 0, true }, { 0.75, 1, false }, { 3.5, 3, true },
                           { 6.9, 7, false }, { 7.5, -1, false }, { 9.0, -1, false }, { -1.0, 0, false } };
    for (const auto& c : cases)
    {
        // Preset to the wrong answer, so that the check fails if the call does not write the flag.
        bool inside = ! c.inside;
        EXPECT_EQ (row->FindIndexAt (c.x, inside), c.index) << c.x;
        if (c.index >= 0)
        {
            EXPECT_EQ (inside, c.inside) << c.x;
        }
    }

    // A sweep keeps its hint; every note sounding inside a block is collected, and nothing
    // collected lies outside it.
    NoteList collected;
    collected.ensureStorageAllocated (8);
    int hint = -1;
    for (double block = 0.0; block < 8.0; block += 0.25)
    {
        // Ends just short of the next block, so a note starting exactly on the boundary belongs to
        // the later block alone.
        const double from = block, to = block + 0.25 - 1e-9;
        collected.clearQuick();
        row->CollectInRange (from, to, hint, collected);

        for (auto* note : collected)
            EXPECT_TRUE (note->GetStart() <= to && from <= note->GetEnd()) << block;
        // A note ending exactly at the block's start may or may not be collected: the loop above
        // allows it, and this one does not ask for it.
        for (auto* note : row->GetNotes())
            if (note->GetStart() <= to && from < note->GetEnd())
            {
                EXPECT_TRUE (collected.contains (note)) << "block " << block << " misses " << note->GetStart();
            }
    }
}

TEST_F (NoteArrays, RemoveInRangeCopyRangeAndFill)
{
    Add (60, 0, 1);
    Add (60, 1, 2);
    Add (60, 2.5, 3);
    Add (61, 0.5, 1);

    // A note's midpoint decides: 0.5 and 1.5 lie before 1.6 and go, 2.75 stays. Row 61 is not
    // touched.
    notes->RemoveInRange (60, 0.0, 1.6);
    EXPECT_EQ (RowSpans (*notes, 60).size(), 1u) << "midpoints 0.5 and 1.5 lie in the window";

    // Notes in the window 0 to 4 are copied 4 beats later: 2.5 to 6.5 in row 60, and 0.5 to 4.5 in
    // row 61.
    notes->CopyRange (0.0, 4.0, 4.0);
    EXPECT_EQ (notes->GetRowCount (60), 2);
    EXPECT_EQ (notes->GetRowCount (61), 2);
    EXPECT_DOUBLE_EQ (notes->GetNote (60, 1)->GetStart(), 6.5);

    notes->CopyRange (1.0, 1.0, 8.0);
    EXPECT_EQ (notes->GetNoteCount(), 4) << "an empty window copies nothing";

    notes->FillRow (62, 0.0, 2.0, 0.1, 0.0);
    notes->FillRow (62, 0.0, 2.0, 0.1, -1.0);
    EXPECT_EQ (notes->GetRowCount (62), 0) << "a step of 0 or less adds nothing";
    // Starts at 0, 0.5, 1.0 and 1.5; the end of the range, 2.0, gets no note. A step of 0 would
    // never reach that end, which is why it is refused above.
    notes->FillRow (62, 0.0, 2.0, 0.1, 0.5);
    EXPECT_EQ (notes->GetRowCount (62), 4);
}

TEST_F (NoteArrays, JoinTruncateAndSelection)
{
    Add (60, 0, 1, true);
    Add (60, 2, 3);
    Add (60, 4, 5, true);
    Add (60, 6, 7);
    // The joined note runs from the first selected start to the last selected end, 0 to 5, and
    // takes in the unselected note at 2. The one at 6 lies outside and stays.
    notes->JoinSelected();
    auto spans = RowSpans (*notes, 60);
    ASSERT_EQ (spans.size(), 2u);
    EXPECT_EQ (spans[0], std::make_pair (0.0, 5.0));

    notes->TruncateAt (6.5);
    spans = RowSpans (*notes, 60);
    EXPECT_DOUBLE_EQ (spans[1].second, 6.5 - gap);
    // A note that starts at the cut is removed, as nothing of it would be left.
    notes->TruncateAt (6.0);
    EXPECT_EQ (notes->GetRowCount (60), 1);

    notes->DeselectAll();
    Add (61, 1, 2);
    Add (62, 0.5, 3);
    notes->DeselectAll();
    // Overlapping the window is enough to be selected; a note need not lie wholly inside it.
    notes->SelectInRange (1.5, 2.5, 0, 127, nullptr);
    EXPECT_TRUE (notes->GetNote (61, 0)->IsSelected());
    EXPECT_TRUE (notes->GetNote (62, 0)->IsSelected());
    EXPECT_TRUE (notes->GetNote (60, 0)->IsSelected()) << "it spans the window";
    EXPECT_EQ (notes->GetCurrentNote(), notes->GetNote (60, 0)) << "the earliest selected start";

    ScaleLockSettings major;
    major.SetActive (true);
    notes->DeselectAll();
    notes->SelectAll (&major);
    EXPECT_FALSE (notes->GetNote (61, 0)->IsSelected()) << "C# is outside C major";
    EXPECT_TRUE (notes->GetNote (62, 0)->IsSelected());
}

TEST_F (NoteArrays, SwingOffsetsAndEndAdjustments)
{
    SwingPreset::Ptr preset = new SwingPreset();
    preset->SetLength (1.0);
    preset->SetStrength (0.5);
    preset->AddPoint (0.5, 0.2);

    auto a = Add (60, 0.0, 0.55);
    auto b = Add (60, 0.5, 0.9);
    notes->ApplySwing (preset.get(), 0.0);
    // The point's offset is scaled by the strength, 0.2 * 0.5 = 0.1, and moves b from 0.5 to 0.6.
    EXPECT_DOUBLE_EQ (b->GetSwingOffset(), 0.1);
    EXPECT_DOUBLE_EQ (a->GetEndAdjustment(), 0.0) << "a ends before b's swung start 0.6";
    EXPECT_DOUBLE_EQ (b->GetStartLimitedEnd(), 0.6);

    // A negative strength swings early: 0.5 - 0.2 = 0.3, which is before a ends at 0.55. The first
    // getter below gives the swung start, and the second the end after it has been cut back to the
    // next note.
    preset->SetStrength (-1.0);
    notes->ApplySwing (preset.get(), 0.0);
    EXPECT_DOUBLE_EQ (b->GetStartLimitedEnd(), 0.3);
    EXPECT_DOUBLE_EQ (a->GetEndLimitedStart(), 0.3) << "a stops where the swung b begins";

    // Applying no preset clears what the previous one left on the notes, both offsets and end
    // adjustments.
    notes->ApplySwing (nullptr, 0.0);
    EXPECT_EQ (b->GetSwingOffset(), 0.0);
    EXPECT_EQ (a->GetEndAdjustment(), 0.0);
}
