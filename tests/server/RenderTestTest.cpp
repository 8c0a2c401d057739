// The program's regression run, driven only through server calls on a headless server: song
// folders under "Songs" pass and fail against their references, and the report says which.

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "server/DataTypes.h"
#include "server/RenderTest.h"
#include "server/ServerFacade.h"
#include "tests/server/RenderTestSupport.h"

using namespace MixdownTest;

namespace
{
const juce::String dashes = juce::String::repeatedString ("-", 54);
} // namespace

TEST (RenderTest, SongFoldersPassAndFailAsTheirReferencesSayAndTheReportListsThem)
{
    RenderTestRig rig;
    ASSERT_TRUE (rig.opened);

    rig.SaveSongWithReference ("Alpha");
    rig.SaveSongWithReference ("Beta", true);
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

// Rendering the references again never leaves a folder without one: a render that fails part
// way (the disk refuses the audio: the process's file-size limit stands in for a full disk) or
// is stopped part way keeps the old file.
TEST (RenderTest, AReferenceRenderThatFailsOrIsStoppedKeepsTheOldReference)
{
    RenderTestRig rig;
    ASSERT_TRUE (rig.opened);
    rig.SaveSong ("Alpha");
    const auto reference = rig.Reference ("Alpha");
    ASSERT_TRUE (reference.getParentDirectory().createDirectory());
    ASSERT_TRUE (reference.replaceWithText ("the last good reference"));

    {
        DiskLimit full (256 * 1024);
        ASSERT_TRUE (full.set);
        rig.RunAndReadReport (DF_BATCH_VERIFIED_MIXDOWN);
        ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    }
    EXPECT_TRUE (rig.renderer().GetLastError().contains ("the disk refused the audio")) << rig.renderer().GetLastError();
    EXPECT_EQ (reference.loadFileAsString(), "the last good reference");

    rig.renderer().onBlock = [&rig] (int phase, juce::int64 frame) {
        if (phase == 1 && frame >= Frame (2.0))
            rig.renderer().RequestStop();
    };
    rig.RunAndReadReport (DF_BATCH_VERIFIED_MIXDOWN);
    ASSERT_TRUE (rig.renderer().WaitForEnd (120000));
    rig.renderer().onBlock = nullptr;
    EXPECT_TRUE (rig.renderer().WasStopped());
    EXPECT_EQ (reference.loadFileAsString(), "the last good reference");
    EXPECT_EQ (reference.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no partial file is left";
}
