#include "effects/GrowableAudioBuffer.h"

#include <algorithm>
#include <new>
#include <mutex>
#include <vector>

namespace
{
constexpr int servingIntervalMs = 5;

/** Room for a little more than asked, so that a tempo drifting down does not ask again at
    every block. */
int CapacityFor (int length) noexcept
{
    const auto roomy = (juce::int64) length + length / 4;
    return (int) std::min<juce::int64> (roomy, GrowableAudioBuffer::maximumLength);
}
} // namespace

/** The shared background thread: serves every buffer that exists. */
class GrowableAudioBuffer::Maker : private juce::Thread
{
public:
    Maker() : juce::Thread ("effect buffers")
    {
        startThread (juce::Thread::Priority::low);
    }

    ~Maker() override
    {
        stopThread (5000);
    }

    void Add (GrowableAudioBuffer* buffer)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        buffers.push_back (buffer);
    }

    /** Returns once the thread no longer serves the buffer. */
    void Remove (GrowableAudioBuffer* buffer)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        buffers.erase (std::remove (buffers.begin(), buffers.end(), buffer), buffers.end());
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                for (auto* b : buffers)
                    b->Serve();
            }
            wait (servingIntervalMs);
        }
    }

    std::mutex mutex;
    std::vector<GrowableAudioBuffer*> buffers;
};

GrowableAudioBuffer::GrowableAudioBuffer (Keep whatToKeep)
    : keep (whatToKeep), current (std::make_unique<juce::AudioBuffer<float>> (2, 1))
{
    current->clear();
    maker->Add (this);
}

GrowableAudioBuffer::~GrowableAudioBuffer()
{
    maker->Remove (this);
    delete ready.exchange (nullptr);
    delete retired.exchange (nullptr);
}

void GrowableAudioBuffer::Allocate (int newLength)
{
    newLength = juce::jlimit (1, maximumLength, newLength);
    if (current->getNumSamples() < newLength)
        current = std::make_unique<juce::AudioBuffer<float>> (2, newLength);
    current->clear();
    length = newLength;
    currentCapacity = current->getNumSamples();
    wantedCapacity = 0;
}

void GrowableAudioBuffer::ChangeLength (int newLength) noexcept
{
    if (keep == Keep::nothing)
        current->clear (0, juce::jmax (length, newLength));
    else if (newLength > length)
        current->clear (length, newLength - length);
    length = newLength;
}

bool GrowableAudioBuffer::RequestLength (int wanted) noexcept
{
    wanted = juce::jlimit (1, maximumLength, wanted);
    if (wanted == length)
        return true;

    if (wanted <= current->getNumSamples())
    {
        ChangeLength (wanted);
        return true;
    }

    // A larger buffer may be ready; the old one can go once the last retired one has. Only
    // the background thread frees, and only what this side has given up.
    if (retired.load() == nullptr)
    {
        if (auto* made = ready.exchange (nullptr))
        {
            if (made->getNumSamples() >= wanted)
            {
                if (keep == Keep::contents)
                    for (int c = 0; c < 2; ++c)
                        made->copyFrom (c, 0, *current, c, 0, length);

                retired.store (current.release());
                current.reset (made);
                currentCapacity = made->getNumSamples();
                ChangeLength (wanted);
                return true;
            }

            retired.store (made);   // too small by now: a larger one follows
        }
    }

    // The background thread looks every few milliseconds; waking it would take its lock.
    Want (wanted);
    return false;
}

void GrowableAudioBuffer::Want (int wanted) noexcept
{
    const int capacity = CapacityFor (juce::jlimit (1, maximumLength, wanted));
    int known = wantedCapacity.load();
    while (capacity > known && ! wantedCapacity.compare_exchange_weak (known, capacity))
    {
    }
}

void GrowableAudioBuffer::Reserve (int wanted) noexcept
{
    if (wanted > currentCapacity.load())
        Want (wanted);
}

void GrowableAudioBuffer::Serve()
{
    delete retired.exchange (nullptr);

    const int wanted = wantedCapacity.load();
    auto* made = ready.load();
    if (wanted <= currentCapacity.load() || (made != nullptr && made->getNumSamples() >= wanted))
        return;

    try
    {
        auto fresh = std::make_unique<juce::AudioBuffer<float>> (2, wanted);
        fresh->clear();
        delete ready.exchange (fresh.release());
    }
    catch (const std::bad_alloc&)
    {
        // No memory for it now: the audio side keeps its length and asks again.
        wantedCapacity = 0;
    }
}
