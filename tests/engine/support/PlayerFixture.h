#pragma once

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioStreamPlayer.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "engine/BaseAudioPlayer.h"
#include "tests/engine/support/TestEngineHost.h"
#include "engine/WavMemoryLoader.h"
#include "app/AudioFormats.h"
#include "platform/Threading.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** A disk that can stall: files named "*.slow" are WAV files whose reads wait while the gate is
    closed. Registered once with the program's format manager. */
class SlowDisk
{
public:
    static SlowDisk& Get()
    {
        static SlowDisk disk;
        return disk;
    }

    void Close()
    {
        const std::lock_guard<std::mutex> l (mutex);
        open = false;
    }

    void Open()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            open = true;
        }
        changed.notify_all();
    }

    /** Reads that found the gate closed and are waiting now. */
    int GetWaitingReads() const noexcept { return waiting.load(); }

    void WaitIfClosed()
    {
        std::unique_lock<std::mutex> l (mutex);
        if (open)
            return;
        ++waiting;
        changed.wait (l, [this] { return open; });
        --waiting;
    }

private:
    class Reader : public juce::AudioFormatReader
    {
    public:
        explicit Reader (juce::AudioFormatReader* inner) : juce::AudioFormatReader (nullptr, "Slow WAV"), wav (inner)
        {
            sampleRate = wav->sampleRate;
            bitsPerSample = wav->bitsPerSample;
            lengthInSamples = wav->lengthInSamples;
            numChannels = wav->numChannels;
            usesFloatingPointData = wav->usesFloatingPointData;
        }

        bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int num) override
        {
            SlowDisk::Get().WaitIfClosed();
            return wav->readSamples (dest, numDest, startOffset, start, num);
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> wav;
    };

    class Format : public juce::AudioFormat
    {
    public:
        Format() : juce::AudioFormat ("Slow WAV", ".slow") {}
        juce::Array<int> getPossibleSampleRates() override { return { 44100, 48000 }; }
        juce::Array<int> getPossibleBitDepths() override { return { 16, 32 }; }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }
        juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStream) override
        {
            juce::WavAudioFormat wav;
            auto* inner = wav.createReaderFor (in, deleteStream);
            return inner != nullptr ? new Reader (inner) : nullptr;
        }
        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                  const juce::StringPairArray&, int) override
        {
            return nullptr;
        }
    };

    SlowDisk() { GetAudioFormatManager().registerFormat (new Format(), false); }

    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    std::atomic<int> waiting { 0 };
};

/** The player services as start-up makes them (worker pools, streaming thread, recording pool
    and recorder thread), a temporary library, the test engine host and the engine rate. */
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

    /** The whole file as its reader gives it. */
    static juce::AudioBuffer<float> ReadWhole (const juce::File& file)
    {
        auto reader = CreateAudioFileReader (file);
        juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    /** n frames of the player into a stereo buffer of that size. */
    static void Render (BaseAudioPlayer& player, juce::AudioBuffer<float>& out, int n)
    {
        out.setSize (2, n, false, false, true);
        player.ApplyGain ({ &out, 0, n });
    }

    /** Runs f on a thread that counts as the audio thread. */
    static void OnAudioThread (const std::function<void()>& f)
    {
        std::thread t ([&] {
            const ScopedAudioThreadMarker audioThread;
            f();
        });
        t.join();
    }

    /** Waits until a streaming player holds valid audio and has no refill pending. */
    static bool WaitUntilFilled (AudioStreamPlayer& player, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (player.NeedsRefill())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            player.WaitForFill (5);
        }
        return true;
    }

    TempFolder temp;
    ScopedSettingsStore store;
    TestEngineHost host;
};
