// The song views' editing operations: moves across tracks, split, glue, clip and scene edits,
// the loop region, viewport zooms, solo and mute across the song, searches by kind, view panels
// and what a song does when it becomes current.

#include "model/SetData.h"
#include "server/DataTypes.h"
#include "server/ControlInputManager.h"
#include "tests/model/ModelTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Builds a pattern of the track's own kind that spans start to end without looping. The returned
// plain pointer stays valid as long as the track holds the pattern, because the local reference
// ends with this function.
PatternData* AddPattern (TrackData* track, double start, double end, bool selected = true)
{
    PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
    pattern->SetLoop (false);
    pattern->MoveTo (start, true);
    pattern->SetEndBeat (end);
    track->AddPattern (pattern.get());
    if (! selected)
    {
        // The track's current pattern moves to a selected one, or a re-sort would select this.
        pattern->SetSelected (false);
        // Remains -1 if no pattern on the track is selected, and that value is then passed on as
        // the current child.
        int current = -1;
        for (int i = 0; i < track->GetCount() && current < 0; ++i)
            if (track->GetTimelinePattern (i)->IsSelected())
                current = i;
        track->SetSelectedChild (current);
    }
    return pattern.get();
}

// Writes each timeline pattern as "start-end" with a star if it is selected. The sort is by text
// and not by time, so 12-16 comes before 4-8 in an expected string.
juce::String Spans (const TrackData& track)
{
    juce::StringArray spans;
    for (int i = 0; i < track.GetCount(); ++i)
        if (auto* p = track.GetTimelinePattern (i))
            spans.add (juce::String (p->GetStartBeat()) + "-" + juce::String (p->GetEndBeat()) + (p->IsSelected() ? "*" : ""));
    spans.sort (true);
    return spans.joinIntoString (" ");
}

// Lists note starts relative to the pattern, not to the song, and sorts them as text like Spans.
juce::String NoteStarts (const PatternData& pattern)
{
    NoteList notes;
    pattern.GetNotes()->CollectAll (notes);
    juce::StringArray starts;
    for (auto* note : notes)
        starts.add (juce::String (note->GetStart()));
    starts.sort (true);
    return starts.joinIntoString (" ");
}

juce::String Viewport (const SongData& song)
{
    return juce::String (song.GetViewportStart()) + "-" + juce::String (song.GetViewportEnd());
}

// Two MIDI tracks, an audio track and the master track.
SongData::Ptr MakeSong()
{
    // The master track is not added here, yet it stands behind the added tracks: indices 0 and 1
    // are MIDI, 2 is audio and 3 is the master. The tests rely on these numbers.
    SongData::Ptr song (new SongData());
    song->AddNewTrack (1, {});
    song->AddNewTrack (1, {});
    song->AddNewTrack (3, {});
    return song;
}

// Compares target and function and ignores any parameters, so a match says that such a
// notification was sent, not what it carried.
bool Contains (const std::vector<ModelTest::SentNotification>& sent, int target, int function)
{
    for (auto& n : sent)
        if (n.target == target && n.function == function)
            return true;
    return false;
}
} // namespace

// Each case gives a beat offset and a track offset, then the expected spans per track. A pattern
// that cannot go to its target track keeps its old beats as well: in the third case 2-3 becomes
// 3-4 on track 1, while 6-8 stays 6-8 instead of becoming 7-9.
TEST (SongEditOperations, GroupMovesKeepTheirSpacingAndRespectTargetTracks)
{
    // Patterns: MIDI 2-3 on track 0 and MIDI 6-8 on track 1, both selected; track 2 is audio.
    struct Case { double dx; int tracks; const char* t0; const char* t1; const char* t2; };
    const Case cases[] = {
        { -3.0, 0, "0-1*", "4-6*", "" },        // leftmost at 2: the whole group moves by -2
        { -1.0, 0, "1-2*", "5-7*", "" },
        { 1.0, 1, "", "3-4* 6-8*", "" },        // track 1's pattern cannot go onto the audio track
        { 0.0, -1, "2-3* 6-8*", "", "" },       // track 0 is clamped to itself
        { 2.0, 9, "2-3*", "6-8*", "" },         // past the end is the master track: nothing moves
    };
    for (auto c : cases)
    {
        // A fresh song for each case, so that one move does not become the start of the next.
        auto song = MakeSong();
        AddPattern (song->GetTrack (0), 2.0, 3.0);
        AddPattern (song->GetTrack (1), 6.0, 8.0);
        song->MoveSelectedPatterns (c.dx, c.tracks);
        SCOPED_TRACE ("dx " + juce::String (c.dx) + " tracks " + juce::String (c.tracks));
        EXPECT_EQ (Spans (*song->GetTrack (0)), c.t0);
        EXPECT_EQ (Spans (*song->GetTrack (1)), c.t1);
        EXPECT_EQ (Spans (*song->GetTrack (2)), c.t2);
        // A pattern that changes tracks must also store the new track index. Tracks 0 and 1 are
        // enough, as no case puts a pattern on the audio track.
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < song->GetTrack (t)->GetCount(); ++i)
                EXPECT_EQ (song->GetTrack (t)->GetTimelinePattern (i)->GetTrackIndex(), t);
    }

    // The anchored offset move clamps the same way.
    auto song = MakeSong();
    // The anchor alone could move back by 3, from 5 to 2. The other selected pattern starts at 2
    // and limits the shift to -2, so the anchor lands on 3-5 and the other on 0-1.
    auto* anchor = AddPattern (song->GetTrack (0), 5.0, 7.0);
    AddPattern (song->GetTrack (1), 2.0, 3.0);
    EXPECT_TRUE (song->MoveSelectedPatterns (anchor, -3.0, false, false));
    EXPECT_EQ (Spans (*song->GetTrack (0)), "3-5*");
    EXPECT_EQ (Spans (*song->GetTrack (1)), "0-1*");

    // A move to a frozen or unfit track leaves the pattern; an audio pattern fits an audio track.
    EXPECT_FALSE (CanTrackHoldPattern (song->GetTrack (3), anchor)) << "the master track";
    EXPECT_FALSE (CanTrackHoldPattern (song->GetTrack (2), anchor));
    EXPECT_TRUE (CanTrackHoldPattern (song->GetTrack (1), anchor));
    // This pattern is on no track, so the answer depends on its kind and the track asked about. A
    // null track holds nothing.
    PatternData::Ptr audio (new PatternData (PatternData::audioPattern));
    EXPECT_TRUE (CanTrackHoldPattern (song->GetTrack (2), audio.get()));
    EXPECT_FALSE (CanTrackHoldPattern (nullptr, audio.get()));
}

// A split looks at selected patterns that the play start marker lies strictly inside. Gluing then
// joins the selected patterns of a track into one that reaches from the first start to the last
// end.
TEST (SongEditOperations, SplitAtMarkerAndGlue)
{
    auto song = MakeSong();
    auto* track = song->GetTrack (0);
    AddPattern (track, 0.0, 4.0);
    AddPattern (track, 4.0, 8.0);
    // Spans beat 6 as well, but is unselected, so the split must pass it by.
    AddPattern (song->GetTrack (1), 5.0, 7.0, false);

    song->SetPlayStartMarker (4.0); // on a boundary: nothing spans it
    EXPECT_TRUE (song->SplitAtMarker().isEmpty());
    song->SetPlayStartMarker (6.0);
    auto parts = song->SplitAtMarker();
    ASSERT_EQ (parts.size(), 1);
    // The returned list holds the new right-hand part, which starts at the marker.
    EXPECT_EQ (parts[0]->GetStartBeat(), 6.0);
    // No stars: after the split neither the parts nor the untouched 0-4 pattern are selected.
    EXPECT_EQ (Spans (*track), "0-4 4-6 6-8");
    EXPECT_EQ (Spans (*song->GetTrack (1)), "5-7") << "unselected patterns stay whole";

    // Glue: a looping first pattern is written out, a later one is appended at its place.
    track->ChildListData::ClearChildren();
    auto* first = AddPattern (track, 0.0, 4.0);
    first->SetLoop (true);
    first->SetLoopStart (0.0);
    first->SetLoopEnd (2.0);
    // With a loop of 0 to 2 in a pattern of 4 beats, this note sounds at 0.5 and again at 2.5.
    // Both must be written out, because the glued pattern does not loop.
    first->AddNoteObject (ModelTest::MakeNote (60, 0.5, 1.0).get());
    auto* second = AddPattern (track, 6.0, 8.0);
    // The note starts 1 beat into a pattern at beat 6, so in the glued pattern, which begins at 0,
    // it starts at 7.
    second->AddNoteObject (ModelTest::MakeNote (62, 1.0, 1.5).get());
    AddPattern (track, 10.0, 12.0, false);
    AddPattern (song->GetTrack (2), 0.0, 4.0); // audio: never glued

    // Created after the patterns are in place, so the notifications taken below are those of the
    // glue.
    ServerHarness harness;
    song->GlueSelectedPatterns();
    // The gap from 4 to 6 becomes part of the glued pattern, and the unselected 10-12 pattern is
    // left alone.
    EXPECT_EQ (Spans (*track), "0-8* 10-12");
    auto* glued = track->GetTimelinePattern (0);
    EXPECT_FALSE (glued->GetLoop());
    EXPECT_EQ (NoteStarts (*glued), "0.5 2.5 7");
    EXPECT_EQ (Spans (*song->GetTrack (2)), "0-4*");
    auto sent = ModelTest::TakeSent (harness);
    EXPECT_TRUE (Contains (sent, DT_PATTERN, DF_GLUE));
    EXPECT_TRUE (Contains (sent, DT_PATTERN, DF_REMOVE));
}

TEST (SongEditOperations, DuplicatesLandSelectedWhereTheyBelong)
{
    auto song = MakeSong();
    auto* track = song->GetTrack (0);
    AddPattern (track, 0.0, 4.0);
    AddPattern (track, 8.0, 12.0);
    song->ShowClipView();
    song->DuplicateSelectedPatterns();
    EXPECT_EQ (Spans (*track), "0-4* 8-12*") << "only in the timeline view";
    song->ShowTimelineView();
    song->DuplicateSelectedPatterns();
    // Each copy follows directly behind its own source: 0-4 gives 4-8 and 8-12 gives 12-16. The
    // selection passes from the sources to the copies.
    EXPECT_EQ (Spans (*track), "0-4 12-16* 4-8* 8-12");

    // Scenes: the copy of scene 1 with copies of its clips lands at 2, selected; the slots
    // after it shift with their clips.
    auto* scenes = song->GetClipSceneList();
    auto* clip = track->AddClipPattern (1, 4.0, PatternData::midiPattern);
    auto* later = track->AddClipPattern (2, 8.0, PatternData::midiPattern);
    song->DuplicateScene (1);
    // The song had four scenes, so inserting the copy makes five.
    ASSERT_EQ (scenes->GetCount(), 5);
    EXPECT_EQ (scenes->GetScene (2)->GetName(), "B");
    EXPECT_EQ (scenes->GetSelectedChildIndex(), 2);
    EXPECT_EQ (track->GetSelectedClipIndex(), 2);
    EXPECT_EQ (scenes->GetScene (2)->GetNumClips(), 0) << "the inserted scene keeps no clips";
    EXPECT_EQ (track->GetClipPattern (1), clip);
    auto* copy = track->GetClipPattern (2);
    ASSERT_NE (copy, nullptr);
    // The copy has to be an object of its own, or editing one slot would change the other.
    EXPECT_NE (copy, clip);
    EXPECT_EQ (copy->GetEndBeat(), clip->GetEndBeat());
    EXPECT_EQ (copy->GetSceneIndex(), 2);
    EXPECT_EQ (track->GetClipPattern (3), later);
    // The later clip is the same object as before, but its stored scene index has to follow its
    // move from slot 2 to 3.
    EXPECT_EQ (later->GetSceneIndex(), 3);
    EXPECT_EQ (song->GetTrack (1)->GetClipPattern (2), nullptr);
    // The inserted scene adds a slot to tracks without clips there too, which keeps rows aligned
    // across the song.
    EXPECT_EQ (song->GetTrack (1)->GetClipSlotCount(), track->GetClipSlotCount());
}

// Moving a slot reorders scenes and the clips in them together, while moving the selected clip
// takes one clip to another slot and track and leaves the scenes alone.
TEST (SongEditOperations, ClipSlotAndClipMoves)
{
    auto song = MakeSong();
    auto* track = song->GetTrack (0);
    auto* scenes = song->GetClipSceneList();
    // The clips are 4, 5 and 6 beats long, and the pointers kept here tell which object ended up
    // in which slot.
    ClipPatternData* clips[3];
    for (int i = 0; i < 3; ++i)
        clips[i] = track->AddClipPattern (i, 4.0 + i, PatternData::midiPattern);
    track->SetSelectedClipIndex (0, true);

    // Taking slot 0 out and putting it back at 2 turns the order 0, 1, 2 into 1, 2, 0. The scenes
    // A, B, C, D become B, C, A, D in the same way.
    song->MoveClipSlot (0, 2);
    EXPECT_EQ (track->GetClipPattern (0), clips[1]);
    EXPECT_EQ (track->GetClipPattern (1), clips[2]);
    EXPECT_EQ (track->GetClipPattern (2), clips[0]);
    EXPECT_EQ (scenes->GetScene (0)->GetName() + scenes->GetScene (1)->GetName() + scenes->GetScene (2)->GetName()
                   + scenes->GetScene (3)->GetName(),
               "BCAD");
    EXPECT_EQ (track->GetSelectedClipIndex(), 2) << "the selection follows its clip";
    // Each clip stores its scene index, which must match its slot again after the reordering.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (track->GetClipPattern (i)->GetSceneIndex(), i);
    song->MoveClipSlot (0, 9); // outside the scenes: nothing
    EXPECT_EQ (track->GetClipPattern (0), clips[1]);

    // The selected clip (slot 2 of track 0) moves to slot 5 of track 1, which becomes selected;
    // an audio track does not take it.
    song->SetSelectedChild (0);
    // The first argument is the slot and the second the track. Track 2 is the audio track, so the
    // MIDI clip stays where it is.
    song->MoveSelectedClip (5, 2);
    EXPECT_EQ (track->GetClipPattern (2), clips[0]);
    song->MoveSelectedClip (5, 1);
    EXPECT_EQ (track->GetClipPattern (2), nullptr);
    EXPECT_EQ (song->GetTrack (1)->GetClipPattern (5), clips[0]);
    EXPECT_EQ (clips[0]->GetSceneIndex(), 5);
    EXPECT_EQ (song->GetSelectedChildIndex(), 1);
}

// Taps count from zero and set the clip's length from their sum, so the length the clip had before
// the first tap plays no part.
TEST (SongEditOperations, TapLengthensOnlyARecordingClip)
{
    ServerHarness harness;
    auto song = MakeSong();
    song->SetSelectedChild (0);
    auto* clip = song->GetTrack (0)->AddClipPattern (0, 1.0, PatternData::midiPattern);
    song->GetTrack (0)->SetSelectedClipIndex (0, true);

    song->TapRecordLength (4);
    EXPECT_EQ (clip->GetEndBeat(), 1.0) << "not recording";
    // Sets the flag on the clip directly, without a take started by the song. It is what makes the
    // following taps count.
    clip->SetRecordingFlag (true);
    harness.TakeNotifications();
    song->TapRecordLength (1);
    song->TapRecordLength (song->GetTimeSignatureNumerator());
    // 1 beat plus a 4/4 measure makes 5. The tap of 4 made before recording was not stored, or
    // this would be 9, and the clip's old length of 1 is not added, or its end would be 6.
    EXPECT_EQ (clip->GetTapRecordLength(), 5);
    EXPECT_EQ (clip->GetEndBeat(), 5.0);
    EXPECT_EQ (clip->GetLoopEndBeat(), 5.0);
    // The notification carries the total so far, not the 4 beats of the tap that caused it.
    EXPECT_TRUE (harness.TakeNotifications().contains ("DT_SONG DF_TAP_BEAT_RECORD int:5 - -"));
}

TEST (SongEditOperations, LoopRegionAndViewport)
{
    struct LoopCase { double start; const char* expected; };
    for (auto c : { LoopCase { 8.0, "8-20" }, LoopCase { -2.0, "0-12" }, LoopCase { 0.0, "0-12" } })
    {
        SongData::Ptr song (new SongData());
        song->SetLoopStart (4.0);
        // The region runs from 4 to 16 before the move and keeps its 12 beats. A start of 8 gives
        // 8-20, and a start of -2 is raised to 0 without shortening the region.
        song->MoveLoopRegion (c.start);
        EXPECT_EQ (juce::String (song->GetLoopStart()) + "-" + juce::String (song->GetLoopEnd()), c.expected) << c.start;
    }
    SongData::Ptr recording (new SongData());
    recording->SetRecording (true);
    recording->MoveLoopRegion (8.0);
    EXPECT_EQ (recording->GetLoopStart(), 0.0) << "ignored while recording";

    // Zoom: around the paste marker when it is visible, else the middle; limits at both ends.
    struct ZoomCase { double start, end, marker, factor; const char* expected; };
    // The marker keeps its relative place in the view: 6 is a quarter of the way through 0-24, so
    // with a new width of 12 the start is 6 - 3 = 3 and the end 15. Zooming out from the middle
    // gives 12 - 24 = -12 and 12 + 24 = 36; the start is cut to 0 and the end stays at 36.
    const ZoomCase zooms[] = {
        { 0.0, 24.0, 6.0, 0.5, "3-15" },
        { 0.0, 24.0, 100.0, 0.5, "6-18" },
        { 0.0, 24.0, 100.0, 2.0, "0-36" },
        { 0.0, 7200.0, 0.0, 2.0, "0-7200" },   // 4 x 1800 beats in 4/4: no further out
        { 1.0, 1.1, 1.0, 0.5, "1-1.1" },      // below 0.125 beats: no further in
    };
    for (auto z : zooms)
    {
        SongData::Ptr song (new SongData());
        // Raised before start and end are set, so that a view reaching to beat 7200 fits below the
        // bound.
        song->SetViewportUpperBound (10000.0);
        song->SetViewportStart (z.start);
        song->SetViewportEnd (z.end);
        song->SetPasteMarker (z.marker);
        song->ZoomViewport (z.factor);
        EXPECT_EQ (Viewport (*song), z.expected) << z.start << ".." << z.end << " x " << z.factor;
    }

    SongData::Ptr song (new SongData());
    // The view keeps its 24 beats and ends at 600 at the latest, so the start is pulled back from
    // 590 to 576.
    song->MoveViewport (590.0);
    EXPECT_EQ (Viewport (*song), "576-600");
    song->MoveViewport (-5.0);
    EXPECT_EQ (Viewport (*song), "0-24");
    EXPECT_EQ (song->GetVisibleRangeStart(), 0.0);
    EXPECT_EQ (song->GetVisibleRangeEnd(), 105.0) << "the clip view shows at least 105 beats";
    // In the timeline view the visible range is the viewport itself: from 2 to 24 is 22 beats,
    // with no minimum of 105.
    song->ShowTimelineView();
    song->SetViewportStart (2.0);
    EXPECT_EQ (song->GetVisibleRangeLength(), 22.0);
}

// Repeated calls switch between fitting the selected patterns and fitting all of them. The view is
// 1.5 times as wide as the span it fits.
TEST (SongEditOperations, ZoomToPatternsAlternates)
{
    auto song = MakeSong();
    song->ShowTimelineView();
    AddPattern (song->GetTrack (0), 4.0, 8.0);
    AddPattern (song->GetTrack (1), 20.0, 24.0, false);

    // Selection span 4..8: width 6 around 6; all patterns 4..24: width 30 around 14, from 0.
    juce::StringArray steps;
    // Three calls show that the third returns to the selection. For all patterns the start would
    // be 14 - 15 = -1, so it is cut to 0 while the end stays at 29.
    for (int i = 0; i < 3; ++i)
    {
        song->ZoomToSelectedPatterns();
        steps.add (Viewport (*song));
    }
    EXPECT_EQ (steps.joinIntoString (" "), "3-9 0-29 3-9");

    // Without a selection: all patterns, then back to the view before.
    song->DeselectAllPatterns();
    // A view that neither zoom would produce, so the second call can reach 50-60 only by
    // remembering it.
    song->SetViewportStart (50.0);
    song->SetViewportEnd (60.0);
    song->ZoomToSelectedPatterns();
    EXPECT_EQ (Viewport (*song), "0-29");
    song->ZoomToSelectedPatterns();
    EXPECT_EQ (Viewport (*song), "50-60");

    SongData::Ptr empty (new SongData());
    empty->ZoomToSelectedPatterns();
    EXPECT_EQ (Viewport (*empty), "0-24") << "no patterns: nothing happens";
}

// A track is muted by solo when some track is soloed and it is not one of them. The same idea is
// checked first on the tracks' own solo flags and then on their output racks.
TEST (SongEditOperations, SoloAndMuteAcrossTheSong)
{
    // Mute by solo of three MIDI tracks for each combination of their solos; the master track
    // is never muted by a solo.
    struct Case { bool solo[3]; bool muted[3]; };
    const Case cases[] = {
        { { false, false, false }, { false, false, false } },
        { { true, false, false }, { false, true, true } },
        { { true, true, false }, { false, false, true } },
        { { false, true, false }, { true, false, true } },
        { { true, true, true }, { false, false, false } },
    };
    SongData::Ptr song (new SongData());
    for (int i = 0; i < 3; ++i)
        song->AddNewTrack (1, {});
    auto* master = song->GetTrack (3);
    ASSERT_TRUE (master->IsMasterTrack());
    // The cases share one song, which works because each sets all three solo flags before the
    // mutes are computed.
    for (auto& c : cases)
    {
        for (int i = 0; i < 3; ++i)
            song->GetTrack (i)->SetSolo (c.solo[i]);
        // Setting the flags one by one is followed by a single computation, since each mute
        // depends on the solos of the other tracks as well.
        song->RecomputeTrackMuteBySolo();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (song->GetTrack (i)->GetMuteBySolo(), c.muted[i])
                << "solos " << c.solo[0] << c.solo[1] << c.solo[2] << ", track " << i;
        EXPECT_FALSE (master->GetMuteBySolo());
    }

    // The last case left all three tracks soloed. Tracks 1 and 2 still are, so track 0 turns from
    // soloed to muted, without a separate call to recompute.
    song->UnsoloTrack (0);
    EXPECT_FALSE (song->GetTrack (0)->GetSolo());
    EXPECT_TRUE (song->GetTrack (0)->GetMuteBySolo()) << "the others are still soloed";
    song->UnsoloAll();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (song->GetTrack (i)->GetSolo() || song->GetTrack (i)->GetMuteBySolo()) << i;

    // Solo through the racks; the master track's solo button stores and restores them.
    auto rack = [&song] (int i) { return song->GetTrack (i)->GetOutputRack(); };
    song->SoloTrack (1, true);
    EXPECT_TRUE (rack (1)->GetSolo());
    EXPECT_TRUE (rack (0)->GetMuteBySolo() && rack (2)->GetMuteBySolo());
    EXPECT_TRUE (song->AnyRackSoloed());
    // Index 3 is the master track. With a rack soloed, its button clears the solos and the mutes
    // that follow from them, but remembers which racks were soloed.
    song->SoloTrack (3, true);
    EXPECT_FALSE (song->AnyRackSoloed());
    EXPECT_FALSE (rack (0)->GetMuteBySolo());
    song->SoloTrack (3, true);
    EXPECT_TRUE (rack (1)->GetSolo()) << "the second press restores the earlier solos";
    EXPECT_TRUE (rack (0)->GetMuteBySolo());
    song->UnsoloAll();
    EXPECT_FALSE (song->AnyRackSoloed());
    EXPECT_FALSE (rack (0)->GetMuteBySolo());

    // One mute is set on a rack and one on a track, because UnmuteAll has to clear both kinds.
    rack (0)->SetMute (true);
    song->GetTrack (2)->SetMute (true);
    EXPECT_TRUE (song->AnyRackMuted());
    song->UnmuteAll();
    EXPECT_FALSE (song->AnyRackMuted());
    EXPECT_FALSE (song->GetTrack (2)->GetMute());

    // The show toggles: any shown hides all, none shown shows all.
    EXPECT_TRUE (song->AnyChannelStripShown());
    song->ToggleChannelStrips();
    EXPECT_FALSE (song->AnyChannelStripShown());
    // Hides one chain by hand, so the toggle meets a mixed state with tracks 0 and 2 still shown.
    song->GetTrack (1)->SetShowSignalChain (false);
    song->ToggleSignalChains();
    EXPECT_FALSE (song->AnySignalChainShown()) << "two of three shown: all hide";
    song->ToggleSignalChains();
    // Track 1 is shown again too: the toggle gives the tracks one common state and does not flip
    // each one.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (song->GetTrack (i)->GetShowSignalChain());
    song->ToggleChannelStrips();
    EXPECT_TRUE (song->AnyChannelStripShown());
}

// Names pass from the signal chain to the rack and from the rack to the track. A rack or track
// that was named with the flag true keeps its name.
TEST (SongEditOperations, RenameFromInstrumentsKeepsUserNames)
{
    SongData::Ptr song (new SongData());
    auto* named = song->AddNewTrack (1, {});
    auto* free = song->AddNewTrack (1, {});
    auto* userRack = song->AddNewTrack (1, {});
    named->SetName ("My Lead", true);
    // The same chain name everywhere, so the results differ only by which level has a name of its
    // own.
    for (auto* track : { named, free, userRack })
        track->GetOutputRack()->GetSignalChain (0)->SetName ("Bass Synth", true);
    userRack->GetOutputRack()->SetName ("Rack Mine", true);

    song->RenameFromInstruments();
    EXPECT_EQ (named->GetName(), "My Lead");
    EXPECT_EQ (named->GetOutputRack()->GetName(), "Bass Synth");
    EXPECT_EQ (free->GetName(), "Bass Synth");
    EXPECT_EQ (userRack->GetOutputRack()->GetName(), "Rack Mine");
    // The track takes its rack's name, not the chain's, so a name kept by the rack reaches the
    // track above it.
    EXPECT_EQ (userRack->GetName(), "Rack Mine");
    EXPECT_EQ (song->GetTrack (3)->GetName(), "Master Track");
}

// Covers the queries about playing and recording, lookup by kind and index, and lookup by uid,
// which can change the selection as it searches.
TEST (SongEditOperations, QueriesAndObjectsByKind)
{
    auto song = MakeSong();
    EXPECT_FALSE (song->AnyClipPlaying() || song->AnyClipRecording() || song->AnyTimelinePatternRecording()
                  || song->AnyTrackFrozen());
    auto* clip = song->GetTrack (1)->AddClipPattern (3, 4.0, PatternData::midiPattern);
    clip->SetPlayingFlag (true);
    EXPECT_TRUE (song->AnyClipPlaying());
    EXPECT_TRUE (song->AnyClipPlayingInSlot (3));
    EXPECT_FALSE (song->AnyClipPlayingInSlot (2));
    // For this query -1 is not the selected slot but no slot, so the answer is false even while a
    // clip plays.
    EXPECT_FALSE (song->AnyClipPlayingInSlot (-1));
    clip->SetRecordingFlag (true);
    EXPECT_TRUE (song->AnyClipRecording());
    // Clips and timeline patterns are asked about separately, so a recording pattern on the
    // timeline is needed beside the recording clip.
    AddPattern (song->GetTrack (0), 0.0, 4.0)->SetRecordingFlag (true);
    EXPECT_TRUE (song->AnyTimelinePatternRecording());

    // Index -1 in the table means the selected one, and racks, chains and processors are looked up
    // from the selected track. With track 1 selected, the expected objects are those of its rack.
    song->SetSelectedChild (1);
    auto* rack = song->GetTrack (1)->GetOutputRack();
    struct Case { int kind, index; ServerObject* expected; };
    const Case cases[] = {
        { DT_TRACK, 0, song->GetTrack (0) },
        { DT_TRACK, -1, song->GetTrack (1) },
        { DT_TRACK, 9, nullptr },
        { DT_RACK, -1, rack },
        { DT_SIGNAL_CHAIN, 0, rack->GetSignalChain (0) },
        { DT_STREAM_PROCESSOR, 0, rack->GetSignalChain (-1)->GetChild (0) },
        { DT_LIVE_CONTROL, -1, nullptr },
        { DT_PATTERN, 0, nullptr },
    };
    for (auto c : cases)
        EXPECT_EQ (song->GetObjectAt (c.kind, c.index), c.expected) << c.kind << " " << c.index;

    // A search by uid with select selects what holds the object on the way.
    auto note = ModelTest::MakeNote (64, 0.0, 1.0);
    clip->AddNoteObject (note.get());
    // Moves the selection away from the clip's track, so that a search which selects on its way
    // leaves a visible change.
    song->SetSelectedChild (0);
    EXPECT_EQ (song->FindObjectByUid (note->GetUidString(), false), note.get());
    // With false the note is found, but track 0 stays selected.
    EXPECT_EQ (song->GetSelectedChildIndex(), 0);
    EXPECT_EQ (song->FindObjectByUid (note->GetUidString(), true), note.get());
    EXPECT_EQ (song->GetSelectedChildIndex(), 1);
    // Reaching the note selects the track and also slot 3, which holds its clip.
    EXPECT_EQ (song->GetTrack (1)->GetSelectedClipIndex(), 3);
    auto* otherRack = song->GetTrack (2)->GetOutputRack();
    EXPECT_EQ (song->FindObjectByUid (otherRack->GetUidString(), true), otherRack);
    // A rack is selected in the rack bank, where index -1 then returns it.
    EXPECT_EQ (song->GetRackBank()->GetRack (-1), otherRack);
    auto* scene = song->GetClipSceneList()->GetScene (2);
    EXPECT_EQ (song->FindObjectByUid (scene->GetUidString(), true), scene);
    EXPECT_EQ (song->GetClipSceneList()->GetSelectedChildIndex(), 2);
    EXPECT_EQ (song->FindObjectByUid ("no such uid", true), nullptr);
}

// The first half checks which panels are announced again on a refresh, the second that making a
// song current sends its program change to the MIDI backend.
TEST (SongEditOperations, PanelsReopenAndABecomingCurrentSongSendsItsProgram)
{
    ServerHarness harness;
    auto* set = &harness.GetSet();
    SongData::Ptr song (new SongData());
    song->ShowTimelineView();
    song->SetShowPluginEditor (true, DT_STREAM_PROCESSOR);
    // Clears the notifications sent while the panels were opened, so that what follows was sent by
    // the refresh.
    harness.TakeNotifications();
    song->RefreshViewPanels();
    auto sent = ModelTest::TakeSent (harness);
    EXPECT_TRUE (Contains (sent, DT_SONG, DF_SHOW_TRACKS));
    EXPECT_TRUE (Contains (sent, DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_EDITOR));
    EXPECT_TRUE (song->GetShowPluginEditor());
    EXPECT_EQ (song->GetShowPluginTarget(), DT_STREAM_PROCESSOR);

    // The plugin editor was not closed, so two panels are open now. The refresh announces the
    // track inspector and leaves the plugin editor out.
    song->SetShowTrackInspector (true);
    harness.TakeNotifications();
    song->RefreshViewPanels();
    sent = ModelTest::TakeSent (harness);
    EXPECT_TRUE (Contains (sent, DT_TRACK, DF_SHOW_INSPECTOR));
    EXPECT_FALSE (Contains (sent, DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_EDITOR)) << "only the first open panel";

    // The set makes songs current; one with an output program change sends it.
    auto* manager = &harness.GetMidiBackend();
    // Remembers how many messages were sent so far, so the loop below starts at the first new one.
    const int before = manager->GetSent().size();
    std::int64_t now = 1000000;
    {
        // The set is changed under the server lock, and the scope ends before the sent messages
        // are read.
        const ScopedServerLock sl;
        // The clock reads the local variable by reference, so adding to it moves the set's time
        // without waiting.
        set->SetClock ([&now] { return now; });
        song->SetOutputProgramChange (5, 3);
        set->InsertSong (song.get(), -1);
        now += 1000;
        set->SetCurrentSong (song.get());
    }
    auto messages = manager->GetSent();
    int programs = 0;
    for (int i = before; i < messages.size(); ++i)
        if (messages[i].isProgramChange())
        {
            ++programs;
            EXPECT_EQ (messages[i].getProgramChangeNumber(), 5);
            EXPECT_EQ (messages[i].getChannel(), 3);
        }
    // Inserting the song and making it current must send the program change once between them, not
    // once each.
    EXPECT_EQ (programs, 1);
}

TEST (SongEditOperations, ANewDrumTrackPlaysItsSamplerAsTheChainsInstrument)
{
    SongData::Ptr song (new SongData());
    auto* drums = song->AddNewTrack (2, {});
    auto* chain = drums->GetOutputRack()->GetSignalChain (0);
    ASSERT_NE (chain, nullptr);
    // With a single processor in the chain, GetProcessor (0) is the sampler that the following
    // checks compare with the chain's instrument.
    ASSERT_EQ (chain->GetCount(), 1);
    EXPECT_EQ (chain->GetInstrument(), chain->GetProcessor (0));
    EXPECT_EQ (chain->GetProcessor (0)->GetProcessorType(), StreamProcessorData::instrument);
    EXPECT_EQ (chain->GetProcessor (0)->GetNotifyDataType(), DT_STREAM_PROCESSOR);
}

// Settings made on the song have to reach timeline patterns and clips alike. The scale lock passes
// drum patterns by, while the swing preset reaches them too.
TEST (SongEditOperations, ScaleLockAndSwingReachEveryNotePattern)
{
    SongData::Ptr song (new SongData());
    auto* midi = song->AddNewTrack (1, {});
    auto* drums = song->AddNewTrack (2, {});
    auto* pattern = AddPattern (midi, 0.0, 4.0);
    pattern->AddNoteObject (ModelTest::MakeNote (60, 0.0, 1.0).get());
    auto* clip = midi->AddClipPattern (0, 4.0, PatternData::midiPattern);
    auto* drumPattern = AddPattern (drums, 0.0, 4.0);

    song->SetScaleLockActive (true);
    EXPECT_TRUE (pattern->IsScaleLockActive());
    EXPECT_TRUE (clip->IsScaleLockActive());
    EXPECT_FALSE (drumPattern->IsScaleLockActive()) << "drum tracks keep no scale";

    // A new key moves the notes: the tonic of one key becomes the tonic of the other.
    song->SetScaleLockKey (2);
    EXPECT_EQ (pattern->GetScaleLock().GetKey(), 2);
    EXPECT_EQ (clip->GetScaleLock().GetKey(), 2);
    // The key went from 0 to 2, so the note at 60 moved up by 2. One span in row 62 and none in
    // row 60 show that it was moved and not copied.
    EXPECT_EQ (ModelTest::RowSpans (*pattern->GetNotes(), 62).size(), 1u);
    EXPECT_TRUE (ModelTest::RowSpans (*pattern->GetNotes(), 60).empty());
    song->SetScaleLockActive (false);
    EXPECT_FALSE (pattern->IsScaleLockActive() || clip->IsScaleLockActive());

    song->SetSwingActive (true);
    // The cast gives the list one element type, as the clip's pointer is of a derived class. The
    // patterns share the song's preset object, so the pointers are compared.
    for (auto* p : { pattern, static_cast<PatternData*> (clip), drumPattern })
        EXPECT_EQ (p->GetSwingPreset(), song->GetSwingPreset());
    SwingPreset::Ptr other (new SwingPreset());
    other->SetStrength (0.3);
    // Copies the values into the preset the song already has. The patterns point to that object
    // and would miss the change if it were replaced by the other one.
    song->ApplySwingPreset (other.get());
    EXPECT_DOUBLE_EQ (song->GetSwingPreset()->GetStrength(), 0.3);
    EXPECT_NE (song->GetSwingPreset(), other.get()) << "the song's preset copies it";
    song->SetSwingActive (false);
    // Swing is off, so there is no active preset and the patterns let go of theirs. The song's own
    // preset keeps its strength, which shows when swing is switched on again below.
    EXPECT_EQ (song->GetActiveSwingPreset(), nullptr);
    EXPECT_EQ (pattern->GetSwingPreset(), nullptr);

    // A pattern keeps its preset counted when the song is gone.
    song->SetSwingActive (true);
    // The counted pointer keeps the pattern alive after its track and song are gone. The pattern
    // in turn must hold a reference to the preset, or the last two checks would read a destroyed
    // object.
    PatternData::Ptr kept (pattern);
    midi = nullptr;
    song = nullptr;
    ASSERT_NE (kept->GetSwingPreset(), nullptr);
    EXPECT_DOUBLE_EQ (kept->GetSwingPreset()->GetStrength(), 0.3);
}

// The song tests notes against its own lock. Switching that lock from on to off hands its key and
// mode to the patterns, while switching it off twice changes nothing in them.
TEST (SongEditOperations, TheSongsScaleLockTestsNotesAndHandsPatternsACopyWhenSwitchedOff)
{
    SongData::Ptr song (new SongData());
    auto* midi = song->AddNewTrack (1, {});
    auto* pattern = AddPattern (midi, 0.0, 4.0);
    pattern->AddNoteObject (ModelTest::MakeNote (61, 0.0, 1.0).get());

    // Off, every note may be played; in C major C# may not, and pitches off the keyboard may.
    for (const int note : { -1, 0, 61, 127, 128 })
        EXPECT_TRUE (song->ScaleLockTestNote (note)) << note;
    song->SetScaleLockActive (true);
    EXPECT_FALSE (song->ScaleLockTestNote (61));
    EXPECT_TRUE (song->ScaleLockTestNote (60));
    // 128 is above the highest MIDI note, 127, and passes although the lock is on.
    EXPECT_TRUE (song->ScaleLockTestNote (128));
    EXPECT_TRUE (pattern->IsScaleLockActive());

    // Switched off, the pattern takes the song's key and mode with the lock.
    song->SetScaleLockKey (5);
    // Key and mode are changed while the lock is on, so the values the pattern holds after the
    // switch-off are the song's latest.
    song->SetScaleLockMode (3);
    song->SetScaleLockActive (false);
    EXPECT_FALSE (pattern->IsScaleLockActive());
    EXPECT_EQ (pattern->GetScaleLock().GetKey(), 5);
    EXPECT_EQ (pattern->GetScaleLock().GetMode(), 3);

    // A pattern's own lock survives a switch-off of a song lock that was already off.
    pattern->SetScaleLockActive (true);
    // The song's lock is already off, so the call must return without copying, or it would clear
    // the pattern's own lock.
    song->SetScaleLockActive (false);
    EXPECT_TRUE (pattern->IsScaleLockActive());
    song->CopyScaleLockToPatterns();
    EXPECT_FALSE (pattern->IsScaleLockActive()) << "the copy carries the song's inactive flag";
    // Applying an inactive lock does not switch the pattern's lock on.
    song->ApplyScaleLockToPatterns();
    EXPECT_FALSE (pattern->IsScaleLockActive());
}

// Runs the same check over pairs of getter and setter: hidden at first, shown after the setter is
// called with true.
TEST (SongEditOperations, TheSongKeepsTheGridMetronomeScaleLockAndSwingWindowFlags)
{
    SongData::Ptr song (new SongData());
    // Holds pointers to member functions. The calls below need parentheres around
    // song.get()->*f.get, because a function call binds tighter than the ->* operator.
    struct Flag { bool (SongData::*get)() const noexcept; void (SongData::*set) (bool) noexcept; const char* what; };
    for (const auto& f : { Flag { &SongData::GetShowGridWindow, &SongData::SetShowGridWindow, "grid" },
                           Flag { &SongData::GetShowMetronomeWindow, &SongData::SetShowMetronomeWindow, "metronome" },
                           Flag { &SongData::GetShowScaleLockWindow, &SongData::SetShowScaleLockWindow, "scale lock" },
                           Flag { &SongData::GetShowSwingWindow, &SongData::SetShowSwingWindow, "swing" } })
    {
        EXPECT_FALSE ((song.get()->*f.get)()) << f.what << " starts hidden";
        (song.get()->*f.set) (true);
        EXPECT_TRUE ((song.get()->*f.get)()) << f.what;
    }
    // This window was never switched on, so it shows whether one of the four setters also writes a
    // flag that is not its own.
    EXPECT_FALSE (song->GetShowBpmWindow()) << "each flag is its own";
}

// The pattern editor needs a pattern that is not an open-ended take. The second half follows the
// input focus as the selection moves, first while stopped and then while recording.
TEST (SongEditOperations, PatternEditorAndTrackSelection)
{
    ServerHarness harness;
    auto song = MakeSong();
    song->ShowTimelineView();
    song->SetSelectedChild (0);
    song->ShowPatternEditor (true);
    EXPECT_FALSE (song->IsPatternEditorShown()) << "no pattern to edit";

    auto* recording = AddPattern (song->GetTrack (0), 0.0, 4.0);
    recording->SetOpenEndedRecording (true);
    song->ShowPatternEditor (true);
    EXPECT_FALSE (song->IsPatternEditorShown()) << "an open-ended take";
    recording->SetOpenEndedRecording (false);
    // Switched on beforehand, because opening the pattern editor is expected to close the velocity
    // editor.
    recording->SetShowNoteVelocityEditor (true);
    harness.TakeNotifications();
    song->ShowPatternEditor (true);
    EXPECT_TRUE (song->IsPatternEditorShown());
    EXPECT_FALSE (recording->GetShowNoteVelocityEditor());
    EXPECT_TRUE (Contains (ModelTest::TakeSent (harness), DT_PATTERN, DF_SHOW_PATTERN_EDITOR));
    // The pattern editor opens along with the arrangement, whereas the mixer view takes the
    // arrangement's place.
    EXPECT_TRUE (song->IsArrangementShown());
    song->SetShowMixerView (true);
    EXPECT_FALSE (song->IsArrangementShown());
    song->SetShowMixerView (false);
    EXPECT_FALSE (song->IsPatternEditorShown()) << "the view state applied again closes it";

    // Selecting track 2 first makes the focus move twice. The loop then covers the other tracks
    // and the master too, so a focus left behind on track 2 would show.
    song->SetSelectedChild (2);
    song->SetSelectedChild (1);
    for (int t = 0; t < song->GetCount(); ++t)
        EXPECT_EQ (song->GetTrack (t)->HasInputFocus(), t == 1) << t;
    song->SetRecording (true);
    song->SetSelectedChild (0);
    EXPECT_FALSE (song->GetTrack (0)->HasInputFocus()) << "not taken over while recording";
    // While recording, the old track still gives up its focus though the new one does not receive
    // it, so neither of the two has it.
    EXPECT_FALSE (song->GetTrack (1)->HasInputFocus());
}
