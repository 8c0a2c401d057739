#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A ring of float samples guarded by its own critical section, so that one thread may write
    while another reads (the device-input resampler's queues, the sample delay queue).
    Every operation takes the lock briefly; the ring is allocated only by Reset and Grow. */
class SampleFifo
{
public:
    SampleFifo() = default;

    /** Empties the ring and makes it n copies of value (ring size n). Allocates: not on the
        audio thread. */
    void Reset (int n, float value);

    /** Copies up to n samples in at the write position, wrapping at the end; never more than
        the free room. Nothing for a null source, a ring of size 0 or a full ring. Returns the
        number of samples taken. */
    int Write (const float* source, int n);

    /** Copies n samples out from the read position, wrapping; nothing (and the destination
        keeps what it held) for a null destination, n <= 0 or n above the count. Returns
        whether the samples were read. */
    bool Read (float* destination, int n);

    /** Appends one sample when there is room; else it is dropped. */
    void PushSample (float value);

    /** Makes the ring at least n samples long, keeping the samples written last in their order
        and the count, so a delay line keeps the audio it holds (older places hold silence).
        Allocates when it grows: not on the audio thread. */
    void Grow (int n);

    /** Sets the count to n by moving the read position: the next read starts n samples behind
        the write position, in the samples written before (each place of the ring holds the
        sample written there last). Nothing, and false, for n outside 0..size. Never allocates. */
    bool SetCount (int n) noexcept;

    int GetCount() const;
    int GetSize() const;
    int GetFreeSpace() const;

private:
    mutable juce::CriticalSection lock;   // guards everything below
    std::vector<float> buffer;
    int readIndex = 0, writeIndex = 0, count = 0;

    JUCE_DECLARE_NON_COPYABLE (SampleFifo)
};
