#pragma once

// Song folders under the library's "Songs" with their references, built through the model on a
// headless server, and runs of the render test over them.

#include "app/FileNames.h"
#include "server/DataTypes.h"
#include "server/RenderTest.h"
#include "server/ServerFacade.h"
#include "server/ServerSongLoad.h"
#include "tests/server/MixdownSupport.h"

namespace MixdownTest
{
/** The server's own song loads, with a switch that keeps a load from ever completing. */
struct RenderTestRig : Rig
{
    RenderTestRig()
    {
        server().RegisterHandler (DF_LOAD_COMPLETE, [this] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
            return target == DT_SONG ? ServerValue::FromBool (! neverComplete && IsSongLoadComplete (server())) : ServerValue();
        });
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

    /** The song with its reference: the test's own computation of it, or, when wrong, that with
        0.00001 more in the right channel at sample 5000. */
    void SaveSongWithReference (const juce::String& name, bool wrong = false)
    {
        auto reference = SaveSong (name);
        if (wrong)
            reference.setSample (1, 5000, reference.getSample (1, 5000) + 0.00001f);
        WriteWav (Reference (name), reference);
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

} // namespace MixdownTest
