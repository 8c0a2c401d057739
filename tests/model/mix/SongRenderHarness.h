#pragma once

#include "tests/common/ServerHarness.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class BaseAudioPlayer;
class SongData;

/** Renders a song file as the program plays it, headless: the server on a stepped offline device
    (its AudioInterfaceProcessor), the song loaded by the set from its own folder in the library,
    every block through the set's block step, the master output captured. The built-in types
    instrumentType, delayType and gainType are replaced by test processors while it lives:
    an instrument that holds velocity / 127 x noteLevel per sounding note and logs each note
    event it receives at its global sample, a processor that delays by (and reports) latency
    samples, and one that scales by sendGain and notes the thread and pool job of each of its
    blocks. The harness starts the worker pools, the "SignalChain Pool" and the streaming
    thread as the program's start-up does. Test thread only. */
class SongRenderHarness
{
public:
    static constexpr int instrumentType = 13, delayType = 3, gainType = 9;
    static constexpr int latency = 300;
    static constexpr float noteLevel = 0.25f, sendGain = 0.5f;

    struct Event
    {
        juce::int64 sample;
        int status;   // 0x90 note-on, 0x80 note-off
        int note;
        int instrument;   // in the order the instruments were made
    };

    SongRenderHarness();
    ~SongRenderHarness();

    /** The test processors in place of the three built-in types while it lives, for a server
        someone else owns (a window harness's); make it after that server. Test thread only. */
    class TestProcessors
    {
    public:
        TestProcessors();
        ~TestProcessors();
    };

    /** Copies the song folder (the song file and its "Audio Files") into the library, with the
        audio paths pointed there, loads it as the set's current song and waits for its players.
        False with a message in GetError. */
    bool Load (const juce::File& songFolder, const juce::String& songFileName);

    SongData* GetSong() const noexcept { return song; }
    ServerHarness& GetServer() noexcept { return *harness; }

    /** Starts the transport and runs the blocks; each block waits until the streams have their
        next half, as a device's pace allows the disk. False when a stream never caught up. */
    bool Play (int numBlocks);

    int GetNumCapturedFrames() const;
    const float* GetCapturedOutput (int channel) const;
    std::vector<Event> GetEvents() const;
    int GetStreamUnderruns() const;

    /** Renders [startBeat, endBeat) without tail through the server's mixdown renderer (mode 1
        into the file, mode 2 one file per track into the folder) and waits for its end; the
        renderer's refusal or error, or empty. Set the song with UseSong when it was not loaded. */
    juce::String Mixdown (int mode, const juce::File& target, double startBeat, double endBeat);
    void UseSong (SongData* s) noexcept { song = s; }

    struct BlockThread
    {
        juce::Thread* thread;
        juce::ThreadPoolJob* job;   // the pool job running on it, if any
    };
    /** The threads of the scaling processor's blocks since the last call (at most 8192). */
    std::vector<BlockThread> TakeGainBlockThreads();

    /** The capture as a 2-channel 32-bit float WAV; the events as "sample status note instrument"
        lines. */
    bool WriteCapture (const juce::File& file) const;
    bool WriteEvents (const juce::File& file) const;

    const juce::String& GetError() const noexcept { return error; }

    /** Runs a reference script's command line to its end (at most timeoutMs): what it printed,
        and its exit code, -1 when it did not start or did not end in time. */
    struct ScriptResult
    {
        int exitCode = -1;
        juce::String output;
    };
    static ScriptResult RunScript (const juce::StringArray& command, int timeoutMs);

    /** The pools and the streaming thread, which the program's start-up creates before the
        server: make it before a server someone else owns. */
    struct Services
    {
        Services();
        ~Services();
    };

private:
    std::unique_ptr<Services> services;
    std::unique_ptr<ServerHarness> harness;
    std::unique_ptr<TestProcessors> processors;
    SongData* song = nullptr;
    std::vector<BaseAudioPlayer*> players;
    int firstFrame = 0;
    juce::String error;
};
