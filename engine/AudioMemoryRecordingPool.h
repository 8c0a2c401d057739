#pragma once

#include "engine/PeakData.h"
#include "engine/RefAudioSampleBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** Preallocated sample buffers and peak data for recordings, so that a take started on the
    audio thread finds what it needs and allocates nothing. Its thread ("AudioMemoryRecordingPool")
    keeps one memory buffer (2 x 30 seconds), two recording halves (2 x 1 second plus a random
    0..3999 frames, so that simultaneous takes fill their halves in different blocks) and one
    peak-data object in stock for each possible take: one more than the armed audio tracks, which
    it asks the command server for through the engine's host. It also shrinks finished memory
    recordings to their trim size while the song is stopped, without reallocating them.

    Locks: `lock` is taken for every take and every change of the stock, each stock's own lock
    inside it; both are held only for moving a pointer, never while a buffer is made or freed. */
class AudioMemoryRecordingPool : public juce::Thread
{
public:
    AudioMemoryRecordingPool();
    ~AudioMemoryRecordingPool() override;

    /** Audio thread (or any): the last stocked item, or one made on the spot when the stock is
        empty (null only when that allocation fails); the pool's thread is woken to restock. */
    RefAudioSampleBuffer::Ptr TakeMemoryBuffer();
    RefAudioSampleBuffer::Ptr TakeRecordingHalf();
    PeakData::Ptr TakePeakData();

    /** A finished memory recording, shrunk to its trim size by the pool's thread. Audio thread
        (or any); never allocates, so a recording beyond the list's room is not shrunk. The
        shrink changes the buffer's size in place while the song is stopped, when the memory
        player does not render it; other readers of the buffer are not held off meanwhile. */
    void ReturnBuffer (RefAudioSampleBuffer* buffer);

    /** The server's notifications: (DT_TRACK, DF_ARM_RECORD) wakes the thread, (DT_AUDIO_OUTPUT_DEVICE,
        DF_LOAD) has it reset the stock for the new engine rate. Any thread; never waits. */
    void UpdateGui (int target, int function) noexcept;

    /** Stops the thread (waiting up to 2000 ms), sizes the stock for the engine rate, empties
        it and starts the thread again. Not on the audio thread, and not under the server lock,
        which the thread may be waiting for. */
    void ResetStock();

    /** Every stock holds what the thread's last count of armed audio tracks asked for. */
    bool IsFullyStocked() const;

    int GetMemoryBufferCount() const;
    int GetRecordingHalfCount() const;
    int GetPeakDataCount() const;
    int GetReturnedCount() const;
    /** Takes the last pass stocked for; 0 before the first pass. */
    int GetWantedTakes() const noexcept { return wantedTakes.load(); }

    int GetMemorySize() const noexcept { return memorySize.load(); }
    int GetHalfSize() const noexcept   { return halfSize.load(); }

    /** Tests that must know a take's half size fix the frames added to each new half (normally
        a random 0..3999); a negative value restores the random. Takes effect on the halves made
        after it, so it is set before the pool is made. */
    static void SetHalfExtraFramesForTesting (int frames) noexcept;

    static constexpr int maxReturned = 64;

    static constexpr const char* memoryBufferTroubleLine =
        "AudioMemoryRecordingPool is having trouble allocating new sample buffers for audio memory recording";
    static constexpr const char* halfTroubleLine =
        "AudioMemoryRecordingPool is having trouble allocating new sample buffers for audio double buffer recording";
    static constexpr const char* peakTroubleLine = "AudioMemoryRecordingPool is having trouble allocating new peaks recording";

private:
    template <typename Ptr>
    struct Stock
    {
        mutable juce::CriticalSection lock;   // guards items; inside the pool's lock
        std::vector<Ptr> items;
        int Size() const;
    };

    void run() override;
    void applyReset();
    bool interrupted() const;
    int nextHalfExtraFrames();
    int countArmedAudioTracks() const;
    template <typename Ptr, typename Make>
    void bringTo (Stock<Ptr>& stock, int wanted, Make make, const char* troubleLine);
    template <typename Ptr, typename Make>
    Ptr take (Stock<Ptr>& stock, Make make);
    void shrinkReturnedBuffers();

    juce::CriticalSection lock;
    Stock<RefAudioSampleBuffer::Ptr> memoryBuffers, recordingHalves, returnedBuffers;
    Stock<PeakData::Ptr> peakStock;
    std::atomic<int> memorySize { 0 }, halfSize { 0 };
    std::atomic<int> wantedTakes { 0 };
    std::atomic<bool> resetRequested { false };
    juce::Random random;   // the pool's thread only

    JUCE_DECLARE_NON_COPYABLE (AudioMemoryRecordingPool)
};

/** The program's instance: created at start-up, deleted at shutdown. */
void CreateAudioMemoryRecordingPool();
void DeleteAudioMemoryRecordingPool();
AudioMemoryRecordingPool* GetAudioMemoryRecordingPool() noexcept;

/** Takes from the program's pool. Without one (tools and tests that make none) the item is made
    on the spot: a memory buffer of 30 seconds and a half of 1 second at the engine rate. */
RefAudioSampleBuffer::Ptr TakeMemoryBuffer();
RefAudioSampleBuffer::Ptr TakeRecordingHalf();
PeakData::Ptr TakePeakData();
void ReturnBuffer (RefAudioSampleBuffer* buffer);
