/*
 * Tests build a song twice: as model objects that the server plays, and as TrackModel values from
 * which Expected computes the samples. A Rig has to exist first, since it starts the pools, the
 * streaming thread and the harness; AddInstrument and AddAudio then copy a TrackModel's notes,
 * gain and pan into the song. Render blocks until the renderer has ended, after which ReadWav
 * fetches the file and SameAudio compares it with the computation. Both sides use the same tempo
 * and rate, so a song set to another tempo would no longer match.
 */
#pragma once

// A headless server with the offline device, worker pools and streaming thread, small songs
// built through the model, and the test's own computation of what they must render.

#include "app/EngineGlobals.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioFileStreamThread.h"
#include "engine/AudioInterfaceProcessor.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "plugins/InternalPlugin.h"
#include "plugins/PluginInstanceHolder.h"
#include "server/MixdownRenderer.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace MixdownTest
{
// One beat lasts half a second here, which is 22050 frames.
constexpr double rate = 44100.0, tempo = 120.0;
// The tests round tail lengths to this size, so they hold only while the render advances in blocks
// of the same length.
constexpr int blockSize = 512;

// Note edges and audio starts in the computation go through this one conversion: beat 0.5 gives
// 11025, beat 2 gives 44100.
inline juce::int64 Frame (double beat) { return BeatsToSamples (beat, tempo, rate); }

/** A test instrument: a constant level on both channels from note-on to note-off (at the
    events' own samples), optionally delayed by a latency it reports, plus a drone level that
    the tests switch from the render's block hook. */
class LevelSynth : public InternalPlugin
{
public:
    LevelSynth (float levelToPlay, int delayFrames)
        : InternalPlugin (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())), level (levelToPlay),
          delay (delayFrames)
    {
        // The ring is exactly as long as the delay, so a sample comes back after that many frames.
        // A delay of 0 still gets one slot, though the ring is then not used.
        for (auto& h : history)
            h.assign ((size_t) juce::jmax (1, delay), 0.0f);
        // Must be the same figure that the ring delays by, or compensation would shift the track
        // against the others.
        setLatencySamples (delay);
    }

    int GetPluginType() const override { return 29; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    // Nothing depends on the rate or the block size: the ring is sized in frames by the
    // constructor. Held notes and ring contents therefore survive a new prepare.
    void PrepareInternal (double, int) override {}

    // Writes the block in stretches between events. An event first fills up to its own sample with
    // the value in force before it, and only then changes the held count. A note-on at sample 100
    // of 512 leaves 0 to 99 at the old value and gives 100 to 511 the new one. The buffer is
    // overwritten, so no input passes through.
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const int n = buffer.getNumSamples();
        int position = 0;
        auto fill = [&] (int to) {
            // Overlapping notes do not add up: two held notes still give one level, just as
            // TrackModel::Sample assigns the level instead of summing it.
            const float v = (held > 0 ? level : 0.0f) + drone.load();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = position; i < to; ++i)
                    buffer.setSample (c, i, v);
            position = to;
        };
        for (const auto metadata : midi)
        {
            // Keeps the stretch inside the block and stops it from running backwards, whatever
            // position the event carries.
            fill (juce::jlimit (position, n, metadata.samplePosition));
            const auto m = metadata.getMessage();
            // Under JUCE's defaults a note-on with velocity 0 counts as a note-off and takes the
            // second branch. The count stops at 0, so a stray note-off cannot swallow the next
            // note.
            if (m.isNoteOn())
                ++held;
            else if (m.isNoteOff())
                held = juce::jmax (0, held - 1);
            else if (m.isAllNotesOff() || m.isAllSoundOff())
                held = 0;
        }
        // Carries the last state to the end of the block; with no events this writes the whole
        // block.
        fill (n);

        if (delay > 0)
            for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
            {
                auto& h = history[(size_t) c];
                for (int i = 0; i < n; ++i)
                {
                    const float x = buffer.getSample (c, i);
                    // Read before write: the slot at the cursor holds the sample stored one full
                    // turn ago. With a delay of 300 the first 300 output frames are zeros and
                    // input frame 0 leaves at frame 300. The cursor lives on between blocks, so
                    // the delay runs across their borders.
                    buffer.setSample (c, i, h[(size_t) cursor[(size_t) c]]);
                    h[(size_t) cursor[(size_t) c]] = x;
                    cursor[(size_t) c] = (cursor[(size_t) c] + 1) % delay;
                }
            }
    }

    const float level;
    const int delay;
    // Written from outside the class and read once per stretch, hence atomic.
    std::atomic<float> drone { 0.0f };

private:
    // Kept from block to block, so that a note can last longer than one block.
    int held = 0;
    std::array<std::vector<float>, 2> history;
    std::array<int, 2> cursor {};
};

// In song beats, with the end excluded: 0.5 to 1.5 sounds in frames 11025 to 33074.
struct Note
{
    double start, end;
};

/** The test's own model of one track: what its rack puts out at each frame of the song. */
struct TrackModel
{
    juce::String name;
    float level = 0.0f;           // instrument level, or 0 for an audio track
    std::vector<Note> notes;
    // Not owned, so the buffer has to outlive the model. When it is set, the level and notes are
    // ignored.
    const juce::AudioBuffer<float>* audio = nullptr;   // the file as written
    double audioStart = 0.0;
    double gain = 1.0, pan = 0.0;

    // Takes a frame counted from the start of the song. With unityRack it computes as if the gain
    // were 1 and the pan centred, without touching the model.
    float Sample (int channel, juce::int64 n, bool unityRack = false) const
    {
        const double g = unityRack ? 1.0 : gain;
        const double p = unityRack ? 0.0 : pan;
        // The side that the pan turns away from drops linearly and the other stays full: pan 0.5
        // gives left 0.5 and right 1, pan -0.25 gives left 1 and right 0.75.
        const double volume = channel == 0 ? (p > 0.0 ? 1.0 - p : 1.0) : (p < 0.0 ? 1.0 + p : 1.0);
        double x = 0.0;
        if (audio != nullptr)
        {
            // Turns a song frame into a frame of the file; outside the file the track is silent.
            // With a start at beat 2, song frame 44100 is file frame 0.
            const auto i = n - Frame (audioStart);
            const int frames = audio->getNumSamples();
            if (i >= 0 && i < frames)
            {
                // The memory player's load fades: floor(rate / 512) frames at each end.
                const int fade = (int) (rate / 512.0);
                // The fade is 86 frames long and its two ends are not mirror images: the rise
                // starts at exactly 0 and reaches 85/86, while the fall starts at 1 and leaves
                // 1/86 on the last frame.
                double f = 1.0;
                if (i < fade)
                    f = (double) (float) ((float) i * (1.0f / (float) fade));
                else if (i >= frames - fade)
                    f = 1.0 - (double) (i - (frames - fade)) / fade;
                x = audio->getSample (channel, (int) i) * f;
            }
        }
        else
            for (const auto& note : notes)
                if (n >= Frame (note.start) && n < Frame (note.end))
                    x = level;
        return (float) (x * g * volume);
    }
};

// Data that the WAV reader does not accept gives an empty buffer, which SameAudio reports as 0
// channels; the two optional results then stay as they were.
inline juce::AudioBuffer<float> ReadWav (const juce::File& file, double* fileRate = nullptr, int* bits = nullptr)
{
    juce::WavAudioFormat wav;
    // The released stream belongs to the reader, and the flag has it deleted when opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    if (fileRate != nullptr)
        *fileRate = reader->sampleRate;
    if (bits != nullptr)
        *bits = (int) reader->bitsPerSample;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

inline void WriteWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double fileRate = rate, int bits = 24)
{
    file.getParentDirectory().createDirectory();
    // JUCE opens an existing file at its end, so old content has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), fileRate, (unsigned) buffer.getNumChannels(), bits, {}, 0));
    // A failed assertion returns from this function only; the calling test goes on.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** Frames [0, count) of the mix of the tracks, as the file must hold it. */
inline juce::AudioBuffer<float> Expected (const std::vector<const TrackModel*>& tracks, juce::int64 count, bool unityRack = false)
{
    // The mix is a plain sum without a master gain. Latency is left out on purpose: a compensated
    // track must appear at its notes' own frames.
    juce::AudioBuffer<float> out (2, (int) count);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < (int) count; ++n)
        {
            float x = 0.0f;
            for (auto* t : tracks)
                x += t->Sample (c, n, unityRack);
            out.setSample (c, n, x);
        }
    return out;
}

// Expects a two-channel computation. Silence has to be exact: where 0 is expected, even a
// deviation below the tolerance fails. Elsewhere the default of 1e-6 leaves room for the 24-bit
// step of about 1.2e-7. The first difference ends the comparison.
inline ::testing::AssertionResult SameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                                             double tolerance = 1e-6)
{
    if (actual.getNumChannels() != 2)
        return ::testing::AssertionFailure() << actual.getNumChannels() << " channels";
    if (actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure() << actual.getNumSamples() << " frames instead of " << expected.getNumSamples();
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < actual.getNumSamples(); ++n)
        {
            const float a = actual.getSample (c, n), e = expected.getSample (c, n);
            if ((e == 0.0f && a != 0.0f) || std::abs (a - e) > tolerance)
                return ::testing::AssertionFailure() << "channel " << c << " frame " << n << ": " << a << " instead of " << e;
        }
    return ::testing::AssertionSuccess();
}

/** Caps the size a file of this process may grow to while it lives: a write past it fails as
    on a full disk (the signal such a write raises is ignored meanwhile). */
struct DiskLimit
{
    explicit DiskLimit (rlim_t bytes)
    {
        // Comes before the limit is lowered, because by default this signal ends the process.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        if (getrlimit (RLIMIT_FSIZE, &previous) == 0)
        {
            // Only the soft limit changes. The hard one stays, so the destructor may raise the
            // soft limit again without special rights.
            rlimit limit = previous;
            limit.rlim_cur = bytes;
            set = setrlimit (RLIMIT_FSIZE, &limit) == 0;
        }
    }
    ~DiskLimit()
    {
        // The limit goes back before the signal handler does; in the other order, a write in
        // between could still end the process.
        if (set)
            setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    bool set = false;
    void (*previousHandler) (int) = nullptr;
};

/** The global pools and the streaming thread as the program starts them, then the server. */
class Rig
{
public:
    Rig()
    {
        // These options are shared by the whole process, so they are set before the pools and the
        // server start, whatever was in them before.
        GetOptions().maximize_thread_use = false;
        GetOptions().use_delay_compensation = true;
        CreateWorkerThreadPools();
        CreateAudioFileStreamThread();
        harness = std::make_unique<ServerHarness>();
        opened = harness->OpenOfflineDevice (ServerHarness::SteppedDevice());
    }

    ~Rig()
    {
        // A running render uses the server's song and engine, so it ends first. The rest goes in
        // reverse order of construction.
        renderer().Cancel();
        harness.reset();
        DeleteAudioFileStreamThread();
        DeleteWorkerThreadPools();
    }

    Server& server() const { return harness->GetServer(); }
    MixdownRenderer& renderer() const { return *harness->GetServer().GetMixdownRenderer(); }
    juce::File Library() const { return harness->GetLibrary(); }

    SongData* NewSong (const juce::String& name)
    {
        // The engine holds this lock during a block, so holding it here keeps a half-built song
        // from being played.
        const ServerLock::ScopedLockType sl (server().GetServerLock());
        auto* song = new SongData();
        song->SetName (name, true);
        song->ShowTimelineView();
        song->SetBpm (tempo);
        song->SetLoop (false);
        harness->GetSet().InsertSong (song, -1);
        harness->GetSet().SetCurrentSong (song);
        return song;
    }

    TrackData* AddInstrument (SongData* song, TrackModel& model, int delay = 0, LevelSynth** synth = nullptr)
    {
        const ServerLock::ScopedLockType sl (server().GetServerLock());
        auto* track = song->AddNewTrack (1, {});
        track->SetName (model.name, true);
        auto* rack = track->GetOutputRack();
        // The processor goes into chain 0, so that chain has to exist first.
        if (rack->GetSignalChain (0) == nullptr)
            rack->AddSignalChain (new SignalChainData (1), -1);
        StreamProcessorData::Ptr slot = new StreamProcessorData (3);
        rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
        auto processor = std::make_unique<LevelSynth> (model.level, delay);
        // Taken before the processor moves into the holder. From then on the pointer is only
        // borrowed and is valid as long as the slot keeps its plugin.
        auto* raw = processor.get();
        raw->setPlayHead (&slot->GetPlayHead());
        raw->NumberParameters();
        slot->AttachPlugin (new PluginInstanceHolder (std::move (processor), {}));
        slot->SetReady (true);
        // Expected knows nothing of latency, so a delayed synth has to be compensated to match it.
        if (delay > 0)
            slot->SetDelayCompensation (1);
        if (synth != nullptr)
            *synth = raw;
        rack->SetGain (model.gain);
        rack->SetPan (model.pan);

        PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
        pattern->MoveTo (0.0, true);
        // The pattern covers beats 0 to 8 and starts at 0, so note beats are song beats and have
        // to lie in that range.
        pattern->SetEndBeat (8.0);
        track->AddPattern (pattern.get());
        for (const auto& n : model.notes)
            pattern->AddNote (60, n.start, n.end);
        return track;
    }

    TrackData* AddAudio (SongData* song, TrackModel& model, const juce::File& file)
    {
        TrackData* track = nullptr;
        PatternData::Ptr pattern;
        {
            // Covers the building only and ends before the wait below, so the loading is not held
            // up by this lock.
            const ServerLock::ScopedLockType sl (server().GetServerLock());
            track = song->AddNewTrack (3, {});
            track->SetName (model.name, true);
            pattern = new PatternData (track->GetPatternKind());
            // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
            EXPECT_TRUE (pattern->AttachAudioFile (file.getFullPathName(), tempo, false, true, tempo, 1.0, true, {}));
            // Played once: no seam crossfade at its end.
            pattern->SetLoop (false);
            pattern->MoveTo (model.audioStart, true);
            track->AddPattern (pattern.get());
            track->GetOutputRack()->SetGain (model.gain);
            track->GetOutputRack()->SetPan (model.pan);
        }
        WaitForPlayer (*pattern);
        return track;
    }

    static void WaitForPlayer (PatternData& pattern)
    {
        // Looks up to 1000 times, 10 ms apart, so for about ten seconds. A timeout records a
        // failure but still returns to the caller.
        for (int i = 0; i < 1000; ++i)
        {
            if (auto* p = pattern.GetAudioPlayer(); p != nullptr && p->IsReady() && p->HasAudio())
                return;
            juce::Thread::sleep (10);
        }
        ADD_FAILURE() << "the audio file did not load";
    }

    /** Starts a render and waits for its end; the renderer's refusal, or empty. */
    juce::String Render (int mode, SongData* song, const juce::String& path, double start, double end, bool tail)
    {
        // A refusal comes back at once, with nothing to wait for. An empty result means only that
        // the render was started: errors met while it runs are found in GetLastError.
        const auto refused = renderer().StartRender (mode, server().GetAudioEngine(), song, path, start, end, 0, tail);
        if (refused.isEmpty())
            EXPECT_TRUE (renderer().WaitForEnd (120000));
        return refused;
    }

    // A pointer, so that the constructor can create it after the pools and the destructor can drop
    // it before them.
    std::unique_ptr<ServerHarness> harness;
    // The constructor cannot return a failure, so the tests assert this before they do anything
    // else.
    bool opened = false;
};

/** A stereo sine file of four beats at 120 bpm: left 0.5 sin, right 0.25 sin at 441 Hz. */
inline juce::AudioBuffer<float> SineFile (const juce::File& file, int frames = 88200)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int n = 0; n < frames; ++n)
    {
        // One cycle is exactly 100 frames, so frame 25 holds the peaks, 0.5 left and 0.25 right.
        // The unequal levels make swapped channels visible.
        const auto s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * n / rate);
        buffer.setSample (0, n, 0.5f * s);
        buffer.setSample (1, n, 0.25f * s);
    }
    // Stored as 32-bit floats, so the player reads back exactly these values.
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 32, {}, 0));
    // The WAV header gets its final length when the writer is destroyed on return, so the file can
    // be attached only after this function has ended.
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return buffer;
}
} // namespace MixdownTest
