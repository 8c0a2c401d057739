// The program's regression run, driven only through server calls on a headless server: song
// folders under "Songs" pass and fail against their references, and the report says which.

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "server/DataTypes.h"
#include "server/RenderTest.h"
#include "server/ServerFacade.h"
#include "tests/server/MixdownSupport.h"

using namespace MixdownTest;

namespace
{
/** Loading, its completion and the song's name, as the song family serves them: the set's own
    load; complete once it ended and every audio player of the current song has its audio. */
void RegisterSongCalls (Server& server, std::atomic<bool>& neverComplete)
{
    server.RegisterHandler (DF_LOAD, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        if (target == DT_SONG && a1.GetKind() == ServerValue::kindString)
            server.GetCurrentSet()->LoadSongAsync (a1.GetString());
        return ServerValue();
    });
    server.RegisterHandler (DF_LOAD_COMPLETE, [&server, &neverComplete] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        auto* set = server.GetCurrentSet();
        bool complete = ! neverComplete && ! set->IsLoading();
        if (auto* song = server.GetSong (-1); complete && song != nullptr)
            for (int t = 0; t < song->GetCount(); ++t)
                for (int i = 0; i < song->GetTrack (t)->GetCount(); ++i)
                    if (auto* p = song->GetTrack (t)->GetTimelinePattern (i); p != nullptr && p->GetAudioPlayer() != nullptr)
                        complete = complete && p->GetAudioPlayer()->IsReady() && p->GetAudioPlayer()->HasAudio();
        return ServerValue::FromBool (complete);
    });
    server.RegisterHandler (DF_NAME, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        auto* song = server.GetSong (-1);
        return target == DT_SONG && song != nullptr ? ServerValue::FromString (song->GetName()) : ServerValue();
    });
}

struct RenderTestRig : Rig
{
    RenderTestRig()
    {
        RegisterSongCalls (server(), neverComplete);
        songs = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::Songs));
    }

    /** Songs/<name>/<name>.song: one audio track playing the sine file at beat 1, gain 0.5. */
    juce::AudioBuffer<float> SaveSong (const juce::String& name)
    {
        const auto folder = songs.getChildFile (name);
        folder.createDirectory();
        TrackModel model;
        model.name = "Sine";
        model.audioStart = 1.0;
        model.gain = 0.5;
        const auto audioFile = folder.getChildFile ("sine.wav");
        auto sine = SineFile (audioFile, 22050);
        model.audio = &sine;
        auto* song = NewSong (name);
        AddAudio (song, model, audioFile);
        {
            const ServerLock::ScopedLockType sl (server().GetServerLock());
            EXPECT_TRUE (song->Save (folder.getChildFile (name + FileNames::songExtension).getFullPathName()));
        }
        // The whole song with its tail: silent blocks from the end, so the first one after 4 s.
        const auto end = Frame (1.0) + 22050;
        const auto length = (end + (juce::int64) (4.0 * rate) + blockSize - 1) / blockSize * blockSize + blockSize;
        return Expected ({ &model }, length);
    }

    juce::File Reference (const juce::String& name) const
    {
        return songs.getChildFile (name).getChildFile (FileNames::verifiedMixdownFolder).getChildFile (FileNames::verifiedMixdown);
    }

    juce::StringArray RunAndReadReport (int function)
    {
        CallServer (DT_SONG, function);
        auto& test = *server().GetRenderTest();
        while (test.isThreadRunning())
            test.waitForThreadToExit (100);
        juce::StringArray lines;
        lines.addLines (juce::File (GetUserDirectory() + "/" + RenderTest::reportName).loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File songs;
    std::atomic<bool> neverComplete { false };
};

const juce::String dashes = juce::String::repeatedString ("-", 54);
} // namespace

TEST (RenderTest, SongFoldersPassAndFailAsTheirReferencesSayAndTheReportListsThem)
{
    RenderTestRig rig;
    ASSERT_TRUE (rig.opened);

    // Alpha: the reference is the test's own computation of the song.
    WriteWav (rig.Reference ("Alpha"), rig.SaveSong ("Alpha"));
    // Beta: 0.00001 more in the right channel at sample 5000.
    auto beta = rig.SaveSong ("Beta");
    beta.setSample (1, 5000, beta.getSample (1, 5000) + 0.00001f);
    WriteWav (rig.Reference ("Beta"), beta);
    // Gamma: the reference is at 48 kHz.
    WriteWav (rig.Reference ("Gamma"), rig.SaveSong ("Gamma"), 48000.0);
    // Delta: the reference is shorter than the render.
    auto delta = rig.SaveSong ("Delta");
    delta.setSize (2, 30000, true);
    WriteWav (rig.Reference ("Delta"), delta);
    // Epsilon: a reference, but no song.
    WriteWav (rig.Reference ("Epsilon"), delta);
    // Zeta: a reference that is not audio.
    rig.SaveSong ("Zeta");
    rig.Reference ("Zeta").getParentDirectory().createDirectory();
    rig.Reference ("Zeta").replaceWithText ("not a wave file");
    // Eta: no reference folder, so no test.
    rig.SaveSong ("Eta");

    const auto lines = rig.RunAndReadReport (DF_RENDER_TEST);
    const juce::StringArray expected {
        "Render Test log file for Tinderbolt build # 6114",
        dashes,
        "[Alpha] passed render test",
        "[Beta] render test failed at sample 5000 channel 1",
        "[Delta] render test failed at sample 30000 channel 0",
        "[Epsilon] render test failed: no song in Epsilon",
        "RenderTest failed, sample rates differ. Verified mixdown samplerate 48000.0 current mixdown samplerate 44100.0",
        "[Zeta] render test failed: cannot open verified_mixdown.wav",
        dashes,
        "1 render tests passed",
        "5 render tests failed",
    };
    EXPECT_EQ (lines.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    auto testFile = [&] (const juce::String& name) { return rig.Reference (name).getSiblingFile (RenderTest::testFileName); };
    EXPECT_FALSE (testFile ("Alpha").exists()) << "a pass deletes its render";
    EXPECT_TRUE (testFile ("Beta").existsAsFile()) << "a failure keeps it for inspection";
    EXPECT_TRUE (testFile ("Delta").existsAsFile());
}

TEST (RenderTest, ALoadThatNeverCompletesFailsAfterItsTimeOutAndNoFoldersGiveZeroCounts)
{
    RenderTestRig rig;
    ASSERT_TRUE (rig.opened);

    EXPECT_EQ (rig.RunAndReadReport (DF_RENDER_TEST).joinIntoString ("\n"),
               juce::StringArray ("Render Test log file for Tinderbolt build # 6114", dashes, dashes, "0 render tests passed",
                                  "0 render tests failed")
                   .joinIntoString ("\n"));

    WriteWav (rig.Reference ("Stuck"), rig.SaveSong ("Stuck"));
    rig.neverComplete = true;
    rig.server().GetRenderTest()->SetLoadTimeout (1500);
    const auto lines = rig.RunAndReadReport (DF_RENDER_TEST);
    ASSERT_EQ (lines.size(), 6);
    EXPECT_EQ (lines[2], "[Stuck] render test failed: the song did not load within 1.5 s");
    EXPECT_EQ (lines[5], "1 render tests failed");
}

TEST (RenderTest, ReferenceModeRendersEveryReferenceAndAStopEndsTheRun)
{
    RenderTestRig rig;
    ASSERT_TRUE (rig.opened);
    const auto expected = rig.SaveSong ("Alpha");
    rig.Reference ("Alpha").getParentDirectory().createDirectory();
    rig.Reference ("Alpha").replaceWithText ("stale");

    rig.RunAndReadReport (DF_BATCH_VERIFIED_MIXDOWN);
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    EXPECT_TRUE (SameAudio (ReadWav (rig.Reference ("Alpha")), expected));

    // A run stuck in a load ends when asked to.
    rig.neverComplete = true;
    CallServer (DT_SONG, DF_RENDER_TEST);
    auto& test = *rig.server().GetRenderTest();
    test.Stop();
    EXPECT_FALSE (test.isThreadRunning());
}
