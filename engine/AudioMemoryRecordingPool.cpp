#include "engine/AudioMemoryRecordingPool.h"

#include "app/EngineGlobals.h"
#include "engine/GlobalInstance.h"
#include "engine/ThreadStopping.h"

#include <cmath>
#include <memory>

namespace
{
GlobalInstance<AudioMemoryRecordingPool> recordingPool;

constexpr int maxReturned = 64;

template <typename Ptr>
Ptr takeLastStocked (std::vector<Ptr>& stock)
{
    if (stock.empty())
        return {};
    // pop_back never gives storage back, so the audio thread frees nothing here.
    Ptr taken = std::move (stock.back());
    stock.pop_back();
    return taken;
}

RefAudioSampleBuffer::Ptr makeStockBuffer (int frames)
{
    RefAudioSampleBuffer::Ptr b = new RefAudioSampleBuffer (2, frames);
    b->clear();
    return b;
}

PeakData::Ptr makeStockPeakData()
{
    PeakData::Ptr p = new PeakData();
    p->PrepareForRecording();
    return p;
}
} // namespace

AudioMemoryRecordingPool::AudioMemoryRecordingPool() : juce::Thread ("AudioMemoryRecordingPool")
{
    memoryBuffers.reserve (stockedTakes);
    recordingHalves.reserve (2 * stockedTakes);
    peakStock.reserve (stockedTakes);
    returnedBuffers.reserve (maxReturned);
    ResetStock();
}

AudioMemoryRecordingPool::~AudioMemoryRecordingPool()
{
    StopServiceThread (*this, 500);
}

void AudioMemoryRecordingPool::ResetStock()
{
    StopServiceThread (*this, 2000);
    {
        const juce::ScopedLock sl (lock);
        memorySize = (int) std::lround (GetEngineSampleRate() * 30.0);
        halfSize = (int) std::lround (GetEngineSampleRate());
        memoryBuffers.clear();
        recordingHalves.clear();
        peakStock.clear();
    }
    restock (false);
    startThread (juce::Thread::Priority::low);
}

void AudioMemoryRecordingPool::restock (bool onOwnThread)
{
    // Each item is made outside the lock, which the audio thread's takes need.
    auto fill = [this, onOwnThread] (auto& stock, int wanted, auto make)
    {
        for (;;)
        {
            // Checked between items, so that a stop never has to kill the thread.
            if (onOwnThread && threadShouldExit())
                return;
            {
                const juce::ScopedLock sl (lock);
                if ((int) stock.size() >= wanted)
                    return;
            }
            auto item = make();
            const juce::ScopedLock sl (lock);
            stock.push_back (std::move (item));
        }
    };

    fill (memoryBuffers, stockedTakes, [this] { return makeStockBuffer (memorySize.load()); });
    fill (recordingHalves, 2 * stockedTakes,
          [this] { return makeStockBuffer (halfSize.load() + juce::Random::getSystemRandom().nextInt (4000)); });
    fill (peakStock, stockedTakes, [] { return makeStockPeakData(); });

    // Finished recordings are let go here, off the audio thread.
    std::vector<RefAudioSampleBuffer::Ptr> returned;
    {
        const juce::ScopedLock sl (lock);
        returned.assign (returnedBuffers.begin(), returnedBuffers.end());
        returnedBuffers.clear();
    }
}

bool AudioMemoryRecordingPool::IsFullyStocked() const
{
    const juce::ScopedLock sl (lock);
    return (int) memoryBuffers.size() >= stockedTakes && (int) recordingHalves.size() >= 2 * stockedTakes
           && (int) peakStock.size() >= stockedTakes;
}

void AudioMemoryRecordingPool::run()
{
    while (! threadShouldExit())
    {
        restock (true);
        wait (1000);
    }
}

template <typename Ptr, typename Make>
Ptr AudioMemoryRecordingPool::take (std::vector<Ptr>& stock, Make make)
{
    Ptr taken;
    {
        const juce::ScopedLock sl (lock);
        taken = takeLastStocked (stock);
    }
    if (taken == nullptr)
        taken = make();
    notify();
    return taken;
}

RefAudioSampleBuffer::Ptr AudioMemoryRecordingPool::TakeMemoryBuffer()
{
    // Stocked buffers are already clear, so clearing them again costs nothing here.
    auto b = take (memoryBuffers, [this] { return makeStockBuffer (memorySize.load()); });
    b->clear();
    return b;
}

RefAudioSampleBuffer::Ptr AudioMemoryRecordingPool::TakeRecordingHalf()
{
    auto b = take (recordingHalves, [this] { return makeStockBuffer (halfSize.load()); });
    b->clear();
    return b;
}

PeakData::Ptr AudioMemoryRecordingPool::TakePeakData()
{
    return take (peakStock, [] { return makeStockPeakData(); });
}

void AudioMemoryRecordingPool::ReturnBuffer (RefAudioSampleBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    const juce::ScopedLock sl (lock);
    if ((int) returnedBuffers.size() < maxReturned)
        returnedBuffers.push_back (buffer);
}

//==============================================================================
void CreateAudioMemoryRecordingPool()
{
    recordingPool.Create();
}

void DeleteAudioMemoryRecordingPool()
{
    recordingPool.Delete();
}

AudioMemoryRecordingPool* GetAudioMemoryRecordingPool() noexcept
{
    return recordingPool.Get();
}

RefAudioSampleBuffer::Ptr TakeMemoryBuffer()
{
    if (auto* pool = GetAudioMemoryRecordingPool())
        return pool->TakeMemoryBuffer();
    return makeStockBuffer ((int) std::lround (GetEngineSampleRate() * 30.0));
}

RefAudioSampleBuffer::Ptr TakeRecordingHalf()
{
    if (auto* pool = GetAudioMemoryRecordingPool())
        return pool->TakeRecordingHalf();
    return makeStockBuffer ((int) std::lround (GetEngineSampleRate()));
}

PeakData::Ptr TakePeakData()
{
    if (auto* pool = GetAudioMemoryRecordingPool())
        return pool->TakePeakData();
    return makeStockPeakData();
}

void ReturnBuffer (RefAudioSampleBuffer* buffer)
{
    if (auto* pool = GetAudioMemoryRecordingPool())
        pool->ReturnBuffer (buffer);
}
