#pragma once

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "engine/BaseAudioPlayer.h"
#include "engine/EngineHost.h"
#include "engine/WavMemoryLoader.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

/** The player services as start-up makes them (worker pools, streaming thread, recording pool
    and recorder thread), a temporary library, the engine host seam and the engine rate. */
class PlayerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetOptions().SetDefaults();
        GetOptions().CreateLibraryFolders ((temp / "Library").getFullPathName());
        SetEngineSampleRate (44100.0);
        SetEngineBlockSize (512);
        SetEngineHost (&host);
        CreateWorkerThreadPools();
        CreateAudioFileStreamThread();
        CreateAudioStreamRecorderThreadPool();
        CreateAudioMemoryRecordingPool();
    }

    void TearDown() override
    {
        DeleteAudioMemoryRecordingPool();
        DeleteAudioStreamRecorderThreadPool();
        DeleteAudioFileStreamThread();
        DeleteWorkerThreadPools();
        WavMemoryLoader::ReleaseSharedBuffers();
        SetEngineHost (nullptr);
        GetOptions().SetDefaults();
    }

    /** Writes a WAV file of the samples (channels x frames) at the rate and bit depth (32 is
        float). */
    static void WriteWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate = 44100.0,
                          int bits = 32)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate,
                                                                              (unsigned int) samples.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    /** Frames of a signal where every frame differs from its neighbours, so an offset by one
        shows: channel c, frame i. Exactly representable in 16 bits. */
    static float Signal (int channel, juce::int64 frame)
    {
        const auto v = (int) ((frame * 7919 + channel * 4099) % 65521) - 32760;
        return (float) v / 32768.0f;
    }

    static juce::AudioBuffer<float> MakeSignal (int channels, int frames)
    {
        juce::AudioBuffer<float> b (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                b.setSample (c, i, Signal (c, i));
        return b;
    }

    /** Runs f on a thread that counts as the audio thread. */
    static void OnAudioThread (const std::function<void()>& f);

    /** Waits until a streaming player holds valid audio and has no refill pending. */
    static bool WaitUntilFilled (BaseAudioPlayer& player, int timeoutMs = 5000);

    TempFolder temp;
    ScopedSettingsStore store;
    EngineHost host;
};
