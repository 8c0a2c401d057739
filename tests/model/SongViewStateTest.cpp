// The song's view state and what the transport tells the processor slots: range selections and
// their drag range, track heights, the shown plug-in editor's slot, the arrangement test, and a
// song played along with a ReWire host.

#include "app/AppState.h"
#include "instruments/DrumSampler.h"
#include "model/LiveControlListData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongXmlNames.h"
#include "plugins/seams/PhraseArpeggiatorWindow.h"
#include "plugins/RewirePanel.h"
#include "server/DataTypes.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <map>

// Each case selects over a range of beats and tracks, compares the names of the patterns found,
// then reads the range back. A pattern counts when it overlaps the range; one that merely meets it
// at an edge does not.
TEST (SongViewState, RangeSelectionsSelectWhatTheyTouchAndKeepTheirRange)
{
    ServerHarness harness;
    auto* song = harness.AddSong ("Song");
    auto* first = harness.AddTrack (song, "First");
    auto* frozen = harness.AddTrack (song, "Frozen");
    auto* third = harness.AddTrack (song, "Third");
    // The patterns are known by their pointers, so the map turns a selection back into letters
    // that a failed case can print.
    std::map<PatternData*, juce::String> names { { harness.AddPattern (first, 0.0, 4.0), "A" },
                                                 { harness.AddPattern (first, 4.0, 8.0), "B" },
                                                 { harness.AddPattern (first, 10.0, 12.0), "C" },
                                                 { harness.AddPattern (frozen, 2.0, 6.0), "D" },
                                                 { harness.AddPattern (third, 3.0, 5.0), "E" } };
    // Frozen after its pattern is added, so D is there to be passed over.
    frozen->Freeze (juce::File(), false);

    struct Case { double a, b; int firstTrack, lastTrack; const char* selected; };
    // In the second case A, B, D and E all overlap beats 2 to 6 and D drops out with its track. In
    // the fourth, B ends at 8 and C starts at 10, so both only touch the range.
    for (auto c : { Case { 4.0, 8.0, 0, 0, "B" },            // A only touches the range at its end
                    Case { 2.0, 6.0, 0, 2, "A B E" },        // the frozen track keeps D
                    Case { 5.0, 7.0, 0, 0, "B" },            // B spans the range
                    Case { 8.0, 10.0, 0, 0, "" },            // between B and C
                    Case { 0.0, 12.0, 1, 5, "E" } })         // tracks past the end are none
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // The cases share one song, so each must begin with nothing selected.
        song->DeselectAllPatterns();
        song->SelectPatternsInRange (c.a, c.b, c.firstTrack, c.lastTrack);
        juce::StringArray selected;
        for (auto* p : song->CollectSelectedPatterns())
            selected.add (names[p]);
        // Sorting makes the comparison independent of the order in which the song collects the
        // patterns.
        selected.sort (false);
        EXPECT_EQ (selected.joinIntoString (" "), c.selected) << c.a << ".." << c.b;

        // The range is kept as it was asked for: a last track of 5 stays 5, although the selection
        // found nothing there.
        const auto range = song->GetDragRange();
        EXPECT_EQ (range.startBeat, c.a);
        EXPECT_EQ (range.endBeat, c.b);
        EXPECT_EQ (range.firstTrack, c.firstTrack);
        EXPECT_EQ (range.lastTrack, c.lastTrack);
    }
}

// The same limits, 0 to 6, must hold on both ways in, the setter and the loader. A file can hold a
// number the setter would not have kept.
TEST (SongViewState, TrackHeightsStayWithinTheSchemesHeightsFromSettersAndFiles)
{
    ServerHarness harness;
    struct Case { int asked, kept; };
    for (auto c : { Case { -3, 0 }, Case { 0, 0 }, Case { 4, 4 }, Case { 6, 6 }, Case { 7, 6 }, Case { 100, 6 } })
    {
        SongData::Ptr song (new SongData());
        song->SetTrackHeightIndex (c.asked);
        EXPECT_EQ (song->GetTrackHeightIndex(), c.kept) << c.asked;
    }

    struct FileCase { const char* text; int kept; };
    // A missing attribute gives 1, which differs from the lower limit that a negative number is
    // raised to.
    for (auto c : { FileCase { "3", 3 }, FileCase { "9", 6 }, FileCase { "-1", 0 }, FileCase { nullptr, 1 } })
    {
        SongData::Ptr source (new SongData());
        // The source's 5 is not among the expected results, so a case cannot pass by keeping the
        // value the source wrote.
        source->SetTrackHeightIndex (5);
        // The song is written to an element in memory, where the one attribute is changed before
        // the same element is loaded. This gives a complete song around a height no setter would
        // produce.
        juce::XmlElement element (SongXml::song);
        const auto path = harness.GetLibrary().getChildFile ("Heights.song").getFullPathName();
        MovedFilesMap moved;
        ASSERT_TRUE (source->WriteXml (element, path, moved));
        if (c.text != nullptr)
            element.setAttribute (SongXml::trackHeightIndex, c.text);
        else
            element.removeAttribute (SongXml::trackHeightIndex);

        SongData::Ptr song (new SongData());
        juce::ReferenceCountedArray<StreamProcessorData> context;
        ASSERT_TRUE (song->Load (&element, path, &context));
        EXPECT_EQ (song->GetTrackHeightIndex(), c.kept) << (c.text != nullptr ? c.text : "missing");
    }
}

// The uid is worked out from the current selections: the rack's chain, the chain's slot and, for a
// pad's editor, the sampler's selected sound. The test walks these selections, then checks that
// saving follows them and not the uid a file was loaded with.
TEST (SongViewState, TheShownPluginUidNamesTheSlotOrTheDrumPadsSlotWhoseEditorIsOpenAndIsWhatTheFileKeeps)
{
    ServerHarness harness;
    const auto path = harness.GetLibrary().getChildFile ("Shown.song").getFullPathName();
    SongData::Ptr song (new SongData());
    auto* track = song->AddNewTrack (1, {});
    auto* rack = track->GetOutputRack();
    SignalChainData::Ptr chain = new SignalChainData();
    rack->AppendChild (chain.get());
    // The lookup starts from the rack's selected chain, so the chain has to be selected and not
    // just present.
    rack->SetSelectedChild (rack->IndexOfChild (chain.get()));

    StreamProcessorData::Ptr drums = new StreamProcessorData (4), effect = new StreamProcessorData (3);
    chain->AddProcessor (drums.get(), -1);
    chain->AddProcessor (effect.get(), -1);
    drums->CreateDrumSampler();
    auto* sampler = drums->GetDrumSampler();
    ASSERT_NE (sampler, nullptr);
    // Two pads, of which only the second gets a slot. Pad index 1 therefore has an editor to name
    // and index 0 has none.
    auto kick = sampler->AddSound(), snare = sampler->AddSound();
    StreamProcessorData::Ptr padSlot = new StreamProcessorData (3);
    SignalChainData::OfDrumSound (snare.get())->AddProcessor (padSlot.get(), -1);

    struct Case { bool shown; int target; StreamProcessorData* selectedSlot; int pad; juce::String uid; const char* what; };
    // The second case has a pad with a slot selected as well, yet names the chain's slot, because
    // the target decides which selection counts. The last case asks for a pad's slot on the
    // effect, which was given no sampler, and gets an empty uid.
    for (auto c : { Case { false, DT_STREAM_PROCESSOR, drums.get(), 1, {}, "no editor shown" },
                    Case { true, DT_STREAM_PROCESSOR, drums.get(), 1, drums->GetUidString(), "the chain's slot" },
                    Case { true, DT_DRUM_SOUND_STREAM_PROCESSOR, drums.get(), 1, padSlot->GetUidString(), "the pad's slot" },
                    Case { true, DT_DRUM_SOUND_STREAM_PROCESSOR, drums.get(), 0, {}, "a pad without slots" },
                    Case { true, DT_DRUM_SOUND_STREAM_PROCESSOR, effect.get(), 1, {}, "a slot without a sampler" } })
    {
        // Closed before the selections move, so each case opens the editor on its own selection
        // and the first case really has none open.
        song->SetShowPluginEditor (false, 0);
        chain->SetSelectedChild (chain->IndexOfChild (c.selectedSlot));
        sampler->SetSelectedSoundIndex (c.pad);
        if (c.shown)
            song->SetShowPluginEditor (true, c.target);
        EXPECT_EQ (song->GetShownPluginUid(), c.uid) << c.what;

        juce::XmlElement element (SongXml::song);
        MovedFilesMap moved;
        ASSERT_TRUE (song->WriteXml (element, path, moved));
        // The attribute follows the shown flag, not the uid: with an editor shown but no slot to
        // name, it is still written, with empty text.
        EXPECT_EQ (element.hasAttribute (SongXml::showPluginUid), c.shown) << c.what;
        // The default text tells a missing attribute from an empty one, which would otherwise read
        // the same.
        EXPECT_EQ (element.getStringAttribute (SongXml::showPluginUid, "absent"), c.shown ? c.uid : "absent") << c.what;
    }

    // A song read with the effect's editor open, whose editor then shows the drum slot: the file
    // keeps the drum slot, not the uid it was read with.
    song->SetShowPluginEditor (false, 0);
    chain->SetSelectedChild (chain->IndexOfChild (effect.get()));
    song->SetShowPluginEditor (true, DT_STREAM_PROCESSOR);
    juce::XmlElement element (SongXml::song);
    MovedFilesMap moved;
    ASSERT_TRUE (song->WriteXml (element, path, moved));
    // Makes sure the file names the effect, so that the drum slot's uid found later cannot come
    // from the file.
    ASSERT_EQ (element.getStringAttribute (SongXml::showPluginUid), effect->GetUidString());

    SongData::Ptr loaded (new SongData());
    juce::ReferenceCountedArray<StreamProcessorData> context;
    ASSERT_TRUE (loaded->Load (&element, path, &context));
    auto* loadedRack = loaded->GetTrack (0)->GetOutputRack();
    // Loading makes new objects, so the old pointers are of no use on the loaded song. The uids
    // are saved with the objects and find their counterparts.
    auto* loadedChain = dynamic_cast<SignalChainData*> (loaded->FindObjectByUid (chain->GetUidString()));
    auto* loadedDrums = dynamic_cast<StreamProcessorData*> (loaded->FindObjectByUid (drums->GetUidString()));
    ASSERT_NE (loadedChain, nullptr);
    ASSERT_NE (loadedDrums, nullptr);
    ASSERT_TRUE (loaded->GetShowPluginEditor());
    // Only the selection changes here. The editor stays open from the load, so the uid has to move
    // without another call to show it.
    loadedRack->SetSelectedChild (loadedRack->IndexOfChild (loadedChain));
    loadedChain->SetSelectedChild (loadedChain->IndexOfChild (loadedDrums));
    ASSERT_EQ (loaded->GetShownPluginUid(), drums->GetUidString());
    juce::XmlElement again (SongXml::song);
    ASSERT_TRUE (loaded->WriteXml (again, path, moved));
    EXPECT_EQ (again.getStringAttribute (SongXml::showPluginUid), drums->GetUidString());
    // The target is stored by its name, not by its number.
    EXPECT_EQ (again.getStringAttribute (SongXml::showPluginTarget), "DT_STREAM_PROCESSOR");
}

namespace
{
// These settings belong to the process and not to a song or harness, so a value left behind would
// reach the next test. Declared after the harness, the guard resets them while the harness still
// exists, also after a failed check.
struct NeighbourFlags
{
    ~NeighbourFlags()
    {
        SetPhraseArpeggiatorFullWindowOpen (false);
        SetLoadedAsRewireDevice (false);
        // A tempo of 0 stands for no known host tempo, and the second 0 for a host that is not
        // playing.
        SetRewireHostStateForTest (0.0f, 0);
    }
};
} // namespace

// View states 1 and 2 show the arrangement and 0 does not. The three other cases each switch on
// one thing that covers it, so a failure points at a single condition.
TEST (SongViewState, TheArrangementIsShownOnlyWithNothingCoveringIt)
{
    ServerHarness harness;
    const NeighbourFlags restore;
    struct Case { int viewState; bool mixer, pluginEditor, arpeggiatorWindow, shown; };
    for (auto c : { Case { 1, false, false, false, true }, Case { 2, false, false, false, true },
                    Case { 0, false, false, false, false }, Case { 1, true, false, false, false },
                    Case { 2, false, true, false, false }, Case { 1, false, false, true, false } })
    {
        // A new song for each case drops the view flags of the last one. The arpeggiator window's
        // flag is not the song's, so it is set in each round, to false as well.
        SongData::Ptr song (new SongData());
        song->AddNewTrack (1, {});
        song->SetTrackViewState (c.viewState);
        song->SetShowMixerView (c.mixer);
        song->SetShowPluginEditor (c.pluginEditor, DT_STREAM_PROCESSOR);
        SetPhraseArpeggiatorFullWindowOpen (c.arpeggiatorWindow);
        EXPECT_EQ (song->IsArrangementShown(), c.shown)
            << c.viewState << " " << c.mixer << " " << c.pluginEditor << " " << c.arpeggiatorWindow;
    }
}

// Playing along takes both conditions, being loaded as a ReWire device and a host that plays; the
// first two cases each lack one.
TEST (SongViewState, ASongBecomingCurrentPlaysAlongWithARunningReWireHost)
{
    ServerHarness harness;
    const NeighbourFlags restore;
    auto* set = &harness.GetSet();
    std::int64_t now = 1000000;
    // The set reads its time through the captured variable, so the test moves the clock by
    // changing it.
    set->SetClock ([&now] { return now; });

    struct Case { bool loaded, hostPlaying, plays; };
    for (auto c : { Case { false, true, false }, Case { true, false, false }, Case { true, true, true } })
    {
        SetLoadedAsRewireDevice (c.loaded);
        // The host's state is in place before the song becomes current, because that switch is the
        // moment at which the song starts.
        SetRewireHostStateForTest (0.0f, c.hostPlaying ? 1 : 0);
        SongData::Ptr song (new SongData());
        {
            const ScopedServerLock sl;
            set->InsertSong (song.get(), -1);
            // Time moves on before each switch, so no two songs become current at the same clock
            // reading.
            now += 1000;
            set->SetCurrentSong (song.get());
        }
        EXPECT_EQ (song->IsPlaying(), c.plays) << c.loaded << " " << c.hostPlaying;
    }
}

TEST (SongViewState, ASongThatIsNoLongerCurrentIsSilencedButKeepsItsOscillatorFlag)
{
    // A song's "send oscillators out" is the user's setting and is saved with the song; the set
    // silences the controls of the song it leaves and gives them the flag back when it returns.
    ServerHarness harness;
    auto* set = &harness.GetSet();
    std::int64_t now = 1000000;
    set->SetClock ([&now] { return now; });

    // The whole exchange runs on the message thread, with the server lock held throughout.
    harness.RunOnMessageThread ([&] {
        SongData::Ptr first (new SongData()), second (new SongData());
        LiveControlData::Ptr control (new LiveControlData());
        const ScopedServerLock sl;
        first->GetLiveControlList()->AddControl (control.get());
        set->InsertSong (first.get(), -1);
        set->InsertSong (second.get(), -1);
        // Each switch gets a later time than the one before, even when the same song comes back.
        auto makeCurrent = [&] (SongData* song) { now += 1000; set->SetCurrentSong (song); };
        // Writes the list to an element in memory and reads the flag back, so it shows what a save
        // at this moment would keep.
        auto flagInFile = [&] {
            juce::XmlElement e ("live_control_list");
            first->GetLiveControlList()->WriteXml (&e);
            return e.getChildElementAllSubText ("send_oscillators_out", {});
        };

        // The first song has to be current once before it can be left, since leaving it is what
        // silences its controls.
        makeCurrent (first.get());
        makeCurrent (second.get());
        EXPECT_FALSE (control->GetSendOscillatorsOut()) << "a song in the background sends nothing";
        // Two flags are at work: the control's, which is turned off in the background, and the
        // list's, which keeps the user's choice and is the one saved.
        EXPECT_TRUE (first->GetLiveControlList()->GetSendOscillatorsOut());
        EXPECT_EQ (flagInFile(), "1");

        makeCurrent (first.get());
        EXPECT_TRUE (control->GetSendOscillatorsOut()) << "back in front, the list's flag again";

        // Changed while the song is in front, then carried through one more round trip. The return
        // must copy the list's flag and not simply switch the controls on.
        first->GetLiveControlList()->SetSendOscillatorsOut (false);
        makeCurrent (second.get());
        makeCurrent (first.get());
        EXPECT_FALSE (control->GetSendOscillatorsOut()) << "a flag the user turned off stays off";
        EXPECT_EQ (flagInFile(), "0");
        // The control is taken out of the list while both still exist and the lock is held.
        first->GetLiveControlList()->ClearChildren();
    });
}

// The host's tempo wins over the one asked for only when the program is loaded as a ReWire device
// and that tempo is not 0. A host at 300 gives the song 150, so the figure is not always taken
// over unchanged.
TEST (SongViewState, AReWireHostsKnownTempoIsTheSongsTempo)
{
    ServerHarness harness;
    const NeighbourFlags restore;
    struct Case { bool loaded; float hostTempo; double asked, tempo; };
    for (auto c : { Case { false, 100.0f, 140.0, 140.0 }, Case { true, 0.0f, 140.0, 140.0 },
                    Case { true, 100.0f, 140.0, 100.0 }, Case { true, 300.0f, 140.0, 150.0 } })
    {
        SetLoadedAsRewireDevice (c.loaded);
        // Set before SetBpm, so the host's tempo is already known when the song is asked for 140.
        SetRewireHostStateForTest (c.hostTempo, 0);
        SongData::Ptr song (new SongData());
        auto* track = song->AddNewTrack (1, {});
        song->SetBpm (c.asked);
        EXPECT_DOUBLE_EQ (song->GetTempo(), c.tempo) << c.loaded << " " << c.hostTempo;
        // The track must end at the tempo the song settled on, not at the one asked for.
        EXPECT_DOUBLE_EQ (track->GetTempo(), c.tempo);
    }
}

// Three slots are followed through start, pause, resume and stop: one in a track's chain, one in
// the master track's fixed chain and one in a rack that no track uses. The first two must move
// together and the third must stay out of it.
TEST (SongViewState, TheTransportStartsAndStopsThePlayHeadsOfEveryTracksSlots)
{
    ServerHarness harness;
    SongData::Ptr song (new SongData());
    auto* track = song->AddNewTrack (1, {});
    auto addSlot = [] (SignalChainData* chain)
    {
        // The counted reference is returned, so the test can go on reading the play head through
        // it.
        StreamProcessorData::Ptr slot = new StreamProcessorData (3);
        chain->AddProcessor (slot.get(), -1);
        return slot;
    };
    SignalChainData::Ptr chain = new SignalChainData();
    track->GetOutputRack()->AppendChild (chain.get());
    auto inTrackChain = addSlot (chain.get());
    // The last track of the song is its master track, whose slot sits in the rack's fixed chain
    // and not in an added one.
    auto inMasterFixedChain = addSlot (song->GetTrack (song->GetCount() - 1)->GetOutputRack()->GetFixedChain());
    // A rack of the bank that no track plays into is not the transport's.
    RackData::Ptr loose = new RackData (1);
    song->GetRackBank()->InsertRack (loose.get(), -1);
    SignalChainData::Ptr looseChain = new SignalChainData();
    loose->AppendChild (looseChain.get());
    auto outside = addSlot (looseChain.get());

    const StreamProcessorData::Ptr slots[] = { inTrackChain, inMasterFixedChain, outside };
    // All slots begin at beat 8, so the checks can tell a position that was kept from one that
    // went back to 0.
    for (auto& slot : slots)
        slot->SetPosition (0.0, 8.0, 8.0);
    auto expect = [&] (bool playing, double ppq, const char* when)
    {
        for (auto* slot : { inTrackChain.get(), inMasterFixedChain.get() })
        {
            const auto info = slot->GetPlayHead().GetInfo();
            EXPECT_EQ (info.isPlaying, playing) << when;
            EXPECT_DOUBLE_EQ (info.ppqPosition, ppq) << when;
        }
        // Only the playing flag is checked for the loose slot; the position passed in is for the
        // other two.
        EXPECT_FALSE (outside->GetPlayHead().GetInfo().isPlaying) << when;
    };
    // Starting must not move the position: the slots still report the 8 they were given.
    song->Play (false);
    expect (true, 8.0, "started");
    // The request makes the next Stop a pause, which leaves the position at 8. The Stop further
    // down comes without a request and sends it to 0.
    song->RequestPause();
    song->Stop();
    ASSERT_TRUE (song->IsPaused());
    expect (false, 8.0, "paused: the position stays for the resume");
    song->Play (false);
    expect (true, 8.0, "resumed");
    song->Stop();
    ASSERT_FALSE (song->IsPaused());
    expect (false, 0.0, "stopped: back to the start");
}

// Two effects are checked together: the switch takes the loop with it, and setting the same value
// twice is announced once.
TEST (SongViewState, RecordingClipsToTheTimelineSwitchesTheLoopOffAndNotifiesOnlyChanges)
{
    ServerHarness harness;
    SongData::Ptr song (new SongData());
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetLoop (true, 4.0, 8.0);
        // Empties the list of what the setup caused, so that only the calls below can appear in
        // it.
        harness.TakeNotifications();
        song->SetRecordClipsToTimeline (true);
        EXPECT_TRUE (song->IsRecordClipsToTimeline());
        EXPECT_FALSE (song->IsLooping());
        // The value is already on, so this call must add nothing to the notifications.
        song->SetRecordClipsToTimeline (true);
    }
    // One entry stands for both calls. The loop's going off brings no entry of its own.
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "DT_SONG DF_RECORD_CLIPS_TO_TIMELINE - - -");
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    song->SetRecordClipsToTimeline (false);
    EXPECT_FALSE (song->IsRecordClipsToTimeline());
}

// Two racks hold a slot made in the same way and differ only in the rack's type, so the type alone
// can explain why one instrument is stopped and the other is not.
TEST (SongViewState, SilencingTheSongsStopsTheInstrumentsOfInstrumentRacksOnly)
{
    ServerHarness harness;
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    // A set of the test's own, apart from the harness's, so the silencing meets just the song
    // inserted here.
    SetData::Ptr set (new SetData());
    auto addRack = [] (SongData& song, int rackType) {
        RackData::Ptr rack = new RackData (rackType);
        song.GetRackBank()->InsertRack (rack.get(), -1);
        SignalChainData::Ptr chain = new SignalChainData (1);
        // The chain is in the rack and the rack in the song's bank before the slot is added, so
        // the slot joins a finished path from the song down.
        rack->AddSignalChain (chain.get(), -1);
        StreamProcessorData::Ptr instrument = new StreamProcessorData (4);
        chain->AddProcessor (instrument.get(), -1);
        return instrument;
    };
    SongData::Ptr song (new SongData());
    set->InsertSong (song.get(), -1);
    const auto played = addRack (*song, 1);
    const auto inAudioRack = addRack (*song, 2);

    // No block is run afterwards, so the checks read the request left on each slot and not its
    // effect on sounding notes.
    set->SilenceSongs();
    EXPECT_TRUE (played->IsStopAllNotesPending());
    EXPECT_FALSE (played->IsNoteOffSweepRunning()) << "the notes stop at once, not one portion a block";
    EXPECT_FALSE (inAudioRack->IsStopAllNotesPending()) << "only instrument racks";
    // The song is taken out of the set again while the lock is held and the test still has its own
    // reference to it.
    set->RemoveSong (0);
}
