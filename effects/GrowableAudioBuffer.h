#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** A two-channel buffer whose length follows something the audio thread learns, such as the
    song's bar: within its capacity a new length takes effect at once; beyond it a larger
    buffer is made on a shared background thread and taken over by a later call, the current
    length staying in use until then. The flanger's feedback memory and the glitch machine's
    bar are such buffers.

    Threads:
    - Allocate: before blocks run (the owner's preparation or the message thread).
    - Get, GetLength, RequestLength: the thread that runs the owner's blocks, one at a time.
      They never allocate, free or wait.
    - Reserve: any thread (it only asks the background thread).
    - The background thread makes and frees buffers; it meets the audio side through atomic
      slots only. The destructor waits for it to let go of this buffer. */
class GrowableAudioBuffer
{
public:
    /** What a change of length keeps: the samples at the indices both lengths share, or
        nothing (the buffer is cleared). New samples are always 0. */
    enum class Keep
    {
        contents,
        nothing
    };

    explicit GrowableAudioBuffer (Keep whatToKeep);
    ~GrowableAudioBuffer();

    /** Makes room for length samples now, at length, cleared. */
    void Allocate (int length);

    /** The buffer in use: its first GetLength samples are the ones that count (at least 1). */
    juce::AudioBuffer<float>& Get() noexcept                 { return *current; }
    int GetLength() const noexcept                           { return length; }
    int GetCapacity() const noexcept                         { return current->getNumSamples(); }

    /** Asks for a length (limited to 1..maximumLength); true when it is the length now. A
        length beyond the capacity is handed to the background thread, and a later call takes
        the larger buffer once it is ready. */
    bool RequestLength (int wanted) noexcept;

    /** Asks the background thread for room for length samples, for a later RequestLength to
        take; nothing when there is room already. */
    void Reserve (int length) noexcept;

    /** The longest length ever asked for; requests beyond are limited to it. */
    static constexpr int maximumLength = 1 << 25;

private:
    class Maker;
    friend class Maker;

    /** Background thread: makes the wanted buffer, frees retired ones. */
    void Serve();
    void ChangeLength (int newLength) noexcept;
    void Want (int length) noexcept;

    const Keep keep;
    std::unique_ptr<juce::AudioBuffer<float>> current;   // the audio side's
    int length = 1;

    std::atomic<int> wantedCapacity { 0 };
    std::atomic<int> currentCapacity { 1 };                        // of the buffer in use
    std::atomic<juce::AudioBuffer<float>*> ready { nullptr };     // made, not yet taken
    std::atomic<juce::AudioBuffer<float>*> retired { nullptr };   // given up, to be freed

    juce::SharedResourcePointer<Maker> maker;

    JUCE_DECLARE_NON_COPYABLE (GrowableAudioBuffer)
};
