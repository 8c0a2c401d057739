#pragma once

// What the audio engine needs of the program that runs it. The engine sits below the command
// server, so it reaches the server only through this interface, which the server implements
// and publishes with SetEngineHost while it exists.

class IOBox;

/** The DT_/DF_ numbers the engine uses; the server's tables hold the same numbers (it checks
    them when it compiles). */
namespace EngineIds
{
constexpr int DT_AUDIO_OUTPUT_DEVICE = 28;
constexpr int DT_GLOBAL = 33;
constexpr int DT_AUDIO_INPUT_DEVICE = 39;
constexpr int DT_METRONOME = 44;
constexpr int DT_SONG = 2;
constexpr int DT_TRACK = 3;
constexpr int DT_PATTERN = 4;

constexpr int DF_LOAD = 5;
constexpr int DF_LIST_SIZE = 22;
constexpr int DF_TYPE = 98;
constexpr int DF_ARM_RECORD = 103;
constexpr int DF_PLAY = 132;
constexpr int DF_AUDIO_INPUT_VU = 78;
constexpr int DF_AUDIO_OUTPUT_VU = 79;
constexpr int DF_ACTIVE = 122;
constexpr int DF_ASIO_BUFFER_TOO_BIG = 301;
constexpr int DF_BPM = 45;
constexpr int DF_PEAK_DATA_UPDATE = 411;
}

/** The engine's host: the server lock that every engine block holds, calls and notifications
    to the server, the engine step that runs the current set, the set holder's CPU meter, the
    preview player and the post-block callbacks of out-of-process plug-ins. */
class EngineHost
{
public:
    virtual ~EngineHost();

    /** The server's one reentrant lock. Any thread; the audio thread only tries it. */
    virtual void LockServer() noexcept = 0;
    virtual bool TryLockServer() noexcept = 0;
    virtual void UnlockServer() noexcept = 0;

    /** A call with no argument or one bool or int argument; the result as a number (a bool is
        1 or 0, anything else not a number is 0). DF_ASIO_BUFFER_TOO_BIG comes from the audio
        thread and must neither wait nor allocate. */
    virtual double CallServer (int target, int function, bool hasArgument = false, int argument = 0) = 0;

    /** A notification with three empty values for the views. Any thread, the audio thread
        included; never waits, never allocates. */
    virtual void NotifyGui (int target, int function) noexcept = 0;

    /** The engine step, under the server lock: the engine's input particles to the current
        set, its block, its output particles back into the engine's jacks. Audio thread. */
    virtual void RunEngineStep (IOBox& engineBox) noexcept = 0;

    /** The set holder's CPU meter, around each block. Audio thread. */
    virtual void StartCpuLoadMeasurement() noexcept = 0;
    virtual void EndCpuLoadMeasurement() noexcept = 0;

    /** The device outputs after the engine wrote them, for the preview player to play over.
        Audio thread, under the server lock. */
    virtual void ForwardToLiveStream (float* const* channels, int numChannels, int numSamples) noexcept = 0;

    /** The post-block callbacks of out-of-process plug-ins. Audio thread, under the server lock. */
    virtual void CallProcessInstances() noexcept = 0;
};

/** The host the engine talks to, held for as long as this lives: a host withdraws only once no
    thread holds it, so a background thread's call never reaches a host being deleted. Null
    while there is none (the engine then runs no block). Keep it for one call or a short run of
    calls, and never wait in it for the thread that withdraws the host. */
class EngineHostUse
{
public:
    EngineHostUse() noexcept;
    ~EngineHostUse();
    EngineHostUse (const EngineHostUse&) = delete;
    EngineHostUse& operator= (const EngineHostUse&) = delete;

    EngineHost* get() const noexcept         { return host; }
    EngineHost* operator->() const noexcept  { return host; }
    explicit operator bool() const noexcept  { return host != nullptr; }

private:
    EngineHost* host = nullptr;
};

EngineHostUse GetEngineHost() noexcept;

/** Publishes a host; null withdraws the current one and returns once no thread holds it. */
void SetEngineHost (EngineHost* host) noexcept;
