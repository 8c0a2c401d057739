#pragma once

#include "engine/AudioStreamReaderCallback.h"

#include <juce_core/juce_core.h>

/** The one thread ("AudioStreamReaderThreadPool") that refills the double buffers of every
    streaming player. It sleeps until a player wakes it, then offers a refill to every
    registered player in turn, and writes out the debug lines the audio thread queued.

    The list lock is held for a whole pass, so Register and Unregister wait for a running pass to
    end: after Unregister returns, FillBuffers of that callback is not running and is not called
    again. Wake never blocks for long and may be called from the audio thread. */
class AudioFileStreamThread : public juce::Thread
{
public:
    AudioFileStreamThread();
    ~AudioFileStreamThread() override;

    /** Adds the callback unless present, starts the thread when it is not running, wakes it. */
    void Register (AudioStreamReaderCallback* callback);
    void Unregister (AudioStreamReaderCallback* callback);
    void Wake() { notify(); }

    bool IsRegistered (AudioStreamReaderCallback* callback) const;

    /** The offline render serves the players itself: the thread stops (waiting up to the
        time-out) and does not start again until ResumeStreaming, while Register only lists. */
    void SuspendStreaming (int timeoutMs);
    void ResumeStreaming();
    bool IsSuspended() const noexcept { return suspended.load(); }

    /** One pass on the calling thread: every listed player that needs it is refilled. */
    void ServeCallbacks();

    /** Passes run so far (tests wait on these). */
    int GetPassCount() const noexcept { return passes.load(); }

private:
    void run() override;

    mutable juce::CriticalSection lock;   // guards the list; held for a whole pass
    juce::Array<AudioStreamReaderCallback*> callbacks;
    std::atomic<int> passes { 0 };
    std::atomic<bool> suspended { false };

    JUCE_DECLARE_NON_COPYABLE (AudioFileStreamThread)
};

/** The program's instance: created at start-up, deleted at shutdown (a 1000 ms stop). */
void CreateAudioFileStreamThread();
void DeleteAudioFileStreamThread();
AudioFileStreamThread* GetAudioFileStreamThread() noexcept;
