// The set's song grid and switch guard, the recent list, the song's timeline edits, paste
// destinations, the copy buffer and the clip scenes.

#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/CopyBuffer.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "app/WindowScheme.h"
#include "app/OptionsData.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// The returned Ptr owns the song, so a caller that passes only .get() of a temporary relies on the
// set taking its own reference. The cell is just a request: a column such as 150 lies outside the
// grid, and the set picks the real cell on insertion.
SongData::Ptr MakeSong (const juce::String& name, int column, int row)
{
    SongData::Ptr song (new SongData());
    song->SetName (name, true);
    song->SetCell (column, row);
    return song;
}

// A scheme of its own whose song grid is narrowed for the test.
struct GridSize
{
    // The scheme is a member and lives as long as this object, so a test keeps it in a local for
    // its whole body.
    GridSize (int columns, int rows) { scheme.SetSongGridSize (columns, rows); }
    WindowScheme scheme;
};

// Reads the grid cell by cell, row after row, with "-" for an empty cell. It looks songs up by
// position, so the text shows where they sit and not the order in which they were inserted.
juce::String Cells (const SetData& set, int columns, int rows)
{
    juce::StringArray cells;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const int index = set.GetSongIndexAt (c, r);
            cells.add (index >= 0 ? set.GetSong (index)->GetName() : "-");
        }
    return cells.joinIntoString (" ");
}

// Returns a plain pointer that stays usable because the track holds a reference; after the track's
// children are cleared it must not be used again. Patterns are selected by default because the
// quantise and move calls work on the selection.
PatternData* AddPattern (TrackData* track, double start, double end, bool selected = true)
{
    PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
    pattern->MoveTo (start, true);
    // The end is an absolute beat, so it is set once the start is in place.
    pattern->SetEndBeat (end);
    track->AddPattern (pattern.get());
    pattern->SetSelected (selected);
    return pattern.get();
}

// Sorts the spans as text, so the result does not depend on the list order of the track. Text
// order equals time order only while the start beats have one digit: "10-12" would come before
// "2-4".
juce::String Spans (const TrackData& track)
{
    juce::StringArray spans;
    for (int i = 0; i < track.GetCount(); ++i)
        if (auto* p = track.GetTimelinePattern (i))
            spans.add (juce::String (p->GetStartBeat()) + "-" + juce::String (p->GetEndBeat()));
    spans.sort (true);
    return spans.joinIntoString (" ");
}
} // namespace

TEST (SongGrid, PlacementShiftsForwardOrBackAndAFullGridRefuses)
{
    GridSize size (3, 1);
    SetData::Ptr set (new SetData());
    auto a = MakeSong ("A", 0, 0), b = MakeSong ("B", 1, 0), c = MakeSong ("C", 150, 0);
    set->InsertSong (a.get(), -1);
    set->InsertSong (b.get(), -1);
    EXPECT_EQ (Cells (*set, 3, 1), "A B -");

    // Onto an occupied cell with a free cell ahead: the songs between move one forward.
    set->InsertSong (c.get(), -1); // its own cell lies outside the grid: a free cell
    EXPECT_EQ (Cells (*set, 3, 1), "A B C");
    // C gives up cell 2 as it moves, and that becomes the free cell ahead: A goes from 0 to 1, B
    // from 1 to 2, and C takes 0.
    EXPECT_TRUE (set->PlaceSong (c.get(), 0, 0));
    EXPECT_EQ (Cells (*set, 3, 1), "C A B");
    // The songs' own columns must agree with the grid lookup, or a later insertion would start
    // from stale cells.
    EXPECT_EQ (a->GetX(), 1);
    EXPECT_EQ (b->GetX(), 2);

    // Nothing free ahead of the last cell: the songs before it move one back.
    SetData::Ptr back (new SetData());
    auto d = MakeSong ("D", 1, 0), e = MakeSong ("E", 2, 0), f = MakeSong ("F", 7, 0);
    back->InsertSong (d.get(), -1);
    back->InsertSong (e.get(), -1);
    // Column 7 is outside the three columns, so F gets the first free cell, 0, in front of D and
    // E.
    back->InsertSong (f.get(), -1);
    EXPECT_EQ (Cells (*back, 3, 1), "F D E");
    // F leaves cell 0 free, and there is nothing after cell 2 to shift into. E therefore goes from
    // 2 to 1 and D from 1 to 0.
    EXPECT_TRUE (back->PlaceSong (f.get(), 2, 0));
    EXPECT_EQ (Cells (*back, 3, 1), "D E F");

    // A full grid takes no further song and strands none.
    SetData::Ptr full (new SetData());
    // All three ask for cell 0. Insertion gives a later song the next free cell and leaves the
    // earlier ones alone; if it shifted them as PlaceSong does, the row would not read G H I.
    for (auto name : { "G", "H", "I" })
        full->InsertSong (MakeSong (name, 0, 0).get(), -1);
    EXPECT_EQ (Cells (*full, 3, 1), "G H I");
    auto extra = MakeSong ("J", 150, 0);
    EXPECT_EQ (full->InsertSong (extra.get(), -1), nullptr);
    // The refused song is not in the set, and placing it must fail without moving one of the three
    // that are.
    EXPECT_FALSE (full->PlaceSong (extra.get(), 0, 0));
    EXPECT_EQ (full->GetCount(), 3);
    EXPECT_EQ (Cells (*full, 3, 1), "G H I");
}

TEST (SongGrid, SwitchGuardUsesTheInjectedClock)
{
    SetData::Ptr set (new SetData());
    std::int64_t now = 1000;
    // The clock captures the variable by reference, so the test moves time on by assigning to it
    // and never has to sleep.
    set->SetClock ([&now] { return now; });
    set->InsertSong (MakeSong ("A", 0, 0).get(), -1);
    set->InsertSong (MakeSong ("B", 1, 0).get(), -1);
    // Both insertions happen at 1000, so no time has passed since A was selected and the switch to
    // B is refused.
    ASSERT_EQ (set->GetSelectedChildIndex(), 0) << "the second insert came within 250 ms";

    now = 5000;
    set->SelectSong (1);
    EXPECT_EQ (set->GetSelectedChildIndex(), 1);
    now = 5100;
    set->SelectSong (0);
    EXPECT_EQ (set->GetSelectedChildIndex(), 1) << "100 ms after the switch";
    // The guard counts from the last switch that took place, at 5000. Had the refused attempt at
    // 5100 restarted the wait, only 200 ms would have passed and this selection would be refused
    // too.
    now = 5300;
    set->SelectSong (0);
    EXPECT_EQ (set->GetSelectedChildIndex(), 0) << "300 ms after the switch";

    // Far beyond what a 32-bit millisecond counter holds.
    now = (std::int64_t) 1 << 40;
    set->SelectSong (1);
    EXPECT_EQ (set->GetSelectedChildIndex(), 1);
}

TEST (RecentlyOpened, KeepsTenNewestWithForwardSlashes)
{
    TempFolder t;
    GetOptions().CreateLibraryFolders ((t / "Library").getFullPathName());
    juce::StringArray paths;
    // Eleven files are one more than the list keeps. They must exist on disk because loading drops
    // entries whose file is gone.
    for (int i = 0; i < 11; ++i)
    {
        auto file = t / ("song" + juce::String (i) + ".song");
        file.replaceWithText ("<song/>");
        paths.add (file.getFullPathName());
    }

    {
        // The block ends this manager before the second one loads, so the list can only reach the
        // second through what was stored.
        SetManager manager;
        for (int i = 0; i < 10; ++i)
            manager.AddRecentlyOpened (paths[i]);
        manager.AddRecentlyOpened (paths[10].replace ("/", "\\"));
        ASSERT_EQ (manager.GetRecentlyOpened().size(), 10);
        EXPECT_EQ (manager.GetRecentlyOpened()[0], paths[10]) << "stored with /";
        // The newest comes first: song10 is at 0 and song1 at 9, and song0 has fallen off the end.
        EXPECT_EQ (manager.GetRecentlyOpened()[9], paths[1]);
        // song5 is already listed, so it moves to the front instead of appearing twice, and the
        // size stays at ten.
        manager.AddRecentlyOpened (paths[5]);
        EXPECT_EQ (manager.GetRecentlyOpened()[0], paths[5]);
        EXPECT_EQ (manager.GetRecentlyOpened().size(), 10);
    }

    // song5 is now the front entry. With its file deleted, the reread list has nine entries and
    // begins with song10.
    juce::File (paths[5]).deleteFile();
    SetManager reread;
    reread.LoadRecentlyOpened();
    EXPECT_EQ (reread.GetRecentlyOpened().size(), 9) << "a file that is gone is dropped";
    EXPECT_EQ (reread.GetRecentlyOpened()[0], paths[10]);
    // The options are shared by the whole program, so they go back to their defaults before
    // another test runs.
    GetOptions().SetDefaults();
}

TEST (SongEditing, SplitQuantiseAndGroupMoves)
{
    SongData::Ptr song (new SongData());
    auto* track = song->AddNewTrack (1, {});
    ASSERT_NE (track, nullptr);

    // With play start 1 and loop length 4, the first pass lasts only 4 - 1 = 3 beats, giving 0-3;
    // a full pass follows as 3-7, and the rest is 7-10. A loop of length 0 leaves the pattern
    // whole, since stepping by zero would never reach its end.
    struct SplitCase { double loopPlayStart, loopLength; const char* expected; };
    for (auto c : { SplitCase { 0.0, 4.0, "0-4 4-8 8-10" }, SplitCase { 1.0, 4.0, "0-3 3-7 7-10" },
                    SplitCase { 0.0, 0.0, "0-10" } })
    {
        // The qualified name picks the ChildListData version of the call and bypasses any
        // override. The pattern pointer from the previous round is dead after this.
        track->ChildListData::ClearChildren();
        auto* p = AddPattern (track, 0.0, 10.0);
        p->SetLoop (true);
        p->SetLoopStart (0.0);
        p->SetLoopEnd (c.loopLength);
        p->SetLoopPlayStart (c.loopPlayStart);
        // Confirms that the setters accepted the length, zero included; otherwise the split below
        // would be checked against a different loop.
        ASSERT_EQ (p->GetLoopLength(), c.loopLength);
        song->SplitIntoLoops();
        EXPECT_EQ (Spans (*track), c.expected) << "loop play start " << c.loopPlayStart << ", length " << c.loopLength;
    }

    track->ChildListData::ClearChildren();
    AddPattern (track, 2.4, 2.5);
    AddPattern (track, 2.6, 3.6);
    // Only the start is rounded and the length is kept: 2.4 goes to 2 and its end to 2.1, while
    // 2.6 goes to 3 and its end to 4.
    song->QuantizeSelectedPatterns();
    EXPECT_EQ (Spans (*track), "2-2.1 3-4");
    song->SetGridSize (0.0);
    song->QuantizeSelectedPatterns(); // no grid: nothing moves, nothing divides by zero
    EXPECT_EQ (Spans (*track), "2-2.1 3-4");
    song->SetGridSize (1.0);

    // An offset move left by 10 with the leftmost pattern at 4 moves the group by 4, keeping
    // its spacing; at 0 nothing moves.
    track->ChildListData::ClearChildren();
    // The anchor is deliberately not the leftmost pattern. The limit has to come from the whole
    // selection: stopping the anchor alone at 0 would allow a move of -6 and push the other
    // pattern to -2.
    auto* anchor = AddPattern (track, 6.0, 8.0);
    AddPattern (track, 4.0, 5.0);
    EXPECT_TRUE (song->MoveSelectedPatterns (anchor, -10.0, false, false));
    EXPECT_EQ (Spans (*track), "0-1 2-4");
    song->MoveSelectedPatterns (anchor, -10.0, false, false);
    EXPECT_EQ (Spans (*track), "0-1 2-4");
    // With the third argument true, the beat is a destination for the anchor. Going from 2 to 0
    // would be a move of -2, but the other pattern already starts at 0, so the allowed move is 0.
    song->MoveSelectedPatterns (anchor, 0.0, true, false);
    EXPECT_EQ (Spans (*track), "0-1 2-4") << "an absolute move left of beat 0 is stopped by the leftmost pattern";
}

TEST (SongEditing, SectionsOpenAndCloseGapsAcrossEveryTrack)
{
    // Spans in list order (the walks leave each track sorted by position).
    auto ordered = [] (const TrackData& track)
    {
        juce::StringArray spans;
        for (int i = 0; i < track.GetCount(); ++i)
            if (auto* p = track.GetTimelinePattern (i))
                spans.add (juce::String (p->GetStartBeat()) + "-" + juce::String (p->GetEndBeat()));
        return spans.joinIntoString (" ");
    };
    // For an insertion, a is the beat and b the length; for a removal, a and b are the start and
    // end of the section.
    struct Case { bool insert; double a, b; const char* expected; };
    // Each case starts from 0-4, 4-10 and 12-16. Inserting 2 beats at 6 cuts 4-10 into 4-6 and
    // 6-10, then moves the right part to 8-12 and the last pattern to 14-18. Removing 2 to 5 takes
    // out 3 beats: 0-4 is trimmed to 0-2, the remaining 5-10 moves to 2-7, and 12-16 moves to
    // 9-13. An infinite end is refused and does not mean "to the end of the song".
    const Case cases[] = {
        { true, 6.0, 2.0, "0-4 4-6 8-12 14-18" },    // a pattern across the beat splits, its right part moves
        { true, 4.0, 2.0, "0-4 6-12 14-18" },        // one ending at the beat stays
        { true, 6.0, 0.0, "0-4 4-10 12-16" },        // no length: nothing
        { true, 6.0, -2.0, "0-4 4-10 12-16" },
        { false, 6.0, 8.0, "0-4 4-6 6-8 10-14" },        // the remainder moves back with what follows
        { false, 4.0, 10.0, "0-4 6-10" },            // wholly inside goes; touching from the left stays
        { false, 2.0, 5.0, "0-2 2-7 9-13" },         // both edges trimmed
        { false, 8.0, 6.0, "0-4 4-10 12-16" },       // an inverted section: nothing
        { false, 6.0, 6.0, "0-4 4-10 12-16" },
        { false, 0.0, std::numeric_limits<double>::infinity(), "0-4 4-10 12-16" },
    };
    for (const auto& c : cases)
    {
        // A fresh song for each case keeps the edits of one case from reaching the next.
        SongData::Ptr song (new SongData());
        auto* track = song->AddNewTrack (1, {});
        ASSERT_NE (track, nullptr);
        AddPattern (track, 0.0, 4.0);
        AddPattern (track, 4.0, 10.0);
        AddPattern (track, 12.0, 16.0);
        if (c.insert)
            song->InsertSection (c.a, c.b);
        else
            song->RemoveSection (c.a, c.b);
        EXPECT_EQ (ordered (*track), c.expected) << (c.insert ? "insert " : "remove ") << c.a << " " << c.b;
    }
}

TEST (SongEditing, TheLaunchQuantumIsBarsOfTheTimeSignature)
{
    // A launch beat of 0 or below means a quantum of one beat. From 1 up it counts bars, each
    // numerator * 4 / denominator beats long: two bars of 6/8 are 2 * 3 = 6 beats, and three bars
    // of 3/4 are 3 * 3 = 9.
    struct Case { int launchBeat, numerator, denominator; double beats; };
    for (const auto c : { Case { 0, 4, 4, 1.0 }, Case { -3, 4, 4, 1.0 }, Case { 1, 4, 4, 4.0 }, Case { 2, 6, 8, 6.0 },
                          Case { 3, 3, 4, 9.0 } })
    {
        SongData::Ptr song (new SongData());
        song->SetTimeSignature (c.numerator, c.denominator);
        song->SetPatternLaunchBeat (c.launchBeat);
        EXPECT_DOUBLE_EQ (song->GetLaunchQuantum(), c.beats) << c.launchBeat << " in " << c.numerator << "/" << c.denominator;
    }
}

TEST (SongEditing, PasteDestinationsAndSnap)
{
    SongData::Ptr song (new SongData());
    // Eight tracks of kind 1 take the indices 0 to 7, which leaves the audio track at 8 for the
    // refusal further down.
    for (int i = 0; i < 8; ++i)
        song->AddNewTrack (1, {});
    auto* audio = song->AddNewTrack (3, {});
    ASSERT_EQ (song->IndexOfChildObject (audio), 8);

    auto source = [] (int trackIndex, double start)
    {
        PatternData::Ptr p (new PatternData (PatternData::midiPattern));
        p->SetEndBeat (1.0);
        p->MoveTo (start, true);
        // The pattern remembers the track it came from; pasting uses this index to choose a
        // destination.
        p->SetTrackIndex (trackIndex);
        return p;
    };
    // Lists each pattern as track@beat and then empties the timeline, so each paste starts from a
    // clean song. A second call without a paste in between would return an empty string.
    auto where = [&song]
    {
        juce::StringArray places;
        for (int t = 0; t < song->GetCount(); ++t)
            for (int i = 0; i < song->GetTrack (t)->GetCount(); ++i)
                places.add (juce::String (t) + "@" + juce::String (song->GetTrack (t)->GetTimelinePattern (i)->GetStartBeat()));
        song->ClearAllTimelinePatterns();
        return places.joinIntoString (" ");
    };

    juce::ReferenceCountedArray<PatternData> same;
    same.add (source (2, 0.0));
    same.add (source (2, 1.0));
    same.add (source (2, 2.0));
    // All three patterns come from track 2, so they go together to the requested track 5, and
    // their starts 0, 1 and 2 are offset by 10.
    song->PastePatterns (same, 5, 10.0, true, false);
    EXPECT_EQ (where(), "5@10 5@11 5@12");
    // With the fourth argument false, the source index counts as an offset from the requested
    // track: 5 + 2 = 7.
    song->PastePatterns (same, 5, 10.0, false, false);
    EXPECT_EQ (where(), "7@10 7@11 7@12");

    juce::ReferenceCountedArray<PatternData> apart;
    apart.add (source (1, 0.0));
    apart.add (source (3, 0.0));
    // Patterns from different tracks return to their own tracks, 1 and 3, and the requested track
    // 4 is ignored.
    song->PastePatterns (apart, 4, 0.0, true, false);
    EXPECT_EQ (where(), "1@0 3@0");

    juce::ReferenceCountedArray<PatternData> one;
    one.add (source (0, 0.0));
    song->SetGridSize (0.25);
    // 3.1 lies between the grid steps 3.0 and 3.25 and snaps to 3.0.
    song->PastePatterns (one, 0, 3.1, true, true);
    EXPECT_EQ (where(), "0@3");
    song->SetGridSize (0.0);
    song->PastePatterns (one, 0, 3.1, true, true); // no grid: no snap
    EXPECT_EQ (where(), "0@3.1");

    song->PastePatterns (one, 8, 0.0, true, false);
    EXPECT_EQ (where(), "") << "a MIDI pattern is not pasted onto an audio track";

    // Aimed at the tracks as they were when the paste was queued: the indices follow the tracks
    // when one before them went, and a paste onto a track that went changes nothing at all.
    juce::ReferenceCountedArray<TrackData> aimedAt;
    for (int t = 0; t < song->GetCount(); ++t)
        aimedAt.add (song->GetTrack (t));
    // The tracks behind index 1 move down by one, so an index recorded earlier now names a
    // different track.
    song->DeleteTrack (1);
    song->PastePatterns (same, 5, 10.0, true, false, aimedAt);
    EXPECT_EQ (where(), "4@10 4@11 4@12") << "the track that was at 5 is at 4 now";
    // The destinations are the old tracks 1 and 3. Track 1 is gone, so the pattern meant for the
    // surviving track must be held back as well.
    song->PastePatterns (apart, 4, 0.0, true, false, aimedAt);
    EXPECT_EQ (where(), "") << "one of the two tracks left: not half a paste";
    // Index 20 is beyond the nine recorded tracks and has to be refused before it is used for a
    // lookup.
    song->PastePatterns (one, 20, 0.0, true, false, aimedAt);
    EXPECT_EQ (where(), "") << "no track was there";
}

TEST (CopyBuffer, SortsPatternsAndAnswersPasteKinds)
{
    CopyBuffer buffer;
    // An empty buffer reports type 0, so a bare comparison of types would wrongly answer yes here.
    EXPECT_FALSE (buffer.CanPasteAs (0));
    EXPECT_FALSE (buffer.CanPasteAs (DT_PATTERN));

    // The patterns arrive out of order, and two share beat 4 with track 2 ahead of track 1. The
    // expected order therefore checks both the sort by start beat and the tie broken by track
    // index.
    for (auto [start, track] : { std::pair { 8.0, 0 }, { 0.0, 1 }, { 4.0, 2 }, { 4.0, 1 } })
    {
        PatternData::Ptr p (new PatternData (PatternData::midiPattern));
        p->SetEndBeat (start + 1.0);
        p->MoveTo (start, true);
        p->SetTrackIndex (track);
        buffer.CopyPattern (p.get(), true, true);
    }
    juce::StringArray order;
    for (int i = 0; i < buffer.GetNumObjects(); ++i)
        order.add (juce::String (buffer.GetPattern (i)->GetStartBeat()) + "/" + juce::String (buffer.GetPattern (i)->GetTrackIndex()));
    EXPECT_EQ (order.joinIntoString (" "), "0/1 4/1 4/2 8/0");
    // The check accepts related kinds as well as equal ones: a copied timeline pattern may become
    // a clip pattern, but not a track.
    EXPECT_TRUE (buffer.CanPasteAs (DT_CLIP_PATTERN));
    EXPECT_FALSE (buffer.CanPasteAs (DT_TRACK));

    TrackData::Ptr track (new TrackData (1));
    // Copying a different kind replaces the content, so the four patterns are gone and the count
    // is 1.
    buffer.CopyTrack (track.get(), DT_TRACK);
    EXPECT_EQ (buffer.GetNumObjects(), 1);
    EXPECT_NE (buffer.GetTrack (DT_TRACK), track.get()) << "a copy, not the object";
    // A getter asked for a kind other than the stored one returns null instead of handing out the
    // wrong object.
    EXPECT_EQ (buffer.GetTrack (DT_RACK), nullptr);

    StreamProcessorData::Ptr slot (new StreamProcessorData());
    buffer.CopyStreamProcessor (slot.get(), DT_STREAM_PROCESSOR);
    EXPECT_TRUE (buffer.CanPasteAs (DT_DRUM_SOUND_STREAM_PROCESSOR));
    buffer.Clear();
    EXPECT_TRUE (buffer.IsEmpty());
    EXPECT_EQ (buffer.GetType(), 0);
}

TEST (ClipScenes, NamesFollowCountsAndViewRange)
{
    ClipSceneListData::Ptr scenes (new ClipSceneListData());
    juce::StringArray names;
    // Names come from the number of scenes already present, and the name passed in is not used.
    // Twenty-eight scenes run past Z, so index 26 starts again at A.
    for (int i = 0; i < 28; ++i)
        names.add (scenes->AddNewScene ("ignored", -1)->GetName());
    EXPECT_EQ (names[0], "A");
    EXPECT_EQ (names[25], "Z");
    EXPECT_EQ (names[26], "A");
    EXPECT_EQ (scenes->GetScene (1)->GetColourIndex(), 1);
    EXPECT_EQ (scenes->GetScene (16)->GetColourIndex(), 16 % WindowScheme::clipColourCount);

    // The setter returns the value it stored, and a follow count is never below 1.
    EXPECT_EQ (scenes->GetScene (0)->SetFollowLoopCount (0), 1);

    ClipSceneListData::Ptr eight (new ClipSceneListData());
    for (int i = 0; i < 8; ++i)
        eight->AddNewScene ({}, -1);
    eight->SetViewStart (2);
    eight->SetViewEnd (5);
    // 6.7 falls within scene 6, so the view must end at 7. It keeps its length of 5 - 2 = 3 scenes
    // and therefore starts at 4.
    eight->ScrollViewTo (6.7);
    EXPECT_EQ (eight->GetViewStart(), 4);
    EXPECT_EQ (eight->GetViewEnd(), 7);
    // With three scenes left, the old view end of 7 would point past the list, so removal pulls it
    // back to 3.
    while (eight->GetCount() > 3)
        eight->RemoveChild (0, false);
    EXPECT_EQ (eight->GetViewEnd(), 3);

    // A file's follow count goes through the setter; "follow_active" 1 reads true.
    auto element = juce::parseXML ("<clip_scene_list><clip_scene name=\"X\" follow_active=\"1\" follow_loop_count=\"0\"/>"
                                   "<clip_scene name=\"Y\" follow_loop_count=\"-3\"/><other/></clip_scene_list>");
    ClipSceneListData::Ptr read (new ClipSceneListData());
    ASSERT_TRUE (read->ReadXml (element.get()));
    // The unknown element is skipped, so only the two scenes count.
    ASSERT_EQ (read->GetCount(), 2);
    EXPECT_EQ (read->GetScene (0)->GetFollowActive(), 1);
    EXPECT_EQ (read->GetScene (0)->GetFollowLoopCount(), 1);
    EXPECT_EQ (read->GetScene (1)->GetFollowActive(), 0);
    EXPECT_EQ (read->GetScene (1)->GetFollowLoopCount(), 1);
    auto wrong = juce::parseXML ("<clip_scenes/>");
    // The root tag is checked before the list is touched, so a refused element leaves the two
    // scenes already read in place.
    EXPECT_FALSE (read->ReadXml (wrong.get()));
    EXPECT_EQ (read->GetCount(), 2);
}

TEST (SongEditing, ACopiedSongsCurvesAndLinksAimAtItsOwnRacks)
{
    SongData::Ptr song (new SongData());
    auto* keys = song->AddNewTrack (1, {});
    auto* bass = song->AddNewTrack (1, {});
    ASSERT_NE (keys, nullptr);
    ASSERT_NE (bass, nullptr);
    // The curve sits in one track's rack and aims at the other's, so the copied link can only be
    // right if it is resolved across the whole bank and not within a single rack.
    auto* target = bass->GetOutputRack();
    ASSERT_NE (target, nullptr);
    ASSERT_NE (keys->GetOutputRack(), target);
    SignalChainData::Ptr chain = new SignalChainData();
    // The slot is hung below the target rack before anything links to it, which gives the copy a
    // path of rack, chain and slot to follow.
    target->AppendChild (chain.get());
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    chain->AddProcessor (slot.get(), -1);

    AutomationCurveData::Ptr curve = new AutomationCurveData();
    curve->SetTarget (target, DT_RACK, DF_POST_GAIN, -1);
    keys->GetOutputRack()->GetAutomationSet()->AddCurve (curve.get());
    auto* pattern = AddPattern (keys, 0.0, 4.0);
    AutomationCurveData::Ptr patternCurve = new AutomationCurveData();
    patternCurve->SetTarget (slot.get(), DT_STREAM_PROCESSOR, DF_WET_DRY_MIX, -1);
    pattern->GetAutomationSet()->AddCurve (patternCurve.get());

    // The grid size is static and shared by all live controls. It is enlarged so that position 3,
    // 4 is surely inside, then put back so that other tests see the size they expect.
    const int columns = LiveControlData::GetGridWidth(), rows = LiveControlData::GetGridHeight();
    LiveControlData::SetGridSize (10, 10);
    LiveControlData::Ptr control = new LiveControlData();
    control->SetGridPosition (3, 4);
    LiveControlData::SetGridSize (columns, rows);
    song->GetLiveControlList()->AddControl (control.get());
    control->SetTargetX (slot.get(), DT_STREAM_PROCESSOR, DF_POST_GAIN, -1);

    SongData::Ptr copy (new SongData());
    copy->CopyFrom (song.get());
    // Links are resolved in a second step because the copy's own racks, chains and slots must
    // exist before a curve or control can aim at them.
    copy->CopyRackLinksFrom (song.get());

    auto* bank = copy->GetRackBank();
    // Racks are matched by their index in the bank, the one thing source and copy have in common.
    const int keysRack = song->GetRackBank()->IndexOfChildObject (keys->GetOutputRack());
    const int bassRack = song->GetRackBank()->IndexOfChildObject (target);
    ASSERT_EQ (bank->GetRack (keysRack)->GetAutomationSet()->GetNumCurves(), 1);
    EXPECT_EQ (bank->GetRack (keysRack)->GetAutomationSet()->GetCurve (0)->GetTargetObject(), bank->GetRack (bassRack));
    auto* copiedPattern = copy->GetTrack (0)->GetTimelinePattern (0);
    ASSERT_NE (copiedPattern, nullptr);
    ASSERT_EQ (copiedPattern->GetAutomationSet()->GetNumCurves(), 1);
    // The chain's index is looked up, since the rack may already have held chains before this one
    // was appended.
    auto* copiedChain = bank->GetRack (bassRack)->GetSignalChain (target->IndexOfChildObject (chain.get()));
    ASSERT_NE (copiedChain, nullptr);
    EXPECT_EQ (copiedPattern->GetAutomationSet()->GetCurve (0)->GetTargetObject(), copiedChain->GetProcessor (0));
    EXPECT_NE (copiedChain->GetProcessor (0), slot.get());
    EXPECT_EQ (curve->GetTargetObject(), target) << "the source song keeps its own";
    EXPECT_EQ (patternCurve->GetTargetObject(), slot.get());

    // The live controls come along, a control of its own linked to the copy's own slot.
    ASSERT_EQ (copy->GetLiveControlList()->GetCount(), 1);
    auto* copiedControl = copy->GetLiveControlList()->GetControl (0);
    EXPECT_NE (copiedControl, control.get());
    EXPECT_EQ (copiedControl->GetX(), 3);
    EXPECT_EQ (copiedControl->GetY(), 4);
    EXPECT_EQ (copiedControl->GetTargetX(), copiedChain->GetProcessor (0));
    EXPECT_EQ (control->GetTargetX(), slot.get());
}

TEST (SongGrid, RestoredSongsTakeTheirCellsAndTheCurrentSongPastTheSwitchGuard)
{
    GridSize size (3, 1);
    SetData::Ptr set (new SetData());
    std::int64_t now = 1000;
    // Time stands still at 1000, so a change of the current song through the guarded path would be
    // refused throughout this test.
    set->SetClock ([&now] { return now; });
    auto a = MakeSong ("A", 0, 0), b = MakeSong ("B", 1, 0), c = MakeSong ("C", 2, 0);
    for (auto* song : { a.get(), b.get(), c.get() })
        set->InsertSong (song, -1);
    LiveControlData::Ptr control = new LiveControlData();
    c->GetLiveControlList()->AddControl (control.get());
    EXPECT_TRUE (set->PlaceSong (c.get(), 0, 0));
    ASSERT_EQ (Cells (*set, 3, 1), "C A B");

    // Back to A and B in their old cells, B current within the guard's 250 ms; C leaves and,
    // as a removal does, stops its jobs and lets go of its controls.
    juce::ReferenceCountedArray<SongData> songs;
    songs.add (a.get());
    songs.add (b.get());
    // Songs and cells are paired by index, and the last argument is the index in that list of the
    // song to make current.
    set->RestoreSongs (songs, { { 0, 0 }, { 1, 0 } }, 1);
    EXPECT_EQ (Cells (*set, 3, 1), "A B -");
    EXPECT_EQ (set->GetCount(), 2);
    // Index -1 asks for the current song.
    EXPECT_EQ (set->GetSong (-1), b.get());
    EXPECT_EQ (c->GetLiveControlList()->GetCount(), 0);

    // A song the grid lost its cell to is put back where it was.
    songs.add (c.get());
    // A and B move to cells 1 and 2 while C returns to 0. The list order is A, B, C and the grid
    // reads C A B, so the current index 2 means C by list and not by cell.
    set->RestoreSongs (songs, { { 1, 0 }, { 2, 0 }, { 0, 0 } }, 2);
    EXPECT_EQ (Cells (*set, 3, 1), "C A B");
    EXPECT_EQ (set->GetSong (-1), c.get());
    EXPECT_EQ (c->GetParent(), set.get());
}
