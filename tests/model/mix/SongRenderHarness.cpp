/*
 * Sets up a headless server, loads a song into it, steps the device block by block and hands tests
 * the captured output, note events and thread records. Load comes first: it opens the device and
 * gathers the players that Play polls before each block and GetStreamUnderruns sums. The test
 * processors, made through factory callbacks, write to two logs shared by the whole process, which
 * GetEvents and TakeGainBlockThreads copy out. Making a TestProcessors resets those logs, so two
 * harnesses cannot keep separate results. Mixdown instead passes the song to the server's renderer
 * and waits for it.
 */
#include "tests/model/mix/SongRenderHarness.h"

#include "model/ClipPatternData.h"
#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "app/EngineGlobals.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/AudioStreamPlayer.h"
#include "engine/OfflineAudioIODevice.h"
#include "app/WorkerThreadPool.h"
#include "model/SignalChainPool.h"
#include "plugins/InternalPlugin.h"
#include "plugins/InternalPluginFactory.h"
#include "server/MixdownRenderer.h"
#include "server/Server.h"
#include "server/ServerLock.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using H = SongRenderHarness;

/** The note events of every test instrument, in fixed storage: instruments may run on the
    chain pool's threads at once. */
struct EventLog
{
    std::array<H::Event, 4096> events {};
    // Counts attempts, not stored events, so it can pass the array's size; GetEvents clamps it.
    std::atomic<int> count { 0 };
    std::atomic<int> instruments { 0 };

    // The atomic increment gives each caller its own slot, so two threads do not write the same
    // element. The 4097th event gets index 4096 and is dropped, though still counted. The count
    // rises before the slot is filled, so read the log between blocks.
    void Add (const H::Event& e)
    {
        const int i = count.fetch_add (1);
        if (i < (int) events.size())
            events[(size_t) i] = e;
    }
};

// One log for the process, because the factory callbacks pass a new instrument nothing but its
// type.
EventLog eventLog;

/** The threads the scaling processor's blocks ran on, in fixed storage. */
struct ThreadLog
{
    std::array<H::BlockThread, 8192> blocks {};
    std::atomic<int> count { 0 };

    // Must be called on the thread that processes the block, since both pointers are looked up for
    // the caller. Either can be null: the thread when JUCE did not make it, the job when no pool
    // job is running on it.
    void Add()
    {
        const int i = count.fetch_add (1);
        if (i < (int) blocks.size())
            blocks[(size_t) i] = { juce::Thread::getCurrentThread(), juce::ThreadPoolJob::getCurrentThreadPoolJob() };
    }
};

ThreadLog threadLog;

class TestBase : public InternalPlugin
{
public:
    // With inputs above 0 the processor has a stereo input and output; with 0 it has a stereo
    // output alone, as an instrument does.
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
    void PrepareInternal (double, int) override {}

private:
    const int type;
};

/** A constant level from each note-on to its note-off; the global sample of an event is the
    frames this instance processed before its block plus its offset. */
class TestInstrument : public TestBase
{
public:
    explicit TestInstrument (int t) : TestBase (t, 0), id (eventLog.instruments.fetch_add (1)) {}

    // Cuts the block at each event and fills the stretch before it with the level held so far.
    // With 512 frames, no note held and a note-on of velocity 127 at 100, frames 0 to 99 get 0 and
    // frames 100 to 511 get 0.25.
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const int n = buffer.getNumSamples();
        int from = 0;
        // Notes add up: two held at velocity 127 give 0.5. Starting the next stretch at the end of
        // this one leaves no gap and no overlap.
        auto fill = [&] (int to)
        {
            float level = 0.0f;
            for (int v : velocities)
                level += (float) v / 127.0f * H::noteLevel;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c, from), level, to - from);
            from = to;
        };
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            // An event at or past the block's end is held at n: it fills nothing more here but
            // sets the level the next block starts with.
            const int at = juce::jlimit (0, n, metadata.samplePosition);
            // The stretch's length cannot go below 0, and several events at one position fill 0
            // frames between them.
            fill (juce::jmax (from, at));
            if (message.isNoteOn())
                velocities[(size_t) message.getNoteNumber()] = message.getVelocity();
            else if (message.isNoteOff())
                velocities[(size_t) message.getNoteNumber()] = 0;
            // JUCE takes a note-on of velocity 0 as a note-off, so such an event silences the note
            // above and is logged as 0x80.
            if (message.isNoteOnOrOff())
                eventLog.Add ({ processed + at, message.isNoteOn() ? 0x90 : 0x80, message.getNoteNumber(), id });
        }
        fill (n);
        // Advanced after the events are logged, so their positions count from this block's start:
        // in the second block of 512, an event at 10 is logged at 522.
        processed += n;
    }

private:
    const int id;
    // Indexed by note number, 0 for silent, and kept between blocks so that held notes sound on.
    // The channel is not looked at: the same note on two channels shares one entry.
    std::array<int, 128> velocities {};
    juce::int64 processed = 0;
};

class DelayProcessor : public TestBase
{
public:
    explicit DelayProcessor (int t) : TestBase (t, 2) { setLatencySamples (H::latency); }

    // Each sample changes places with the one stored 300 samples earlier. Blocks longer than the
    // line work too: starting at position 0, sample 300 comes back to slot 0 and takes out sample
    // 0 of the same block.
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                std::swap (x[i], line[(size_t) c][(size_t) ((position + i) % H::latency)]);
        }
        // Moved once, after both channels, so that they read the same slots. From 0, a block of
        // 512 leaves it at 212.
        position = (position + buffer.getNumSamples()) % H::latency;
    }

private:
    // Starts as zeros, so the first 300 frames out are silent.
    std::array<std::array<float, H::latency>, 2> line {};
    int position = 0;
};

class GainProcessor : public TestBase
{
public:
    explicit GainProcessor (int t) : TestBase (t, 2) {}
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        threadLog.Add();
        buffer.applyGain (H::sendGain);
    }
};

/** Waits until the condition holds; false after 20 s. */
template <typename Condition>
bool waitFor (Condition&& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! condition())
    {
        // Checked after the condition has failed, so a condition that already holds succeeds
        // without regard to the time.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

/** The pools and the streaming thread, which the program's start-up creates before the server. */
SongRenderHarness::Services::Services()
{
    CreateWorkerThreadPools();
    CreateSignalChainPool();
    CreateAudioFileStreamThread();
}

SongRenderHarness::Services::~Services()
{
    // Taken down in the reverse of the order they were made in.
    DeleteAudioFileStreamThread();
    DeleteSignalChainPool();
    DeleteWorkerThreadPools();
}

SongRenderHarness::TestProcessors::TestProcessors()
{
    // After the server's start-up, which registers the real classes.
    RegisterInternalPluginClass (instrumentType, [] (int t) { return std::make_unique<TestInstrument> (t); });
    RegisterInternalPluginClass (delayType, [] (int t) { return std::make_unique<DelayProcessor> (t); });
    RegisterInternalPluginClass (gainType, [] (int t) { return std::make_unique<GainProcessor> (t); });
    // Clearing the counts is enough, as readers copy no entries beyond them. Instrument ids start
    // from 0 again.
    eventLog.count = 0;
    eventLog.instruments = 0;
    threadLog.count = 0;
}

SongRenderHarness::TestProcessors::~TestProcessors()
{
    for (int t : { instrumentType, delayType, gainType })
        UnregisterInternalPluginClass (t);
}

SongRenderHarness::SongRenderHarness()
    : services (std::make_unique<Services>()), harness (std::make_unique<ServerHarness>()),
      processors (std::make_unique<TestProcessors>())
{
}

SongRenderHarness::~SongRenderHarness()
{
    // A mixdown that Mixdown gave up waiting for may still be running, so it is cancelled before
    // the server goes.
    if (auto* renderer = harness->GetServer().GetMixdownRenderer())
        renderer->Cancel();
    // Left to themselves, the members would go in reverse order and processors first. Resetting
    // the server first keeps the test types registered until it is gone; the services go last.
    harness.reset();
    processors.reset();
}

bool SongRenderHarness::Load (const juce::File& source, const juce::String& songFileName)
{
    auto settings = ServerHarness::CapturingDevice (60.0);
    // Assigning the message and asking whether it is empty sets the error and returns false in one
    // statement.
    if (! harness->OpenOfflineDevice (settings))
        return (error = "the offline device did not open").isEmpty();
    // Frames captured up to here precede the song; the capture getters skip them.
    firstFrame = harness->GetOfflineDevice()->GetNumCapturedFrames();

    // The song's own folder in the library, so that its audio files count as its own.
    const auto folder = harness->GetLibrary().getChildFile ("Songs").getChildFile (source.getFileName());
    const auto sourceAudio = source.getChildFile ("Audio Files"), audio = folder.getChildFile ("Audio Files");
    // A song without an "Audio Files" folder is accepted; a folder that exists but cannot be
    // copied is an error.
    if (! folder.createDirectory() || (sourceAudio.isDirectory() && ! sourceAudio.copyDirectoryTo (audio)))
        return (error = "the song folder could not be copied").isEmpty();
    const auto text = source.getChildFile (songFileName).loadFileAsString()
                          .replace (sourceAudio.getFullPathName(), audio.getFullPathName());
    const auto file = folder.getChildFile (songFileName);
    if (! file.replaceWithText (text))
        return (error = "the song file could not be written").isEmpty();

    auto& set = harness->GetSet();
    if (! set.LoadSongFile (file.getFullPathName()))
        return (error = "the set did not load the song: " + set.GetLastError()).isEmpty();

    {
        // Held while the players are gathered and released before the wait below, so that the wait
        // does not keep others from the lock.
        const ScopedServerLock sl;
        song = set.GetSong (-1);
        if (song == nullptr)
            return (error = "no current song").isEmpty();
        // Drops the pointers of a song loaded earlier. The harness does not own the players.
        players.clear();
        for (int t = 0; t < song->GetCount(); ++t)
            if (auto* track = song->GetTrack (t))
            {
                for (int p = 0; p < track->GetCount(); ++p)
                    if (auto* pattern = track->GetTimelinePattern (p); pattern != nullptr && pattern->GetAudioPlayer() != nullptr)
                        players.push_back (pattern->GetAudioPlayer());
                for (int s = 0; s < track->GetClipSlotCount(); ++s)
                    if (auto* clip = track->GetClipPattern (s); clip != nullptr && clip->GetAudioPlayer() != nullptr)
                        players.push_back (clip->GetAudioPlayer());
            }
    }
    // A song without audio players passes at once.
    if (! waitFor ([this] { return std::all_of (players.begin(), players.end(), [] (BaseAudioPlayer* p) { return p->IsReady(); }); }))
        return (error = "the audio players did not load").isEmpty();
    return true;
}

bool SongRenderHarness::Play (int numBlocks)
{
    if (song == nullptr)
        return false;
    {
        const ScopedServerLock sl;
        song->Play (false);
    }
    for (int b = 0; b < numBlocks; ++b)
    {
        // Players of other kinds than AudioStreamPlayer do not hold a block back. The time limit
        // starts anew for each block.
        const bool caughtUp = waitFor ([this] {
            return std::none_of (players.begin(), players.end(), [] (BaseAudioPlayer* p) {
                auto* stream = dynamic_cast<AudioStreamPlayer*> (p);
                return stream != nullptr && stream->NeedsRefill();
            });
        });
        if (! caughtUp)
            return (error = "a stream did not catch up before block " + juce::String (b)).isEmpty();
        if (harness->RunBlocks (1) != 1)
            return (error = "block " + juce::String (b) + " did not run").isEmpty();
    }
    return true;
}

int SongRenderHarness::GetNumCapturedFrames() const
{
    auto* device = harness->GetOfflineDevice();
    return device != nullptr ? device->GetNumCapturedFrames() - firstFrame : 0;
}

const float* SongRenderHarness::GetCapturedOutput (int channel) const
{
    auto* device = harness->GetOfflineDevice();
    auto* data = device != nullptr ? device->GetCapturedOutput (channel) : nullptr;
    return data != nullptr ? data + firstFrame : nullptr;
}

// In the order the events were added, which need not be sample order when instruments run on
// several threads.
std::vector<SongRenderHarness::Event> SongRenderHarness::GetEvents() const
{
    const int n = juce::jmin (eventLog.count.load(), (int) eventLog.events.size());
    return { eventLog.events.begin(), eventLog.events.begin() + n };
}

int SongRenderHarness::GetStreamUnderruns() const
{
    int total = 0;
    for (auto* p : players)
        if (auto* stream = dynamic_cast<AudioStreamPlayer*> (p))
            total += stream->GetUnderrunCount();
    return total;
}

bool SongRenderHarness::WriteCapture (const juce::File& file) const
{
    const float* channels[] { GetCapturedOutput (0), GetCapturedOutput (1) };
    if (channels[0] == nullptr || channels[1] == nullptr)
        return false;
    // JUCE opens an existing file for appending, so an old capture has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), GetEngineSampleRate(), 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it has been made; without this release both would delete it.
    stream.release();
    return writer->writeFromFloatArrays (channels, 2, GetNumCapturedFrames());
}

bool SongRenderHarness::WriteEvents (const juce::File& file) const
{
    juce::StringArray lines;
    // The status is written in decimal: a note-on of note 60 at sample 22050 from the first
    // instrument gives "22050 144 60 0".
    for (const auto& e : GetEvents())
        lines.add (juce::String (e.sample) + " " + juce::String (e.status) + " " + juce::String (e.note) + " " + juce::String (e.instrument));
    return file.replaceWithText (lines.joinIntoString ("\n") + "\n");
}

juce::String SongRenderHarness::Mixdown (int mode, const juce::File& target, double startBeat, double endBeat)
{
    auto& server = harness->GetServer();
    auto* renderer = server.GetMixdownRenderer();
    if (renderer == nullptr || song == nullptr)
        return "no renderer or no song";
    const auto refused = renderer->StartRender (mode, server.GetAudioEngine(), song, target.getFullPathName(), startBeat,
                                                endBeat, 0, false);
    if (refused.isNotEmpty())
        return refused;
    // Waits up to ten minutes. Running out of time does not stop the render; the destructor
    // cancels it.
    if (! renderer->WaitForEnd (600000))
        return "the mixdown did not end";
    return renderer->GetLastError();
}

std::vector<SongRenderHarness::BlockThread> SongRenderHarness::TakeGainBlockThreads()
{
    // Reads and clears the count in one step, so the next call starts afresh. Call it between
    // blocks, since a block running now would write over the entries being copied.
    const int n = juce::jmin (threadLog.count.exchange (0), (int) threadLog.blocks.size());
    return { threadLog.blocks.begin(), threadLog.blocks.begin() + n };
}

SongRenderHarness::ScriptResult SongRenderHarness::RunScript (const juce::StringArray& command, int timeoutMs)
{
    ScriptResult result;
    juce::ChildProcess process;
    if (! process.start (command))
        return result;
    // Read before the wait, because a child that fills its output pipe stops until somebody
    // empties it.
    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
        result.exitCode = (int) process.getExitCode();
    return result;
}
