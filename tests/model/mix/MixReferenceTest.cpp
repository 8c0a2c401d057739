// The fixture song rendered through the real block path (its file loaded by the set, the server's
// engine on the stepped offline device, every block through SetData::ProcessBlock), the master
// output captured and compared with the mix that mix_reference.py computes from the fixture alone.

#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/AudioStreamPlayer.h"
#include "engine/OfflineAudioIODevice.h"
#include "plugins/InternalPlugin.h"
#include "plugins/InternalPluginFactory.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// The built-in types the fixture names for its processors, replaced here by test processors.
constexpr int instrumentType = 13, delayType = 3, gainType = 9;
constexpr int latency = 300;
constexpr float noteLevel = 0.25f, sendGain = 0.5f;
constexpr int numBlocks = 1379;   // 32 beats at 120 bpm in blocks of 512

juce::File fixtureFolder()
{
    return juce::File (TINDERBOLT_MIX_FIXTURE);
}

/** The log of MIDI events reaching the instrument slots, kept in fixed storage. */
struct EventLog
{
    struct Event
    {
        juce::int64 sample;
        int status, note, track;
    };
    std::array<Event, 1024> events {};
    std::atomic<int> count { 0 };

    void Add (const Event& e)
    {
        const int i = count.load();
        if (i < (int) events.size())
        {
            events[(size_t) i] = e;
            count.store (i + 1);
        }
    }
};

EventLog eventLog;

/** Plain test processors: no parameters, no state. */
class TestBase : public InternalPlugin
{
public:
    TestBase (int t, int inputs)
        : InternalPlugin (inputs > 0 ? BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                         .withOutput ("Out", juce::AudioChannelSet::stereo())
                                     : BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())),
          type (t)
    {
    }

    int GetPluginType() const override { return type; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

private:
    const int type;
};

/** A constant level from each note-on to its note-off: velocity / 127 x noteLevel per held note.
    Logs each event at its global sample (the frames this instance processed before the block). */
class TestInstrument : public TestBase
{
public:
    explicit TestInstrument (int t) : TestBase (t, 0), id (nextId++) {}

    void PrepareInternal (double, int) override {}

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const int n = buffer.getNumSamples();
        int from = 0;
        auto fill = [&] (int to)
        {
            float level = 0.0f;
            for (int v : velocities)
                level += (float) v / 127.0f * noteLevel;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c, from), level, to - from);
            from = to;
        };
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            const int at = juce::jlimit (0, n, metadata.samplePosition);
            fill (juce::jmax (from, at));
            if (message.isNoteOn())
                velocities[(size_t) message.getNoteNumber()] = message.getVelocity();
            else if (message.isNoteOff())
                velocities[(size_t) message.getNoteNumber()] = 0;
            if (message.isNoteOnOrOff())
                eventLog.Add ({ processed + at, message.isNoteOn() ? 0x90 : 0x80, message.getNoteNumber(), id });
        }
        fill (n);
        processed += n;
    }

    static inline int nextId = 0;

private:
    const int id;
    std::array<int, 128> velocities {};
    juce::int64 processed = 0;
};

/** Delays both channels by the latency it reports. */
class DelayProcessor : public TestBase
{
public:
    explicit DelayProcessor (int t) : TestBase (t, 2) { setLatencySamples (latency); }

    void PrepareInternal (double, int) override {}

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                std::swap (x[i], line[(size_t) c][(size_t) ((position + i) % latency)]);
        }
        position = (position + buffer.getNumSamples()) % latency;
    }

private:
    std::array<std::array<float, latency>, 2> line {};
    int position = 0;
};

class GainProcessor : public TestBase
{
public:
    explicit GainProcessor (int t) : TestBase (t, 2) {}
    void PrepareInternal (double, int) override {}
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (sendGain); }
};

struct ScopedTypes
{
    ScopedTypes()
    {
        RegisterInternalPluginClass (instrumentType, [] (int t) { return std::make_unique<TestInstrument> (t); });
        RegisterInternalPluginClass (delayType, [] (int t) { return std::make_unique<DelayProcessor> (t); });
        RegisterInternalPluginClass (gainType, [] (int t) { return std::make_unique<GainProcessor> (t); });
    }
    ~ScopedTypes()
    {
        for (int t : { instrumentType, delayType, gainType })
            UnregisterInternalPluginClass (t);
    }
};

/** The streaming thread, which the program's start-up creates. */
struct ScopedStreamThread
{
    ScopedStreamThread() { CreateAudioFileStreamThread(); }
    ~ScopedStreamThread() { DeleteAudioFileStreamThread(); }
};

SongData* currentSong (SetData& set)
{
    return set.GetSong (set.GetSelectedChildIndex());
}

std::vector<BaseAudioPlayer*> players (SongData& song)
{
    std::vector<BaseAudioPlayer*> out;
    for (int t = 0; t < song.GetCount(); ++t)
        if (auto* track = song.GetTrack (t))
            for (int p = 0; p < track->GetCount(); ++p)
                if (auto* player = track->GetTimelinePattern (p)->GetAudioPlayer())
                    out.push_back (player);
    return out;
}

/** Waits until the condition holds; false after 20 s. */
template <typename Condition>
bool waitFor (Condition&& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool writeFloatWav (const juce::File& file, const float* left, const float* right, int frames)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const float* channels[] { left, right };
    return writer->writeFromFloatArrays (channels, 2, frames);
}
} // namespace

TEST (MixReference, TheMasterOutputMatchesTheMixComputedFromTheFixture)
{
    ASSERT_TRUE (fixtureFolder().getChildFile ("Mix/Mix.song").existsAsFile()) << "the fixture script runs first";
    ScopedStreamThread streams;
    ServerHarness harness;
    ScopedTypes types;   // after the server's start-up, which registers the real classes

    // The song's own folder in the library, so that its audio files count as its own.
    const auto folder = harness.GetLibrary().getChildFile ("Songs/Mix");
    ASSERT_TRUE (folder.createDirectory());
    auto songText = fixtureFolder().getChildFile ("Mix/Mix.song").loadFileAsString();
    songText = songText.replace (fixtureFolder().getChildFile ("Mix/Audio Files").getFullPathName(),
                                 folder.getChildFile ("Audio Files").getFullPathName());
    ASSERT_TRUE (folder.getChildFile ("Mix.song").replaceWithText (songText));
    ASSERT_TRUE (fixtureFolder().getChildFile ("Mix/Audio Files").copyDirectoryTo (folder.getChildFile ("Audio Files")));

    auto settings = ServerHarness::SteppedDevice();
    settings.capture = OfflineDeviceSettings::Capture::memory;
    settings.captureSeconds = 20.0;
    ASSERT_TRUE (harness.OpenOfflineDevice (settings));
    ASSERT_EQ (GetEngineSampleRate(), 44100.0);
    ASSERT_EQ (GetEngineBlockSize(), 512);

    auto& set = harness.GetSet();
    ASSERT_TRUE (set.LoadSongFile (folder.getChildFile ("Mix.song").getFullPathName())) << set.GetLastError();

    SongData* song = nullptr;
    std::vector<BaseAudioPlayer*> audio;
    {
        const ScopedServerLock sl;
        song = currentSong (set);
        ASSERT_NE (song, nullptr);
        ASSERT_EQ (song->GetCount(), 7);
        audio = players (*song);
        ASSERT_EQ (audio.size(), 3u) << "every audio pattern has its player";
        // Compensation does not line the racks up yet, so the delaying rack is simply late.
        EXPECT_EQ (song->GetTrack (0)->GetOutputRack()->GetLatencySamples(), latency);
    }
    ASSERT_TRUE (waitFor ([&] { return std::all_of (audio.begin(), audio.end(), [] (auto* p) { return p->IsReady(); }); }))
        << "the players load";
    {
        const ScopedServerLock sl;
        song->Play (false);
    }

    auto* device = harness.GetOfflineDevice();
    ASSERT_NE (device, nullptr);
    const auto before = device->GetNumCapturedFrames();
    eventLog.count = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        // The disk keeps up: each block waits for the streams' refills, as a device's pace allows.
        ASSERT_TRUE (waitFor ([&] {
            return std::none_of (audio.begin(), audio.end(), [] (BaseAudioPlayer* p) {
                auto* stream = dynamic_cast<AudioStreamPlayer*> (p);
                return stream != nullptr && stream->NeedsRefill();
            });
        })) << "block " << b;
        ASSERT_EQ (harness.RunBlocks (1), 1);
    }
    for (auto* p : audio)
    {
        auto* stream = dynamic_cast<AudioStreamPlayer*> (p);
        EXPECT_TRUE (stream == nullptr || stream->GetUnderrunCount() == 0) << "the stream never ran dry";
    }

    const int frames = device->GetNumCapturedFrames() - before;
    ASSERT_EQ (frames, numBlocks * 512);
    const auto capture = fixtureFolder().getChildFile ("capture.wav");
    ASSERT_TRUE (writeFloatWav (capture, device->GetCapturedOutput (0) + before, device->GetCapturedOutput (1) + before, frames));

    // The notes that reached the instruments, for the script.
    juce::StringArray lines;
    for (int i = 0; i < eventLog.count.load(); ++i)
    {
        const auto& e = eventLog.events[(size_t) i];
        lines.add (juce::String (e.sample) + " " + juce::String (e.status) + " " + juce::String (e.note) + " " + juce::String (e.track));
    }
    ASSERT_TRUE (fixtureFolder().getChildFile ("events.txt").replaceWithText (lines.joinIntoString ("\n") + "\n"));

    juce::ChildProcess python;
    ASSERT_TRUE (python.start (juce::StringArray { TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_MIX_SCRIPT,
                                                   fixtureFolder().getFullPathName(), capture.getFullPathName() }));
    const auto output = python.readAllProcessOutput();
    python.waitForProcessToFinish (120000);
    EXPECT_EQ (python.getExitCode(), 0u) << output;
    std::cout << output;
}
