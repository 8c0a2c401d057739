/*
 * Keeps stocks of cleared sample buffers and prepared peak objects, so that a take normally only
 * pops a pointer. The pool's thread works in passes: it counts the armed tracks, fills the memory
 * buffers, trims returned recordings, then fills the halves and peaks, and sleeps until the
 * interval ends or a notify wakes it. A take notifies it, so the gap is refilled soon. A device
 * change only raises a flag, which the thread hears between items before it drops the stock and
 * begins a new pass. The free functions at the end forward to the one instance.
 */
#include "engine/AudioMemoryRecordingPool.h"

#include "app/EngineGlobals.h"
#include "engine/EngineHost.h"
#include "engine/GlobalInstance.h"
#include "engine/ThreadStopping.h"
#include "platform/Log.h"

#include <cmath>
#include <new>

namespace
{
GlobalInstance<AudioMemoryRecordingPool> recordingPool;

constexpr int memorySeconds = 30;
constexpr int maxExtraHalfFrames = 4000;    // 0..3999
constexpr int reservedStock = 64;           // room in each stock before it has to grow
constexpr int restockIntervalMs = 1000;
constexpr int resetStopMs = 2000, destroyStopMs = 500;
constexpr int audioTrackBit = 2;

std::atomic<int> fixedHalfExtraFrames { -1 };   // negative: random

// At 44100 Hz a memory buffer is 1,323,000 frames and a half's base size 44,100.
int memoryFramesForRate (double rate) { return (int) std::lround (rate * memorySeconds); }
int halfFramesForRate (double rate)   { return (int) std::lround (rate); }

RefAudioSampleBuffer::Ptr makeClearBuffer (int frames)
{
    RefAudioSampleBuffer::Ptr b = new RefAudioSampleBuffer (2, frames);
    b->clear();
    return b;
}

PeakData::Ptr makePreparedPeakData()
{
    PeakData::Ptr p = new PeakData();
    p->PrepareForRecording();
    return p;
}

/** An item made on the spot, or none when the heap refuses. */
template <typename Make>
auto makeOrNone (Make make) noexcept -> decltype (make())
{
    // Only a refused allocation becomes a null pointer. The function is noexcept, so any other
    // exception leaving make would end the program.
    try
    {
        return make();
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
} // namespace

template <typename Ptr>
int AudioMemoryRecordingPool::Stock<Ptr>::Size() const
{
    // Takes the stock's own lock only, so the count may be out of date as soon as it is returned.
    const juce::ScopedLock sl (lock);
    return (int) items.size();
}

AudioMemoryRecordingPool::AudioMemoryRecordingPool() : juce::Thread ("AudioMemoryRecordingPool")
{
    // Pops on the audio thread never give storage back, and the returned list never grows.
    memoryBuffers.items.reserve (reservedStock);
    recordingHalves.items.reserve (2 * reservedStock);
    peakStock.items.reserve (reservedStock);
    // ReturnBuffer measures its room by this capacity; without the reserve it would turn buffers
    // away.
    returnedBuffers.items.reserve (maxReturned);
    // Comes last because it starts the thread, which works on the lists reserved above.
    ResetStock();
}

AudioMemoryRecordingPool::~AudioMemoryRecordingPool()
{
    // The thread uses the members, so it is stopped while they still exist.
    StopServiceThread (*this, destroyStopMs);
}

//==============================================================================
void AudioMemoryRecordingPool::UpdateGui (int target, int function) noexcept
{
    if (target == EngineIds::DT_AUDIO_OUTPUT_DEVICE && function == EngineIds::DF_LOAD)
    {
        // The notification may come under the server lock, which the thread may be waiting
        // for: the thread resets the stock itself rather than being stopped for it.
        resetRequested = true;
        // The flag is set before the wake, so the woken thread finds it.
        notify();
    }
    else if (target == EngineIds::DT_TRACK && function == EngineIds::DF_ARM_RECORD)
    {
        notify();
    }
}

void AudioMemoryRecordingPool::ResetStock()
{
    StopServiceThread (*this, resetStopMs);
    // Cleared before the engine rate is read: the reset below serves any earlier request, and one
    // that arrives later stays set for the thread.
    resetRequested = false;
    applyReset();
    startThread (juce::Thread::Priority::low);
}

void AudioMemoryRecordingPool::applyReset()
{
    std::vector<RefAudioSampleBuffer::Ptr> oldBuffers, oldHalves;
    std::vector<PeakData::Ptr> oldPeaks;
    // Room is reserved before the lock is taken, so nothing allocates while an audio thread's take
    // may be waiting for it.
    oldBuffers.reserve (reservedStock);
    oldHalves.reserve (2 * reservedStock);
    oldPeaks.reserve (reservedStock);
    {
        const juce::ScopedLock sl (lock);
        memorySize = memoryFramesForRate (GetEngineSampleRate());
        halfSize = halfFramesForRate (GetEngineSampleRate());
        // Zero makes IsFullyStocked false until the next pass has counted the tracks.
        wantedTakes = 0;
        // Swapped with reserved empty lists: the stock keeps its room, and the old items are
        // freed once the locks are released.
        const auto moveOut = [] (auto& stock, auto& into)
        {
            const juce::ScopedLock s (stock.lock);
            into.swap (stock.items);
        };
        moveOut (recordingHalves, oldHalves);
        moveOut (memoryBuffers, oldBuffers);
        moveOut (peakStock, oldPeaks);
    }
}

void AudioMemoryRecordingPool::SetHalfExtraFramesForTesting (int frames) noexcept
{
    // Capped at what the random can give: 5000 becomes 3999, while -1 passes through and selects
    // the random.
    fixedHalfExtraFrames = juce::jmin (frames, maxExtraHalfFrames - 1);
}

// Reached only through run, as the random generator has no lock of its own.
int AudioMemoryRecordingPool::nextHalfExtraFrames()
{
    const auto fixed = fixedHalfExtraFrames.load();
    return fixed >= 0 ? fixed : random.nextInt (maxExtraHalfFrames);
}

bool AudioMemoryRecordingPool::interrupted() const
{
    // Only reads the reset flag; the exchange in run is what consumes it.
    return threadShouldExit() || resetRequested.load();
}

int AudioMemoryRecordingPool::countArmedAudioTracks() const
{
    // Without a host no track counts as armed, and the pass stocks for a single take.
    auto host = GetEngineHost();
    if (! host)
        return 0;

    const auto tracks = (int) host->CallServer (EngineIds::DT_TRACK, EngineIds::DF_LIST_SIZE);
    int armed = 0;
    for (int i = 0; i < tracks && ! interrupted(); ++i)
    {
        const auto type = (int) host->CallServer (EngineIds::DT_TRACK, EngineIds::DF_TYPE, true, i);
        // The type is tested as a bit mask: 2 and 3 count as audio, 1 does not, and then the
        // second server call is skipped.
        if ((type & audioTrackBit) != 0 && host->CallServer (EngineIds::DT_TRACK, EngineIds::DF_ARM_RECORD, true, i) != 0.0)
            ++armed;
    }
    // After an interruption this is a partial count, which run discards.
    return armed;
}

template <typename Ptr, typename Make>
void AudioMemoryRecordingPool::bringTo (Stock<Ptr>& stock, int wanted, Make make, const char* troubleLine)
{
    // One item at a time, made and freed outside the locks, which the audio thread's takes need;
    // the exit and reset requests are heard between items.
    while (! interrupted())
    {
        // Declared outside the locked block, so an item popped into it is freed at the end of the
        // round, after both locks are released. With 4 in stock and 2 wanted, two rounds each free
        // one and the third returns.
        Ptr surplus;
        {
            const juce::ScopedLock sl (lock);
            const juce::ScopedLock s (stock.lock);
            const auto size = (int) stock.items.size();
            if (size == wanted)
                return;
            if (size > wanted)
            {
                surplus = std::move (stock.items.back());
                stock.items.pop_back();
            }
        }
        if (surplus != nullptr)
            continue;

        auto item = makeOrNone (make);
        if (item == nullptr)
        {
            LogLine (troubleLine);   // the rest waits for the next round
            return;
        }
        // Takes may have emptied the stock while the item was made, so the loop measures it again
        // after this push. If a reset was requested meanwhile, the item of the old size still goes
        // in, and applyReset removes it with the rest.
        const juce::ScopedLock sl (lock);
        const juce::ScopedLock s (stock.lock);
        stock.items.push_back (std::move (item));
    }
}

void AudioMemoryRecordingPool::shrinkReturnedBuffers()
{
    auto host = GetEngineHost();
    std::vector<RefAudioSampleBuffer::Ptr> beingRead;   // left for the next pass
    const auto keepForNextPass = [&]
    {
        const juce::ScopedLock s (returnedBuffers.lock);
        for (auto& b : beingRead)
            returnedBuffers.items.push_back (std::move (b));
    };
    while (! interrupted())
    {
        // A playing song may be reading the recording: it waits until the song stops.
        if (host && host->CallServer (EngineIds::DT_SONG, EngineIds::DF_PLAY) != 0.0)
            break;

        RefAudioSampleBuffer::Ptr buffer;
        {
            const juce::ScopedLock s (returnedBuffers.lock);
            if (returnedBuffers.items.empty())
                break;
            buffer = std::move (returnedBuffers.items.back());
            returnedBuffers.items.pop_back();
        }

        // The minimum means a trim can only shrink: of 1,323,000 frames, a trim of 441,000 keeps
        // 441,000, and one of 2,000,000 changes nothing.
        const auto channels = juce::jmin (buffer->GetTrimChannels(), buffer->getNumChannels());
        const auto frames = juce::jmin (buffer->GetTrimFrames(), buffer->getNumSamples());
        if (channels < buffer->getNumChannels() || frames < buffer->getNumSamples())
        {
            // A render reading the take holds its lock: the shrink waits for a later pass.
            if (! buffer->GetSampleLock().tryEnterWrite())
            {
                // Put straight back on the list, it would be the next one popped, and the loop
                // would spin on it until the reader finished.
                beingRead.push_back (std::move (buffer));
                continue;
            }
            {
                const juce::ScopedLock sl (lock);
                buffer->setSize (channels, frames, true, false, true);   // keeps samples and allocation
            }
            // Given up while the local reference still keeps the buffer, and its lock with it,
            // alive.
            buffer->GetSampleLock().exitWrite();
        }
        // Released here: the last reference frees the recording on this thread.
    }
    // Reached from each way out of the loop, so buffers set aside are not lost when the song
    // starts or a reset is requested.
    keepForNextPass();
}

void AudioMemoryRecordingPool::run()
{
    while (! threadShouldExit())
    {
        // Reads and clears the flag in one step: a request that arrives during applyReset stays
        // set and is served in the next round.
        if (resetRequested.exchange (false))
            applyReset();

        // Three armed tracks give 4 takes: 4 memory buffers, 8 halves and 4 peak objects.
        const int takes = 1 + countArmedAudioTracks();
        // The count may have been cut short, so it must not become wantedTakes.
        if (interrupted())
            continue;
        wantedTakes = takes;

        bringTo (memoryBuffers, takes, [this] { return makeClearBuffer (memorySize.load()); }, memoryBufferTroubleLine);
        shrinkReturnedBuffers();
        bringTo (recordingHalves, 2 * takes,
                 [this] { return makeClearBuffer (halfSize.load() + nextHalfExtraFrames()); }, halfTroubleLine);
        bringTo (peakStock, takes, [] { return makePreparedPeakData(); }, peakTroubleLine);

        // After an interruption the wait is skipped, so the exit or reset is handled at once.
        if (! interrupted())
            wait (restockIntervalMs);
    }
}

//==============================================================================
template <typename Ptr, typename Make>
Ptr AudioMemoryRecordingPool::take (Stock<Ptr>& stock, Make make)
{
    Ptr taken;
    {
        const juce::ScopedLock sl (lock);
        const juce::ScopedLock s (stock.lock);
        if (! stock.items.empty())
        {
            taken = std::move (stock.items.back());
            stock.items.pop_back();
        }
    }
    // Made after the locks are released, so a slow allocation does not hold up other takes or the
    // restocking.
    if (taken == nullptr)
        taken = makeOrNone (make);
    notify();
    return taken;
}

RefAudioSampleBuffer::Ptr AudioMemoryRecordingPool::TakeMemoryBuffer()
{
    auto b = take (memoryBuffers, [this] { return makeClearBuffer (memorySize.load()); });
    if (b != nullptr)
        b->clear();   // a stocked buffer is clear already, and AudioBuffer then skips the work
    return b;
}

RefAudioSampleBuffer::Ptr AudioMemoryRecordingPool::TakeRecordingHalf()
{
    // A half made on the spot has exactly halfSize frames while a stocked one may be longer, so
    // callers must take the length from the buffer itself.
    auto b = take (recordingHalves, [this] { return makeClearBuffer (halfSize.load()); });
    if (b != nullptr)
        b->clear();
    return b;
}

PeakData::Ptr AudioMemoryRecordingPool::TakePeakData()
{
    return take (peakStock, [] { return makePreparedPeakData(); });
}

void AudioMemoryRecordingPool::ReturnBuffer (RefAudioSampleBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    const juce::ScopedLock s (returnedBuffers.lock);
    // Below capacity emplace_back cannot reallocate. When the list is full the pool takes no
    // reference, and the recording keeps its full size.
    if (returnedBuffers.items.size() < returnedBuffers.items.capacity())
        returnedBuffers.items.emplace_back (buffer);
}

//==============================================================================
bool AudioMemoryRecordingPool::IsFullyStocked() const
{
    // The test for zero matters: before the first pass, empty stocks would otherwise satisfy every
    // comparison.
    const auto takes = wantedTakes.load();
    return takes > 0 && memoryBuffers.Size() >= takes && recordingHalves.Size() >= 2 * takes
           && peakStock.Size() >= takes;
}

int AudioMemoryRecordingPool::GetMemoryBufferCount() const  { return memoryBuffers.Size(); }
int AudioMemoryRecordingPool::GetRecordingHalfCount() const { return recordingHalves.Size(); }
int AudioMemoryRecordingPool::GetPeakDataCount() const      { return peakStock.Size(); }
// Leaves out buffers the thread has popped or set aside during a shrink pass.
int AudioMemoryRecordingPool::GetReturnedCount() const      { return returnedBuffers.Size(); }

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
    return makeOrNone ([] { return makeClearBuffer (memoryFramesForRate (GetEngineSampleRate())); });
}

RefAudioSampleBuffer::Ptr TakeRecordingHalf()
{
    if (auto* pool = GetAudioMemoryRecordingPool())
        return pool->TakeRecordingHalf();
    return makeOrNone ([] { return makeClearBuffer (halfFramesForRate (GetEngineSampleRate())); });
}

PeakData::Ptr TakePeakData()
{
    if (auto* pool = GetAudioMemoryRecordingPool())
        return pool->TakePeakData();
    return makeOrNone ([] { return makePreparedPeakData(); });
}

void ReturnBuffer (RefAudioSampleBuffer* buffer)
{
    // Without a pool nothing happens, and the buffer keeps its full size.
    if (auto* pool = GetAudioMemoryRecordingPool())
        pool->ReturnBuffer (buffer);
}
