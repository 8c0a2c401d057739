// The verified mixdown through DF_MIXDOWN and the browser's audition player through
// DF_AUDITION, on the server's own engine: the rendered reference against the test's own mix,
// a reference that survives refused, stopped and failed renders, and the audition player's output
// against the sine's formula.

#include "engine/BaseAudioPlayer.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/server/MixdownSupport.h"

using namespace MixdownTest;

namespace
{
struct SavedSong
{
    explicit SavedSong (Rig& rig)
    {
        keys.name = "Keys";
        keys.level = 0.25f;
        keys.notes = { { 0.5, 1.5 }, { 2.0, 3.5 } };
        song = rig.NewSong ("Saved");
        rig.AddInstrument (song, keys);
        folder = rig.Library().getChildFile ("Songs").getChildFile ("Saved");
        folder.createDirectory();
        const ServerLock::ScopedLockType sl (rig.server().GetServerLock());
        saved = song->Save (folder.getChildFile ("Saved.song").getFullPathName());
    }

    juce::File Reference() const { return folder.getChildFile ("VerifiedMixdown").getChildFile ("verified_mixdown.wav"); }

    TrackModel keys;
    SongData* song = nullptr;
    juce::File folder;
    bool saved = false;
};

/** The names in a folder, sorted, hidden files included. */
juce::StringArray Entries (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

ServerValue mixdown (int options, const juce::String& path)
{
    return CallServer (DT_SONG, DF_MIXDOWN, ServerValue::FromInt (options), ServerValue::FromString (path));
}
} // namespace

TEST (VerifiedMixdown, RendersTheWholeSongBesideTheSongWhateverA2Holds)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    SavedSong demo (rig);
    ASSERT_TRUE (demo.saved);
    const auto elsewhere = rig.Library().getChildFile ("elsewhere.wav");

    EXPECT_TRUE (mixdown (0x10, elsewhere.getFullPathName()).IsEmpty());
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_FALSE (elsewhere.exists());
    const auto rendered = ReadWav (demo.Reference());
    ASSERT_GE (rendered.getNumSamples(), Frame (3.5)) << "the whole song, with its tail";
    EXPECT_TRUE (SameAudio (rendered, Expected ({ &demo.keys }, rendered.getNumSamples())));
}

TEST (VerifiedMixdown, TheLastReferenceSurvivesARefusedAStoppedAndAFailedRender)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    SavedSong demo (rig);
    ASSERT_TRUE (demo.saved);
    ASSERT_TRUE (demo.Reference().getParentDirectory().createDirectory());
    ASSERT_TRUE (demo.Reference().replaceWithText ("the last good reference"));
    const auto keep = demo.folder.getChildFile ("VerifiedMixdown").getChildFile ("notes.txt");
    ASSERT_TRUE (keep.replaceWithText ("kept"));

    // Refused: another render runs.
    const auto other = rig.Library().getChildFile ("other.wav");
    ASSERT_TRUE (mixdown (0x05, other.getFullPathName()).IsEmpty());
    EXPECT_FALSE (mixdown (0x10, {}).IsEmpty()) << "the renderer's refusal comes back as a text";
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_EQ (demo.Reference().loadFileAsString(), "the last good reference");
    EXPECT_EQ (keep.loadFileAsString(), "kept") << "nothing in the folder is deleted";

    // Stopped before it completes.
    EXPECT_TRUE (mixdown (0x10, {}).IsEmpty());
    rig.renderer().Cancel();
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_EQ (demo.Reference().loadFileAsString(), "the last good reference");

    // Stopped part way, once the render has written audio: the part does not replace the
    // reference, and nothing is left beside it.
    rig.renderer().onBlock = [&rig] (int phase, juce::int64 frame) {
        if (phase == 1 && frame >= Frame (2.0))
            rig.renderer().RequestStop();
    };
    EXPECT_TRUE (mixdown (0x10, {}).IsEmpty());
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    rig.renderer().onBlock = nullptr;
    EXPECT_TRUE (rig.renderer().WasStopped());
    EXPECT_EQ (demo.Reference().loadFileAsString(), "the last good reference");
    EXPECT_EQ (Entries (demo.Reference().getParentDirectory()), juce::StringArray ({ "notes.txt", "verified_mixdown.wav" }));

    // Failed part way: the disk refuses the audio once the file has grown past a limit (the
    // process's file-size limit stands in for a full disk). The failure is the render's result,
    // not a written file.
    {
        DiskLimit full (256 * 1024);
        ASSERT_TRUE (full.set);
        EXPECT_TRUE (mixdown (0x10, {}).IsEmpty());
        ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    }
    EXPECT_TRUE (rig.renderer().GetLastError().contains ("the disk refused the audio")) << rig.renderer().GetLastError();
    EXPECT_TRUE (rig.renderer().GetWrittenFiles().isEmpty());
    EXPECT_FALSE (rig.renderer().WasStopped());
    EXPECT_EQ (demo.Reference().loadFileAsString(), "the last good reference");
    EXPECT_EQ (Entries (demo.Reference().getParentDirectory()), juce::StringArray ({ "notes.txt", "verified_mixdown.wav" }));

    // A missing folder is made.
    ASSERT_TRUE (demo.folder.getChildFile ("VerifiedMixdown").deleteRecursively());
    EXPECT_TRUE (mixdown (0x10, {}).IsEmpty());
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_GT (ReadWav (demo.Reference()).getNumSamples(), 0);
}

TEST (VerifiedMixdown, AnUnsavedSongWithAnEmptyPathRendersNothing)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    TrackModel keys;
    keys.notes = { { 0.0, 1.0 } };
    auto* song = rig.NewSong ("Unsaved");
    rig.AddInstrument (song, keys);
    EXPECT_TRUE (mixdown (0x10, {}).IsEmpty());
    EXPECT_FALSE (rig.renderer().IsRendering());
    // With a path it renders there.
    const auto there = rig.Library().getChildFile ("there.wav");
    EXPECT_TRUE (mixdown (0x10, there.getFullPathName()).IsEmpty());
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_GT (ReadWav (there).getNumSamples(), 0);
}

TEST (Audition, TheBrowsersPlayerPlaysTheFileAndAnEmptyPathReleasesIt)
{
    Rig rig;
    ASSERT_TRUE (rig.opened);
    const auto file = rig.Library().getChildFile ("audition.wav");
    SineFile (file);
    EXPECT_TRUE (CallServer (DT_GLOBAL, DF_AUDITION, {}, ServerValue::FromString (file.getFullPathName())).GetBool());
    auto* player = rig.server().GetAuditionPlayer();
    ASSERT_NE (player, nullptr);
    for (int i = 0; i < 1000 && ! (player->IsReady() && player->HasAudio()); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (player->IsReady() && player->HasAudio());
    EXPECT_FALSE (player->IsTimeStretching());

    // Two blocks over silent outputs: the second is past any gain ramp.
    juce::AudioBuffer<float> outputs (2, 512);
    juce::AudioBuffer<float> second (2, 512);
    LockServer();
    for (int block = 0; block < 2; ++block)
    {
        outputs.clear();
        RenderAuditionBlock (&outputs);
        if (block == 1)
            second.makeCopyOf (outputs);
    }
    UnlockServer();
    double worst = 0.0;
    for (int n = 0; n < 512; ++n)
    {
        const double s = std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (512 + n) / rate);
        worst = std::max (worst, std::abs (second.getSample (0, n) - 0.5 * s));
        worst = std::max (worst, std::abs (second.getSample (1, n) - 0.25 * s));
    }
    EXPECT_LT (worst, 1e-6);

    EXPECT_TRUE (CallServer (DT_GLOBAL, DF_AUDITION, {}, ServerValue::FromString ({})).GetBool());
    EXPECT_EQ (rig.server().GetAuditionPlayer(), nullptr);
    EXPECT_TRUE (CallServer (DT_GLOBAL, DF_AUDITION, {}, {}).GetBool()) << "no player: true";
}
