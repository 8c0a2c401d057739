// Loading and saving through the server: what a save writes and where, that a load of what was
// saved gives the same model back, and that a load which fails leaves the open work alone.

#include "app/FileHelpers.h"
#include "app/OptionsData.h"
#include "engine/MovedFilesMap.h"
#include "app/WorkerThreadPool.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/SwingPreset.h"
#include "model/SwingPresetList.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/SoundData.h"
#include "plugins/SoundManager.h"
#include "server/MixdownRenderer.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "server/UndoHistory.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>

namespace
{
ServerValue text (const juce::String& s) { return ServerValue::FromString (s); }


/** Polls DF_LOAD_COMPLETE as the views do; false when it never turned true. */
bool WaitForLoad (const ServerHarness& harness)
{
    // After 20 seconds the polling gives up and answers false, which the tests turn into a
    // failure.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        harness.WaitForJobs();
        if (CallServer (DT_SONG, DF_LOAD_COMPLETE).GetBool())
            return true;
        // A short pause before the next poll, so that the other threads get time to finish the
        // load.
        juce::Thread::sleep (5);
    }
    return false;
}

/** An object's XML as written, without its uids (which a load makes new). */
juce::String Canonical (juce::XmlElement xml)
{
    // A std::function, because the lambda has to call itself for the children. It works on the
    // copy made by the by-value parameter, so the caller's element keeps its uids.
    std::function<void (juce::XmlElement&)> strip = [&] (juce::XmlElement& e) {
        e.removeAttribute ("uid");
        for (auto* child : e.getChildIterator())
            strip (*child);
    };
    strip (xml);
    return xml.toString (juce::XmlElement::TextFormat().withoutHeader());
}

/** Two written files are equal in the model tool's canonical form (references between objects
    included); on a difference the tool prints both. */
void ExpectCanonicallyEqual (const juce::File& a, const juce::File& b)
{
    juce::ChildProcess tool;
    // An ASSERT in a helper leaves only the helper. The test goes on, though it is already marked
    // as failed.
    ASSERT_TRUE (tool.start (juce::StringArray { TINDERBOLT_MODELTOOL, "compare", a.getFullPathName(), b.getFullPathName() }));
    // The output is read before the wait: a tool that filled the pipe with a long difference would
    // otherwise block on writing and never end.
    const auto output = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (30000));
    EXPECT_EQ (tool.getExitCode(), 0u) << output;
}

/** The program's two job pools, for as long as the harness lives. */
struct JobPools
{
    JobPools() { CreateWorkerThreadPools(); }
    ~JobPools() { DeleteWorkerThreadPools(); }
};

// The base for the loading and saving tests: one song with a named track, a pattern from beat 4 to
// 8 holding one note, and a rack with one instrument chain. Files go to a Work folder in the
// harness's library. Saves and loads may run on jobs, so tests wait for these before they look at
// the result.
class FileHandlers : public ::testing::Test
{
protected:
    FileHandlers()
    {
        song = harness.AddSong ("My Song");
        track = harness.AddTrack (song, "Bass");
        pattern = harness.AddPattern (track, 4.0, 8.0);
        pattern->AddNote (60, 4.5, 5.0);
        pattern->SetColourIndex (3);   // as a pattern the program adds has; a load gives -1 a new one
        // A tempo that is easy to recognise: the test with the altered integers looks for 133 to
        // see that the rest of the song was read.
        song->SetBpm (133.0);
        song->SetSelectedChild (0);
        // No pattern is selected at first. A test that saves a pattern or takes a swing from one
        // selects it itself.
        track->SetSelectedChild (-1);
        track->GetOutputRack()->AddSignalChain (new SignalChainData (SignalChainData::instrumentChain), -1);
        // The chain just added becomes the selected one, so that GetSignalChain (-1) and saves
        // without an index reach it.
        track->GetOutputRack()->SetSelectedChild (0);
        song->GetRackBank()->SetSelectedChild (0);   // the track's rack; the master rack is last
        harness.TakeNotifications();
        folder = harness.GetLibrary().getChildFile ("Work");
        folder.createDirectory();
    }

    // Takes the pending notifications, so the next call tells only what came since. In the joined
    // text a check can match part of a notification, while contains on the list itself needs a
    // whole entry.
    juce::String Notifications() { return harness.TakeNotifications().joinIntoString (" | "); }

    // Declared before the harness, so the pools are made first and destroyed last. In the other
    // order the harness would be taken down after the pools it runs jobs on.
    JobPools pools;
    ServerHarness harness;
    SongData* song = nullptr;
    TrackData* track = nullptr;
    PatternData* pattern = nullptr;
    juce::File folder;
};
} // namespace

TEST_F (FileHandlers, ASavedSongLoadsBackAsTheSameSet)
{
    const auto before = harness.DescribeSet();
    EXPECT_FALSE (CallServer (DT_SONG, DF_HAS_BEEN_SAVED).GetBool()) << "never written";

    // The song is written by a job of the worker pool, not by the caller.
    std::atomic<juce::Thread::ThreadID> savingThread { nullptr };
    // The hook is static and the lambda refers to a local of this test, so it has to be cleared
    // again before the test ends. The id is atomic because the job sets it from another thread.
    SongData::onWriteTrack = [&] (int) { savingThread.store (juce::Thread::getCurrentThreadId()); };
    CallServer (DT_SONG, DF_SAVE, {}, text (folder.getChildFile ("My Song").getFullPathName()));
    // Without this wait the file might not be written yet, and the hook could be cleared while the
    // job still uses it.
    harness.WaitForJobs();
    SongData::onWriteTrack = nullptr;
    // Checked first: had the hook never been called, the id would still be null and the two
    // comparisons below would pass without meaning anything.
    EXPECT_NE (savingThread.load(), nullptr);
    EXPECT_NE (savingThread.load(), juce::Thread::getCurrentThreadId());
    // The message thread's id can only be asked for on that thread, so the comparison runs there.
    harness.RunOnMessageThread ([&] { EXPECT_NE (savingThread.load(), juce::Thread::getCurrentThreadId()); });
    // The chosen path ends in "My Song" with no extension. It becomes a folder of that name with
    // My Song.song inside.
    const auto file = folder.getChildFile ("My Song").getChildFile ("My Song.song");
    ASSERT_TRUE (file.existsAsFile()) << "a new song gets a folder of its own";
    EXPECT_TRUE (CallServer (DT_SONG, DF_HAS_BEEN_SAVED).GetBool());
    EXPECT_EQ (harness.GetServer().GetSetManager().GetRecentlyOpened()[0], file.getFullPathName());

    // Keeps the old song alive past the load. If it were freed, the new song could get the same
    // address and the comparison of pointers below would fail for no reason.
    const SongData::Ptr old (song);
    EXPECT_EQ (CallServer (DT_SONG, DF_LOAD, text (file.getFullPathName())).GetBool(), true);
    ASSERT_TRUE (WaitForLoad (harness));
    EXPECT_NE (harness.GetServer().GetSong (-1), old.get()) << "a new song object";
    EXPECT_EQ (harness.DescribeSet(), before);
    EXPECT_FALSE (harness.GetServer().GetUndoHistory()->CanUndo()) << "a song load clears the undo history";

    // Written again from what was loaded, the file is the same in canonical form.
    const auto again = folder.getChildFile ("Again");
    // The second save goes to another folder, so that the first file stays as it was for the
    // comparison.
    again.createDirectory();
    CallServer (DT_SONG, DF_SAVE, {}, text (again.getChildFile ("My Song").getFullPathName()));
    harness.WaitForJobs();
    // DescribeSet compares the models in memory; this compares what is written from them,
    // including the references between objects.
    ExpectCanonicallyEqual (file, again.getChildFile ("My Song").getChildFile ("My Song.song"));
}

TEST_F (FileHandlers, ASavedSetLoadsBackAsTheSameSet)
{
    harness.AddSong ("Chorus");
    // Unlike the song save above, there is no wait here: the file is looked for as soon as the
    // call returns.
    CallServer (DT_SET, DF_SAVE, {}, text (folder.getChildFile ("Live.set").getFullPathName()));
    const auto before = harness.DescribeSet();   // the set is named after its file
    // The folder takes the name without its extension: Live.set goes to Live/Live.set.
    const auto file = folder.getChildFile ("Live").getChildFile ("Live.set");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (Notifications().contains ("DT_SET DF_SAVE"));

    {
        // Empties the set, so that whatever is found afterwards came from the file. The fixture's
        // song, track and pattern pointers must not be used from here on.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        harness.GetSet().ClearChildren();
    }
    EXPECT_EQ (FormatValue (CallServer (DT_SET, DF_LOAD, text (file.getFullPathName()))), "bool:true");
    harness.WaitForJobs();
    // A loaded set's name counts as given.
    EXPECT_EQ (harness.DescribeSet().replace ("name=\"Live\" name_set_by_user=\"1\"", "name=\"Live\" name_set_by_user=\"0\""), before);

    const auto again = folder.getChildFile ("Again");
    again.createDirectory();
    CallServer (DT_SET, DF_SAVE, {}, text (again.getChildFile ("Live.set").getFullPathName()));
    harness.WaitForJobs();
    ExpectCanonicallyEqual (file, again.getChildFile ("Live").getChildFile ("Live.set"));
}

TEST_F (FileHandlers, ExportedTrackRackAndChainReadBackAsWritten)
{
    auto* rack = track->GetOutputRack();
    ASSERT_NE (rack, nullptr);
    rack->SetName ("Bass Rack", true);
    song->SetSelectedChild (0);

    // A track with its rack: read back by the song's import, it is the same track and rack.
    CallServer (DT_TRACK, DF_SAVE, {}, text (folder.getChildFile ("Bass").getFullPathName()));
    const auto trackFile = folder.getChildFile ("Bass").getChildFile ("Bass.track");
    ASSERT_TRUE (trackFile.existsAsFile());
    juce::XmlElement trackBefore ("track");
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // Each write gets a fresh map, so nothing noted during one write can affect the other.
        MovedFilesMap moved;
        track->WriteXml (trackBefore, {}, moved);
    }
    ASSERT_TRUE (song->ImportTrackFile (trackFile.getFullPathName(), 1));
    juce::XmlElement trackAfter ("track");
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        MovedFilesMap moved;
        // Imported tracks go before the master track.
        song->GetTrack (song->GetCount() - 2)->WriteXml (trackAfter, {}, moved);
    }
    trackBefore.removeAttribute ("name");   // an imported track is named after its file
    trackAfter.removeAttribute ("name");
    // Which track is selected says nothing about the track's contents, so that attribute is left
    // out of the comparison.
    trackBefore.removeAttribute ("selected");
    trackAfter.removeAttribute ("selected");
    // Canonical removes only attributes named exactly uid. This one refers to a rack's uid, which
    // is new after an import, so it has to go separately.
    trackBefore.removeAttribute ("output_rack_uid");
    trackAfter.removeAttribute ("output_rack_uid");
    // The song gives an imported track's patterns a colour of their own.
    if (auto* p = trackAfter.getChildByName ("pattern"))
        p->removeAttribute ("color_index");
    if (auto* p = trackBefore.getChildByName ("pattern"))
        p->removeAttribute ("color_index");
    EXPECT_EQ (Canonical (trackAfter), Canonical (trackBefore));

    // Racks and chains: "Bass" and "Bass.rack" both write Bass.rack.
    for (auto [target, chosen, written] : { std::tuple<int, const char*, const char*> { DT_RACK, "Bass", "Bass.rack" },
                                            { DT_RACK, "Lead.rack", "Lead.rack" },
                                            { DT_SIGNAL_CHAIN, "Pad", "Pad.chain" },
                                            { DT_SIGNAL_CHAIN, "Keys.chain", "Keys.chain" } })
    {
        SCOPED_TRACE (written);
        CallServer (target, DF_SAVE, {}, text (folder.getChildFile (chosen).getFullPathName()));
        const auto file = folder.getChildFile (written);
        ASSERT_TRUE (file.existsAsFile());
        // The extension is added only when it is absent: "Lead.rack" must not end up as
        // Lead.rack.rack, nor "Keys.chain" as Keys.chain.chain.
        EXPECT_FALSE (folder.getChildFile (juce::String (written) + (target == DT_RACK ? ".rack" : ".chain")).exists());
        auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);

        // The new root takes its tag from the file, because a different root name alone would make
        // the two texts differ.
        juce::XmlElement again (xml->getTagName());
        // Reading hands back the slots it made in this list, which holds a reference to each while
        // the object is written again.
        juce::ReferenceCountedArray<StreamProcessorData> loaded;
        if (target == DT_RACK)
        {
            RackData::Ptr read (new RackData (0));
            ASSERT_TRUE (read->ReadXml (xml.get(), file.getFullPathName(), &loaded));
            read->WriteXml (&again, file.getFullPathName());
        }
        else
        {
            SignalChainData::Ptr read (new SignalChainData());
            read->ReadXml (xml.get(), file.getFullPathName(), &loaded);
            // A chain's XML is written with an index given by the caller. The saved chain was the
            // selected one, so the same index is passed here to get the same text.
            read->WriteXml (&again, rack->GetSelectedChildIndex(), file.getFullPathName());
        }
        EXPECT_EQ (Canonical (again), Canonical (*xml));
    }
}

TEST_F (FileHandlers, SavePathsFollowTheDocumentRules)
{
    // Over a version-2 song file: a backup with its bytes, the new file in a folder of its own.
    const auto old = folder.getChildFile ("Old").getChildFile ("Tune.song");
    // Creating the file also creates the Old folder it lies in.
    old.create();
    old.replaceWithText ("<song version=\"2\" name=\"Tune\"/>");
    CallServer (DT_SONG, DF_SAVE, {}, text (old.getFullPathName()));
    harness.WaitForJobs();
    // The backup's name is the whole old name with .backup added, Tune.song.backup. The song goes
    // next to it as Tune/Tune.song, not over the old file.
    EXPECT_EQ (juce::File (old.getFullPathName() + ".backup").loadFileAsString(), "<song version=\"2\" name=\"Tune\"/>");
    EXPECT_TRUE (old.getSiblingFile ("Tune").getChildFile ("Tune.song").existsAsFile());

    // A folder gets a file of its own name; a version-4 file is overwritten where it is.
    const auto songFolder = folder.getChildFile ("Demo");
    songFolder.createDirectory();
    CallServer (DT_SONG, DF_SAVE, {}, text (songFolder.getFullPathName()));
    harness.WaitForJobs();
    EXPECT_TRUE (songFolder.getChildFile ("Demo.song").existsAsFile());

    const auto current = folder.getChildFile ("Current.song");
    // This small file has no child elements, so finding some after the save proves that the song
    // was written over it.
    current.replaceWithText ("<song version=\"4\" name=\"Current\"/>");
    CallServer (DT_SONG, DF_SAVE, {}, text (current.getFullPathName()));
    harness.WaitForJobs();
    auto written = juce::parseXML (current);
    ASSERT_NE (written, nullptr);
    EXPECT_GT (written->getNumChildElements(), 0) << "the song was written over the file";
    // A song of this version keeps its place, so no folder named after it may appear.
    EXPECT_FALSE (folder.getChildFile ("Current").exists());

    // A MIDI pattern and a slot of type 1 keep the chosen path as it is.
    track->SetSelectedChild (0);
    const auto patternFile = folder.getChildFile ("Riff");
    CallServer (DT_PATTERN, DF_SAVE, {}, text (patternFile.getFullPathName()));
    EXPECT_TRUE (patternFile.existsAsFile());

    auto* chain = harness.GetServer().GetSignalChain (-1);
    ASSERT_NE (chain, nullptr);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // Inserting at -1 puts the slot at the end, which is why the last index is selected next.
        // The save below names no slot and takes the selected one.
        chain->InsertChild (new StreamProcessorData (1), -1);
        chain->SetSelectedChild (chain->GetCount() - 1);
    }
    const auto slotFile = folder.getChildFile ("Slot");
    CallServer (DT_STREAM_PROCESSOR, DF_SAVE, {}, text (slotFile.getFullPathName()));
    EXPECT_TRUE (slotFile.existsAsFile());

    // Without a path nothing is written for an export.
    const auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, true).size();
    for (int target : { (int) DT_TRACK, (int) DT_RACK, (int) DT_SIGNAL_CHAIN, (int) DT_STREAM_PROCESSOR, (int) DT_FXP, (int) DT_LIVE_CONTROL })
        CallServer (target, DF_SAVE, {}, ServerValue::MakeEmptyText());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), files);
}

TEST_F (FileHandlers, ALiveControlListSavedAndReloadedHasTheSameControls)
{
    auto* list = song->GetLiveControlList();
    // The two controls differ in name and type, so a load that swapped them or mixed up their
    // fields would show.
    for (int i = 0; i < 2; ++i)
    {
        auto* control = new LiveControlData();
        control->SetName ("Knob " + juce::String (i + 1), true);
        control->SetControlType (i + 1);
        control->SetHeight (2);
        list->AddControl (control);
    }
    juce::XmlElement before ("live_control_list");
    list->WriteXml (&before);
    // Taken as text now, since clearing the list below removes the control it belongs to.
    const auto oldUid = list->GetChild (0)->GetUidString();

    const auto file = folder.getChildFile ("Knobs.livecontrols");
    CallServer (DT_LIVE_CONTROL, DF_SAVE, {}, text (file.getFullPathName()));
    ASSERT_TRUE (file.existsAsFile()) << "the list is written, not only looked up";

    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // With the list empty, the two controls counted afterwards can only come from the file.
        // The lock is released before the load is asked for.
        list->ClearChildren();
    }
    EXPECT_EQ (FormatValue (CallServer (DT_LIVE_CONTROL, DF_LOAD, text (file.getFullPathName()))), "bool:true");
    // Asserted before the first child is read; an empty list would have none.
    ASSERT_EQ (list->GetCount(), 2);
    EXPECT_NE (list->GetChild (0)->GetUidString(), oldUid) << "loaded controls get new uids";
    juce::XmlElement after ("live_control_list");
    list->WriteXml (&after);
    // Loaded controls are laid out where the surface has room.
    for (auto* xml : { &before, &after })
        for (auto* control : xml->getChildWithTagNameIterator ("live_control"))
            for (auto* key : { "x", "y", "width", "height" })
                control->removeAttribute (key);
    EXPECT_EQ (Canonical (after), Canonical (before));
}

// Both test plug-ins: the VST 2 one and the VST3 one the tests build.
class FileHandlersFxp : public FileHandlers, public ::testing::WithParamInterface<bool>
{
};

// Runs once for each plug-in format: save a preset, change a parameter, load the preset and
// compare the states. Then a save is made to fail over the same file. The plug-in is made, changed
// and read on the message thread throughout.
TEST_P (FileHandlersFxp, AnFxpPresetRoundTripsAndAFailedSaveKeepsTheOldFile)
{
    const bool vst3 = GetParam();
    juce::PluginDescription description;
    harness.RunOnMessageThread ([&] {
        // The fixture has to be allowed before its description is asked for.
        MixerTest::AllowFixture();
        description = vst3 ? MixerTest::FixtureDescription() : MixerTest::Vst2FixtureDescription();
    });
    ASSERT_TRUE (description.fileOrIdentifier.isNotEmpty()) << "the test plug-in was found";
    // Stays null when the plug-in cannot be made, and the assertion below then ends the test
    // before the slot is used.
    StreamProcessorData* slot = nullptr;
    harness.RunOnMessageThread ([&]
    {
        StreamProcessorData::Ptr made (new StreamProcessorData());
        if (made->CreatePlugin (description, DT_STREAM_PROCESSOR, 3, false, false))
        {
            // The lock is taken only to put the finished slot into the chain, not while the
            // plug-in is being made. The chain then keeps the slot alive after made goes out of
            // scope.
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            auto* chain = harness.GetServer().GetSignalChain (-1);
            chain->InsertChild (made.get(), -1);
            chain->SetSelectedChild (chain->GetCount() - 1);
            slot = made.get();
        }
    });
    ASSERT_NE (slot, nullptr);

    const auto fxp = folder.getChildFile ("gain.fxp");
    harness.RunOnMessageThread ([&] { slot->SelectProgram (1); });
    const auto programState = [&] {
        juce::MemoryBlock state;
        // A VST3 plug-in has no state of the program alone: its preset is its whole state.
        harness.RunOnMessageThread ([&] {
            if (vst3)
                slot->GetPlugin()->getStateInformation (state);
            else
                slot->GetPlugin()->getCurrentProgramStateInformation (state);
        });
        return state;
    };
    // The state to come back to. It is read before the save, with program 1 selected.
    const auto saved = programState();
    CallServer (DT_FXP, DF_SAVE, {}, text (fxp.getFullPathName()));
    ASSERT_TRUE (fxp.existsAsFile());

    harness.RunOnMessageThread ([&] { slot->SetParameterValue (0, 1.0f); });
    // Shows that the parameter change altered the state. Without it, the comparison after the load
    // would pass even if the load did nothing.
    EXPECT_NE (programState(), saved);
    EXPECT_EQ (FormatValue (CallServer (DT_FXP, DF_LOAD, text (fxp.getFullPathName()))), "bool:true");
    EXPECT_EQ (programState(), saved);

    // A target that cannot be written: the old file stays and the failure is shown.
    const auto bytes = fxp.loadFileAsString();
    // Creating a file inside gain.fxp.tmp makes that name a folder, and one that is not empty. A
    // temporary file can then not be written there.
    juce::File (fxp.getFullPathName() + ".tmp").getChildFile ("block").create();
    CallServer (DT_FXP, DF_SAVE, {}, text (fxp.getFullPathName()));
    // The preset on disk must still have its old contents, so a failed save costs the user nothing
    // that was saved before.
    EXPECT_EQ (fxp.loadFileAsString(), bytes);
    EXPECT_EQ (harness.GetServer().GetStatusMessage(), "Could not save the preset");
}

// The parameter is false for VST 2 and true for VST3; the function turns it into a readable test
// name.
INSTANTIATE_TEST_SUITE_P (TestPlugins, FileHandlersFxp, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? std::string ("Vst3") : std::string ("Vst2"); });

TEST_F (FileHandlers, AFailedLoadKeepsTheOpenWork)
{
    auto& server = harness.GetServer();
    // Called on the spot. It saves the open song, waits for the job and keeps the first half of
    // the text, which breaks off before the root element is closed. This happens before the rows
    // record the state they compare with.
    const auto halfSong = [&] {
        const auto whole = folder.getChildFile ("whole.song");
        CallServer (DT_SONG, DF_SAVE, {}, text (whole.getFullPathName()));
        harness.WaitForJobs();
        const auto bytes = folder.getChildFile ("whole").getChildFile ("whole.song").loadFileAsString();
        return bytes.substring (0, bytes.length() / 2);
    }();
    const auto setText = juce::File (GetSourceDirectory().getChildFile ("tests/model/fixtures/set_two_songs.set")).loadFileAsString();
    // The search starts one character after the first "<song", so it finds the next one. With
    // fewer than two songs in the text it gives -1, and the assertion stops the test.
    const int secondSong = setText.indexOf (setText.indexOf ("<song") + 1, "<song");
    ASSERT_GT (secondSong, 0);

    // A row's result is the direct answer to the load. For a song, bool:true does not mean that it
    // loaded: the failure comes later as a notification. The broken set is refused in the answer
    // itself. With asText false the call gets an int in place of a path.
    struct Row { const char* what; int target; juce::String file, contents; bool asText; const char* result; };
    const Row rows[] = {
        { "zero bytes", DT_SONG, "empty.song", "", true, "bool:true" },
        { "not XML", DT_SONG, "noise.song", "\x01\x02 not xml at all <", true, "bool:true" },
        { "half a song", DT_SONG, "half.song", halfSong, true, "bool:true" },
        { "missing", DT_SONG, "missing.song", {}, true, "bool:true" },
        { "not a text", DT_SONG, {}, {}, false, "bool:true" },
        { "a set cut in its second song", DT_SET, "cut.set", setText.substring (0, secondSong + 200), true, "bool:false" },
    };

    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        // A song load that succeeds clears the undo history. A point is set here so that a failing
        // load that cleared it too would be noticed.
        server.GetUndoHistory()->SetUndoPoint (DT_TRACK, DF_UNDO, {}, {});
    }
    const bool couldUndo = server.GetUndoHistory()->CanUndo();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto file = folder.getChildFile (row.file.isNotEmpty() ? row.file : "none");
        // The missing row is left without a file on purpose.
        if (row.file.isNotEmpty() && row.file != "missing.song")
            file.replaceWithText (row.contents);
        const auto before = harness.DescribeSet();
        // The songs are kept as pointers, because a set reloaded with equal contents would have
        // the same description but other objects.
        std::vector<SongData*> songs;
        for (int i = 0; i < harness.GetSet().GetCount(); ++i)
            songs.push_back (server.GetSong (i));
        const int copyKind = server.GetSetManager().GetCopyBuffer().GetType();
        harness.TakeNotifications();

        // The row that is not a text passes 3, so no file is named at all.
        const auto a1 = row.asText ? text (file.getFullPathName()) : ServerValue::FromInt (3);
        EXPECT_EQ (FormatValue (CallServer (row.target, DF_LOAD, a1)), row.result);
        // The poll has to turn true after a failed load too; otherwise a view waiting for it would
        // never stop.
        ASSERT_TRUE (WaitForLoad (harness));

        EXPECT_EQ (harness.DescribeSet(), before);
        for (int i = 0; i < (int) songs.size(); ++i)
            EXPECT_EQ (server.GetSong (i), songs[(size_t) i]);
        EXPECT_EQ (server.GetSetManager().GetCopyBuffer().GetType(), copyKind);
        EXPECT_EQ (server.GetUndoHistory()->CanUndo(), couldUndo);

        // A load that was given a path and failed is reported exactly once, with the file's name
        // in the message. The row with an int starts no load, so it reports nothing.
        int errors = 0;
        for (const auto& n : harness.TakeNotifications())
            if (n.contains ("DF_LOAD_COMPLETE bool:false"))
            {
                ++errors;
                EXPECT_TRUE (n.contains (file.getFileName())) << n;
            }
        EXPECT_EQ (errors, row.asText ? 1 : 0);
    }
}

TEST_F (FileHandlers, AHostileIntegerInASongLoadsWithoutOverflow)
{
    const auto file = folder.getChildFile ("hostile.song");
    CallServer (DT_SONG, DF_SAVE, {}, text (file.getFullPathName()));
    harness.WaitForJobs();
    const auto saved = folder.getChildFile ("hostile").getChildFile ("hostile.song");
    auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    // The lowest 32-bit int. Its negative does not fit in an int and neither does the number below
    // it, so arithmetic on it without a range check would overflow.
    xml->setAttribute ("version", "-2147483648");
    xml->setAttribute ("selected_child", "-2147483648");
    if (auto* trackElement = xml->getChildByName ("track"))
        trackElement->setAttribute ("type", "-2147483648");
    // The altered text goes over the saved file, which then differs from a good song in these few
    // attributes alone.
    ASSERT_TRUE (xml->writeTo (saved));

    EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_LOAD, text (saved.getFullPathName()))), "bool:true");
    ASSERT_TRUE (WaitForLoad (harness));
    ASSERT_NE (harness.GetServer().GetSong (-1), nullptr);
    // The tempo from the file shows that the song itself was read, not just that some song is
    // open.
    EXPECT_EQ (harness.GetServer().GetSong (-1)->GetBpm(), 133.0);
}

TEST_F (FileHandlers, ReadOnlyAndSavedFlags)
{
    EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_READ_ONLY)), "bool:false");
    // An int sets the flag, and the answer is the new value.
    EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_READ_ONLY, {}, ServerValue::FromInt (1))), "bool:true");
    EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_READ_ONLY, {}, ServerValue::FromDouble (0.0))), "bool:true") << "a double only reads";
    // Index 5 is past the only song, so there is nothing to answer.
    EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_READ_ONLY, ServerValue::FromInt (5))), "-") << "no song 5";
    // Neither the reads nor the change of the flag tells the views anything.
    EXPECT_EQ (Notifications(), "");
    EXPECT_EQ (FormatValue (CallServer (DT_TRACK, DF_READ_ONLY)), "-");
    EXPECT_EQ (FormatValue (CallServer (DT_DRUM_SAMPLER, DF_HAS_BEEN_SAVED)), "-") << "no drum sampler";

    // The auto-save writes the auto-save copy, not the song's own file.
    CallServer (DT_AUTOSAVE_SONG, DF_SAVE);
    EXPECT_TRUE (juce::File (GetAutoSaveSongFile()).existsAsFile());
    // After an auto-save the song still counts as never saved, so the user's own save remains to
    // be done.
    EXPECT_FALSE (CallServer (DT_SONG, DF_HAS_BEEN_SAVED).GetBool()) << "the song still has no file";
}

TEST_F (FileHandlers, AnEffectSoundLoadsAsANewAudioTrack)
{
    // The gain fixture, listed as a scan lists it, is the sound library's one audio effect.
    auto& sounds = *harness.GetServer().GetSoundManager();
    // The fixture must be allowed before the sounds are loaded.
    harness.RunOnMessageThread ([&] { MixerTest::AllowFixture(); sounds.Load(); });
    sounds.BuildSoundList (DT_AUDIO_EFFECT_PLUGIN, DT_AUDIO_EFFECT_PLUGIN_CATEGORY, {}, 0, true);
    ASSERT_NE (sounds.GetSound (0), nullptr);
    harness.TakeNotifications();

    // An effect makes an audio track whose chain holds it, keeping the default name.
    const int before = song->GetCount();
    // The load runs on the message thread, like the other calls here that make plug-ins.
    harness.RunOnMessageThread ([&] {
        EXPECT_TRUE (CallServer (DT_TRACK, DF_LOAD, ServerValue::FromInt (0), ServerValue::FromInt (DT_AUDIO_EFFECT_PLUGIN)).IsEmpty());
    });
    // Exactly one track is added, and asserting it makes the index used next the right one.
    ASSERT_EQ (song->GetCount(), before + 1);
    auto* made = song->GetTrack (song->GetCount() - 2);   // before the master track
    EXPECT_EQ (made->GetType(), 2);
    EXPECT_EQ (made->GetName(), "Track");
    ASSERT_NE (made->GetOutputRack(), nullptr);
    EXPECT_EQ (made->GetOutputRack()->GetSignalChain (0)->GetCount(), 1);
    // (The slot's plug-in is made on a job, which tells the views itself.)
    const auto received = harness.TakeNotifications();
    // The new track must be announced first, or directly after the undo notification when there is
    // one. The expected index is therefore 1 with that notification and 0 without it.
    EXPECT_EQ (received.indexOf ("DT_TRACK DF_ADD - - -"), received.contains ("DT_GLOBAL DF_UNDO - - -") ? 1 : 0);
    int adds = 0;
    // Only a whole match counts, so other notifications that merely mention the track are left
    // out.
    for (const auto& n : received)
        adds += n == "DT_TRACK DF_ADD - - -" ? 1 : 0;
    EXPECT_EQ (adds, 2) << "once when made, once at the end: " << received.joinIntoString (" | ");

    // A negative index names no sound (the manager would read it as its selected one).
    sounds.SelectSound (0);
    CallServer (DT_TRACK, DF_LOAD, ServerValue::FromInt (-1), ServerValue::FromInt (DT_AUDIO_EFFECT_PLUGIN));
    EXPECT_EQ (song->GetCount(), before + 1);
    EXPECT_TRUE (CallServer (DT_AUDIO_EFFECT_PLUGIN, DF_TYPE, ServerValue::FromInt (-1)).IsEmpty());
    EXPECT_EQ (FormatValue (CallServer (DT_AUDIO_EFFECT_PLUGIN, DF_TYPE, ServerValue::FromInt (0))), "int:" + juce::String (sounds.GetSound (0)->GetType()));
    // The slot's plug-in job must end before the song it fills goes.
    harness.WaitForJobs();
}

TEST_F (FileHandlers, AnInstrumentSoundLoadsIntoTheChainAndNamesATrackWhoseNameTheUserDidNotSet)
{
    auto& sounds = *harness.GetServer().GetSoundManager();
    // The list is built here for instruments, so index 0 in the loads below names the first of
    // them.
    sounds.BuildSoundList (DT_INSTRUMENT_PLUGIN, DT_INSTRUMENT_PLUGIN_CATEGORY, {}, 0, true);
    auto* sound = sounds.GetSound (0);
    ASSERT_NE (sound, nullptr) << "the built-in instruments are listed";
    auto* chain = harness.GetServer().GetSignalChain (-1);
    ASSERT_NE (chain, nullptr);
    // The call is made on the message thread, but the wait for the jobs happens outside it. When
    // load returns, the slot's job has ended and the names and notifications can be checked.
    const auto load = [&] {
        harness.RunOnMessageThread ([&] {
            CallServer (DT_STREAM_PROCESSOR, DF_LOAD, ServerValue::FromInt (0), ServerValue::FromInt (DT_INSTRUMENT_PLUGIN));
        });
        harness.WaitForJobs();
    };

    // "Bass" was named by the user: it keeps its name.
    const int before = chain->GetCount();
    harness.TakeNotifications();
    load();
    EXPECT_EQ (chain->GetCount(), before + 1);
    EXPECT_EQ (track->GetName(), "Bass");
    // The name stayed the same, so there is no new name to tell the views about.
    EXPECT_FALSE (harness.TakeNotifications().contains ("DT_TRACK DF_SELECT - - -"));

    // A generated name gives way to the sound's, and the views hear of it.
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // The false marks the name as not chosen by the user, and this flag, not the text "Track",
        // decides whether the sound's name may replace it.
        track->SetName ("Track", false);
    }
    // The same load as before, now with the other flag, so only the flag explains the different
    // outcome.
    load();
    EXPECT_EQ (track->GetName(), sound->GetName());
    EXPECT_TRUE (harness.TakeNotifications().contains ("DT_TRACK DF_SELECT - - -"));

    // An a2 that is no plug-in kind adds nothing.
    const int now = chain->GetCount();
    // The sound index is valid here, so it is the text in place of a plug-in kind that makes the
    // call do nothing.
    CallServer (DT_STREAM_PROCESSOR, DF_LOAD, ServerValue::FromInt (0), ServerValue::FromString ("x"));
    EXPECT_EQ (chain->GetCount(), now);
}

TEST_F (FileHandlers, AFreezeDuringARenderAnswersTheRefusalAndChangesNothing)
{
    auto& server = harness.GetServer();
    // The render started below gets its audio engine from the server, so the harness opens an
    // offline device first.
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    {
        // The held lock keeps the first render from finishing while the freeze is asked for.
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        // StartRender answers with an error text, and an empty one means that the render has
        // begun.
        ASSERT_EQ (server.GetMixdownRenderer()->StartRender (4, server.GetAudioEngine(), song, {}, 0.0, 0.0, 0, true), "");
        const auto before = harness.DescribeSet();
        // The refusal comes back as the answer to the call, in words a view can show. The song's
        // freeze below gives the same text.
        const auto answer = CallServer (DT_TRACK, DF_FREEZE, ServerValue::FromInt (0), ServerValue::FromBool (true));
        EXPECT_EQ (FormatValue (answer), "str:A mixdown is already running");
        EXPECT_EQ (FormatValue (CallServer (DT_SONG, DF_FREEZE, {}, ServerValue::FromInt (1))), "str:A mixdown is already running");
        // Compared while the lock is still held, so the running render cannot have changed
        // anything in between.
        EXPECT_EQ (harness.DescribeSet(), before);
    }
    // This has to stand outside the block. With the lock still held the render could not finish,
    // and the wait would run out its 20 seconds.
    EXPECT_TRUE (server.GetMixdownRenderer()->WaitForEnd (20000)) << "the first render runs to its end";
}

TEST_F (FileHandlers, ASwingPresetRecordsEachNoteAtItsNearestGridLine)
{
    // 1.3 on a 0.5 grid lies 0.2 before the line at 1.5 (not 0.3 after 1.0); 2.1 lies after 2.0.
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // The pattern now starts at beat 0, so the new notes at 1.3 and 2.1 lie inside it.
        pattern->SetStartBeat (0.0);
        pattern->AddNote (62, 1.3, 1.4);
        pattern->AddNote (64, 2.1, 2.2);
        pattern->SetGridSize (0.5);
        // The preset is taken from the selected pattern, and the fixture starts with none
        // selected.
        track->SetSelectedChild (0);
    }
    CallServer (DT_SWING_PRESET, DF_SAVE, ServerValue::FromInt (0), text ("Groove"));
    EXPECT_TRUE (Notifications().contains ("DT_SWING_PRESET DF_SAVE"));
    auto& presets = harness.GetSet().GetSwingPresetList();
    SwingPreset* groove = nullptr;
    for (int i = 0; i < presets.GetNumPresets(); ++i)
        if (presets.GetPreset (i)->GetName() == "Groove")
            groove = presets.GetPreset (i);
    // The search above leaves null when no preset has the name, and the points could then not be
    // read.
    ASSERT_NE (groove, nullptr);
    juce::StringArray points;
    // Rounded to three places, because 1.3 - 1.5 is not exactly -0.2 in binary.
    for (int i = 0; i < groove->GetNumPoints(); ++i)
        points.add (juce::String (groove->GetPoint (i)->position, 3) + " " + juce::String (groove->GetPoint (i)->offset, 3));
    // On the 0.5 grid 1.3 is 2.6 steps, which rounds to 3, the line at 1.5, with offset -0.2. 2.1
    // is 4.2 steps, which rounds to 4, the line at 2.0, with offset 0.1. A negative offset thus
    // means early, a positive one late.
    EXPECT_EQ (points.joinIntoString (" | "), "1.500 -0.200 | 2.000 0.100");
}
