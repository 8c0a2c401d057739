// The offline render through the server's own engine on the offline device: the mix, stems,
// Ogg, tails, stops, freezing and the errors, each compared with the test's own computation.

#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "plugins/BroadcastParameterChangesCallback.h"
#include "tests/server/MixdownSupport.h"

#include <thread>


using namespace MixdownTest;

namespace
{
// 8 beats of 22050 frames.
const juce::int64 eightBeats = 176400;

/** A song of an instrument track, an audio track and an instrument whose rack has a latency of
    300 frames; gains and pans away from unity. */
struct DemoSong
{
    explicit DemoSong (Rig& rig, bool withLatency = true)
    {
        keys.name = "Keys";
        keys.level = 0.25f;
        // The edges at beats 2.2 and 7.9 lie near frames 48510 and 174195, inside a block of 512,
        // so event offsets within a block are tested too.
        keys.notes = { { 0.5, 1.5 }, { 2.2, 3.0 }, { 5.0, 7.9 } };
        keys.gain = 0.5;
        // Level 0.25 at gain 0.5 and this pan leaves 0.0625 on the left and 0.125 on the right.
        keys.pan = 0.5;

        loop.name = "Loop";
        // The file lasts four beats, so it sounds from frame 44100 up to, but not including,
        // 132300.
        loop.audioStart = 2.0;
        loop.gain = 0.8;
        // With gain 0.8 the sine's peaks become 0.4 on the left and 0.15 on the right.
        loop.pan = -0.25;

        late.name = "Late";
        late.level = 0.125f;
        late.notes = { { 1.0, 2.0 }, { 6.0, 8.0 } };

        song = rig.NewSong ("Demo");
        rig.AddInstrument (song, keys, 0, &keysSynth);
        // Written before AddAudio attaches it. The returned samples are kept as the reference for
        // the comparison.
        sine = SineFile (rig.Library().getChildFile ("sine.wav"));
        // Points into this object, so a DemoSong must not be copied or moved while its models are
        // in use.
        loop.audio = &sine;
        rig.AddAudio (song, loop, rig.Library().getChildFile ("sine.wav"));
        if (withLatency)
            rig.AddInstrument (song, late, 300);
    }

    std::vector<const TrackModel*> Tracks (bool withLatency = true) const
    {
        // The flag has to match the one given to the constructor, or the computation would hold a
        // track that the song lacks. The pointers are valid as long as this object.
        if (withLatency)
            return { &keys, &loop, &late };
        return { &keys, &loop };
    }

    TrackModel keys, loop, late;
    juce::AudioBuffer<float> sine;
    // Both pointers are borrowed from the Rig's song, so the Rig has to be declared first and
    // outlive this object.
    SongData* song = nullptr;
    LevelSynth* keysSynth = nullptr;
};

/** Called by the engine inside each block: whether the block holds the server lock. */
struct LockProbe : BroadcastParameterChangesCallback
{
    explicit LockProbe (const Server& s) : server (s) {}
    void BroadcastParameterChanges() override
    {
        // Counted apart from the lock check, so a test can tell a held lock from a probe that was
        // not called.
        ++calls;
        if (! server.GetServerLock().IsHeldByCurrentThread())
            ++unlocked;
    }
    const Server& server;
    // Atomic, because the render's thread counts while the test's thread reads.
    std::atomic<int> calls { 0 }, unlocked { 0 };
};
} // namespace

// Renders over an older file first and then from beat 2, so both the replacement of a target and a
// start inside the song are checked.
TEST (Mixdown, TheMixMatchesItsComputationWithTheLatencyCompensatedAndTheRangeLengthKept)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    DemoSong demo (rig);

    std::atomic<int> onPoolThread { 0 }, elsewhere { 0 }, lockedBetweenBlocks { 0 };
    rig.renderer().onBlock = [&] (int, juce::int64) {
        // A block counts as pooled only if the current pool job is the renderer itself and the
        // thread is not the message thread.
        const bool pooled = juce::ThreadPoolJob::getCurrentThreadPoolJob() == &rig.renderer() && ! juce::MessageManager::existsAndIsCurrentThread();
        ++(pooled ? onPoolThread : elsewhere);
        // The hook runs between blocks, where the lock has to be free for others; the probe checks
        // the opposite inside the blocks.
        if (rig.server().GetServerLock().IsHeldByCurrentThread())
            ++lockedBetweenBlocks;
    };
    LockProbe probe (rig.server());
    RegisterParameterBroadcaster (&probe);

    const auto target = rig.Library().getChildFile ("Mixdowns").getChildFile ("demo.wav");
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.replaceWithText ("an older mixdown"));
    ASSERT_EQ (rig.Render (1, demo.song, target.getFullPathName(), 0.0, 8.0, false), "");
    EXPECT_EQ (rig.renderer().GetLastError(), "");
    EXPECT_GT (onPoolThread.load(), 0);
    EXPECT_EQ (elsewhere.load(), 0) << "every block runs in the job, on the worker pool's thread";
    // The registration holds the address of a local object, so it ends while the object still
    // exists. The second render is not counted.
    UnregisterParameterBroadcaster (&probe);
    // 176400 / 512 is about 344.5, so the range alone needs 345 blocks.
    EXPECT_GT (probe.calls.load(), 344);
    EXPECT_EQ (probe.unlocked.load(), 0) << "each block, tails included, holds the server lock";
    EXPECT_EQ (lockedBetweenBlocks.load(), 0) << "and gives it back between blocks";

    double fileRate = 0.0;
    int bits = 0;
    const auto rendered = ReadWav (target, &fileRate, &bits);
    EXPECT_EQ (fileRate, rate);
    EXPECT_EQ (bits, 24);
    EXPECT_TRUE (SameAudio (rendered, Expected (demo.Tracks(), eightBeats))) << "not 300 frames short, and in step";
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "the temporary file replaced the target";

    // A render from beat 2: the file starts with the song's frame at beat 2.
    ASSERT_EQ (rig.Render (1, demo.song, target.getFullPathName(), 2.0, 4.0, false), "");
    const auto part = ReadWav (target);
    // Computed from beat 0 and then cut, because TrackModel::Sample counts in song frames: frame 0
    // of the part is song frame 44100, which is also where the audio file begins with its fade-in.
    const auto whole = Expected (demo.Tracks(), Frame (4.0));
    juce::AudioBuffer<float> expected (2, (int) (Frame (4.0) - Frame (2.0)));
    for (int c = 0; c < 2; ++c)
        expected.copyFrom (c, 0, whole, c, (int) Frame (2.0), expected.getNumSamples());
    EXPECT_TRUE (SameAudio (part, expected));

    // Afterwards the device hears the song again, and the loop flag is as it was.
    EXPECT_FALSE (rig.server().GetAudioEngine()->IsEngineBypassed());
    EXPECT_FALSE (demo.song->GetLoop());
}

TEST (Mixdown, StemsEachEqualTheirTrackAloneAndAreNamedInsideTheFolder)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    DemoSong demo (rig);
    {
        const ServerLock::ScopedLockType sl (rig.server().GetServerLock());
        // A master gain of 0.5 would halve the stems if it were applied. Expected has no master,
        // so the comparison below would show it.
        demo.song->GetRackBank()->GetMasterRack()->SetGain (0.5);
        demo.song->SetName ("../Demo", true);   // a name that tries to leave the folder
    }

    const auto folder = rig.Library().getChildFile ("Stems");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (rig.Render (2, demo.song, folder.getFullPathName(), 0.0, 8.0, false), "");

    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 3) << "one stem per track with patterns, no master";
    // The number counts tracks from 1. Of the song name "../Demo" only ".Demo" remains, with no
    // separator that could lead out of the folder.
    const std::vector<std::pair<juce::String, const TrackModel*>> stems {
        { "1 .Demo Keys.wav", &demo.keys }, { "2 .Demo Loop.wav", &demo.loop }, { "3 .Demo Late.wav", &demo.late }
    };
    for (const auto& [name, model] : stems)
    {
        SCOPED_TRACE (name);
        const auto stem = folder.getChildFile (name);
        ASSERT_TRUE (stem.existsAsFile()) << folder.findChildFiles (juce::File::findFiles, false, "*").getFirst().getFileName();
        // The track's own rack gain and pan still belong in its stem; only the master is left out.
        EXPECT_TRUE (SameAudio (ReadWav (stem), Expected ({ model }, eightBeats))) << "the master rack at 1 for stems";
    }
    EXPECT_EQ (demo.song->GetRackBank()->GetMasterRack()->GetGain(), 0.5) << "restored";
    // A track may have no output rack, and then it passes.
    for (int t = 0; t < demo.song->GetCount(); ++t)
        EXPECT_FALSE (demo.song->GetTrack (t)->GetOutputRack() != nullptr && demo.song->GetTrack (t)->GetOutputRack()->IsSilenced())
            << "every rack sounds again";
}

TEST (Mixdown, AnOggTargetIsTwoChannelVorbisAtTheTwoHundredFiftySixKbpsOption)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    DemoSong demo (rig, false);
    const auto target = rig.Library().getChildFile ("demo.ogg");
    ASSERT_EQ (rig.Render (1, demo.song, target.getFullPathName(), 0.0, 8.0, false), "");

    juce::OggVorbisAudioFormat ogg;
    // The position is counted from the end of JUCE's list, so a changed list fails here and not in
    // the bit rate check below.
    EXPECT_EQ (ogg.getQualityOptions()[ogg.getQualityOptions().size() - 3], "256 kbps");
    std::unique_ptr<juce::AudioFormatReader> reader (ogg.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, rate);
    // Vorbis codes in blocks and loses detail, so the length gets a margin and the samples are not
    // compared.
    EXPECT_NEAR ((double) reader->lengthInSamples, (double) eightBeats, 2048.0);

    // The identification header: "\x01vorbis", version, channels, rate, maximum and nominal
    // bit rates. Quality 0.8 at 44.1 kHz stereo announces 256 kbps.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    // The hex escape ends before the "v", which is no hex digit, so the signature is 7 bytes; the
    // closing zero is not compared.
    const char id[] = "\x01vorbis";
    const juce::uint8* header = nullptr;
    // An Ogg page header precedes the packet, so the signature is searched for. The bound keeps 30
    // bytes available from a match, and the reads below go no further than byte 23.
    for (size_t i = 0; i + 30 < bytes.getSize() && header == nullptr; ++i)
        if (std::memcmp (data + i, id, 7) == 0)
            header = data + i;
    ASSERT_NE (header, nullptr);
    // 7 signature bytes and 4 of version put the channel count at 11; the rate at 12 and the
    // maximum at 16 put the nominal rate at 20.
    EXPECT_EQ (header[11], 2);
    const auto nominal = (int) juce::ByteOrder::littleEndianInt (header + 20);
    EXPECT_EQ (nominal, 256000);
}

TEST (Mixdown, ATailEndsAtTheFirstSilentBlockAfterFourSecondsAndNeverPastTen)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    DemoSong demo (rig, false);
    const auto target = rig.Library().getChildFile ("tail.wav");
    const juce::int64 minimum = (juce::int64) (4.0 * rate), maximum = (juce::int64) (10.0 * rate);
    // Rounds up to a block border: 352800 becomes 353280, which is 690 blocks.
    auto firstBlockAtOrAfter = [] (juce::int64 frame) { return (frame + blockSize - 1) / blockSize * blockSize; };

    struct Case
    {
        const char* what;
        juce::int64 droneUntil;   // output frames; the drone sounds before it
        juce::int64 expectedLength;
    };
    // The first silent block is itself written, hence the extra block. Silence from the end gives
    // 353280 + 512 = 353792 frames. A drone until about frame 454230 gives 454656 + 512 = 455168.
    // The endless one is cut at 176400 + 441000 = 617400, which is not a block border.
    const std::vector<Case> cases {
        { "silent after the end", 0, firstBlockAtOrAfter (eightBeats + minimum) + blockSize },
        { "a tail that dies at 6.3 s", eightBeats + (juce::int64) (6.3 * rate), firstBlockAtOrAfter (eightBeats + (juce::int64) (6.3 * rate)) + blockSize },
        { "a tail that never dies", std::numeric_limits<juce::int64>::max(), eightBeats + maximum },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The drone sounds only in phase 1 and from frame 176400 on, so the first eight beats stay
        // equal to a computation that knows no drone. The hook refers to the current case, and
        // Render waits for the end before the loop moves on.
        rig.renderer().onBlock = [&] (int phase, juce::int64 frame) {
            demo.keysSynth->drone = phase == 1 && frame < c.droneUntil && frame >= eightBeats ? 0.01f : 0.0f;
        };
        ASSERT_EQ (rig.Render (1, demo.song, target.getFullPathName(), 0.0, 8.0, true), "");
        const auto rendered = ReadWav (target);
        EXPECT_EQ (rendered.getNumSamples(), c.expectedLength);
        // Only the range itself is compared sample by sample; the tail is checked by its length.
        juce::AudioBuffer<float> head (2, (int) eightBeats);
        for (int ch = 0; ch < 2; ++ch)
            head.copyFrom (ch, 0, rendered, ch, 0, (int) eightBeats);
        EXPECT_TRUE (SameAudio (head, Expected (demo.Tracks (false), eightBeats)));
    }
}

TEST (Mixdown, RefusedTargetsReturnTheirErrorAndLeaveTheExistingFile)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    DemoSong demo (rig, false);
    // The text serves as a witness: it has to be unchanged after the refusals.
    const auto existing = rig.Library().getChildFile ("keep.mp3");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    const auto aFile = rig.Library().getChildFile ("plain.txt");
    ASSERT_TRUE (aFile.replaceWithText ("not a folder"));

    struct Case
    {
        int mode;
        juce::String path, error;
    };
    // The two folder cases differ: in one the parent is absent, in the other it is a plain file.
    // The last case reuses the .mp3 path, so it passes only if the mode is refused before the file
    // type.
    const std::vector<Case> cases {
        { 1, existing.getFullPathName(), "only .wav and .ogg files can be written" },
        { 1, rig.Library().getChildFile ("missing/x.wav").getFullPathName(), "the folder does not exist" },
        { 1, aFile.getChildFile ("x.wav").getFullPathName(), "the folder does not exist" },
        { 1, "relative.wav", "not a full path" },
        { 2, aFile.getFullPathName(), "it is not a folder" },
        { 7, existing.getFullPathName(), "Unknown mixdown mode" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_TRUE (rig.Render (c.mode, demo.song, c.path, 0.0, 8.0, false).contains (c.error));
    }
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_EQ (aFile.loadFileAsString(), "not a folder");
    EXPECT_FALSE (rig.renderer().IsRendering());

    // Through the server: the caller gets the text to show; nothing is rendered for 0x01 alone.
    const auto viaServer = CallServer (DT_SONG, DF_MIXDOWN, ServerValue::FromInt (5), ServerValue::FromString (existing.getFullPathName()));
    EXPECT_TRUE (viaServer.GetString().contains ("only .wav and .ogg")) << viaServer.GetString();
    const auto wav = rig.Library().getChildFile ("whole.wav");
    // An empty answer does not prove that a render took place, so the renderer and the file are
    // checked as well.
    EXPECT_TRUE (CallServer (DT_SONG, DF_MIXDOWN, ServerValue::FromInt (1), ServerValue::FromString (wav.getFullPathName())).IsEmpty());
    EXPECT_FALSE (rig.renderer().IsRendering());
    EXPECT_FALSE (wav.exists());

    // 0x06 renders the loop range without a tail.
    {
        const ServerLock::ScopedLockType sl (rig.server().GetServerLock());
        // Looping stays off and only the range is set; the render has to use it all the same.
        demo.song->SetLoop (false, 1.0, 3.0);
    }
    EXPECT_TRUE (CallServer (DT_SONG, DF_MIXDOWN, ServerValue::FromInt (6), ServerValue::FromString (wav.getFullPathName())).IsEmpty());
    // The call returns before the render is done, so the file may be read only after this wait.
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    // Two beats, 44100 frames; a tail would make the file longer.
    EXPECT_EQ (ReadWav (wav).getNumSamples(), Frame (3.0) - Frame (1.0));
}

TEST (Mixdown, AStopKeepsTheFinishedStemsAndThePartialFileAndShowsStopping)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    DemoSong demo (rig);
    const auto folder = rig.Library().getChildFile ("Stems");
    ASSERT_TRUE (folder.createDirectory());

    // Needs no atomic: the hook changes it on the render's thread, and the test does not touch it
    // while the render runs.
    int renders = 0;
    rig.renderer().onBlock = [&] (int phase, juce::int64 frame) {
        // Frame 0 of phase 1 marks the start of another stem, so the count tells which stem is
        // being rendered.
        if (phase == 1 && frame == 0)
            ++renders;
        // Asks for the stop 40 blocks, or 20480 frames, into the second stem. Later blocks may ask
        // again, which has to do no harm.
        if (renders == 2 && frame >= 40 * blockSize)
            rig.renderer().RequestStop();
    };
    ASSERT_EQ (rig.Render (2, demo.song, folder.getFullPathName(), 0.0, 8.0, false), "");
    EXPECT_TRUE (rig.renderer().WasStopped());
    EXPECT_EQ (GetWorkerProgressText(), "Stopping");

    EXPECT_TRUE (SameAudio (ReadWav (folder.getChildFile ("1 Demo Keys.wav")), Expected ({ &demo.keys }, eightBeats)));
    const auto partial = ReadWav (folder.getChildFile ("2 Demo Loop.wav"));
    EXPECT_GT (partial.getNumSamples(), 0);
    EXPECT_LT (partial.getNumSamples(), eightBeats);
    // Compared at whatever length was reached. The audio file enters only at frame 44100, so
    // before that point the stem must hold exact zeros.
    EXPECT_TRUE (SameAudio (partial, Expected ({ &demo.loop }, partial.getNumSamples())));
    EXPECT_FALSE (folder.getChildFile ("3 Demo Late.wav").exists());
    // The finished stem and the partial one; the third was not begun.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 2) << "no temporary file left";
}

TEST (Mixdown, FreezingRendersTheTrackAloneAtUnityAndOnlyACompleteFileReplacesIt)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    DemoSong demo (rig, false);
    auto* keys = demo.song->GetTrack (0);
    {
        const ServerLock::ScopedLockType sl (rig.server().GetServerLock());
        // Mode 3 is given no path and a range of zero below. What it freezes is the selected
        // track, here Keys at index 0.
        demo.song->SetSelectedChild (0);
    }

    // "Recorded Audio" is a file, so no frozen file can be written: the track stays live.
    const auto recorded = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::RecordedAudio));
    ASSERT_TRUE (recorded.deleteRecursively());
    ASSERT_TRUE (recorded.replaceWithText ("in the way"));
    // The empty result says only that the render started; the failed write shows up afterwards in
    // GetLastError.
    ASSERT_EQ (rig.Render (3, demo.song, {}, 0.0, 0.0, false), "");
    EXPECT_FALSE (keys->IsFrozen());
    EXPECT_TRUE (rig.renderer().GetLastError().contains ("Cannot write")) << rig.renderer().GetLastError();

    ASSERT_TRUE (recorded.deleteFile());
    ASSERT_TRUE (recorded.createDirectory());
    // A stopped freeze leaves it live too, and no partial file behind.
    rig.renderer().onBlock = [&] (int phase, juce::int64 frame) {
        // Ten blocks are 5120 frames, so some audio has already been rendered when the stop comes.
        if (phase == 1 && frame >= 10 * blockSize)
            rig.renderer().RequestStop();
    };
    ASSERT_EQ (rig.Render (3, demo.song, {}, 0.0, 0.0, false), "");
    EXPECT_FALSE (keys->IsFrozen());
    EXPECT_EQ (recorded.getNumberOfChildFiles (juce::File::findFiles), 0);

    // The hook has to go first, or it would stop this render too.
    rig.renderer().onBlock = nullptr;
    ASSERT_EQ (rig.Render (3, demo.song, {}, 0.0, 0.0, false), "");
    ASSERT_TRUE (keys->IsFrozen());
    const auto frozen = recorded.findChildFiles (juce::File::findFiles, false, "FrozenTrack-*.wav");
    ASSERT_EQ (frozen.size(), 1);
    const auto audio = ReadWav (frozen.getFirst());
    ASSERT_GE (audio.getNumSamples(), eightBeats + (juce::int64) (4.0 * rate)) << "with its tail";
    juce::AudioBuffer<float> head (2, (int) eightBeats);
    for (int c = 0; c < 2; ++c)
        head.copyFrom (c, 0, audio, c, 0, (int) eightBeats);
    // The expected level is the plain 0.25 on both channels, although the rack is set to gain 0.5
    // and pan 0.5.
    EXPECT_TRUE (SameAudio (head, Expected ({ &demo.keys }, eightBeats, true))) << "gain 1, centre, alone";
    // Gain and pan are not part of the frozen file, so the rack has to keep them.
    EXPECT_EQ (keys->GetOutputRack()->GetGain(), 0.5);
    EXPECT_EQ (keys->GetOutputRack()->GetPan(), 0.5);
}


TEST (Mixdown, AClipViewMixdownPlaysTheFollowLengthAndPutsTheScenesBack)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    TrackModel keys;
    keys.name = "Keys";
    keys.level = 0.25f;
    // Song beats for the computation: scene 1 starts after the four beats of scene 0, so its note
    // at 2 to 3 lies at 6 to 7.
    keys.notes = { { 1.0, 2.0 }, { 6.0, 7.0 } };   // scene 0's clip at 1..2, scene 1's at 2..3 of its pass
    auto* song = rig.NewSong ("Clips");
    auto* track = rig.AddInstrument (song, keys);
    {
        const ServerLock::ScopedLockType sl (rig.server().GetServerLock());
        // The slots come first, because the clips below are added by scene index.
        for (int s = 0; s < 2; ++s)
            song->InsertClipSlot ("Scene " + juce::String (s + 1), s);
        track->AddClipPattern (0, 4.0, PatternData::midiPattern)->AddNote (60, 1.0, 2.0);
        track->AddClipPattern (1, 4.0, PatternData::midiPattern)->AddNote (60, 2.0, 3.0);
        song->ShowClipView();
        // Two scenes of four beats each; the expected file length below rests on this.
        ASSERT_EQ (song->GetFollowPlayLength(), 8.0) << "no scene follows: every scene's pass";
    }

    const auto target = rig.Library().getChildFile ("clips.wav");
    // The same request value takes the loop range in the timeline view; here, in the clip view, it
    // has to take the follow length, 8 beats or 176400 frames.
    EXPECT_TRUE (CallServer (DT_SONG, DF_MIXDOWN, ServerValue::FromInt (6), ServerValue::FromString (target.getFullPathName())).IsEmpty());
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_TRUE (SameAudio (ReadWav (target), Expected ({ &keys }, Frame (8.0)))) << "scene 0, then scene 1 followed";

    for (int s = 0; s < 2; ++s)
        EXPECT_EQ (song->GetClipSceneList()->GetScene (s)->GetFollowActive(), 0) << "follow off again";
    // Nothing in this test sets the wrap, so the value expected is the one the song started with.
    EXPECT_TRUE (song->GetSceneFollowWrap());
    EXPECT_TRUE (song->IsClipViewShown());
    EXPECT_FALSE (song->IsPlaying());
}

TEST (Mixdown, CancellingARenderStillQueuedEndsItAndWritesNothing)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    DemoSong demo (rig);

    // The pool's one thread is busy, so the render waits behind this job.
    struct Blocker : juce::ThreadPoolJob
    {
        Blocker() : juce::ThreadPoolJob ("Blocker") {}
        // The first event tells the test that the thread is taken. The wait has no time limit, so
        // the job keeps the thread until it is released.
        JobStatus runJob() override { running.signal(); release.wait (-1); return jobHasFinished; }
        juce::WaitableEvent running, release;
    } blocker;
    GetWorkerThreadPool()->AddJob (&blocker, {}, false, false);
    // Without this wait the render could reach the thread before the blocker does.
    ASSERT_TRUE (blocker.running.wait (10000));

    const auto target = rig.Library().getChildFile ("queued.wav");
    // Started directly and not through Rig::Render, which would wait for an end that cannot come
    // while the thread is blocked.
    ASSERT_EQ (rig.renderer().StartRender (1, rig.server().GetAudioEngine(), demo.song, target.getFullPathName(), 0.0, 8.0, 0, false), "");
    juce::WaitableEvent cancelled;
    // Cancel may block, so it gets its own thread, and the test can give up after ten seconds and
    // report it.
    std::thread canceller ([&] { rig.renderer().Cancel(); cancelled.signal(); });
    const bool ended = cancelled.wait (10000);
    blocker.release.signal();   // lets a render that was not taken off run, so the thread ends either way
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // program.
    canceller.join();

    EXPECT_TRUE (ended) << "the cancel waited for a render that could never start";
    EXPECT_FALSE (rig.renderer().IsRendering());
    EXPECT_FALSE (target.exists());
    // The job is a local object, so it leaves the pool before it goes out of scope.
    GetWorkerThreadPool()->RemoveJob (&blocker);
}

// A stop asked for while the song plays takes effect at the next block; a mixdown started
// before that block must still play the whole range, not stop where the old playback would.
TEST (Mixdown, AMixdownRightAfterAStopPlaysTheWholeRange)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    DemoSong demo (rig, false);
    rig.harness->RunOnMessageThread ([] { CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true)); });
    // Lets the song really play for 40 blocks, so that there is a playback to stop.
    rig.harness->RunBlocks (40);
    // No block is run after this call, so the stop is still pending when the render starts.
    rig.harness->RunOnMessageThread ([] { CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true)); });

    const auto target = rig.Library().getChildFile ("Mixdowns").getChildFile ("after-stop.wav");
    target.getParentDirectory().createDirectory();
    ASSERT_EQ (rig.Render (1, demo.song, target.getFullPathName(), 0.0, 8.0, false), "");
    // The length is compared first, so a render cut short by the old stop fails with its frame
    // count.
    EXPECT_TRUE (SameAudio (ReadWav (target), Expected (demo.Tracks (false), eightBeats)));
}
