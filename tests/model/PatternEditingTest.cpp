/*
 * Exercises a pattern as an editor uses it: adding, pasting, moving and transposing notes,
 * scrolling and zooming the view, setting loops and fades, and splitting, gluing, copying and
 * importing whole patterns. Many tests walk a table, set up a pattern for each case, make one call
 * and compare the rows, beats or window with the expected numbers. The editing fixture adds a
 * server harness, whose received notifications show what the views were told, and checks
 * afterwards that the rows are still sorted and numbered. A new pattern covers beats 0 to 16, and
 * many of the expected values rest on that.
 */
#include "ModelTestHelpers.h"

#include "model/RackData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"

using namespace ModelTest;

namespace
{
// The harness is declared before the pattern, so the server exists before the pattern is made and
// until after it has gone.
struct PatternEditing : ::testing::Test
{
    ServerHarness harness;
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);

    void TearDown() override
    {
        EXPECT_TRUE (IsConsistent (*pattern->GetNotes()));
    }
};

// Reads the first note of each row without a check, so each row asked for must hold one.
std::vector<int> Velocities (PatternData& p, std::initializer_list<int> rows)
{
    std::vector<int> v;
    for (int row : rows)
        v.push_back (p.GetNoteAtPitch (row, 0)->GetVelocity());
    return v;
}
} // namespace

TEST_F (PatternEditing, AddingRemovingAndTheEditCounter)
{
    const int before = pattern->GetEditCounter();
    auto note = pattern->AddNote (60, 2.0, 2.0);
    EXPECT_DOUBLE_EQ (note->GetLength(), pattern->GetDefaultNoteSize()) << "start = end takes the default size";
    EXPECT_EQ (pattern->GetCurrentNote(), note.get());
    EXPECT_TRUE (note->IsSelected());
    EXPECT_EQ (pattern->GetEditCounter(), before + 1);

    // The refused removal still counts as an edit: the counter rises to before + 2 although the
    // note stays.
    note->SetHeld (true);
    pattern->RemoveNoteAt (60, 0);
    EXPECT_EQ (pattern->GetNoteCountAtPitch (60), 1) << "a held note stays";
    EXPECT_EQ (pattern->GetEditCounter(), before + 2);
    note->SetHeld (false);
    pattern->RemoveNoteAt (60, 0);
    EXPECT_EQ (pattern->GetNoteCountAtPitch (60), 0);
    // A pitch outside the rows is ignored.
    pattern->RemoveNoteAt (300, 0);

    // The counter is sixteen bits wide: edit 65,536 brings it back to where it started.
    PatternData::Ptr wrap = new PatternData (PatternData::midiPattern);
    const int start = wrap->GetEditCounter();
    // Setting the fade to the value it already has counts as an edit, which makes it a cheap way
    // to drive the counter.
    for (int i = 0; i < 65535; ++i)
        wrap->SetFadeIn (0.0);
    EXPECT_EQ (wrap->GetEditCounter(), (start + 65535) % 65536);
    wrap->SetFadeIn (0.0);
    EXPECT_EQ (wrap->GetEditCounter(), start) << "wrapped";
    // One full turn of 65,536 and these 4464 make 70,000 edits, so the counter ends 4464 past its
    // start.
    for (int i = 0; i < 4464; ++i)
        wrap->SetFadeIn (0.0);
    EXPECT_EQ (wrap->GetEditCounter(), (start + 70000) % 65536);
}

TEST_F (PatternEditing, VelocityChangesTable)
{
    struct Case { const char* what; std::vector<int> start; int current; bool thirdSelected; int v; bool absolute; std::vector<int> expected; };
    // A relative change adds v to each selected note, then limits it to 1 to 127: 120 + 10 gives
    // 127. An absolute one takes the current note to v and moves the other selected notes by the
    // same amount: 80 to 100 is +20, so 60 becomes 80. The unselected third note keeps its 127.
    const Case cases[] = {
        { "relative +10", { 120, 64, 1 }, 0, true, 10, false, { 127, 74, 11 } },
        { "absolute keeps distances", { 80, 60, 127 }, 0, false, 100, true, { 100, 80, 127 } },
        { "relative -200 floors at 1", { 5, 64, 127 }, 1, true, -200, false, { 1, 1, 1 } },
        { "absolute beyond the range", { 100, 20, 127 }, 1, true, 200, true, { 127, 127, 127 } },
    };

    for (const auto& c : cases)
    {
        pattern->ClearAllNotes();
        NoteData::Ptr notes[3];
        for (int i = 0; i < 3; ++i)
        {
            notes[i] = pattern->AddNote (60 + i, 0, 1);
            notes[i]->SetVelocity (c.start[(size_t) i]);
        }
        pattern->SelectAllNotes();
        notes[2]->SetSelected (c.thirdSelected);
        // An absolute change is measured from the current note, so the case has to name it; adding
        // the notes would leave another one current.
        pattern->GetNotes()->SetCurrentNote (notes[c.current].get(), true);

        pattern->SetSelectedNotesVelocity (nullptr, c.v, c.absolute);
        EXPECT_EQ (Velocities (*pattern, { 60, 61, 62 }), c.expected) << c.what;
    }

    const auto sent = TakeSent (harness);
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back().target, DT_NOTE);
    EXPECT_EQ (sent.back().function, DF_VELOCITY);

    auto single = pattern->AddNote (70, 0, 1);
    single->SetVelocity (120);
    // With a note given, the change is made to that note: 120 + 20 = 140, limited to 127.
    pattern->SetSelectedNotesVelocity (single.get(), 20, false);
    EXPECT_EQ (single->GetVelocity(), 127);
}

TEST_F (PatternEditing, FillRowLengthsAndZeroSteps)
{
    struct Case { double step; double length; int count; };
    // The length is the smaller of the step and a quarter beat, less a millionth so that
    // neighbours do not touch. A step of 0.125 gives 0.124999, while 0.5 and 1.0 both give
    // 0.249999.
    const Case cases[] = { { 0.5, 0.25 - 0.000001, 8 }, { 0.125, 0.124999, 32 }, { 1.0, 0.249999, 4 }, { 0.0, 0.0, 0 }, { -1.0, 0.0, 0 } };

    // The row is filled up to the end of the view, so 4 beats at a step of 0.5 give 8 notes.
    pattern->SetViewportEnd (4.0);
    for (const auto& c : cases)
    {
        pattern->ClearAllNotes();
        pattern->FillRow (40, 0.0, c.step);
        ASSERT_EQ (pattern->GetNoteCountAtPitch (40), c.count) << c.step;
        for (auto* note : pattern->GetNotesAtPitch (40)->GetNotes())
            EXPECT_NEAR (note->GetLength(), c.length, 1e-12) << c.step;
    }
}

TEST_F (PatternEditing, PastingAtTheReferencePitchKeepsTheCopiedPitches)
{
    NoteList copied;
    copied.add (MakeNote (64, 2.0, 3.0).get());
    copied.add (MakeNote (60, 2.0, 2.5).get());
    copied.add (MakeNote (55, 3.0, 4.0).get());

    // Two notes start earliest, at beat 2: 60 and 64. The lower one is the reference in a midi
    // pattern and the higher one in a drum pattern; 55 does not count, as it starts later.
    struct Case { int type; int reference; };
    for (const auto& c : { Case { PatternData::midiPattern, 60 }, Case { PatternData::drumPattern, 64 } })
    {
        PatternData::Ptr target = new PatternData (c.type);
        EXPECT_EQ (target->GetPasteReferencePitch (copied), c.reference) << "among the earliest, lowest (drums: highest)";
        // Pasting at the reference pitch gives a shift of 0, so each note keeps its own pitch.
        target->PasteNow (copied, 8.0, target->GetPasteReferencePitch (copied));
        for (int pitch : { 64, 60, 55 })
            EXPECT_EQ (target->GetNoteCountAtPitch (pitch), 1) << c.type << " " << pitch;
    }
    // An empty list has no reference, which -1 reports.
    EXPECT_EQ (PatternData::Ptr (new PatternData (PatternData::midiPattern))->GetPasteReferencePitch ({}), -1);
    TakeSent (harness);
}

TEST_F (PatternEditing, PasteMovesTheLowestEarliestNoteToThePitch)
{
    struct Case { int type; int expected60, expected64; };
    // The expected values are where the copied 60 and 64 land. In a midi pattern 60 goes to 48, a
    // shift of -12 that takes 64 to 52. In a drum pattern 64 goes to 48, a shift of -16 that takes
    // 60 to 44.
    const Case cases[] = { { PatternData::midiPattern, 48, 52 }, { PatternData::drumPattern, 44, 48 } };

    for (const auto& c : cases)
    {
        PatternData::Ptr target = new PatternData (c.type);
        NoteList copied;
        copied.add (MakeNote (64, 2.0, 3.0).get());
        copied.add (MakeNote (60, 2.0, 2.5).get());
        copied.add (MakeNote (67, 3.0, 4.0).get());

        target->PasteNow (copied, 8.0, 48);
        ASSERT_EQ (target->GetNoteCountAtPitch (c.expected60), 1) << c.type;
        ASSERT_EQ (target->GetNoteCountAtPitch (c.expected64), 1) << c.type;
        EXPECT_DOUBLE_EQ (target->GetNoteAtPitch (c.expected60, 0)->GetStart(), 8.0);
        EXPECT_TRUE (target->GetNoteAtPitch (c.expected64, 0)->IsSelected());
        EXPECT_TRUE (IsConsistent (*target->GetNotes()));
    }

    const auto sent = TakeSent (harness);
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back().function, DF_PASTE);
}

TEST_F (PatternEditing, PastedNotesThatTouchedStillTouchAndSurviveTheLoadersTrim)
{
    // Moved by the same offset, both ends of the join land on one value; moved as start plus
    // length, the first note would reach an ulp into the second and a reload would trim it.
    const double join = 0.1 + 0.3;
    NoteList copied;
    // This note starts earliest and is pasted at its own pitch, so it leaves the pitches alone and
    // sets the offset in beats: 8.1 - 0.05 = 8.05.
    copied.add (MakeNote (55, 0.05, 0.1).get());
    copied.add (MakeNote (60, 0.1, join).get());
    copied.add (MakeNote (60, join, 0.9).get());

    PatternData::Ptr target = new PatternData (PatternData::midiPattern);
    target->PasteNow (copied, 8.1, 55);
    ASSERT_EQ (target->GetNoteCountAtPitch (60), 2);
    auto* first = target->GetNoteAtPitch (60, 0);
    auto* second = target->GetNoteAtPitch (60, 1);
    // Compared exactly, since a difference in the last bit is what would turn touching into
    // overlapping.
    EXPECT_EQ (first->GetEnd(), second->GetStart());
    EXPECT_NEAR (first->GetStart(), 8.15, 1e-12);

    const double end = first->GetEnd();
    target->TrimNoteOverlaps();   // as a load does
    EXPECT_EQ (first->GetEnd(), end);
    TakeSent (harness);
}

TEST_F (PatternEditing, MovingAndResizingSelectedNotes)
{
    auto a = pattern->AddNote (60, 1.1, 2.1);
    auto b = pattern->AddNote (62, 3.0, 3.5);
    pattern->SelectAllNotes();

    // Only the given note is snapped: 4.1 goes to 4.0, a move of 2.9. The other selected note
    // moves by that 2.9, from 3.0 to 5.9, and may land off the grid.
    EXPECT_TRUE (pattern->MoveSelectedNotes (a.get(), 4.1, true, true));
    EXPECT_DOUBLE_EQ (a->GetStart(), 4.0) << "snapped to the quarter grid";
    EXPECT_DOUBLE_EQ (b->GetStart(), 5.9) << "the others move by the same amount";

    // Without a note the value is a distance to move by, and a distance of 0 reports that nothing
    // moved.
    EXPECT_FALSE (pattern->MoveSelectedNotes (nullptr, 0.0, false, false));
    EXPECT_TRUE (pattern->MoveSelectedNotes (nullptr, 0.5, false, false));
    EXPECT_DOUBLE_EQ (a->GetStart(), 4.5);

    // The current note is the one whose end is taken to the given beat. Its new length, 6.0 - 4.5
    // = 1.5, becomes the default size for notes added later.
    pattern->GetNotes()->SetCurrentNote (a.get(), true);
    pattern->ResizeSelectedNotesEnd (6.0);
    EXPECT_DOUBLE_EQ (a->GetEnd(), 6.0);
    EXPECT_DOUBLE_EQ (pattern->GetDefaultNoteSize(), 1.5);

    pattern->SetSelectedNotesLength (0.25);
    EXPECT_DOUBLE_EQ (b->GetLength(), 0.25);

    pattern->SetGridSize (0.0);
    EXPECT_EQ (pattern->GetGridSize(), 0.25) << "a grid of 0 is refused";
    // The refused 0 left the grid at a quarter beat, and 4.5 already lies on it, so the note
    // stays.
    pattern->QuantizeSelectedNotes (1.0);
    EXPECT_DOUBLE_EQ (a->GetStart(), 4.5);
}

TEST_F (PatternEditing, TransposeByScaleStepsAndDrumLanes)
{
    auto c = pattern->AddNote (60, 0, 1);
    pattern->SelectAllNotes();
    // The move is the distance between the two pitches, 64 - 60 = 4.
    pattern->TransposeToNote (64, 60);
    EXPECT_EQ (c->GetSemitone(), 64) << "lock off: semitones";

    ScaleLockSettings major;
    major.SetActive (true);
    pattern->SetScaleLock (major);
    pattern->SelectAllNotes();
    pattern->TransposeNotes (2, false);
    EXPECT_EQ (c->GetSemitone(), 67) << "E up two steps is G";
    // The chromatic call ignores the scale lock: 67 goes to 68, which is not in C major.
    pattern->TransposeNotesChromatic (1);
    EXPECT_EQ (c->GetSemitone(), 68);

    TrackData::Ptr track = new TrackData (1 | 32);
    // Twelve sounds counted up from 36 give lanes 36 to 47, the range the linked pattern then
    // shows and transposes in.
    track->SetDrumSoundCount (12);
    PatternData::Ptr drums = new PatternData (PatternData::drumPattern);
    track->AddPattern (drums.get());
    drums->SetDrumKitLink (true);
    EXPECT_EQ (drums->GetLowNote(), 36);
    EXPECT_EQ (drums->GetHighNote(), 47);
    auto kick = drums->AddNote (46, 0, 1);
    drums->SelectAllNotes();
    // 46 + 2 would be 48, past the last lane, so the whole move is refused and not shortened to
    // 47.
    drums->TransposeNotes (2, false);
    EXPECT_EQ (kick->GetSemitone(), 46) << "the lanes end at 47";
    drums->TransposeNotes (1, false);
    EXPECT_EQ (kick->GetSemitone(), 47);
    EXPECT_TRUE (IsConsistent (*drums->GetNotes()));
    track->PrepareForDeletion();
}

TEST_F (PatternEditing, RepeatLoopAndSwingGroove)
{
    pattern->SetLoop (true);
    pattern->SetLoopEnd (2.0);
    pattern->AddNote (60, 0.5, 1.0);
    // The loop of 2 beats is repeated up to beat 8, so the note at 0.5 is joined by copies at 2.5,
    // 4.5 and 6.5.
    pattern->RepeatLoopUntil (8.0);
    EXPECT_EQ (pattern->GetNoteCountAtPitch (60), 4);

    PatternData::Ptr empty = new PatternData (PatternData::midiPattern);
    empty->SetLoop (true);
    empty->SetLoopEnd (0.0);
    empty->AddNote (60, 0.0, 0.5);
    // Steps of length 0 would never get to the far beat, so the call has to return before it
    // starts repeating.
    empty->RepeatLoopUntil (1.0e9);
    EXPECT_EQ (empty->GetNoteCountAtPitch (60), 1) << "a loop of no length repeats nothing";

    SwingPreset::Ptr groove = new SwingPreset();
    pattern->ClearAllNotes();
    pattern->AddNote (60, 0.0, 0.2);
    pattern->AddNote (61, 0.5, 0.7);
    pattern->SaveGrooveToSwingPreset (groove.get());
    EXPECT_EQ (groove->GetNumPoints(), 0) << "notes on the grid record nothing";
    EXPECT_DOUBLE_EQ (groove->GetLength(), 2.0);
    EXPECT_DOUBLE_EQ (groove->GetGridSize(), 0.25);

    // Each note is measured from its nearest grid line: 1.3 is 0.05 after 1.25 and 1.7 is 0.05
    // before 1.75, so one offset is positive and the other negative.
    pattern->AddNote (62, 1.3, 1.4);
    pattern->AddNote (63, 1.7, 1.8);
    pattern->SaveGrooveToSwingPreset (groove.get());
    ASSERT_EQ (groove->GetNumPoints(), 2);
    EXPECT_NEAR (groove->GetPoint (0)->position, 1.25, 1e-12);
    EXPECT_NEAR (groove->GetPoint (0)->offset, 0.05, 1e-12);
    EXPECT_NEAR (groove->GetPoint (1)->position, 1.75, 1e-12);
    EXPECT_NEAR (groove->GetPoint (1)->offset, -0.05, 1e-12);

    pattern->SetSwingPreset (groove.get());
    EXPECT_NEAR (pattern->GetNoteAtPitch (62, 0)->GetSwingOffset(), 0.0, 1e-12) << "1.3 is not a point";
    pattern->SetSwingActive (false);
    EXPECT_EQ (pattern->GetNoteAtPitch (62, 0)->GetSwingOffset(), 0.0);
}

//==============================================================================
TEST (PatternViewState, BeatWindowAndZoomTable)
{
    struct Case { const char* what; int type; double start, end, upper, k, newStart, newEnd, upperAfter; };
    // The new length is k times the old, laid around the middle: 8 to 16 with k = 2 becomes 16
    // beats around 12, which is 4 to 20. A midi pattern raises its bound from 16 to 20 for this,
    // while the drum pattern is cut at 16. The last two cases are at the limits of length, where
    // the window does not change at all.
    const Case cases[] = {
        { "zoom in about the middle", PatternData::midiPattern, 0, 16, 16, 0.5, 4, 12, 16 },
        { "midi zoom out raises the bound", PatternData::midiPattern, 8, 16, 16, 2.0, 4, 20, 20 },
        { "audio-less drum stops at the bound", PatternData::drumPattern, 8, 16, 16, 2.0, 4, 16, 16 },
        { "7200 beats do not grow", PatternData::midiPattern, 0, 7200, 8000, 2.0, 0, 7200, 8000 },
        { "below an eighth does not shrink", PatternData::midiPattern, 1, 1.1, 16, 0.5, 1, 1.1, 16 },
    };

    for (const auto& c : cases)
    {
        PatternData::Ptr p = new PatternData (c.type);
        // The bound goes first because it limits the window, and the end before the start so that
        // the start is not past the end.
        p->SetViewportUpperBound (c.upper);
        p->SetViewportEnd (c.end);
        p->SetViewportStart (c.start);
        // With the focus beat at -1, the zoom works about the middle of the window.
        p->SetFocusBeat (-1.0);
        p->ZoomHorizontal (c.k);
        EXPECT_DOUBLE_EQ (p->GetViewportStart(), c.newStart) << c.what;
        EXPECT_DOUBLE_EQ (p->GetViewportEnd(), c.newEnd) << c.what;
        EXPECT_DOUBLE_EQ (p->GetViewportUpperBound(), c.upperAfter) << c.what;
    }

    PatternData::Ptr p = new PatternData (PatternData::midiPattern);
    EXPECT_DOUBLE_EQ (p->ZoomHorizontal (0.5), 8.0);
    // Widths below 100 pixels are raised to 100. The next call doubles the width, which shows
    // twice the beats.
    p->SetEditorWidth (50);
    EXPECT_EQ (p->GetEditorWidth(), 100);
    p->SetEditorWidth (200);
    EXPECT_DOUBLE_EQ (p->GetViewportLength(), 16.0) << "beats per pixel stay";
    p->ViewportMove (14.0);
    EXPECT_DOUBLE_EQ (p->GetViewportStart(), 0.0) << "the window cannot pass the upper bound";
    p->SetViewportLowerBound (-3.0);
    EXPECT_EQ (p->GetViewportLowerBound(), 0.0);
}

TEST (PatternViewState, PitchWindowTable)
{
    struct Case { const char* what; bool lock; int lowBefore, highBefore, n; int lowAfter; };
    // Under a lock the low note goes on to the next allowed row in the direction it was moving.
    // Going up, 61 is not in C major and 62 is; going down, 58 is not and 57 is.
    const Case cases[] = {
        { "C major from 48 to 61 stops at 62", true, 48, 72, 61, 62 },
        { "C major downwards from 60 to 58 stops at 57", true, 60, 72, 58, 57 },
        { "lock off takes the row", false, 48, 72, 61, 61 },
        { "bounds clamp", false, 48, 72, -4, 0 },
    };

    for (const auto& c : cases)
    {
        PatternData::Ptr p = new PatternData (PatternData::midiPattern);
        if (c.lock)
        {
            ScaleLockSettings major;
            major.SetActive (true);
            p->SetScaleLock (major);
        }
        // The high note is set first, so that the low note has room below it.
        p->SetHighNote (c.highBefore);
        p->SetLowNote (c.lowBefore);
        p->SetLowNote (c.n);
        EXPECT_EQ (p->GetLowNote(), c.lowAfter) << c.what;
    }

    // A locked window without allowed rows: one row, and height and zoom divide by nothing.
    PatternData::Ptr p = new PatternData (PatternData::midiPattern);
    auto odd = juce::parseXML (R"(<pattern low_note="61" high_note="61" low_note_bounds="61" high_note_bounds="61"><scale_lock active="1" key="0" mode="0"/></pattern>)");
    ASSERT_TRUE (p->ReadXml (odd.get(), {}, 120.0));
    EXPECT_EQ (p->GetVisibleRowCount(), 1);
    p->SetEditorHeight (400);
    p->ZoomInVertical();
    p->ZoomOutVertical();
    EXPECT_EQ (p->GetVisibleRowCount(), 1);
    p->SetLowNote (62);
    EXPECT_EQ (p->GetLowNote(), 61) << "no allowed row within the bounds: the old value stays";

    PatternData::Ptr fit = new PatternData (PatternData::midiPattern);
    fit->AddNote (64, 2, 3);
    fit->AddNote (64, 5, 6);
    // Eight rows are kept on each side of the only pitch, 64, giving 56 to 72. In time the notes
    // span 2 to 6, and a tenth of those 4 beats is added at each end, giving 1.6 to 6.4.
    fit->ZoomToFitNotes (true);
    EXPECT_EQ (fit->GetLowNote(), 56);
    EXPECT_EQ (fit->GetHighNote(), 72);
    EXPECT_DOUBLE_EQ (fit->GetViewportStart(), 1.6);
    EXPECT_DOUBLE_EQ (fit->GetViewportEnd(), 6.4);

    PatternData::Ptr window = new PatternData (PatternData::midiPattern);
    // The given note becomes the top of the window, which keeps its height of 14 rows.
    window->MoveNoteWindow (100);
    EXPECT_EQ (window->GetHighNote(), 100);
    EXPECT_EQ (window->GetLowNote(), 87);
    // The window shrinks about its middle: 87 to 100 and 90 to 97 are both centred on 93.5.
    window->ZoomVertical (0.5);
    EXPECT_EQ (window->GetLowNote(), 90);
    EXPECT_EQ (window->GetHighNote(), 97);
}

TEST (PatternViewState, EditorHeightFillsRowsDownFromTheHighNote)
{
    PatternData::Ptr p = new PatternData (PatternData::midiPattern);
    p->SetHighNote (72);
    p->SetLowNote (60);
    ASSERT_EQ (p->GetVisibleRowCount(), 13);
    p->SetEditorHeight (260); // 20 pixels a row
    EXPECT_EQ (p->GetHighNote(), 72);
    EXPECT_EQ (p->GetLowNote(), 60);
    // Doubling the height leaves the low note at 60, so the taller editor does not gain rows at
    // the bottom.
    p->SetEditorHeight (520);
    EXPECT_EQ (p->GetLowNote(), 72 - 12) << "rows stay at their clamped height";
    EXPECT_EQ (p->GetEditorHeight(), 520);
}

//==============================================================================
TEST (PatternTiming, StartLoopAndFadeSetters)
{
    PatternData::Ptr p = new PatternData (PatternData::midiPattern);
    // Moving the start alone moves the play start by the same 2 beats, so each note stays at its
    // place on the timeline. The negative start below is held at 0, and the play start returns to
    // 0 with it.
    p->SetStartBeat (2.0);
    EXPECT_DOUBLE_EQ (p->GetLoopPlayStart(), 2.0) << "the content stays in place";
    EXPECT_DOUBLE_EQ (p->GetStartBeat(), 2.0);
    p->SetStartBeat (-5.0);
    EXPECT_DOUBLE_EQ (p->GetLoopPlayStart(), 0.0);
    EXPECT_DOUBLE_EQ (p->GetStartBeat(), 0.0);

    // A fade in is limited to the pattern's 16 beats, and the fade out to what the fade in leaves,
    // here nothing.
    p->SetFadeIn (20.0);
    EXPECT_DOUBLE_EQ (p->GetFadeIn(), 16.0);
    p->SetFadeOut (5.0);
    EXPECT_DOUBLE_EQ (p->GetFadeOut(), 0.0);
    // Shortening the pattern also pulls in a fade that is now longer than it.
    p->SetEndBeat (8.0);
    EXPECT_DOUBLE_EQ (p->GetFadeIn(), 8.0);

    p->SetLoop (true);
    p->SetLoopEnd (4.0);
    p->SetLoopPlayStart (6.0);
    EXPECT_DOUBLE_EQ (p->GetLoopPlayStart(), 0.0) << "outside the loop: nothing";
    p->SetLoopPlayStart (3.0);
    EXPECT_DOUBLE_EQ (p->GetLoopPlayStart(), 3.0);
    // Two beats after a play start of 3 is 5, which wraps in the loop of 4 beats to 1.
    EXPECT_DOUBLE_EQ (p->GetContentPosition (p->GetStartBeat() + 2.0, false), 1.0);

    p->SetLoopStart (1.0);
    // Setting the length moves the loop's end and leaves its start: 1 + 2 = 3.
    p->SetLoopLength (2.0);
    EXPECT_DOUBLE_EQ (p->GetLoopLength(), 2.0);
    EXPECT_DOUBLE_EQ (p->GetLoopEndBeat(), 3.0);

    // The whole pattern moves, so its length stays 8.
    p->MoveTo (4.0, true);
    EXPECT_DOUBLE_EQ (p->GetStartBeat(), 4.0);
    EXPECT_DOUBLE_EQ (p->GetLength(), 8.0);
}

TEST (PatternWholeEdits, SplitTable)
{
    struct Case { double at; bool splits; };
    // A split at the start, at the end or outside the pattern is refused with null and changes
    // nothing; it needs some length on both sides.
    const Case cases[] = { { 0.0, false }, { 16.0, false }, { -1.0, false }, { 20.0, false }, { 6.0, true } };

    for (const auto& c : cases)
    {
        TrackData::Ptr track = new TrackData();
        PatternData::Ptr p = new PatternData (PatternData::midiPattern);
        track->AddPattern (p.get());
        p->AddNote (60, 1, 2);
        p->AddNote (61, 7, 8);

        auto right = p->SplitAndInsert (c.at);
        EXPECT_EQ (right != nullptr, c.splits) << c.at;
        if (right == nullptr)
        {
            EXPECT_DOUBLE_EQ (p->GetEndBeat(), 16.0);
            continue;
        }

        EXPECT_DOUBLE_EQ (p->GetEndBeat(), 6.0);
        EXPECT_DOUBLE_EQ (right->GetStartBeat(), 6.0);
        // The right half begins playing 6 beats into its content, so the notes sound where they
        // did before the split.
        EXPECT_DOUBLE_EQ (right->GetLoopPlayStart(), 6.0);
        EXPECT_EQ (right->GetNotes()->GetNoteCount(), 2) << "both halves keep every note";
        // Each half has its own array, so an edit to one does not show in the other.
        EXPECT_NE (right->GetNotes(), p->GetNotes());
        EXPECT_EQ (track->GetCount(), 2);
        EXPECT_EQ (right->GetParent(), track.get());
        EXPECT_TRUE (IsConsistent (*right->GetNotes()));
    }
}

TEST (PatternWholeEdits, UnrolledCopiesTable)
{
    struct Case { double loopStart, loopEnd; std::vector<double> starts; };
    // A loop of 4 beats fits four times into 16, so the note at 1 also appears at 5, 9 and 13.
    const Case cases[] = {
        { 0.0, 4.0, { 1.0, 5.0, 9.0, 13.0 } },
        { 0.0, 0.0, { 1.0 } },                // a loop of no length unrolls to the notes as they are
        { 2.0, 2.0, { 1.0 } },
    };

    for (const auto& c : cases)
    {
        PatternData::Ptr p = new PatternData (PatternData::midiPattern);
        // Added before ReadXml, which leaves it in place, as the element holds only loop
        // attributes.
        p->AddNote (60, 1.0, 1.5);
        auto element = juce::parseXML ("<pattern loop=\"1\" loop_start_beat=\"" + juce::String (c.loopStart)
                                       + "\" loop_end_beat=\"" + juce::String (c.loopEnd) + "\"/>");
        p->ReadXml (element.get(), {}, 120.0);
        if (c.loopEnd == 0.0)
        {
            ASSERT_DOUBLE_EQ (p->GetLoopEndBeat(), 16.0) << "switching on a loop ending at 0 loops everything";
        }

        auto copy = p->CopyUnrolled();
        EXPECT_FALSE (copy->GetLoop());
        std::vector<double> starts;
        for (auto* note : copy->GetNotesAtPitch (60)->GetNotes())
        {
            starts.push_back (note->GetStart());
            EXPECT_FALSE (note->IsSelected());
        }
        EXPECT_EQ (starts, c.loopEnd == 0.0 ? std::vector<double> { 1.0 } : c.starts) << c.loopStart << ".." << c.loopEnd;
    }
}

TEST (PatternWholeEdits, GluingAppendsTheLaterPattern)
{
    PatternData::Ptr first = new PatternData (PatternData::midiPattern);
    first->SetEndBeat (4.0);
    // Reaches one beat past the pattern's end at 4, so that gluing has something to cut.
    first->AddNote (60, 1.0, 5.0);
    PatternData::Ptr second = new PatternData (PatternData::midiPattern);
    second->MoveTo (4.0, true);
    second->SetEndBeat (8.0);
    second->AddNote (62, 0.0, 1.0);

    PatternData::Ptr earlier = new PatternData (PatternData::midiPattern);
    earlier->AddNote (64, 0, 1);
    // Gluing goes forward only: this pattern starts at 0, before beat 4, and is refused.
    second->AppendPattern (earlier.get());
    EXPECT_EQ (second->GetNotes()->GetNoteCount(), 1) << "a pattern that starts before is not glued";

    // The note over the join is cut a millionth before beat 4. The second pattern's note, at 0 in
    // its own content, moves to 4, where that pattern starts, and the loop end grows with the
    // pattern's end.
    first->AppendPattern (second.get());
    EXPECT_DOUBLE_EQ (first->GetEndBeat(), 8.0);
    EXPECT_DOUBLE_EQ (first->GetNoteAtPitch (60, 0)->GetEnd(), 4.0 - 0.000001);
    ASSERT_EQ (first->GetNoteCountAtPitch (62), 1);
    EXPECT_DOUBLE_EQ (first->GetNoteAtPitch (62, 0)->GetStart(), 4.0);
    EXPECT_DOUBLE_EQ (first->GetLoopEndBeat(), 8.0);
    EXPECT_TRUE (IsConsistent (*first->GetNotes()));
}

TEST (PatternWholeEdits, MidiImportTable)
{
    struct Event { double tick; int note; int velocity; };
    struct Case { const char* what; std::vector<Event> events; double ticks; bool imported; double endBeat; std::vector<std::pair<double, double>> notes60; };
    // With 96 ticks to a beat, the end goes to the next multiple of 4 after the last note's end:
    // 7.5 gives 8, and 8 itself gives 12. An import without complete notes ends at 4, while a
    // refused one keeps the 16 beats of a new pattern. Only the first note-off closes a note.
    const Case cases[] = {
        { "ends at 7.5", { { 0, 60, 100 }, { 7.5 * 96, 60, 0 } }, 96, true, 8, { { 0.0, 7.5 } } },
        { "ends at 8", { { 0, 60, 100 }, { 8 * 96, 60, 0 } }, 96, true, 12, { { 0.0, 8.0 } } },
        { "no note-off", { { 0, 60, 100 } }, 96, true, 4, {} },
        { "a repeated note-off does not lengthen", { { 0, 60, 100 }, { 96, 60, 0 }, { 960, 60, 0 } }, 96, true, 4, { { 0.0, 1.0 } } },
        { "ticks 0", { { 0, 60, 100 }, { 96, 60, 0 } }, 0, false, 16, {} },
        { "SMPTE ticks", { { 0, 60, 100 }, { 96, 60, 0 } }, -25, false, 16, {} },
        { "a note after the import's end is left out", { { 20000 * 96, 60, 100 }, { 20001 * 96, 60, 0 } }, 96, true, 4, {} },
        { "a note across the import's end stops there", { { 16380 * 96, 60, 100 }, { 1.0e12, 60, 0 } }, 96, true,
          PatternData::maxMidiImportBeats + 4, { { 16380.0, PatternData::maxMidiImportBeats } } },
    };

    for (const auto& c : cases)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& e : c.events)
        {
            // A velocity of 0 in the table stands for a note-off.
            auto message = e.velocity > 0 ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) e.velocity)
                                          : juce::MidiMessage::noteOff (1, e.note);
            message.setTimeStamp (e.tick);
            sequence.addEvent (message);
        }
        // A controller message among the notes must neither add a note nor move the end.
        sequence.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100));

        PatternData::Ptr p = new PatternData (PatternData::midiPattern);
        EXPECT_EQ (p->LoadMidi (sequence, c.ticks), c.imported) << c.what;
        EXPECT_DOUBLE_EQ (p->GetEndBeat(), c.endBeat) << c.what;
        // Compared exactly, which works because ticks such as 7.5 * 96 divide back to the beat
        // without rounding.
        EXPECT_EQ (RowSpans (*p->GetNotes(), 60), c.notes60) << c.what;
        EXPECT_FALSE (p->GetLoop());
        EXPECT_TRUE (IsConsistent (*p->GetNotes())) << c.what;
    }

    juce::MidiMessageSequence far;
    // The notes at 16384 and at 1.0e9 start at or past the end of the import and are counted. The
    // one at 1.0 is not, although it has no note-off.
    for (double beat : { 1.0, 16384.0, 1.0e9 })
        far.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), beat * 96);
    PatternData::Ptr farPattern = new PatternData (PatternData::midiPattern);
    int leftOut = -1;
    ASSERT_TRUE (farPattern->LoadMidi (far, 96, &leftOut));
    EXPECT_EQ (leftOut, 2) << "notes starting at or after the end are counted";

    juce::MidiMessageSequence chord;
    for (int note : { 48, 72 })
    {
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0.0);
        chord.addEvent (juce::MidiMessage::noteOff (1, note), 48.0);
    }
    PatternData::Ptr p = new PatternData (PatternData::midiPattern);
    // An import also fits the pitch window to the notes, here 48 to 72.
    ASSERT_TRUE (p->LoadMidi (chord, 96));
    EXPECT_EQ (p->GetLowNote(), 48);
    EXPECT_EQ (p->GetHighNote(), 72);
    EXPECT_EQ (p->GetNoteAtPitch (48, 0)->GetVelocity(), 90);
}

TEST (PatternWholeEdits, FindingObjectsByUid)
{
    TrackData::Ptr track = new TrackData();
    PatternData::Ptr p = new PatternData (PatternData::midiPattern);
    auto note = p->AddNote (60, 0, 1);
    AutomationCurveData::Ptr curve = p->GetAutomationSet()->AddCurve (new AutomationCurveData());
    curve->AddPoint (1.0, 0.5, false, true);

    EXPECT_EQ (p->FindObjectByUid (p->GetUidString(), false), nullptr) << "nothing without a parent";
    track->AddPattern (p.get());
    EXPECT_EQ (p->FindObjectByUid (p->GetUidString(), false), p.get());
    // AddNote leaves the new note selected, so it is deselected first to show that the search with
    // true selects what it finds.
    p->DeselectAllNotes();
    EXPECT_EQ (p->FindObjectByUid (note->GetUidString(), true), note.get());
    EXPECT_TRUE (note->IsSelected());
    EXPECT_EQ (p->FindObjectByUid (p->GetAutomationSet()->GetUidString(), false), p->GetAutomationSet());
    EXPECT_EQ (p->FindObjectByUid (curve->GetUidString(), false), curve.get());
    EXPECT_EQ (p->FindObjectByUid (curve->GetPoint (0)->GetUidString(), true), curve->GetPoint (0));
    EXPECT_TRUE (curve->GetPoint (0)->IsSelected());
    EXPECT_EQ (p->FindObjectByUid ("nope", false), nullptr);
    track->PrepareForDeletion();
}

TEST (PatternViewState, AScaleLockNarrowsThePitchWindow)
{
    PatternData::Ptr p = new PatternData (PatternData::midiPattern);
    p->SetHighNote (61);
    p->SetLowNote (49);
    ASSERT_EQ (p->GetLowNote(), 49);

    ScaleLockSettings major;
    major.SetActive (true);
    // Both ends of the window move inwards to allowed rows: 49 up to 50 and 61 down to 60. The
    // rows shown are then 50, 52, 53, 55, 57, 59 and 60.
    p->SetScaleLock (major);
    EXPECT_EQ (p->GetLowNote(), 50);
    EXPECT_EQ (p->GetHighNote(), 60);
    EXPECT_EQ (p->GetVisibleRowCount(), 7);
    EXPECT_EQ (p->GetScaleNoteCount(), 7);
    // One end of the range is left out, so 48 to 60 counts 7 and not 8. Swapping the ends changes
    // the sign.
    EXPECT_EQ (p->CountEnabledRows (48, 60), 7);
    EXPECT_EQ (p->CountEnabledRows (60, 48), -7);
    EXPECT_EQ (p->OffsetByEnabledRows (60, -2), -3) << "B and A below C";
    EXPECT_EQ (p->FindNearestEnabledRow (61, true), 62);
    EXPECT_EQ (p->FindNearestEnabledRow (61, false), 60);

    // Switching the lock off does not bring the old window back: it stays at 50 to 60, now with
    // all 11 rows showing.
    p->SetScaleLockActive (false);
    EXPECT_EQ (p->GetScaleNoteCount(), 12);
    EXPECT_EQ (p->GetVisibleRowCount(), 11);
}

TEST (PatternWholeEdits, PrintingTheTracksAutomation)
{
    TrackData::Ptr track = new TrackData();
    RackData::Ptr rack = new RackData();
    track->SetOutputRack (rack.get());
    auto* rackCurve = rack->GetAutomationSet()->AddCurve (new AutomationCurveData());
    rackCurve->SetTarget (rack.get(), DT_RACK, DF_POST_GAIN, -1);
    // A straight line from 0 at beat 0 to 1 at beat 8, so the value at beat b is b / 8.
    rackCurve->AddPoint (0.0, 0.0, false, true);
    rackCurve->AddPoint (8.0, 1.0, false, true);

    PatternData::Ptr p = new PatternData (PatternData::midiPattern);
    track->AddPattern (p.get());
    p->MoveTo (4.0, true);
    // The printed curve counts beats from the pattern's start at 4: its beat 0 is the track's beat
    // 4, with value 0.5, and its beat 4 is the track's beat 8, with value 1.
    p->UpdateAllAutomationFromTrack();
    p->UpdateAllAutomationFromTrack();

    ASSERT_EQ (p->GetAutomationSet()->GetNumCurves(), 1) << "printing again replaces the curve";
    auto* printed = p->GetAutomationSet()->GetCurve (0);
    EXPECT_EQ (printed->GetDataType(), DT_PATTERN_AUTOMATION_CURVE);
    EXPECT_EQ (printed->GetTargetObject(), rack.get());
    EXPECT_DOUBLE_EQ (printed->ValueAt (0.0), 0.5) << "cut at the pattern's start";
    EXPECT_DOUBLE_EQ (printed->ValueAt (4.0), 1.0);
    track->PrepareForDeletion();
}

TEST (PatternWholeEdits, CopiesShareOrDuplicateTheirContent)
{
    PatternData::Ptr source = new PatternData (PatternData::drumPattern);
    source->SetName ("Groove", true);
    source->AddNote (36, 0, 1);
    source->GetAutomationSet()->AddCurve (new AutomationCurveData())->AddPoint (0, 0.5, false, true);
    ServerObject::Ptr drumSound = new ServerObject();
    source->AddDrumSoundAutomationSet (drumSound.get());

    PatternData::Ptr shared = new PatternData (PatternData::midiPattern);
    // Without duplication both patterns use the same note array and automation set, so an edit to
    // one is an edit to the other. Type and name come along as well, turning the midi pattern into
    // a drum pattern.
    shared->Copy (source.get(), false);
    EXPECT_EQ (shared->GetPatternType(), PatternData::drumPattern);
    EXPECT_EQ (shared->GetName(), "Groove");
    shared->AddNote (38, 1, 2);
    EXPECT_EQ (source->GetNoteCountAtPitch (38), 1) << "a note added to one appears in the other";
    EXPECT_EQ (shared->GetAutomationSet(), source->GetAutomationSet());

    PatternData::Ptr full = new PatternData (PatternData::midiPattern);
    // Duplication gives the copy its own notes and automation, and the copied set has to take the
    // copy as its parent instead of the source.
    full->Copy (source.get(), true);
    full->AddNote (40, 1, 2);
    EXPECT_EQ (source->GetNoteCountAtPitch (40), 0);
    EXPECT_EQ (full->GetNoteCountAtPitch (36), 1);
    EXPECT_NE (full->GetAutomationSet(), source->GetAutomationSet());
    EXPECT_EQ (full->GetAutomationSet()->GetNumCurves(), 1);
    EXPECT_EQ (full->GetAutomationSet()->GetParent(), full.get());
    EXPECT_NE (full->FindDrumSoundAutomationSet (drumSound.get()), nullptr) << "the copy still belongs to the drum sound";
    EXPECT_NE (full->FindDrumSoundAutomationSet (drumSound.get()), source->FindDrumSoundAutomationSet (drumSound.get()));

    // Copying from itself or from null must change nothing; clearing the target before reading the
    // source would lose the notes.
    full->Copy (full.get(), true);
    full->Copy (nullptr, true);
    EXPECT_EQ (full->GetNoteCountAtPitch (40), 1);
}
