/*
 * Checks how a track keeps its timeline patterns free of overlap, names and finds them, manages
 * its clip slots, and handles gain, transpose, routing and mute settings. Patterns come from one
 * helper, go onto a new track and are read back as start/end pairs, so results compare as plain
 * numbers. The tests call the data model directly and run no audio blocks. Tracks, patterns and
 * racks are held in Ptr variables, while the calls under test take raw pointers.
 */
#include "app/NumericHelpers.h"
#include "model/TrackData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Span = std::pair<double, double>;

// The selected list is a subset of the full list and keeps its order, because one loop fills both.
struct Spans
{
    std::vector<Span> all, selected;
};

// Reads the spans in child order, not start order, so a caller comparing with a sorted list has to
// call SortChildren first. Indices that hold no timeline pattern are skipped.
Spans spansOf (const TrackData& track)
{
    Spans spans;
    for (int i = 0; i < track.GetCount(); ++i)
        if (auto* p = track.GetTimelinePattern (i))
        {
            spans.all.emplace_back (p->GetStartBeat(), p->GetEndBeat());
            if (p->IsSelected())
                spans.selected.emplace_back (p->GetStartBeat(), p->GetEndBeat());
        }
    return spans;
}

// Builds a non-looping pattern holding one note that fills it. Loop end and note times are
// relative to the pattern's start: for 4..8 the loop end is 4 and the note runs from 0 to 4.
// Callers pass get() of the returned temporary, which dies at the end of that statement, so the
// track must take its own reference while adding.
PatternData::Ptr pattern (double start, double end)
{
    PatternData::Ptr p = new PatternData (PatternData::midiPattern);
    p->SetName ("Verse", false);
    p->SetLoop (false);
    p->MoveTo (start, true);
    p->SetEndBeat (end);
    p->SetLoopEnd (end - start);
    p->AddNote (60, 0.0, end - start);
    return p;
}

class TrackPatterns : public ::testing::Test
{
protected:
    ServerHarness harness;
};
} // namespace

// One table: each row adds patterns in order to a fresh instrument track, optionally duplicates
// every pattern, and states the spans left (in start order) and the selected one (the selected
// copies after a duplication).
TEST_F (TrackPatterns, OverlapsAreResolvedAndDuplicatesFollowTheirSources)
{
    struct Case
    {
        const char* what;
        std::vector<Span> added;
        bool duplicate;
        // For a row without duplication only the first entry of the selected list is read, so it
        // must not be empty.
        std::vector<Span> expected, expectedSelected;
    };
    const Case cases[] = {
        { "4..8 over 0..16 splits it; the right part is not selected", { { 0, 16 }, { 4, 8 } }, false,
          { { 0, 4 }, { 4, 8 }, { 8, 16 } }, { { 4, 8 } } },
        { "0..8 over 2..6 removes it", { { 2, 6 }, { 0, 8 } }, false, { { 0, 8 } }, { { 0, 8 } } },
        { "6..10 over 0..8 shortens it", { { 0, 8 }, { 6, 10 } }, false, { { 0, 6 }, { 6, 10 } }, { { 6, 10 } } },
        { "0..4 over 2..6 moves its start", { { 2, 6 }, { 0, 4 } }, false, { { 0, 4 }, { 4, 6 } }, { { 0, 4 } } },
        { "duplicating 0..4 and 8..12", { { 0, 4 }, { 8, 12 } }, true, { { 0, 4 }, { 4, 8 }, { 8, 12 }, { 12, 16 } },
          { { 4, 8 }, { 12, 16 } } },
    };

    for (const auto& c : cases)
    {
        // A new track per row keeps one row's leftovers out of the next, so rows can be added or
        // reordered freely.
        TrackData::Ptr track = new TrackData (TrackData::instrumentKind);
        for (const auto& [start, end] : c.added)
            track->AddPattern (pattern (start, end).get());

        if (c.duplicate)
        {
            // Duplication works on the selection, so every source is selected first. In the last
            // row 0..4 gets its copy at 4..8 and 8..12 at 12..16, each directly behind its source.
            for (int i = 0; i < track->GetCount(); ++i)
                track->GetTimelinePattern (i)->SetSelected (true);
            track->DuplicateSelectedPatterns();
        }

        // Splitting and duplicating can leave the children out of start order, while the expected
        // lists are in start order.
        track->SortChildren();
        const auto spans = spansOf (*track);
        EXPECT_EQ (spans.all, c.expected) << c.what;
        if (c.duplicate)
            EXPECT_EQ (spans.selected, c.expectedSelected) << c.what << ": only the copies are selected";
        else
        {
            // The selected index is read after sorting, so this also checks that it still points
            // at the pattern added last. In the first row that is 4..8, which ends up at index 1
            // between the two halves.
            auto* current = track->GetTimelinePattern (track->GetSelectedChildIndex());
            ASSERT_NE (current, nullptr) << c.what;
            EXPECT_EQ (Span (current->GetStartBeat(), current->GetEndBeat()), c.expectedSelected.front()) << c.what;
        }
        // Only the first row yields a span 8..16 without duplication, so this check applies to the
        // right half of the split alone.
        for (int i = 0; i < track->GetCount(); ++i)
            if (auto* p = track->GetTimelinePattern (i); p->GetStartBeat() == 8.0 && p->GetEndBeat() == 16.0 && ! c.duplicate)
                EXPECT_FALSE (p->IsSelected()) << c.what << ": the split part";
    }
}

TEST_F (TrackPatterns, NamesQueriesAndKinds)
{
    TrackData::Ptr track = new TrackData (TrackData::instrumentKind);
    track->AddPattern (pattern (0, 4).get());
    auto* second = track->AddPattern (pattern (8, 12).get());
    // Both patterns were created with the name Verse; the track made the second one distinct while
    // adding it.
    EXPECT_EQ (second->GetName(), "Verse #2");
    EXPECT_EQ (track->CountPatternsInRange (4, 4), 0);
    // Partial overlap is enough to count: 3..9 touches 0..4 in its last beat and 8..12 in its
    // first. The empty range 4..4 above counts nothing.
    EXPECT_EQ (track->CountPatternsInRange (3, 9), 2);
    EXPECT_EQ (track->IndexOfPatternAt (4.0), -1) << "the end is outside";
    EXPECT_EQ (track->IndexOfPatternAt (8.0), 1);
    // This looks for a pattern that starts at or after the beat. The one at 0..4 covers beat 1 but
    // starts before it, so the answer is index 1.
    EXPECT_EQ (track->IndexOfPatternStartingFrom (1.0), 1);
    EXPECT_DOUBLE_EQ (track->GetLastPatternEnd(), 12.0);

    TrackData::Ptr send = new TrackData (130);
    // A track of this kind refuses patterns by returning null, so callers of AddNewPattern have to
    // check the result.
    EXPECT_EQ (send->AddNewPattern (0, 4, false), nullptr);
    EXPECT_EQ (send->GetNumAudioInputs() + send->GetNumAudioOutputs(), 0);

    TrackData::Ptr master = new TrackData (TrackData::masterKind);
    EXPECT_EQ (master->GetNumAudioInputs() + master->GetNumAudioOutputs() + master->GetNumMidiInputs(), 0);

    TrackData::Ptr instrument = new TrackData (1);
    EXPECT_EQ (instrument->GetNumMidiInputs(), 1);
    EXPECT_EQ (instrument->GetNumAudioOutputs(), 2);
    auto* made = instrument->AddNewPattern (2, 4, false);
    ASSERT_NE (made, nullptr);
    EXPECT_TRUE (made->GetLoop()) << "a plain instrument pattern loops unless made for recording";
    // The last argument decides the looping: true gives a pattern that does not loop, false one
    // that does.
    EXPECT_FALSE (instrument->AddNewPattern (8, 4, true)->GetLoop());
}

TEST_F (TrackPatterns, ClipSlotsKeepTheirSelectionAndBounds)
{
    TrackData::Ptr track = new TrackData (TrackData::instrumentKind);
    EXPECT_EQ (track->GetClipSlotCount(), 64);
    // Index -1 stands for the selected slot, which gives null as long as nothing is selected.
    EXPECT_EQ (track->GetClipPattern (-1), nullptr) << "no slot selected";

    ClipPatternData::Ptr fifth = new ClipPatternData();
    track->SetClipPattern (5, fifth.get(), true);
    EXPECT_EQ (track->GetSelectedClipIndex(), 5);

    track->InsertClipSlot (2, nullptr);
    EXPECT_EQ (track->GetSelectedClipIndex(), 6) << "inserting before the selection moves it on";
    EXPECT_EQ (track->GetClipPattern (6), fifth.get());
    EXPECT_EQ (track->GetClipPattern (-1), fifth.get());
    EXPECT_EQ (track->GetClipSlotCount(), 65);

    // With false the slot is emptied but stays, so the count remains 65. With true, as below, the
    // slot itself goes and the count drops to 64.
    track->RemoveClipPattern (6, false);
    EXPECT_EQ (track->GetClipSlotCount(), 65);
    EXPECT_EQ (track->GetClipPattern (6), nullptr);
    track->RemoveClipPattern (2, true);
    EXPECT_EQ (track->GetClipSlotCount(), 64);

    // A slot index from a file that is negative or past the end appends instead of writing
    // outside the slots.
    ClipPatternData::Ptr negative = new ClipPatternData(), far = new ClipPatternData();
    track->SetClipPattern (-5, negative.get(), false);
    track->SetClipPattern (1000, far.get(), false);
    // Both out-of-range indices append in call order: -5 lands in slot 64 and 1000 in slot 65,
    // giving 66 slots. The pattern's scene index is the slot it really got, not the one asked for.
    EXPECT_EQ (track->GetClipSlotCount(), 66);
    EXPECT_EQ (track->GetClipPattern (64), negative.get());
    EXPECT_EQ (negative->GetSceneIndex(), 64);
    EXPECT_EQ (track->GetClipPattern (65), far.get());
}

TEST_F (TrackPatterns, PropertiesReachTheRack)
{
    TrackData::Ptr track = new TrackData (TrackData::instrumentKind);
    RackData::Ptr rack = new RackData (1);
    track->SetOutputRack (rack.get());

    // The property carries a fader position while the rack stores a gain factor. Position 0.8
    // becomes a gain of 1.0, and reading the property converts back to 0.8.
    track->SetProperty (DF_POST_GAIN, -1, ServerValue::FromDouble (0.8));
    EXPECT_NEAR (rack->GetGain(), 1.0, 1e-12) << "0.8 is unity on the fader law";
    EXPECT_NEAR (track->GetProperty (DF_POST_GAIN, -1).GetDouble(), 0.8, 1e-9);

    for (int i = 0; i < 9; ++i)
        track->SetProperty (DF_TRANSPOSE_OCTAVE_UP, -1, ServerValue::FromBool (true));
    // Nine octave steps of 12 semitones make 108.
    EXPECT_EQ (track->GetTranspose(), 108) << "no limit";

    TrackData::Ptr other = new TrackData (1), third = new TrackData (1);
    track->SetOutputTrack (other.get());
    track->SetOutputTrack (other.get());
    EXPECT_EQ (track->GetOutputTrack(), nullptr) << "the same track twice clears the routing";
    // The target now has an output track of its own, so it cannot be a target itself and the
    // routing stays empty.
    other->SetOutputTrack (third.get());
    track->SetOutputTrack (other.get());
    EXPECT_EQ (track->GetOutputTrack(), nullptr) << "routing is one step deep";

    track->SetMute (true);
    track->SetSolo (true);
    EXPECT_FALSE (track->GetMute()) << "soloing clears the mute";

    TrackData::Ptr copy = new TrackData (1);
    copy->CopyFrom (track.get());
    EXPECT_EQ (copy->GetOutputRack(), rack.get()) << "the copy plays into the same rack";
}
