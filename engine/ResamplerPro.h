#pragma once

#include "engine/SampleFifo.h"

#include <juce_core/juce_core.h>

#include <limits>

#include <atomic>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <shared_mutex>
#include <vector>

struct SRC_STATE_tag;

/** Converts multichannel audio from one sample rate to another through per-channel sample
    queues around one libsamplerate converter per channel (best sinc quality).

    Streaming (the device input at another rate than the output): the audio thread calls Write,
    GetMinAvailable and Read, which only copy into and out of the queues and never wait; the
    "ResampleStream" thread converts in between. Configure and StartStreamThread belong to the
    message thread at device opening (a Configure from the audio thread is only a fallback for
    a change of shape, and allocates).
    Synchronous (file playback): WriteAndProcess converts at once on the caller's thread.

    Each channel's conversion runs under that channel's own conversion lock, so the stream
    thread and an appending caller never convert the same channel at once and its output stays
    in input order; the configuration lock keeps every conversion, read and write out while
    Configure or Clear rebuilds the channels. Lock order: configuration, conversion, queue. */
class ResamplerPro : public juce::Thread
{
public:
    ResamplerPro();
    ~ResamplerPro() override;

    static constexpr double minimumInputQueueSeconds = 0.25;

    /** Rebuilds converters and queues: input queues of 4 x input block (at least a quarter of a
        second of input), output queues of int(max(1, output rate / input rate) x 4 x output
        block). Waits for running conversions. */
    void Configure (int numChannels, double inputRate, int inputBlock, double outputRate, int outputBlock);

    /** Starts the stream thread when it is not running. Message thread. */
    void StartStreamThread();
    void StopStreamThread (int timeoutMs = 1000);
    bool IsStreaming() const { return isThreadRunning(); }

    /** Streaming: appends to the input queues (a full queue is converted first when no other
        conversion of it runs, else the surplus is dropped and counted) and wakes the stream
        thread. Nothing before the first Configure, without pointers, or for counts <= 0.
        Conversion waits while an output queue has no room for a step's output, so a slow
        reader holds input back rather than losing converted samples. */
    void Write (const float* const* channels, int numChannels, int numSamples);

    /** Synchronous: appends, then converts every channel at once on the calling thread. */
    void WriteAndProcess (const float* const* channels, int numChannels, int numSamples);

    /** Appends 1024 zero samples to each input queue (as far as there is room), then converts. */
    void WriteSilence (int numChannels);

    /** For each channel below min(configured, numChannels) whose output queue holds at least
        numSamples: moves that many into the channel. True when at least one was filled. */
    bool Read (float* const* channels, int numChannels, int numSamples);

    /** Samples waiting in the first output queue; 0 without queues. */
    int GetAvailable() const;

    /** The smallest count over the first numChannels output queues: what every one of them can
        deliver. */
    int GetMinAvailable (int numChannels) const;

    int GetNumChannels() const;

    /** Empties every queue and resets the converters. */
    void Clear();

    int GetInputQueueSize() const;
    int GetOutputQueueSize() const;
    juce::int64 GetDroppedInputSamples() const noexcept   { return droppedInput; }
    juce::int64 GetDroppedOutputSamples() const noexcept  { return droppedOutput; }

private:
    struct Channel;

    /** A reader-writer lock that lets a waiting writer in first: readers that keep overlapping
        would otherwise hold a reconfiguration off for ever. Not recursive. */
    class ConfigurationLock
    {
    public:
        ConfigurationLock();
        ~ConfigurationLock();
        void lock()             { pthread_rwlock_wrlock (&rw); }
        void unlock()           { pthread_rwlock_unlock (&rw); }
        void lock_shared()      { pthread_rwlock_rdlock (&rw); }
        bool try_lock_shared()  { return pthread_rwlock_tryrdlock (&rw) == 0; }
        void unlock_shared()    { pthread_rwlock_unlock (&rw); }

    private:
        pthread_rwlock_t rw;
    };

    void run() override;
    void Append (Channel& channel, const float* samples, int numSamples, bool mayWait);
    void ConvertLocked (Channel& channel, bool streamThread);

    mutable ConfigurationLock configLock;       // guards channels and the sizes below
    std::vector<std::unique_ptr<Channel>> channels;
    std::atomic<int> configuredChannels { 0 };
    int inputBlock = 0;
    int outputBlock = 0;
    double ratio = 1.0;

    std::atomic<juce::int64> droppedInput { 0 }, droppedOutput { 0 };

    JUCE_DECLARE_NON_COPYABLE (ResamplerPro)
};
