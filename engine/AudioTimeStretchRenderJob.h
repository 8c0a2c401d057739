#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

class AudioMemoryPlayer;
class BaseAudioPlayer;

/** The parameters a render cache was rendered with, as its ".quickload" record keeps them. */
struct RenderCacheInfo
{
    juce::File file;   // the ".quickload" path
    double stretchRatio = 0.0;
    double pitchRatio = 0.0;
    double sampleRate = 0.0;
    bool preservePitch = false;
    // The source the render was made from: its full name, size and modification time.
    juce::String sourceName;
    juce::int64 sourceSize = -1, sourceTime = -1;

    /** Reads the record beside a cache ".wav"; false when it is missing, does not parse or has
        no "preserve_pitch" or no source. Values missing from it keep their present ones. */
    bool Read (const juce::File& cacheWav);

    /** Whether the record names this very source: same full name, size and modification time. */
    bool IsOf (const juce::File& audioFile) const;
};

/** Renders a memory player's played buffer from its source buffer: stretched to the song tempo
    with the pitch preserved (and shifted by the pitch ratio) through a TimeStretcher, or by
    varispeed (pitch follows speed) through a ResamplerPro. It runs on the "WorkerThreadPool"
    pool ("Time Stretching") after a change, or at once on a loading thread; a change that arrives
    during a render makes it stop at its next step of 1024 frames and run again.

    The render cache keeps a rendered copy beside the audio file, in its folder's "QuickLoad"
    sub-folder: N.wav (24-bit, engine rate) and the record N.quickload of its parameters.

    Threads: Start on the message thread or a load job; renders on the pool's thread or the
    loading thread, one at a time (renderLock); the restart flag is an atomic read at every step. */
class AudioTimeStretchRenderJob : public juce::ThreadPoolJob
{
public:
    explicit AudioTimeStretchRenderJob (AudioMemoryPlayer& player);
    ~AudioTimeStretchRenderJob() override;

    /** Queues a render; nothing unless the player has audio. Without the pool it renders now. */
    void Start();

    /** Renders on the calling thread and makes the player ready. */
    void Render();

    /** Asked to stop by the pool, or a newer change is waiting. */
    bool ShouldStop() const;

    JobStatus runJob() override;

    //==============================================================================
    /** D/QuickLoad/N.wav for the audio file D/N.ext; empty for files inside the library's
        "Audio Samples" folder, which are never cached. */
    static juce::File RenderCacheFileFor (const juce::File& audioFile);

    /** The cache exists and its record holds these parameters (each ratio and the rate within
        1e-16, the same preserve pitch flag). */
    static bool IsRenderCacheValid (const BaseAudioPlayer& player, const juce::File& audioFile, double stretchRatio,
                                    double pitchRatio, bool preservePitch, double sampleRate);

    /** Writes the player's rendered buffer and its record, unless a valid cache exists already.
        False when nothing usable was written. */
    static bool SaveRenderCache (AudioMemoryPlayer& player, const juce::File& audioFile);

    /** Deletes the cache of the audio file (its record first). */
    static void DiscardRenderCache (const juce::File& audioFile);

    /** Renders begun since construction (tests). */
    int GetRenderCount() const noexcept { return renders.load(); }

    /** Called on the rendering thread before each step of a render in the pool (tests). Set it
        while no render runs. */
    void SetStepHook (std::function<void (int step)> hook) { stepHook = std::move (hook); }

    static constexpr int step = 1024;
    static constexpr int edgeFade = 32;
    static constexpr const char* cacheFolderName = "QuickLoad";
    static constexpr const char* recordExtension = ".quickload";

private:
    void renderVarispeed();
    void renderTimeStretch();
    bool stopping() const;

    AudioMemoryPlayer& player;
    juce::CriticalSection renderLock;   // one render at a time
    juce::CriticalSection stateLock;    // guards queued against the end of a run
    std::atomic<int> restartRequested { 0 };
    bool queued = false;
    std::atomic<int> renders { 0 };
    std::function<void (int)> stepHook;

    JUCE_DECLARE_NON_COPYABLE (AudioTimeStretchRenderJob)
};
