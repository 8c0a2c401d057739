/*
 * Keeps float samples in a ring that one thread can write while another reads, with every index
 * change made under one lock. The write position runs count samples ahead of the read position,
 * modulo the ring size. Since the two positions are equal both when the ring is empty and when it
 * is full, count tells these cases apart.
 */
#include "engine/SampleFifo.h"

#include <algorithm>
#include <cstring>

void SampleFifo::Reset (int n, float value)
{
    const juce::ScopedLock sl (lock);
    readIndex = writeIndex = count = 0;
    // The copies of value do not count as written samples; SetCount can make them readable.
    buffer.assign ((size_t) std::max (0, n), value);
}

int SampleFifo::Write (const float* source, int n)
{
    const juce::ScopedLock sl (lock);
    const auto size = (int) buffer.size();

    if (source == nullptr || size == 0 || count >= size || n <= 0)
        return 0;

    n = std::min (n, size - count);
    // With size 8, writeIndex 6 and n 5, two samples go to the end and three to the start, leaving
    // writeIndex at 3.
    const auto first = std::min (n, size - writeIndex);
    std::memcpy (buffer.data() + writeIndex, source, (size_t) first * sizeof (float));
    std::memcpy (buffer.data(), source + first, (size_t) (n - first) * sizeof (float));

    writeIndex = (writeIndex + n) % size;
    count += n;
    return n;
}

bool SampleFifo::Read (float* destination, int n)
{
    const juce::ScopedLock sl (lock);
    const auto size = (int) buffer.size();

    // An empty ring of size 0 also stops here, as n exceeds its count, so the modulo below never
    // divides by zero.
    if (destination == nullptr || n <= 0 || n > count)
        return false;

    const auto first = std::min (n, size - readIndex);
    std::memcpy (destination, buffer.data() + readIndex, (size_t) first * sizeof (float));
    std::memcpy (destination + first, buffer.data(), (size_t) (n - first) * sizeof (float));

    readIndex = (readIndex + n) % size;
    count -= n;
    return true;
}

void SampleFifo::PushSample (float value)
{
    const juce::ScopedLock sl (lock);
    const auto size = (int) buffer.size();

    if (size > 0 && count < size)
    {
        buffer[(size_t) writeIndex] = value;
        writeIndex = (writeIndex + 1) % size;
        ++count;
    }
}

int SampleFifo::GetCount() const
{
    const juce::ScopedLock sl (lock);
    return count;
}

int SampleFifo::GetSize() const
{
    const juce::ScopedLock sl (lock);
    return (int) buffer.size();
}

int SampleFifo::GetFreeSpace() const
{
    const juce::ScopedLock sl (lock);
    return (int) buffer.size() - count;
}

void SampleFifo::Grow (int n)
{
    if (n <= GetSize())
        return;
    std::vector<float> grown ((size_t) n, 0.0f);   // made before the lock, which a reader may wait for
    {
        const juce::ScopedLock sl (lock);
        const auto size = (int) buffer.size();
        // Checked again because another thread may have grown the ring since GetSize released the
        // lock.
        if (n <= size)
            return;
        // The last size samples written, oldest first, end where the new write position starts.
        for (int i = 0; i < size; ++i)
            grown[(size_t) (n - size + i)] = buffer[(size_t) ((writeIndex + i) % size)];
        buffer.swap (grown);
        writeIndex = 0;
        // Growing from 4 to 6 with count 3 gives readIndex 3; the outer modulo turns n into 0 when
        // count is 0.
        readIndex = (n - count) % n;
    }
    // The old ring is freed here, outside the lock.
}

bool SampleFifo::SetCount (int n) noexcept
{
    const juce::ScopedLock sl (lock);
    const auto size = (int) buffer.size();
    if (n < 0 || n > size || size == 0)
        return n == 0 && size == 0;
    count = n;
    // The remainder can be negative, hence the added size: writeIndex 2, n 5 and size 8 give -3,
    // then 5.
    readIndex = ((writeIndex - n) % size + size) % size;
    return true;
}
