#pragma once

// STAND-IN for the time-stretch render job until its own issue builds it. No pitch-preserving
// stretcher exists here: with pitch preserved (or time stretching off) the source buffer itself
// becomes the played buffer. The varispeed render (pitch follows speed) is built; the render
// cache is not (no cache is ever valid and none is written).

#include <juce_core/juce_core.h>

#include <atomic>

class AudioMemoryPlayer;

/** Renders a memory player's played buffer from its source buffer, on the "WorkerThreadPool"
    pool ("Time Stretching"), or at once on a loading thread; a change that arrives during a
    render makes it stop at its next step and run again. */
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

    static constexpr int step = 1024;

private:
    void renderVarispeed();

    AudioMemoryPlayer& player;
    juce::CriticalSection renderLock;   // one render at a time
    juce::CriticalSection stateLock;    // guards queued against the end of a run
    std::atomic<int> restartRequested { 0 };
    bool queued = false;

    JUCE_DECLARE_NON_COPYABLE (AudioTimeStretchRenderJob)
};
