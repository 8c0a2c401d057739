#pragma once

#include <juce_core/juce_core.h>

/** The one thread ("AudioStreamRecorderThreadPool") that writes the stream recorders' full
    halves to their files and closes them when a take ends. A pass goes through the registered
    recorders from the last to the first while holding the list lock: one that needs work does
    it, one that is done leaves the list. Passes follow each other every 100 ms, or sooner when
    woken, and each ends by writing out the debug lines the audio thread queued.

    Register and Unregister wait for a running pass (not on the audio thread): after Unregister
    returns, the callback is not being called and will not be again. Wake never blocks for long
    and may be called from the audio thread. */
class AudioStreamRecorderThreadPool : public juce::Thread
{
public:
    /** What the thread does with a recorder, on the thread, under the list lock. */
    class Callback
    {
    public:
        virtual bool NeedsWork() = 0;
        virtual void DoWork() = 0;
        virtual bool IsDone() = 0;
        virtual ~Callback() = default;
    };

    AudioStreamRecorderThreadPool();
    ~AudioStreamRecorderThreadPool() override;

    /** Adds the callback unless present and starts the thread when it is not running. */
    void Register (Callback* callback);
    void Unregister (Callback* callback);
    bool IsRegistered (Callback* callback) const;
    void Wake() { notify(); }

    /** Passes run so far. */
    int GetPassCount() const noexcept { return passes.load(); }

private:
    void run() override;

    mutable juce::CriticalSection lock;   // guards the list; held for a whole pass
    juce::Array<Callback*> callbacks;
    std::atomic<int> passes { 0 };

    JUCE_DECLARE_NON_COPYABLE (AudioStreamRecorderThreadPool)
};

/** The program's instance: created at start-up, deleted at shutdown (a 1000 ms stop). */
void CreateAudioStreamRecorderThreadPool();
void DeleteAudioStreamRecorderThreadPool();
AudioStreamRecorderThreadPool* GetAudioStreamRecorderThreadPool() noexcept;
