#pragma once

#include "app/WorkerThreadPool.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "server/MixdownRenderer.h"
#include "tests/ui/UiHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

/** The program's worker pools, which the mixdown's file jobs need, for the scope's life. */
struct ScopedWorkerPools
{
    ScopedWorkerPools() { CreateWorkerThreadPools(); }
    ~ScopedWorkerPools() { DeleteWorkerThreadPools(); }
};

/** The song's beats 0 .. end through the server's mixdown into the library's name.wav, read back;
    empty, with a failure added, when the render does not start, end or read. */
inline juce::AudioBuffer<float> RenderSongMixdown (UiHarness& ui, SongData* song, const juce::String& name, double end)
{
    auto& server = ui.GetServer().GetServer();
    const auto target = ui.GetServer().GetLibrary().getChildFile (name + ".wav");
    juce::String refusal = "not started";
    ui.Run ([&] {
        refusal = server.GetMixdownRenderer()->StartRender (1, server.GetAudioEngine(), song, target.getFullPathName(), 0.0, end, 0,
                                                             false);
    });
    EXPECT_EQ (refusal, "");
    EXPECT_TRUE (server.GetMixdownRenderer()->WaitForEnd (20000));
    juce::AudioBuffer<float> out;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "no render at " << target.getFullPathName();
        return out;
    }
    out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&out, 0, (int) reader->lengthInSamples, 0, true, true);
    return out;
}

/** A reference fixture's song folder (the song file and its "Audio Files") copied into the
    library's "Songs" with the audio paths pointed there, so that the files count as the song's
    own, and loaded by the set as its current song; false when a step fails. */
inline bool LoadFixtureSong (UiHarness& ui, const juce::File& source, const juce::String& songFileName)
{
    auto& h = ui.GetServer();
    const auto folder = h.GetLibrary().getChildFile ("Songs").getChildFile (source.getFileName());
    const auto sourceAudio = source.getChildFile ("Audio Files"), audio = folder.getChildFile ("Audio Files");
    const auto file = folder.getChildFile (songFileName);
    if (! folder.createDirectory() || ! sourceAudio.copyDirectoryTo (audio)
        || ! file.replaceWithText (source.getChildFile (songFileName).loadFileAsString()
                                       .replace (sourceAudio.getFullPathName(), audio.getFullPathName())))
        return false;
    bool loaded = false;
    ui.Run ([&] { loaded = h.GetSet().LoadSongFile (file.getFullPathName()); });
    return loaded;
}
