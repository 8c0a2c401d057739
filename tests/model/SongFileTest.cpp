// Song and set files that are damaged, hostile or interrupted, and loads that must not lose the
// user's files.

#include "app/EngineGlobals.h"
#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "app/XmlFileHelpers.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/InternalPluginType.h"
#include "plugins/PluginInstanceHolder.h"
#include "model/RackData.h"
#include "model/RackXmlNames.h"
#include "model/SongXmlNames.h"
#include "model/TrackXmlNames.h"
#include "model/SwingPreset.h"
#include "platform/RecycleBin.h"
#include "instruments/DrumSampler.h"
#include "tests/common/ReadOnlyFolder.h"
#include "tests/common/ServerHarness.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/AudioStreamPlayer.h"
#include "engine/PeakData.h"
#include "tests/model/ModelTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>

namespace
{
// Resolves a test input against the source tree, so the tests do not depend on the working
// directory. Nothing checks here that the file exists; a wrong name shows up in the caller as an
// empty block or a null root.
juce::File Fixture (const juce::String& name)
{
    return GetSourceDirectory().getChildFile ("tests/model/fixtures").getChildFile (name);
}

// Turns the song's present state into one string, so that two states can be compared with a single
// equality check. The path passed to WriteXml is empty, and the file moves it collects are dropped
// without a CarryOut, so nothing is moved on disk through that map.
juce::String Canonical (SongData& song)
{
    juce::XmlElement element (SongXml::song);
    MovedFilesMap moved;
    song.WriteXml (element, {}, moved);
    return element.toString();
}

// Writes a mono 16-bit file at 44.1 kHz, creating its folder first. With the default length that
// is 0.25 * 44100 = 11025 samples. An ASSERT in here returns from this helper alone, so the
// calling test goes on after such a failure.
void WriteWav (const juce::File& file, double seconds = 0.25)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // A writer that was created owns the stream, while a failed creation leaves it with the
    // caller. Releasing it after the null check therefore avoids both a leak on failure and a
    // double delete on success.
    stream.release();
    juce::AudioBuffer<float> buffer (1, (int) (seconds * 44100.0));
    // The file name's hash shifts the phase by a whole number from -6 to 6, so files of different
    // names mostly differ in content. Names with the same remainder get identical bytes, which
    // matters to the tests that recognise a file by its hash.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.25f * (float) std::sin (i * 0.01 + file.getFileName().hashCode() % 7));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** The harness with the two worker pools, and the trash in a temporary XDG_DATA_HOME. */
class SongFiles : public ::testing::Test
{
protected:
    // The worker pools exist before the harness is built, and TearDown deletes them after it, so
    // the harness has them for its whole life. The environment override points into this test's
    // own temporary folder, which keeps trashed files out of the user's real trash.
    void SetUp() override
    {
        CreateWorkerThreadPools();
        harness = std::make_unique<ServerHarness>();
        trashHome = std::make_unique<ScopedEnvironment> ("XDG_DATA_HOME", (temp / "data").getFullPathName());
    }

    void TearDown() override
    {
        // The hook is static and may hold references to a finished test's local variables, so it
        // is cleared before anything else is taken down. SongData::onGatherFile is not cleared
        // here; a test that sets it has to reset it itself.
        SongData::onWriteTrack = nullptr;
        harness.reset();
        DeleteWorkerThreadPools();
        trashHome.reset();
    }

    // Polls until the set has finished its asynchronous load, for at most 20 seconds. The ASSERT
    // at the end ends this helper and not the calling test, so callers still check the state they
    // need afterwards.
    void WaitUntilLoaded()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (harness->GetSet().IsLoading() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_FALSE (harness->GetSet().IsLoading());
    }

    juce::File Library() const { return harness->GetLibrary(); }

    TempFolder temp;
    std::unique_ptr<ServerHarness> harness;
    std::unique_ptr<ScopedEnvironment> trashHome;
};

/** Path -> (size, hash) of every file under the folders. */
std::map<juce::String, juce::String> Snapshot (const juce::File& root)
{
    std::map<juce::String, juce::String> files;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
    {
        // loadFileAsData appends to what a block already holds, so each file needs a fresh one. A
        // block shared by the loop would mix the earlier files into every later hash.
        juce::MemoryBlock data;
        entry.getFile().loadFileAsData (data);
        // Size and hash are joined into one string, so two entries are equal when both agree.
        // Comparing two snapshots then shows a changed file as well as a missing one, without
        // keeping the contents in memory.
        files[entry.getFile().getFullPathName()] = juce::String ((juce::int64) data.getSize()) + ":" + juce::String (data.toBase64Encoding().hashCode64());
    }
    return files;
}

// Turns a snapshot round, from content to path, because an item in the trash may have another name
// or lie inside a trashed folder. Files with identical content share one entry, which holds the
// path visited last.
std::map<juce::String, juce::String> TrashContents (const juce::File& trash)
{
    std::map<juce::String, juce::String> byHash;
    for (const auto& [path, hash] : Snapshot (trash))
        byHash[hash] = path;
    return byHash;
}
} // namespace

//==================================================================================================

TEST_F (SongFiles, DamagedFilesLeaveTheSetAsItWasAndSayWhy)
{
    auto& set = harness->GetSet();
    auto* kept = harness->AddSong ("Kept");
    harness->AddTrack (kept, "Bass");
    const auto before = Canonical (*kept);
    // Empties the list of notifications collected so far, so that what the loop below takes comes
    // from the load it has just tried and not from adding the song and track.
    harness->TakeNotifications();

    juce::MemoryBlock goodSong, goodSet;
    Fixture ("song_full.song").loadFileAsData (goodSong);
    Fixture ("set_two_songs.set").loadFileAsData (goodSet);
    const auto setText = Fixture ("set_two_songs.set").loadFileAsString();
    // The inner search finds the first "<song" and the outer one starts a character later, which
    // gives the start of the second. The assertion below makes sure the fixture really holds two,
    // since a result of -1 would make the cut further down meaningless.
    const int secondSong = setText.indexOf (setText.indexOf ("<song") + 1, "<song");
    ASSERT_GT (secondSong, 0);

    struct Case { juce::String name; juce::MemoryBlock bytes; };
    std::vector<Case> cases;
    for (double cut : { 0.1, 0.5, 0.9 })
    {
        // The size is scaled and truncated to whole bytes, while the percentage in the name is
        // rounded: 0.1 gives "cut10.song". The names have to differ, because each one is looked
        // for in the error text and in the notification.
        cases.push_back ({ "cut" + juce::String (juce::roundToInt (cut * 100)) + ".song", juce::MemoryBlock (goodSong.getData(), (size_t) (goodSong.getSize() * cut)) });
        cases.push_back ({ "cut" + juce::String (juce::roundToInt (cut * 100)) + ".set", juce::MemoryBlock (goodSet.getData(), (size_t) (goodSet.getSize() * cut)) });
    }
    cases.push_back ({ "empty.song", {} });
    const char noise[] = "\x01\x02\xff\xfe not xml at all \x7f";
    // sizeof counts the terminating zero of the literal, so the file also ends in a NUL byte.
    cases.push_back ({ "noise.song", juce::MemoryBlock (noise, sizeof (noise)) });
    const juce::String trackRoot = "<track name=\"T\" type=\"1\"/>";
    // This is well-formed XML with the wrong root element, so the refusal has to come from a check
    // of the root's name and not from the parser.
    cases.push_back ({ "track-root.song", juce::MemoryBlock (trackRoot.toRawUTF8(), trackRoot.getNumBytesAsUTF8()) });
    // Cuts 40 bytes after the second song begins, so that a reader taking songs one by one has
    // already met the first. The set must be refused as a whole and not loaded with one song. The
    // index counts characters, so it equals a byte offset as long as the fixture is plain ASCII up
    // to there.
    cases.push_back ({ "second-song-cut.set", juce::MemoryBlock (goodSet.getData(), (size_t) secondSong + 40) });
    // One flipped bit: a quote turned into "#" stopped the framework's parser early, without an
    // error, and the song loaded without its later tracks.
    auto quoteFlipped = Fixture ("song_full.song").loadFileAsString();
    // Finds the first quote after the first "<track", so that an attribute such as name="T"
    // becomes name=#T". One character replaces another, which leaves the length of the text
    // unchanged.
    quoteFlipped = quoteFlipped.replaceSection (quoteFlipped.indexOf (quoteFlipped.indexOf ("<track"), "\""), 1, "#");
    cases.push_back ({ "quote-flipped.song", juce::MemoryBlock (quoteFlipped.toRawUTF8(), quoteFlipped.getNumBytesAsUTF8()) });
    // Opens 20,000 nested elements and closes none, about 140 KB of text. A reader that recurses
    // once per element would go that deep, so the case requires an ordinary error where a stack
    // overflow could occur.
    std::string deep ("<song name=\"Deep\">");
    for (int i = 0; i < 20000; ++i)
        deep += "<track>";
    cases.push_back ({ "deep.song", juce::MemoryBlock (deep.data(), deep.size()) });
    // Each element is valid by itself, but an XML document has a single root. A parser that stops
    // after the first one would load song "A" and silently drop the rest.
    const juce::String twoRoots = "<song name=\"A\"/><song name=\"B\"/>";
    cases.push_back ({ "two-roots.song", juce::MemoryBlock (twoRoots.toRawUTF8(), twoRoots.getNumBytesAsUTF8()) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        const auto file = temp / c.name;
        file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        const bool isSet = c.name.endsWith (".set");

        // A set is tried once, through the set manager. A song is tried twice, first with the
        // synchronous load and then with the asynchronous one, since both have to fail in the same
        // way.
        for (int way = 0; way < (isSet ? 1 : 2); ++way)
        {
            bool result = true;
            juce::String error;
            if (isSet)
            {
                result = harness->GetServer().GetSetManager().LoadSet (file.getFullPathName());
                error = harness->GetServer().GetSetManager().GetLastError();
            }
            else if (way == 0)
            {
                result = set.LoadSongFile (file.getFullPathName());
                error = set.GetLastError();
            }
            else
            {
                set.LoadSongAsync (file.getFullPathName());
                WaitUntilLoaded();
                // The asynchronous load returns no result, so the value is set to what the shared
                // check expects. For this way the failure is proved by the error text, the
                // notification and the unchanged set.
                result = false;
                error = set.GetLastError();
            }

            EXPECT_FALSE (result);
            EXPECT_TRUE (error.contains (c.name)) << error;
            // The message has to be longer than the name and a separator. For "deep.song", which
            // has 9 characters, it needs at least 12, so a message holding just the name fails.
            EXPECT_GT (error.length(), c.name.length() + 2) << "a reason follows the name";
            const auto notified = harness->TakeNotifications().joinIntoString ("\n");
            // The completion notice is expected after a failed load too, and it has to name the
            // file. Without it a listener waiting for the end of the load would not learn that it
            // was over.
            EXPECT_TRUE (notified.contains ("DF_LOAD_COMPLETE") && notified.contains (c.name)) << notified;
            // This one is fatal, as the checks below use the song at index 0. Comparing both the
            // pointer and the written XML shows that the open song was neither replaced by an
            // equal one nor altered.
            ASSERT_EQ (set.GetCount(), 1);
            EXPECT_EQ (set.GetSong (0), kept);
            EXPECT_EQ (Canonical (*kept), before);
            EXPECT_FALSE (set.IsLoading());
        }
    }
}

TEST_F (SongFiles, AMissingAudioFileKeepsItsReferenceThroughASave)
{
    // The drive is not mounted at load time: the pattern keeps its file for the next save.
    auto file = temp / "Gone/Gone.song";
    file.getParentDirectory().createDirectory();
    // The path names a folder that is expected to be absent on the test machine. The bpm and gain
    // differ from the 120 and 1.0 other tests attach with, so a save that wrote such values in
    // place of the stored ones would be noticed.
    file.replaceWithText (R"(<song name="Gone"><track name="Audio" type="3">
  <pattern name="Take" pattern_type="2" audio_file="/media/unmounted/take.wav" audio_file_original_bpm="96" audio_gain="0.5"/>
</track></song>)");
    // A FIFO in the song's "Audio Files" is no audio file: found, it would block the load.
    const auto audioFiles = file.getSiblingFile ("Audio Files");
    audioFiles.createDirectory();
    ASSERT_EQ (::mkfifo (audioFiles.getChildFile ("take.wav").getFullPathName().toRawUTF8(), 0600), 0);

    auto& set = harness->GetSet();
    ASSERT_TRUE (set.LoadSongFile (file.getFullPathName())) << set.GetLastError();
    // A loaded song is taken from the end of the set, so the test does not depend on how many
    // songs were there before.
    auto* song = set.GetSong (set.GetCount() - 1);
    ASSERT_NE (song, nullptr);
    auto* pattern = song->GetTrack (0)->GetTimelinePattern (0);
    ASSERT_NE (pattern, nullptr);
    EXPECT_EQ (pattern->GetAudioPlayer(), nullptr);
    // With no player there is nothing else to take the file name from, so the pattern has to
    // remember the path itself. The save below relies on it.
    EXPECT_EQ (pattern->GetMissingAudioFile(), "/media/unmounted/take.wav");

    // Saving into a different folder is the harder case, because a save gathers audio beside the
    // song. Here there is no file to copy, so the path must be written unchanged, and the bpm and
    // gain with it although no player holds them.
    const auto saved = temp / "Saved/Saved.song";
    ASSERT_TRUE (song->Save (saved.getFullPathName()));
    const auto root = ParseWholeXmlFile (saved);
    ASSERT_NE (root, nullptr);
    const auto* written = root->getChildByName ("track")->getChildByName ("pattern");
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("audio_file"), "/media/unmounted/take.wav");
    EXPECT_EQ (written->getStringAttribute ("audio_file_original_bpm"), "96");
    EXPECT_EQ (written->getStringAttribute ("audio_gain"), "0.5");
}

TEST_F (SongFiles, HostileValuesLoadToDefinedResults)
{
    auto folder = temp / "Hostile";
    folder.createDirectory();
    auto file = folder.getChildFile ("Hostile.song");
    // Each value is wrong in its own way: a grid cell far outside the grid, a frozen file that
    // points out of the song's folder, a loop of length zero, a negative scene index and a loop
    // count of zero. The launch beat of 2 is a valid one and must come through as it is.
    file.replaceWithText (R"(<song name="Hostile" x="150" y="-7" pattern_launch_beat="2">
  <track name="Keys" type="1" frozen="1" frozen_audio_file="../../x.wav">
    <pattern name="Zero" start_beat="0" end_beat="8" loop="1" loop_start_beat="2" loop_end_beat="2"/>
    <clip_pattern name="Clip" scene_index="-5" end_beat="4"/>
  </track>
  <clip_scene_list><clip_scene name="A" follow_loop_count="0"/></clip_scene_list>
</song>)");

    auto& set = harness->GetSet();
    ASSERT_TRUE (set.LoadSongFile (file.getFullPathName()));
    auto* song = set.GetSong (0);
    ASSERT_NE (song, nullptr);

    EXPECT_GE (song->GetX(), 0);
    // The column has to end up from 0 to 7 although the file says 150. The lookup by cell below
    // then proves that the set's grid and the song agree on the new place.
    EXPECT_LT (song->GetX(), 8);
    EXPECT_GE (song->GetY(), 0);
    EXPECT_EQ (set.GetSongIndexAt (song->GetX(), song->GetY()), 0) << "a cell outside the grid gives a free cell";
    EXPECT_EQ (song->GetPatternLaunchBeat(), 2);
    // A follow loop count of 0 in the file is raised to 1.
    EXPECT_EQ (song->GetClipSceneList()->GetScene (0)->GetFollowLoopCount(), 1);

    auto* track = song->GetTrack (0);
    ASSERT_NE (track, nullptr);
    EXPECT_TRUE (track->IsFrozen());
    EXPECT_EQ (track->GetClipPattern (track->GetClipSlotCount() - 1) != nullptr, true) << "a negative slot appends";

    // A zero-length loop is skipped by split into loops instead of never ending.
    for (int i = 0; i < track->GetCount(); ++i)
        track->GetTimelinePattern (i)->SetSelected (true);
    // The count is taken before the split, because the zero-length loop from beat 2 to beat 2
    // would never advance through the pattern's eight beats. Equal counts afterwards show that the
    // pattern was left whole.
    const int patterns = track->GetCount();
    song->SplitIntoLoops();
    EXPECT_EQ (track->GetCount(), patterns);
}

TEST_F (SongFiles, InterruptedSavesKeepTheOldFile)
{
    auto* song = harness->AddSong ("Saved");
    {
        const ScopedServerLock sl;
        song->AddNewTrack (1, {});
        song->AddNewTrack (1, {});
    }
    // The hook below stops the save at track index 2, so the song needs at least three tracks.
    // With fewer, the hook would never signal and the test would wait until its timeout.
    ASSERT_GE (song->GetCount(), 3);
    auto folder = temp / "Saved";
    auto file = folder.getChildFile ("Saved.song");
    folder.createDirectory();
    ASSERT_TRUE (song->Save (file.getFullPathName()));
    ASSERT_TRUE (song->AutoSave());
    // The auto-save is made before the failing saves, because expectKept checks after each of them
    // that it is still there. A save that did not succeed must not discard the copy the user would
    // recover from.
    const auto autoSave = juce::File (GetAutoSaveSongFile());
    ASSERT_TRUE (autoSave.existsAsFile());

    juce::MemoryBlock before;
    file.loadFileAsData (before);
    ASSERT_GT (before.getSize(), 0u);
    harness->TakeNotifications();

    // At track 2 the save waits on its worker until the pool cancels it from outside.
    juce::WaitableEvent reached;
    SongData::onWriteTrack = [&reached] (int index)
    {
        // Saves made on the test's own thread pass straight through, since they are not pool jobs.
        // The set is saved that way further down to create the file to compare with, and it would
        // hang here if this check looked at the index alone.
        if (index != 2 || juce::ThreadPoolJob::getCurrentThreadPoolJob() == nullptr)
            return;
        reached.signal();
        // The job holds the save half written until it is told to stop. The signal is given first,
        // so that the test cancels when the writer is certain to be in the middle of the file.
        while (! IsWorkerJobCancelled())
            std::this_thread::yield();
    };

    // Checks that a cancelled save left the old bytes and no temporary file behind.
    auto expectKept = [&] (const juce::File& target, const juce::MemoryBlock& old)
    {
        juce::MemoryBlock after;
        target.loadFileAsData (after);
        // Without content to compare, two empty blocks would be equal and the check below would
        // pass without proving anything.
        ASSERT_GT (old.getSize(), 0u);
        EXPECT_EQ (after.toBase64Encoding(), old.toBase64Encoding()) << target.getFullPathName();
        EXPECT_FALSE (target.withFileExtension (target.getFileExtension() + ".tmp").exists());
        EXPECT_FALSE (juce::File (target.getFullPathName() + ".tmp").exists());
        EXPECT_TRUE (autoSave.existsAsFile()) << "the auto-save stays";
    };

    song->SaveAsync (file.getFullPathName());
    ASSERT_TRUE (reached.wait (20000));
    // The files are compared right after this call with no further wait, so the job has to be over
    // when it returns.
    CancelWorkerJobs();
    expectKept (file, before);
    EXPECT_TRUE (song->GetLastError().contains ("Saved.song"));
    const auto notified = harness->TakeNotifications().joinIntoString ("\n");
    // A cancelled save must not announce itself as a finished one, or listeners would treat the
    // song as saved.
    EXPECT_FALSE (notified.contains ("DF_SAVE")) << notified;

    // The set's save, run as a job of the pool, likewise.
    auto& manager = harness->GetServer().GetSetManager();
    // This save runs on the test's thread and so is not stopped by the hook. It gives the good
    // file that the cancelled save below has to leave alone.
    ASSERT_TRUE (manager.SaveAs ((temp / "Live/Live.set").getFullPathName()));
    const juce::File setFile (manager.GetSetFile());
    juce::MemoryBlock setBefore;
    setFile.loadFileAsData (setBefore);
    ASSERT_GT (setBefore.getSize(), 0u) << setFile.getFullPathName();

    // Runs the set's save inside the pool, which makes the hook stop it and lets the pool cancel
    // it. The result starts as true, so a job that never reached its assignment fails the check.
    // It is atomic because the worker writes it and the test's thread reads it.
    struct SaveJob : juce::ThreadPoolJob
    {
        SaveJob (SetManager& m, juce::String p) : juce::ThreadPoolJob ("save"), manager (m), path (std::move (p)) {}
        JobStatus runJob() override { result = manager.SaveAs (path); return jobHasFinished; }
        SetManager& manager;
        juce::String path;
        std::atomic<bool> result { true };
    } job (manager, setFile.getFullPathName());
    // Clears any signal left over from the first save, so that the wait below is met by this job
    // and not by an earlier one.
    reached.reset();
    // The job is a local variable and the pool holds a plain pointer to it, so it has to be
    // finished before this function returns. The cancel below comes before anything reads its
    // result.
    GetWorkerThreadPool()->AddJob (&job, "Saving", false, false);
    ASSERT_TRUE (reached.wait (20000));
    CancelWorkerJobs();
    EXPECT_FALSE (job.result.load());
    expectKept (setFile, setBefore);
}

//==================================================================================================
// Loads never delete a file in use.

namespace
{
/** A song in a folder of its own with an audio track (used.wav) and, when asked, a drum sampler
    slot whose sampler has not loaded; saved through the real writer. */
juce::File WriteOwnFolderSong (const juce::File& songsFolder, const juce::String& name, const juce::String& usedFile,
                               bool drumSlotLoading, const juce::StringArray& extraFiles)
{
    auto folder = songsFolder.getChildFile (name);
    auto audio = folder.getChildFile (FileNames::audioFilesFolder);
    // The audio is written straight into the song's own audio folder, so the save below has
    // nothing to fetch from elsewhere. The extra files lie beside it without any pattern naming
    // them, which makes them candidates for the clean-up after a load.
    WriteWav (audio.getChildFile (usedFile));
    for (const auto& extra : extraFiles)
        WriteWav (audio.getChildFile (extra));

    SongData::Ptr song (new SongData());
    auto* track = song->AddNewTrack (3, {});
    PatternData::Ptr pattern (new PatternData (PatternData::audioPattern));
    pattern->AttachAudioFile (audio.getChildFile (usedFile).getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {});
    track->AddPattern (pattern.get());
    if (drumSlotLoading)
    {
        auto* drums = song->AddNewTrack (2, {});
        juce::ignoreUnused (drums);
        folder.getChildFile (FileNames::drumSamplerFilesFolder).createDirectory();
        // No slot refers to this file. It is there to show what a load does with a drum file whose
        // use cannot be told from the patterns.
        WriteWav (folder.getChildFile (FileNames::drumSamplerFilesFolder).getChildFile ("kick.wav"));
    }
    auto file = folder.getChildFile (name + FileNames::songExtension);
    // A fatal assertion is possible only in a function returning void, so this helper uses the
    // non-fatal form and returns the file even when the save failed.
    EXPECT_TRUE (song->Save (file.getFullPathName()));
    return file;
}
} // namespace

TEST_F (SongFiles, NoLoadDeletesAFileInUse)
{
    const auto library = Library();
    const auto songs = library.getChildFile ("Songs");
    const auto recorded = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::RecordedAudio));
    const auto trash = (temp / "data/Trash");

    // Lays out the whole library again before each case, because a load may have moved files to
    // the trash or replaced the auto-save. Each case thus starts from the same files, whatever the
    // one before it did.
    auto build = [&]
    {
        songs.deleteRecursively();
        recorded.deleteRecursively();
        library.getChildFile (FileNames::autoSaveSongFolder).deleteRecursively();

        WriteOwnFolderSong (songs, "Own", "used.wav", true, { "unused.wav" });
        // The peak file shares its base name with used.wav, and no song file names it. It must be
        // kept because of the audio file it belongs to.
        songs.getChildFile ("Own/Audio Files/used.audiopeak").replaceWithText ("peaks");

        // An old flat-layout song whose "Audio Files" other songs share.
        WriteWav (songs.getChildFile ("Audio Files/shared.wav"));
        // No song written here refers to neighbour.wav, and yet it must stay: the folder is
        // shared, so a load of Flat.song cannot conclude that a file it does not use is unused.
        WriteWav (songs.getChildFile ("Audio Files/neighbour.wav"));
        {
            SongData::Ptr flat (new SongData());
            auto* track = flat->AddNewTrack (3, {});
            PatternData::Ptr p (new PatternData (PatternData::audioPattern));
            p->AttachAudioFile (songs.getChildFile ("Audio Files/shared.wav").getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {});
            track->AddPattern (p.get());
            EXPECT_TRUE (flat->Save (songs.getChildFile ("Flat.song").getFullPathName()));
        }

        // An unsaved take the auto-save names by its full path.
        WriteWav (recorded.getChildFile ("take1.wav"));
        {
            SongData::Ptr unsaved (new SongData());
            auto* track = unsaved->AddNewTrack (3, {});
            PatternData::Ptr p (new PatternData (PatternData::audioPattern));
            p->AttachAudioFile (recorded.getChildFile ("take1.wav").getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {});
            track->AddPattern (p.get());
            EXPECT_TRUE (unsaved->AutoSave());
        }

        // A set of the two songs' contents, in a folder of its own.
        {
            // The set is put together from songs read back from their files, each loaded with its
            // own path so that audio named relative to the song can be found. It is then written
            // for a folder other than theirs, which is why WriteXml is given the set's target
            // path.
            SetData::Ptr set (new SetData());
            juce::XmlElement element (SongXml::set);
            for (auto name : { "Own/Own.song", "Flat.song" })
            {
                auto root = juce::XmlDocument::parse (songs.getChildFile (name));
                SongData::Ptr song (new SongData());
                juce::ReferenceCountedArray<StreamProcessorData> context;
                song->Load (root.get(), songs.getChildFile (name).getFullPathName(), &context);
                set->InsertSong (song.get(), -1);
            }
            MovedFilesMap moved;
            set->WriteXml (element, songs.getChildFile ("Live/Live.set").getFullPathName(), moved);
            // WriteXml just collects the file moves, and CarryOut performs them. The XML names
            // files by where they will be, so the moves have to succeed before the set file is
            // written.
            ASSERT_TRUE (moved.CarryOut());
            songs.getChildFile ("Live").createDirectory();
            SaveXmlFileSafely (element, songs.getChildFile ("Live/Live.set"), false);
        }

        juce::File (songs.getChildFile ("Export.track")).replaceWithText (
            "<track_plus_rack version=\"4\" name=\"Export\"><track name=\"Imported\" type=\"2\"/></track_plus_rack>");
    };

    // These must be found in the same place with the same content after every load. Two of them,
    // the peak file and the neighbour, appear in no song file, so a clean-up working from the
    // files' references alone would miss them.
    const juce::StringArray inUse { songs.getChildFile ("Own/Audio Files/used.wav").getFullPathName(),
                                    songs.getChildFile ("Own/Audio Files/used.audiopeak").getFullPathName(),
                                    songs.getChildFile ("Audio Files/shared.wav").getFullPathName(),
                                    songs.getChildFile ("Audio Files/neighbour.wav").getFullPathName(),
                                    recorded.getChildFile ("take1.wav").getFullPathName() };

    struct LoadCase { const char* name; std::function<bool()> load; };
    auto& set = harness->GetSet();
    auto& manager = harness->GetServer().GetSetManager();
    // The loads are stored as functions and run later, after build has created the files for their
    // case. They capture by reference, so the set, the manager and the paths have to outlive the
    // loop below. The import needs an open song, which the loop provides when the set is empty.
    const std::vector<LoadCase> loads {
        // The drum track's sampler is built with the track, so its unused kick.wav may go to the trash
        // (never further) once the song has loaded.
        { "own-folder song with a drum track", [&] { return set.LoadSongFile (songs.getChildFile ("Own/Own.song").getFullPathName()); } },
        { "flat-layout song", [&] { return set.LoadSongFile (songs.getChildFile ("Flat.song").getFullPathName()); } },
        { "auto-save", [&] { return set.LoadSongFile (GetAutoSaveSongFile()); } },
        { "set", [&] { return manager.LoadSet (songs.getChildFile ("Live").getFullPathName()); } },
        { "track import", [&] { const ScopedServerLock sl; return set.GetSong (0) != nullptr
                                     && set.GetSong (0)->ImportTrackFile (songs.getChildFile ("Export.track").getFullPathName(), 3); } },
    };

    for (const auto& c : loads)
    {
        SCOPED_TRACE (c.name);
        build();
        if (set.GetCount() == 0)
            harness->AddSong ("Current");
        // Taken after the build and before the load, so each file in it has to be accounted for
        // afterwards, either in its place or in the trash.
        const auto before = Snapshot (library);
        ASSERT_TRUE (c.load()) << set.GetLastError() << manager.GetLastError();

        const auto after = Snapshot (library);
        const auto trashed = TrashContents (trash.getChildFile ("files"));
        for (const auto& path : inUse)
        {
            // Makes sure the build really created the file. Otherwise a file missing both before
            // and after would pass as untouched.
            ASSERT_TRUE (before.count (path) == 1) << path;
            EXPECT_TRUE (after.count (path) == 1 && after.at (path) == before.at (path)) << "changed or gone: " << path;
        }
        // Whatever left its place went to the trash, nowhere else.
        for (const auto& [path, hash] : before)
            if (after.count (path) == 0)
            {
                // The lookup goes by content, because the trash may hold the file under another
                // name or within a folder. A hash that is not there means that the content was
                // lost.
                ASSERT_TRUE (trashed.count (hash) == 1) << "deleted for good: " << path;
                // The item trashed is the file or a folder holding it; each has its info file.
                const auto item = juce::File (trashed.at (hash)).getRelativePathFrom (trash.getChildFile ("files")).upToFirstOccurrenceOf ("/", false, false);
                EXPECT_TRUE (trash.getChildFile ("info").getChildFile (item + ".trashinfo").existsAsFile()) << item;
            }
        // Each case builds files with the same content again. Items left from the case before
        // would match by hash and hide a file that was deleted outright.
        trash.deleteRecursively();
    }
}

TEST_F (SongFiles, ACompleteLoadTrashesOnlyTheSongsUnusedFiles)
{
    const auto songs = Library().getChildFile ("Songs");
    const auto trash = (temp / "data/Trash");
    // No drum track this time, so no slot can hold the clean-up back and the unused file is
    // expected to go during this very load.
    auto file = WriteOwnFolderSong (songs, "Tidy", "used.wav", false, { "unused.wav", "other.wav" });
    auto audio = file.getParentDirectory().getChildFile (FileNames::audioFilesFolder);
    audio.getChildFile ("used.audiopeak").replaceWithText ("peaks");
    // A text file with the base name of a used audio file stays as well, so sharing the name is
    // enough to be kept, whatever the extension.
    audio.getChildFile ("used.txt").replaceWithText ("same base name");

    // The auto-save uses other.wav.
    {
        // The song being loaded does not use other.wav. The auto-save does, and it is the only
        // thing that keeps the file from being trashed.
        SongData::Ptr unsaved (new SongData());
        auto* track = unsaved->AddNewTrack (3, {});
        PatternData::Ptr p (new PatternData (PatternData::audioPattern));
        p->AttachAudioFile (audio.getChildFile ("other.wav").getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {});
        track->AddPattern (p.get());
        ASSERT_TRUE (unsaved->AutoSave());
    }

    auto& set = harness->GetSet();
    ASSERT_TRUE (set.LoadSongFile (file.getFullPathName())) << set.GetLastError();
    EXPECT_TRUE (audio.getChildFile ("used.wav").existsAsFile());
    EXPECT_TRUE (audio.getChildFile ("used.audiopeak").existsAsFile());
    EXPECT_TRUE (audio.getChildFile ("used.txt").existsAsFile());
    // The same load sends the auto-save itself to the trash, as checked below. What it refers to
    // must count even so, or a recovered auto-save would come back without its audio.
    EXPECT_TRUE (audio.getChildFile ("other.wav").existsAsFile()) << "the auto-save uses it";
    EXPECT_FALSE (audio.getChildFile ("unused.wav").exists());
    EXPECT_TRUE (trash.getChildFile ("files/unused.wav").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/unused.wav.trashinfo").existsAsFile());
    EXPECT_FALSE (juce::File (GetAutoSaveSongFile()).exists()) << "a loaded song supersedes the auto-save";
    // The auto-save goes as a whole folder, so recovering it from the trash brings back everything
    // that lay beside the song file.
    EXPECT_TRUE (trash.getChildFile ("files").getChildFile (FileNames::autoSaveSongFolder).isDirectory());
}

TEST_F (SongFiles, OpeningASongClosesTheOpenOnesOnlyWhenItLoaded)
{
    auto& set = harness->GetSet();
    auto* kept = harness->AddSong ("Kept");
    auto bad = temp / "bad.song";
    bad.replaceWithText ("<song name=\"cut");

    // OpenSong is called on the message thread and the load goes on after it returns, hence the
    // wait. The file breaks off inside an attribute, so the load fails and the song already open
    // must still be the same object.
    harness->RunOnMessageThread ([&] { harness->GetServer().OpenSong (1, bad.getFullPathName()); });
    WaitUntilLoaded();
    ASSERT_EQ (set.GetCount(), 1);
    EXPECT_EQ (set.GetSong (0), kept);

    auto good = temp / "Good/Good.song";
    good.getParentDirectory().createDirectory();
    // The fixture is copied under another name, because a loaded song takes its name from its
    // file. The check for "Good" below depends on that.
    ASSERT_TRUE (Fixture ("song_full.song").copyFileTo (good));
    harness->RunOnMessageThread ([&] { harness->GetServer().OpenSong (1, good.getFullPathName()); });
    WaitUntilLoaded();
    ASSERT_EQ (set.GetCount(), 1);
    EXPECT_NE (set.GetSong (0), kept);
    EXPECT_EQ (set.GetSong (0)->GetName(), "Good");
}

//==================================================================================================
// Gathering audio files beside the song on save.

namespace
{
/** The song's first track's audio patterns, in start order. */
std::vector<PatternData*> AudioPatterns (SongData& song)
{
    std::vector<PatternData*> patterns;
    if (auto* track = song.GetTrack (0))
        for (int i = 0; i < track->GetCount(); ++i)
            if (auto* p = track->GetTimelinePattern (i); p != nullptr && p->GetPatternType() == PatternData::audioPattern)
                patterns.push_back (p);
    // Sorted because the order in the track is not relied on. Patterns that start together may
    // come out in either order, so callers who compare by index have to place them at different
    // beats.
    std::sort (patterns.begin(), patterns.end(), [] (auto* a, auto* b) { return a->GetStartBeat() < b->GetStartBeat(); });
    return patterns;
}

// A file that cannot be read makes this false, so a missing copy does not pass as equal even when
// the other file is empty.
bool SameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
}
} // namespace

TEST_F (SongFiles, TwoSourcesOfOneNameAreGatheredApartAndEachPatternPlaysItsOwn)
{
    // Two takes named alike in two folders, one the other reversed, each on a pattern of its own.
    constexpr double rate = 44100.0, bpm = 120.0;
    constexpr int frames = 44100;   // two beats
    // The engine has to run at the rate of the files. The rendered samples are compared for exact
    // equality, which would fail if the player had to resample.
    ASSERT_EQ (GetEngineSampleRate(), rate);
    const auto forward = ModelTest::DistinctSamples (frames);
    juce::AudioBuffer<float> reversed (2, frames);
    // Frame i takes the sample at frames - 1 - i, so the first frame holds the last one of the
    // forward take. Both files have the same name, length and format, and only their content tells
    // which one a pattern plays.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            reversed.setSample (c, i, forward.getSample (c, frames - 1 - i));
    const juce::File sources[] = { temp / "Monday/loop.wav", temp / "Tuesday/loop.wav" };
    ASSERT_TRUE (ModelTest::WriteFloatWav (sources[0], forward, rate));
    ASSERT_TRUE (ModelTest::WriteFloatWav (sources[1], reversed, rate));

    auto* song = harness->AddSong ("Gathered");
    {
        const ScopedServerLock sl;
        auto* track = song->AddNewTrack (3, {});
        for (int i = 0; i < 2; ++i)
        {
            PatternData::Ptr p (new PatternData (PatternData::audioPattern));
            ASSERT_TRUE (p->AttachAudioFile (sources[i].getFullPathName(), bpm, false, false, bpm, 1.0, true, {}));
            // Puts the patterns at beats 0 and 4. Their order by start beat is then their order in
            // the array of sources, and the checks below match the two by index.
            p->MoveTo (4.0 * i, true);
            track->AddPattern (p.get());
        }
    }

    const auto file = temp / "Gathered/Gathered.song";
    const auto audio = file.getParentDirectory().getChildFile (FileNames::audioFilesFolder);
    ASSERT_TRUE (song->Save (file.getFullPathName())) << song->GetLastError();
    // Each copy is named after its source with a random identifier of its own.
    juce::File gathered[2];
    {
        const ScopedServerLock sl;
        const auto before = AudioPatterns (*song);
        ASSERT_EQ (before.size(), 2u);
        for (int i = 0; i < 2; ++i)
            gathered[i] = before[(size_t) i]->GetAudioPlayer()->GetFile();
    }
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (gathered[i].getParentDirectory(), audio);
        EXPECT_TRUE (ModelTest::IsGatheredName (gathered[i].getFileName(), "loop", ".wav")) << gathered[i].getFileName();
        EXPECT_TRUE (SameBytes (gathered[i], sources[i]));
    }
    EXPECT_NE (gathered[0], gathered[1]) << "the second one gets a name of its own";
    // A second save keeps the names the first one gave.
    ASSERT_TRUE (song->Save (file.getFullPathName())) << song->GetLastError();
    EXPECT_EQ (audio.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 2);

    auto& set = harness->GetSet();
    ASSERT_TRUE (set.LoadSongFile (file.getFullPathName())) << set.GetLastError();
    SongData* loaded = nullptr;
    // The saved song is still in the set and has the same path as the loaded one. It has to be
    // excluded by its pointer, or the checks would look at the patterns that were never loaded.
    for (int i = 0; i < set.GetCount(); ++i)
        if (auto* s = set.GetSong (i); s != nullptr && s != song && s->GetFilePath() == file.getFullPathName())
            loaded = s;
    ASSERT_NE (loaded, nullptr);
    const auto patterns = AudioPatterns (*loaded);
    ASSERT_EQ (patterns.size(), 2u);
    EXPECT_EQ (patterns[0]->GetAudioPlayer()->GetFile(), gathered[0]);
    EXPECT_EQ (patterns[1]->GetAudioPlayer()->GetFile(), gathered[1]);

    // Each pattern, rendered from half a beat to half a beat before its end (clear of the
    // player's fades at the ends of its file), plays its own source frame by frame.
    for (auto* p : patterns)
        ASSERT_TRUE (WaitUntil ([&] { return p->GetAudioPlayer()->HasAudio() && p->GetAudioPlayer()->IsReady(); }));
    const juce::AudioBuffer<float>* expected[] = { &forward, &reversed };
    constexpr int blockSize = 512;
    const auto engineBlock = GetEngineBlockSize();
    // The old size is put back at the end of the test. Nothing between here and there may be a
    // fatal assertion, because returning early would leave the changed size to the tests that
    // follow.
    SetEngineBlockSize (blockSize);
    const ScopedServerLock sl;
    auto* track = loaded->GetTrack (0);
    // The length of one block in beats: 512 * 120 / (60 * 44100), about 0.0232.
    const double blockBeats = blockSize * bpm / (60.0 * rate);
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE (k);
        auto* pattern = patterns[(size_t) k];
        pattern->SetLoop (false);
        // Playing starts half a beat into the file and the pattern ends one beat after its start.
        // That covers beats 0.5 to 1.5 of a file two beats long.
        pattern->SetLoopPlayStart (0.5);
        pattern->SetEndBeat (pattern->GetStartBeat() + 1.0);

        // A beat is 22050 frames at this tempo and rate. For the second pattern first is 4 * 22050
        // = 88200; count is 22050 and offset is 11025, so the source frames 11025 to 33074 are
        // expected.
        const long long first = std::llround ((pattern->GetStartBeat()) * rate * 60.0 / bpm);
        const long long count = std::llround (1.0 * rate * 60.0 / bpm), offset = std::llround (0.5 * rate * 60.0 / bpm);
        auto& buffer = track->GetAudioBuffer();
        buffer.setSize (2, blockSize);
        int mismatches = 0, checked = 0;
        // Rendering starts at the block that contains the first frame. For frame 88200 this is
        // block 172, which begins at frame 88064, so its first 136 frames lie before the pattern
        // and are skipped below.
        for (long long b = first / blockSize; b * blockSize < first + count; ++b)
        {
            // Cleared for each block, so that a pattern that writes nothing cannot pass with
            // samples left from the block before.
            buffer.clear();
            pattern->ProcessBlock (track, (double) b * blockBeats, blockBeats, 0.0);
            for (int j = 0; j < blockSize; ++j)
            {
                const long long g = b * blockSize + j;
                if (g < first || g >= first + count)
                    continue;
                for (int c = 0; c < 2; ++c)
                {
                    ++checked;
                    const float want = expected[k]->getSample (c, (int) (offset + g - first));
                    // The increment comes after the comparison, so every mismatch is counted while
                    // just the first three are reported. A pattern playing the wrong file would
                    // otherwise print tens of thousands of lines.
                    if (buffer.getSample (c, j) != want && ++mismatches <= 3)
                        ADD_FAILURE() << "frame " << g - first << " channel " << c << ": " << buffer.getSample (c, j) << ", not " << want;
                }
            }
        }
        EXPECT_EQ (mismatches, 0);
        // Shows that the whole beat was compared on both channels, 2 * 22050 = 44100 samples. Zero
        // mismatches would mean nothing if the loop had skipped them.
        EXPECT_EQ (checked, 2 * count);
    }
    SetEngineBlockSize (engineBlock);
}

TEST_F (SongFiles, AnAutoSaveKeepsTheAudioWhereItIsAndASongOfAnyOtherNameGathersIt)
{
    const auto source = temp / "Takes/drums.wav";
    ASSERT_TRUE (ModelTest::WriteFloatWav (source, ModelTest::DistinctSamples (4410), 44100.0));
    auto* song = harness->AddSong ("Kept");
    PatternData::Ptr pattern (new PatternData (PatternData::audioPattern));
    {
        const ScopedServerLock sl;
        auto* track = song->AddNewTrack (3, {});
        ASSERT_TRUE (pattern->AttachAudioFile (source.getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {}));
        track->AddPattern (pattern.get());
    }

    struct Row { const char* songName; bool gathered; };
    // The order of the rows matters. The first save must leave the pattern on its source file, and
    // the second moves it to the copy; the other way round the pattern would already play the copy
    // when the auto-save is checked.
    for (const auto row : { Row { FileNames::autoSaveName, false }, Row { "AutoSaved", true } })
    {
        SCOPED_TRACE (row.songName);
        const auto file = (temp / row.songName).getChildFile (juce::String (row.songName) + ".song");
        const auto audio = file.getSiblingFile (FileNames::audioFilesFolder);
        ASSERT_TRUE (song->Save (file.getFullPathName())) << song->GetLastError();
        const auto root = ParseWholeXmlFile (file);
        ASSERT_NE (root, nullptr);
        const auto* written = root->getChildByName ("track")->getChildByName ("pattern");
        ASSERT_NE (written, nullptr);
        // For the auto-save no such file is expected, and the result is then checked to be a file
        // that does not exist.
        const auto copy = ModelTest::FindGatheredFile (audio, "drums", ".wav");
        const auto expected = row.gathered ? copy : source;
        // A gathered file is written by its name in the song's folder, any other by its full path.
        EXPECT_EQ (written->getStringAttribute ("audio_file"), row.gathered ? copy.getFileName() : source.getFullPathName());
        EXPECT_EQ (copy.existsAsFile(), row.gathered);
        EXPECT_EQ (pattern->GetAudioPlayer()->GetFile(), expected);
    }
}

namespace
{
/** An audio track with a pattern on each file, at 120 bpm; false when a file does not attach. */
bool AddAudioTrack (SongData& song, std::initializer_list<juce::File> files)
{
    const ScopedServerLock sl;
    auto* track = song.AddNewTrack (3, {});
    for (const auto& f : files)
    {
        PatternData::Ptr p (new PatternData (PatternData::audioPattern));
        if (! p->AttachAudioFile (f.getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {}))
            return false;
        track->AddPattern (p.get());
    }
    return true;
}

/** The files the song's audio patterns play, sorted. */
juce::StringArray PlayedFiles (SongData& song)
{
    juce::StringArray files;
    for (auto* p : AudioPatterns (song))
        files.add (p->GetAudioPlayer()->GetFile().getFullPathName());
    files.sort (false);
    return files;
}
} // namespace

TEST_F (SongFiles, ATakeIsMovedWithItsPeaksAndAnyOtherFileCopiedWithThemUnderANameOfItsOwn)
{
    // A fresh take in "Recorded Audio" and a loop from elsewhere, each with its peak file, and
    // in the song's "Audio Files" already two other files named like the loop.
    const juce::File recorded (GetOptions().GetLibraryFolderPath (LibraryFolder::RecordedAudio));
    const auto take = recorded.getChildFile ("recorded_audio-0badf00d.wav"), loop = temp / "Loops/loop.wav";
    ASSERT_TRUE (ModelTest::WriteFloatWav (take, ModelTest::DistinctSamples (4410), 44100.0));
    ASSERT_TRUE (ModelTest::WriteFloatWav (loop, ModelTest::DistinctSamples (2205), 44100.0));
    // The peak files hold plain words instead of real peaks. The text shows which peak file
    // arrived where, and that it was carried over and not calculated again.
    ASSERT_TRUE (PeakData::GetPeakFile (take).replaceWithText ("take peaks"));
    ASSERT_TRUE (PeakData::GetPeakFile (loop).replaceWithText ("loop peaks"));
    const auto file = temp / "Gathered/Gathered.song";
    const auto audio = file.getSiblingFile (FileNames::audioFilesFolder);
    ASSERT_TRUE (audio.createDirectory());
    // With "loop.wav" and "loop #2.wav" both taken, the next free number for the loop is 3. Their
    // contents are words as well, so an overwritten file would be noticed at once.
    ASSERT_TRUE (audio.getChildFile ("loop.wav").replaceWithText ("another loop"));
    ASSERT_TRUE (audio.getChildFile ("loop #2.wav").replaceWithText ("and another"));

    auto* song = harness->AddSong ("Gathered");
    ASSERT_TRUE (AddAudioTrack (*song, { take, loop }));
    const auto takeBytes = ModelTest::DistinctSamples (4410);
    ASSERT_TRUE (song->Save (file.getFullPathName())) << song->GetLastError();

    // The take keeps its name and leaves "Recorded Audio", its peaks beside it.
    const auto movedTake = audio.getChildFile (take.getFileName());
    EXPECT_TRUE (movedTake.existsAsFile());
    EXPECT_FALSE (take.exists()) << "moved, not copied";
    EXPECT_EQ (PeakData::GetPeakFile (movedTake).loadFileAsString(), "take peaks");
    EXPECT_FALSE (PeakData::GetPeakFile (take).exists());

    // The loop is copied after the names in the folder, with a random identifier, its peaks
    // named after the copy; the files already there and the originals are untouched.
    const auto copied = ModelTest::FindGatheredFile (audio, "loop #3", ".wav");
    ASSERT_TRUE (copied.existsAsFile()) << audio.findChildFiles (juce::File::findFiles, false).size();
    EXPECT_TRUE (SameBytes (copied, loop));
    EXPECT_EQ (PeakData::GetPeakFile (copied).loadFileAsString(), "loop peaks");
    EXPECT_TRUE (loop.existsAsFile());
    EXPECT_EQ (PeakData::GetPeakFile (loop).loadFileAsString(), "loop peaks");
    EXPECT_EQ (audio.getChildFile ("loop.wav").loadFileAsString(), "another loop");
    EXPECT_EQ (audio.getChildFile ("loop #2.wav").loadFileAsString(), "and another");
    {
        const ScopedServerLock sl;
        juce::StringArray expected { movedTake.getFullPathName(), copied.getFullPathName() };
        // Both lists are sorted in the same case-sensitive way, since they are compared element by
        // element.
        expected.sort (false);
        EXPECT_EQ (PlayedFiles (*song), expected);
    }

    // Another song saving the loop gets an identifier of its own.
    auto* other = harness->AddSong ("Other");
    // This song is saved into the same folder, where the first song's copy already lies. It must
    // make a copy of its own and not share the other's, so that cleaning up after one song cannot
    // take the file from the other.
    ASSERT_TRUE (AddAudioTrack (*other, { loop }));
    const auto otherFile = temp / "Gathered/Other.song";   // the same folder
    ASSERT_TRUE (other->Save (otherFile.getFullPathName())) << other->GetLastError();
    int copies = 0;
    // Counts the files that are not the first song's copy but have the loop's bytes and a
    // well-formed name. Exactly one is expected.
    for (const auto& f : audio.findChildFiles (juce::File::findFiles, false, "loop #3-*.wav"))
        copies += f != copied && SameBytes (f, loop) && ModelTest::IsGatheredName (f.getFileName(), "loop #3", ".wav") ? 1 : 0;
    EXPECT_EQ (copies, 1);

    // A save that fails after the take was moved puts it back where its pattern looks.
    const auto second = recorded.getChildFile ("recorded_audio-feedface.wav");
    ASSERT_TRUE (ModelTest::WriteFloatWav (second, takeBytes, 44100.0));
    ASSERT_TRUE (PeakData::GetPeakFile (second).replaceWithText ("second peaks"));
    auto* third = harness->AddSong ("Blocked");
    // The take is attached before the loop, so that it has been moved by the time the loop's copy
    // fails. Putting it back is what this part is about.
    ASSERT_TRUE (AddAudioTrack (*third, { second, loop }));
    const auto blockedFile = temp / "Blocked/Blocked.song";
    // The loop's copy finds its name taken by a folder while the song is saved.
    SongData::onGatherFile = [&] (const juce::File& original, const juce::File& target)
    {
        // Acts on the loop alone and lets the take's move go through. A folder under the target's
        // name makes the copy impossible, which fails the save halfway.
        if (original == loop)
            target.createDirectory();
    };
    EXPECT_FALSE (third->Save (blockedFile.getFullPathName()));
    // The hook refers to local variables, so it is taken off as soon as the save is over and
    // before any assertion can end the test.
    SongData::onGatherFile = nullptr;
    EXPECT_TRUE (second.existsAsFile()) << "the take is back in \"Recorded Audio\"";
    EXPECT_EQ (PeakData::GetPeakFile (second).loadFileAsString(), "second peaks");
    EXPECT_FALSE (blockedFile.getSiblingFile (FileNames::audioFilesFolder).getChildFile (second.getFileName()).exists());
    {
        const ScopedServerLock sl;
        EXPECT_TRUE (PlayedFiles (*third).contains (second.getFullPathName())) << PlayedFiles (*third).joinIntoString (", ");
    }
}

TEST_F (SongFiles, ASaveCopiesItsAudioWithoutTheServerLockAndAFailedOneKeepsThePath)
{
    ASSERT_TRUE (harness->OpenOfflineDevice (ServerHarness::SteppedDevice()));
    auto& server = harness->GetServer();
    // An auto-save started by the timer would be a second save running through the same hook and
    // lock, and it would disturb the counts below.
    harness->RunOnMessageThread ([&] { server.stopTimer (Server::kAutoSaveTimer); });

    // Half a minute of stereo float, about 10 MB, for the save to gather.
    const auto source = temp / "Takes/long take.wav";
    ASSERT_TRUE (ModelTest::WriteFloatWav (source, ModelTest::DistinctSamples (30 * 44100), 44100.0));
    auto* song = harness->AddSong ("Copied");
    PatternData::Ptr pattern (new PatternData (PatternData::audioPattern));
    {
        const ScopedServerLock sl;
        auto* track = song->AddNewTrack (3, {});
        ASSERT_TRUE (pattern->AttachAudioFile (source.getFullPathName(), 120.0, false, false, 120.0, 1.0, true, {}));
        track->AddPattern (pattern.get());
        song->Play (false);
    }

    // Before its copy starts, the saving thread lets another thread run blocks of the offline
    // device and waits for the first 20 of them; the blocks go on until the copy has ended. A
    // block that found the server lock taken by the copying thread counts.
    std::atomic<bool> copying { false }, stop { false };
    std::atomic<int> blocksRun { 0 }, foundHeld { 0 }, blocksWhileCopying { 0 };
    // Starts as true, so the check below also fails when the hook is never called.
    bool heldByCopier = true;
    juce::File copyTarget;
    std::atomic<juce::Thread::ThreadID> copier { nullptr };
    std::thread blocks;
    juce::WaitableEvent twentyRun;
    SongData::onGatherFile = [&] (const juce::File&, const juce::File& target)
    {
        // Starts the thread for the first file gathered and does nothing for later ones. Assigning
        // to a thread that is still joinable would end the program.
        if (blocks.joinable())
            return;
        // Set before the thread is started, which is what lets the thread read it without a lock
        // of its own.
        copyTarget = target;
        heldByCopier = server.GetServerLock().IsHeldByCurrentThread();
        copier = juce::Thread::getCurrentThreadId();
        copying = true;
        blocks = std::thread ([&]
        {
            while (! stop.load())
            {
                // Tries the lock and gives it back at once. A failed try counts only if the holder
                // is the saving thread and the copy is not there yet, so locks taken by other
                // threads, or by the save after its copy, do not count.
                if (server.GetServerLock().tryEnter())
                    server.GetServerLock().exit();
                else if (server.GetServerLock().GetHolder() == copier && ! copyTarget.existsAsFile())
                    ++foundHeld;   // the save takes the lock again only once the copy is complete
                if (harness->RunBlocks (1) != 1)
                    break;
                blocksWhileCopying += copying.load() ? 1 : 0;
                if (++blocksRun == 20)
                    twentyRun.signal();
            }
        });
        // The copy cannot start before this wait ends. If the saving thread held the server lock
        // here, the blocks could not run, and the wait would run out after 20 seconds instead of
        // hanging.
        EXPECT_TRUE (twentyRun.wait (20000)) << "the blocks waited for the copying thread";
    };
    const auto file = temp / "Copied/Copied.song";
    const bool saved = song->Save (file.getFullPathName());
    copying = false;
    stop = true;
    // The thread must be joined before any assertion can leave the function, because destroying a
    // joinable std::thread ends the program. It also uses local variables, which have to outlive
    // it.
    if (blocks.joinable())
        blocks.join();
    SongData::onGatherFile = nullptr;

    ASSERT_TRUE (saved) << song->GetLastError();
    EXPECT_FALSE (heldByCopier);
    EXPECT_GE (blocksWhileCopying.load(), 20);
    EXPECT_EQ (foundHeld.load(), 0) << "no block found the lock held by the copying thread";
    const auto copy = ModelTest::FindGatheredFile (file.getParentDirectory().getChildFile (FileNames::audioFilesFolder), "long take", ".wav");
    EXPECT_TRUE (SameBytes (copy, source)) << "the copy is complete";
    EXPECT_FALSE (juce::File (copy.getFullPathName() + ".tmp").exists());
    // The same pattern was attached to the original, so the save has to switch the player to the
    // copy as well as write the new name to the file.
    EXPECT_EQ (pattern->GetAudioPlayer()->GetFile(), copy) << "the pattern plays the copy once it is there";
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr) << "the song file is complete";
    EXPECT_TRUE (file.loadFileAsString().contains (copy.getFileName()));
    EXPECT_EQ (song->GetFilePath(), file.getFullPathName());

    // Where the copies cannot go (a plain file named like the folder), the save fails and the
    // song keeps its path, its file and its pattern's file.
    {
        const ScopedServerLock sl;
        song->Stop();
    }
    const auto blocked = temp / "Blocked/Copied.song";
    ASSERT_TRUE (blocked.getParentDirectory().createDirectory());
    // A plain file stands where the audio folder would have to be created, so the copying fails
    // before a song file is written.
    ASSERT_TRUE (blocked.getSiblingFile (FileNames::audioFilesFolder).replaceWithText ("not a folder"));
    juce::MemoryBlock before;
    file.loadFileAsData (before);
    EXPECT_FALSE (song->Save (blocked.getFullPathName()));
    EXPECT_TRUE (song->GetLastError().contains ("Copied.song")) << song->GetLastError();
    EXPECT_EQ (song->GetFilePath(), file.getFullPathName()) << "the path stays what it was";
    EXPECT_FALSE (blocked.exists());
    // The pattern goes on with the copy from the first, successful save, and not with the original
    // or a file in the blocked folder.
    EXPECT_EQ (pattern->GetAudioPlayer()->GetFile(), copy);
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);

    // Queued, the path is the song's at once, and comes back when the save fails.
    song->SaveAsync (blocked.getFullPathName());
    EXPECT_TRUE (WaitUntil ([&] { return ! song->HasPendingJobs(); }, 20000));
    EXPECT_EQ (song->GetFilePath(), file.getFullPathName());
    EXPECT_FALSE (blocked.exists());
}

namespace
{
/** A value every frame and channel has its own of, within a step of 16 bits; neighbouring frames
    differ by far more than that. */
float StreamSignal (int channel, juce::int64 frame)
{
    // The remainder runs from 0 to 65520, which gives whole steps from -32760 to 32760 and so fits
    // 16 bits exactly. On channel 0, frame 0 is -32760 / 32768 and frame 1 is (7919 - 32760) /
    // 32768, about -0.758. The sequence repeats after 65521 frames, far more than the 4608 that
    // are rendered in one check.
    return (float) ((int) ((frame * 7919 + channel * 4099) % 65521) - 32760) / 32768.0f;
}

/** Over a minute of stereo 16-bit, so that a pattern streams it. */
bool WriteStreamedWav (const juce::File& file)
{
    constexpr int frames = 61 * 44100, chunk = 44100;
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the header when it is destroyed, so the file is
    // ready to be read once this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    juce::AudioBuffer<float> buffer (2, chunk);
    for (int at = 0; at < frames; at += chunk)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < chunk; ++i)
                buffer.setSample (c, i, StreamSignal (c, at + i));
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, juce::jmin (chunk, frames - at)))
            return false;
    }
    return true;
}

/** Overwrites the file's samples in place (the same file on disk, so that a reader still open
    on it reads the new bytes). */
bool ScrambleInPlace (const juce::File& file)
{
    // Opening an existing file this way keeps its content, and writing starts after the first 64
    // bytes. The noise is as long as the rest, so the size does not change, and the fixed seed
    // makes every run alike.
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.setPosition (64))
        return false;
    juce::MemoryBlock noise ((size_t) (file.getSize() - 64));
    juce::Random random (42);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    return out.write (noise.getData(), noise.getSize());
}

/** Renders the player from a second in, block by block with the stream filled before each, and
    counts the frames that are not the gain times the signal; the first block, which may ramp
    the gain, is left out. */
int StreamMismatches (AudioStreamPlayer& player, double gain)
{
    constexpr int blockSize = 512, blocks = 9;
    constexpr juce::int64 from = 30 * 44100;
    const auto filled = [&]
    {
        return WaitUntil ([&] { return ! player.NeedsRefill(); }, 10000);
    };
    if (! filled())
        return -1;
    // Converts the start from frames to beats at the song's tempo. Frame 1,323,000 is 30 seconds
    // in, which is beat 60 at 120 bpm.
    player.SetPosition ((double) from / 44100.0 * player.GetSongTempo() / 60.0);
    juce::AudioBuffer<float> out (2, blockSize);
    int mismatches = 0;
    for (int b = 0; b < blocks; ++b)
    {
        if (! filled())
            return -1;
        out.clear();
        player.ApplyGain ({ &out, 0, blockSize });
        // Block 0 is rendered so that the player moves on, but it is not compared. The other eight
        // blocks give 8 * 512 frames on two channels, 8192 samples in all.
        for (int c = 0; c < 2 && b > 0; ++c)
            for (int j = 0; j < blockSize; ++j)
            {
                const auto want = (float) gain * StreamSignal (c, from + b * blockSize + j);
                // The tolerance is about three steps of 16 bits. Neighbouring frames differ by at
                // least 7919 / 32768, about 0.24, or 0.12 at half gain, so being off by a single
                // frame is still far outside it.
                if (std::abs (out.getSample (c, j) - want) > 1e-4f && ++mismatches <= 3)
                    ADD_FAILURE() << "frame " << b * blockSize + j << " channel " << c << ": " << out.getSample (c, j) << ", not " << want;
            }
    }
    return mismatches;
}
} // namespace

TEST_F (SongFiles, AStreamedFileIsPlayedFromItsGatheredCopyAfterTheSaveOrFromItsOwnPlaceWhenTheCopyFails)
{
    CreateAudioFileStreamThread();
    // Deletes the stream thread through a destructor, so this also happens when a fatal assertion
    // returns early.
    struct StreamThreadGone { ~StreamThreadGone() { DeleteAudioFileStreamThread(); } } const streamThreadGone;

    const auto source = temp / "Takes/long loop.wav";
    ASSERT_TRUE (WriteStreamedWav (source));
    auto* song = harness->AddSong ("Streamed");
    PatternData::Ptr pattern (new PatternData (PatternData::audioPattern));
    AudioStreamPlayer* player = nullptr;
    {
        const ScopedServerLock sl;
        song->SetBpm (120.0f);
        auto* track = song->AddNewTrack (3, {});
        // Played as recorded at 100 bpm, unstretched and not pitch-preserved, at half gain.
        ASSERT_TRUE (pattern->AttachAudioFile (source.getFullPathName(), 120.0, false, false, 100.0, 1.0, true, {}));
        track->AddPattern (pattern.get());
        // The cast tells whether the pattern chose the streaming player. The plain pointer stays
        // usable because the pattern, which is held to the end of the test, keeps its player
        // through the saves.
        player = dynamic_cast<AudioStreamPlayer*> (pattern->GetAudioPlayer());
        ASSERT_NE (player, nullptr) << "over a minute streams";
        player->SetGainWithoutRamp (0.5);
    }
    ASSERT_TRUE (WaitUntil ([&] { return player->IsReady() && player->HasAudio(); }, 20000));
    const auto originalTempo = player->GetOriginalTempo();
    // Checks the method itself before anything has been saved, so that a later mismatch can be put
    // down to the save and not to the rendering.
    ASSERT_EQ (StreamMismatches (*player, 0.5), 0) << "before the save";

    // Where the copy cannot go, the save fails and says so; the player goes on with the file
    // where it is.
    {
        const auto blocked = temp / "Blocked/Streamed.song";
        const ReadOnlyFolder readOnly (blocked.getSiblingFile (FileNames::audioFilesFolder));
        // Removing write permission has no effect for a process running as root. Without this
        // check the save would then succeed and the failure would look like one of the save.
        ASSERT_TRUE (readOnly.IsReadOnly());
        EXPECT_FALSE (song->Save (blocked.getFullPathName()));
        EXPECT_TRUE (song->GetLastError().contains ("long loop.wav")) << song->GetLastError();
        EXPECT_TRUE (song->GetLastError().contains ("could not be copied")) << song->GetLastError();
        EXPECT_FALSE (blocked.exists());
        EXPECT_EQ (player->GetFile(), source);
        EXPECT_TRUE (player->HasAudio());
        EXPECT_EQ (StreamMismatches (*player, 0.5), 0) << "after the failed save";
    }

    // Saved, the player reads the copy: the original, scrambled in place, is no longer heard.
    const auto file = temp / "Streamed/Streamed.song";
    ASSERT_TRUE (song->Save (file.getFullPathName())) << song->GetLastError();
    const auto copy = ModelTest::FindGatheredFile (file.getSiblingFile (FileNames::audioFilesFolder), "long loop", ".wav");
    ASSERT_TRUE (SameBytes (copy, source));
    EXPECT_EQ (pattern->GetAudioPlayer(), player) << "the same player, loaded again";
    EXPECT_EQ (player->GetFile(), copy);
    // The original may be scrambled only after the comparison above, which still needs its bytes.
    // From here on a player reading the original gives noise.
    ASSERT_TRUE (ScrambleInPlace (source));
    // The save loads the player again with the copy, so its audio has to be waited for a second
    // time. The settings are compared afterwards, because a reload could set them back.
    ASSERT_TRUE (WaitUntil ([&] { return player->IsReady() && player->HasAudio(); }, 20000));
    EXPECT_EQ (player->GetOriginalTempo(), originalTempo);
    EXPECT_FALSE (player->IsTimeStretching());
    EXPECT_FALSE (player->IsPreservePitch());
    EXPECT_EQ (player->GetGain(), 0.5);
    EXPECT_EQ (StreamMismatches (*player, 0.5), 0) << "after the save";
}

//==================================================================================================
// The read cases' checked-in expected files are re-saved when the writers change; what the
// readers must make of each input is stated here as well, so that a wrong change fails even
// when the expected file is saved again.

TEST_F (SongFiles, ReadCasesGiveTheValuesTheFormatPrescribes)
{
    // Everything is compared as text, so numbers, flags and names fit in one table and a failure
    // prints the fixture, the row and both values.
    struct Row
    {
        const char* what;
        juce::String actual, expected;
    };
    const auto check = [] (const char* fixture, const std::vector<Row>& rows)
    {
        for (const auto& row : rows)
            EXPECT_EQ (row.actual, row.expected) << fixture << ": " << row.what;
    };
    const auto read = [] (const char* name) { return juce::parseXML (Fixture (name)); };

    {
        // "show_clip_view" wins over "track_view_state"; the song takes its file's name.
        auto root = read ("song_show_clip_view.song");
        ASSERT_NE (root, nullptr);
        const auto path = (temp / "cases/song_show_clip_view.song").getFullPathName();
        SongData::Ptr song (new SongData());
        juce::ReferenceCountedArray<StreamProcessorData> context;
        // The XML comes from the fixture, and the path is just where the song is said to lie. No
        // file is written there; the path gives the song its name.
        ASSERT_TRUE (song->Load (root.get(), path, &context));
        juce::XmlElement written (SongXml::song);
        MovedFilesMap moved;
        ASSERT_TRUE (song->WriteXml (written, path, moved));
        check ("song_show_clip_view.song", {
            { "view state", juce::String (song->GetTrackViewState()), "2" },
            { "written view state", written.getStringAttribute ("track_view_state"), "CLIP_GRID_VIEW" },
            { "pattern launch beat from \"_pattern_launch_beat\"", juce::String (song->GetPatternLaunchBeat()), "2" },
            { "written name", written.getStringAttribute ("name"), "song_show_clip_view" },
            { "tracks", juce::String (song->GetCount()), "1" },
            { "the last track is the master", juce::String ((int) song->GetTrack (0)->IsMasterTrack()), "1" },
        });
    }
    {
        // A song without a master track gains one at the end; an unknown view state is 0.
        auto root = read ("song_no_master.song");
        ASSERT_NE (root, nullptr);
        SongData::Ptr song (new SongData());
        juce::ReferenceCountedArray<StreamProcessorData> context;
        ASSERT_TRUE (song->Load (root.get(), (temp / "cases/song_no_master.song").getFullPathName(), &context));
        // Read through the count and not a fixed index, so the check is about the last track
        // whatever the number of tracks is.
        auto* last = song->GetTrack (song->GetCount() - 1);
        ASSERT_NE (last, nullptr);
        check ("song_no_master.song", {
            { "tracks", juce::String (song->GetCount()), "2" },
            { "first track", song->GetTrack (0)->GetName(), "Keys" },
            { "the last track is the master", juce::String ((int) last->IsMasterTrack()), "1" },
            { "its name", last->GetName(), "Master Track" },
            { "view state", juce::String (song->GetTrackViewState()), "0" },
        });
    }
    {
        // A version 2 swing preset's "loop_end_ppq" and "grid_size_ppq".
        auto root = read ("swing_ppq.xml");
        ASSERT_NE (root, nullptr);
        SwingPreset preset;
        preset.ReadXml (*root);
        check ("swing_ppq.xml", {
            { "length", juce::String (preset.GetLength()), "2" },
            { "grid size", juce::String (preset.GetGridSize()), "0.5" },
            { "strength", juce::String (preset.GetStrength()), "0.6" },
        });
    }
    {
        // A version 2 set reads as the old format, takes its file's name and selects its song.
        auto root = read ("set_version2.set");
        ASSERT_NE (root, nullptr);
        SetData::Ptr set (new SetData());
        ASSERT_TRUE (set->ReadXml (root.get(), temp / "cases/set_version2.set")) << set->GetLastError();
        // Has to be read before WriteXml, which clears the flag. The rows below need both values,
        // the one after reading and the one after writing.
        const bool oldFormat = set->IsOldFormat();
        juce::XmlElement written (SongXml::set);
        MovedFilesMap moved;
        ASSERT_TRUE (set->WriteXml (written, (temp / "cases/set_version2.set").getFullPathName(), moved));
        check ("set_version2.set", {
            { "old format", juce::String ((int) oldFormat), "1" },
            { "writing clears it", juce::String ((int) set->IsOldFormat()), "0" },
            { "name", set->GetName(), "set_version2" },
            { "songs", juce::String (set->GetCount()), "2" },
            { "selected song", juce::String (set->GetSelectedChildIndex()), "1" },
            { "written version", written.getStringAttribute ("version"), "4" },
        });
    }
}

TEST_F (SongFiles, ASynthesiserSongCountsAsFullyLoadedAndOnlyAMissingInstanceHoldsTheCleanUps)
{
    // Every instrument slot has processor type 4, whatever plays in it: a synthesiser there
    // must not pass for a drum sampler still waiting for its sampler.
    SongData::Ptr song (new SongData());
    auto* track = song->AddNewTrack (1, {});
    auto* rack = track->GetOutputRack();
    // A new track's rack may have no chain yet, and the slot needs one to be added to.
    if (rack->GetSignalChain (0) == nullptr)
        rack->AddSignalChain (new SignalChainData (SignalChainData::instrumentChain), -1);
    StreamProcessorData::Ptr slot (new StreamProcessorData (StreamProcessorData::instrument));
    rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
    ASSERT_EQ (slot->GetProcessorType(), 4);
    EXPECT_FALSE (song->AllSlotsHaveInstances()) << "an empty slot cannot tell its files";

    slot->AttachPlugin (new PluginInstanceHolder (CreateInternalPlugin (InternalPluginType::typeElectroSynth, &slot->GetPlayHead(), false), {}));
    ASSERT_TRUE (slot->IsPluginAvailable());
    // The slot has its instance but no drum sampler, and the song must still count as complete. A
    // check that took a missing sampler for one that is still loading would hold back the
    // clean-ups for ever.
    EXPECT_EQ (slot->GetDrumSampler(), nullptr);
    EXPECT_TRUE (song->AllSlotsHaveInstances());
}

TEST_F (SongFiles, ARacksSendsFindTheirTracksByUidOnLoad)
{
    SongData::Ptr song (new SongData());
    auto* first = song->AddNewTrack (1, {});
    auto* second = song->AddNewTrack (1, {});
    auto* third = song->AddNewTrack (1, {});
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (third, nullptr);
    auto* rack = first->GetOutputRack();
    ASSERT_NE (rack, nullptr);
    rack->SetSendAmountForTrack (second, 0.5);
    rack->SetSendAmountForTrack (third, 0.25);

    juce::XmlElement written (SongXml::song);
    MovedFilesMap moved;
    ASSERT_TRUE (song->WriteXml (written, {}, moved));
    // A send to a track the file does not hold stays unlinked.
    auto* bank = written.getChildByName (SongXml::bank);
    ASSERT_NE (bank, nullptr);
    auto* rackElement = bank->getChildByName (RackXml::rack);
    ASSERT_NE (rackElement, nullptr);
    // A random uid that belongs to no track in the file. It goes into the rack that already has
    // two sends, which is why three are expected after the load.
    rackElement->createNewChildElement (RackXml::sendTrack)->setAttribute (RackXml::sendTrackUid, juce::Uuid().toString());

    SongData::Ptr read (new SongData());
    juce::ReferenceCountedArray<StreamProcessorData> context;
    ASSERT_TRUE (read->Load (&written, {}, &context));
    RackData* readRack = nullptr;
    // Looks for the first rack that has sends, so the test does not depend on the order of the
    // bank.
    for (int i = 0; i < read->GetRackBank()->GetCount() && readRack == nullptr; ++i)
        if (read->GetRackBank()->GetRack (i)->GetSendCount() > 0)
            readRack = read->GetRackBank()->GetRack (i);
    ASSERT_NE (readRack, nullptr);
    ASSERT_EQ (readRack->GetSendCount(), 3);
    for (int s = 0; s < 2; ++s)
    {
        auto* track = readRack->GetSendTrack (s);
        ASSERT_NE (track, nullptr) << s;
        EXPECT_EQ (track->GetUidString(), readRack->GetSendTrackUid (s));
        // The send must lead to the track of the newly loaded song. The original song holds tracks
        // with the same uids, so equal uids alone would not show this.
        EXPECT_EQ (track->GetParent(), read.get());
    }
    EXPECT_EQ (readRack->GetSendTrack (0)->GetUidString(), second->GetUidString());
    EXPECT_EQ (readRack->GetSendTrack (1)->GetUidString(), third->GetUidString());
    // The third send is still counted but has no track, so an unknown uid neither removes the send
    // nor links it to some other track.
    EXPECT_EQ (readRack->GetSendTrack (2), nullptr);
}

// A send, a chain target and a track's outputs are kept by uid. Other writers give uids with
// dashes and in capitals; the object a uid names reads either form, so the references to it must
// too. The send goes to an ordinary track, and a save of the loaded song still holds it all.
TEST_F (SongFiles, SendsAndChainTargetsNamedByEitherUidFormSurviveALoadAndASave)
{
    // Turns 32 plain hex digits into groups of 8, 4, 4, 4 and 12 in capitals, so that
    // "0123abcd..." becomes "0123ABCD-...". The uid is the same and only its spelling differs.
    const auto dashed = [] (const juce::String& uid) { return juce::Uuid (uid).toDashedString().toUpperCase(); };
    for (const bool dashes : { false, true })
    {
        const juce::String label (dashes ? "dashed uids" : "plain uids");
        SongData::Ptr song (new SongData());
        auto* first = song->AddNewTrack (1, {});
        auto* second = song->AddNewTrack (1, {});
        auto* third = song->AddNewTrack (1, {});
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        ASSERT_NE (third, nullptr);
        ASSERT_FALSE (second->IsSendTrack());
        third->SetOutputTrack (second);
        // Not the bank's selected rack, which a track whose rack is not found falls back to.
        song->GetRackBank()->SetSelectedChild (0);
        ASSERT_NE (song->GetRackBank()->GetRack (-1), second->GetOutputRack());
        auto* rack = first->GetOutputRack();
        rack->SetSendAmountForTrack (second, 0.5);
        SignalChainData::Ptr keys (new SignalChainData (1)), pad (new SignalChainData (1));
        keys->SetName ("Keys", true);
        pad->SetName ("Pad", true);
        rack->AddSignalChain (keys.get(), -1);
        rack->AddSignalChain (pad.get(), -1);
        ASSERT_TRUE (pad->SetTargetChain (keys.get(), rack));

        juce::XmlElement written (SongXml::song);
        MovedFilesMap moved;
        ASSERT_TRUE (song->WriteXml (written, {}, moved)) << label;
        juce::XmlElement* rackElement = nullptr;
        // The rack is found by its send, as just one of the song's racks was given one here. The
        // dashed uids have to go into this element for the checks below to mean anything.
        for (auto* r : written.getChildByName (SongXml::bank)->getChildWithTagNameIterator (RackXml::rack))
            if (r->getChildByName (RackXml::sendTrack) != nullptr)
                rackElement = r;
        ASSERT_NE (rackElement, nullptr) << label;
        if (dashes)
        {
            auto* send = rackElement->getChildByName (RackXml::sendTrack);
            send->setAttribute (RackXml::sendTrackUid, dashed (send->getStringAttribute (RackXml::sendTrackUid)));
            for (auto* chain : rackElement->getChildWithTagNameIterator (RackXml::signalChain))
                if (chain->hasAttribute (RackXml::targetSignalChainUid))
                    chain->setAttribute (RackXml::targetSignalChainUid, dashed (chain->getStringAttribute (RackXml::targetSignalChainUid)));
            // Rewrites the references and leaves the uids of the tracks, racks and chains
            // themselves in their plain form. A comparison of the two as text would therefore find
            // no match.
            for (auto* track : written.getChildWithTagNameIterator (SongXml::track))
                for (auto* attribute : { TrackXml::outputRackUid, TrackXml::outputTrackUid })
                    if (track->hasAttribute (attribute))
                        track->setAttribute (attribute, dashed (track->getStringAttribute (attribute)));
        }

        // Loads, writes and loads again. The second load shows whether the links were really made
        // the first time, as a reference that was not resolved could be lost in the writing.
        SongData::Ptr read (new SongData());
        juce::ReferenceCountedArray<StreamProcessorData> context;
        ASSERT_TRUE (read->Load (&written, {}, &context)) << label;
        juce::XmlElement again (SongXml::song);
        MovedFilesMap movedAgain;
        ASSERT_TRUE (read->WriteXml (again, {}, movedAgain)) << label;
        SongData::Ptr twice (new SongData());
        juce::ReferenceCountedArray<StreamProcessorData> contextTwice;
        ASSERT_TRUE (twice->Load (&again, {}, &contextTwice)) << label;

        for (auto* loaded : { read.get(), twice.get() })
        {
            auto* from = loaded->GetTrack (0);
            auto* to = loaded->GetTrack (1);
            ASSERT_NE (from, nullptr) << label;
            ASSERT_NE (to, nullptr) << label;
            auto* loadedRack = from->GetOutputRack();
            ASSERT_NE (loadedRack, nullptr) << label;
            ASSERT_EQ (loadedRack->GetSendCount(), 1) << label;
            // Compares with the loaded song's own track object. Equal uids would not be enough,
            // since the send has to point to the track that is played.
            EXPECT_EQ (loadedRack->GetSendTrack (0), to) << label;
            EXPECT_DOUBLE_EQ (loadedRack->GetSendAmount (0), 0.5) << label;
            // The rack begins with one chain, so the two added ones are at index 1, "Keys", and
            // index 2, "Pad". The next check needs this order: the target of "Pad" must be "Keys".
            ASSERT_EQ (loadedRack->GetCount(), 3) << label;
            EXPECT_EQ (loadedRack->GetSignalChain (2)->GetTargetChain(), loadedRack->GetSignalChain (1)) << label;
            // The uids are compared with those of the song first built, so a track that fell back
            // to another rack in either load is noticed.
            for (int t = 0; t < 3; ++t)
                EXPECT_EQ (loaded->GetTrack (t)->GetOutputRack()->GetUidString(), song->GetTrack (t)->GetOutputRack()->GetUidString())
                    << label << ", track " << t;
            EXPECT_EQ (loaded->GetTrack (2)->GetOutputTrack(), to) << label;
        }
    }
}
