#pragma once

// STAND-IN for the recorder thread until the recording pool's own issue builds it: the thread
// of the stream recorders, as far as the streaming player records through it.

#include <juce_core/juce_core.h>

#include <array>

/** The one thread ("AudioStreamRecorderThreadPool") that writes the stream recorders' full
    halves to their files and closes them when a take ends. A pass holds the list lock and goes
    through the recorders from the last to the first; a recorder that is done leaves the list.
    Register and Unregister wait for a running pass: not on the audio thread. */
class AudioStreamRecorderThreadPool : public juce::Thread
{
public:
    class Callback
    {
    public:
        virtual bool NeedsWork() = 0;
        virtual void DoWork() = 0;
        virtual bool IsDone() = 0;
        virtual ~Callback() = default;
    };

    static constexpr int maxCallbacks = 64;

    AudioStreamRecorderThreadPool();
    ~AudioStreamRecorderThreadPool() override;

    void Register (Callback* callback);
    void Unregister (Callback* callback);
    void Wake() { notify(); }

private:
    void run() override;
    int indexOf (Callback* callback) const;
    void removeAt (int index);

    juce::CriticalSection lock;   // guards the list; held for a whole pass
    std::array<Callback*, maxCallbacks> callbacks {};
    int numCallbacks = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioStreamRecorderThreadPool)
};

void CreateAudioStreamRecorderThreadPool();
void DeleteAudioStreamRecorderThreadPool();
AudioStreamRecorderThreadPool* GetAudioStreamRecorderThreadPool() noexcept;
