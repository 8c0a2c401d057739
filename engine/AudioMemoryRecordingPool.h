#pragma once

// STAND-IN for the recording pool until its own issue builds it: a fixed stock (two memory
// buffers, four recording halves, two peak-data objects) kept full by its own thread, which does
// not ask the server how many tracks are armed and does not shrink returned recordings.

#include "engine/PeakData.h"
#include "engine/RefAudioSampleBuffer.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Preallocated sample buffers and peak data for recordings, so that a take started on the
    audio thread allocates nothing. The takes hold the pool's lock briefly; the stock is made on
    the pool's thread ("AudioMemoryRecordingPool"). */
class AudioMemoryRecordingPool : public juce::Thread
{
public:
    static constexpr int stockedTakes = 2;

    AudioMemoryRecordingPool();
    ~AudioMemoryRecordingPool() override;

    /** 2 channels x 30 seconds at the engine rate, cleared. */
    RefAudioSampleBuffer::Ptr TakeMemoryBuffer();
    /** 2 channels x (1 second + a random 0..3999 frames), cleared. */
    RefAudioSampleBuffer::Ptr TakeRecordingHalf();
    /** Prepared for a recording. */
    PeakData::Ptr TakePeakData();
    /** A finished memory recording. */
    void ReturnBuffer (RefAudioSampleBuffer* buffer);

    /** New sizes for the engine rate; the stock is made again. */
    void ResetStock();

    /** Every stock is at its full count (the thread has made up for the last takes). */
    bool IsFullyStocked() const;

    int GetMemorySize() const noexcept { return memorySize.load(); }
    int GetHalfSize() const noexcept   { return halfSize.load(); }

private:
    void run() override;
    void restock (bool onOwnThread);
    template <typename Ptr, typename Make>
    Ptr take (std::vector<Ptr>& stock, Make make);

    mutable juce::CriticalSection lock;     // guards the stock
    std::vector<RefAudioSampleBuffer::Ptr> memoryBuffers, recordingHalves, returnedBuffers;
    std::vector<PeakData::Ptr> peakStock;
    std::atomic<int> memorySize { 0 }, halfSize { 0 };

    JUCE_DECLARE_NON_COPYABLE (AudioMemoryRecordingPool)
};

void CreateAudioMemoryRecordingPool();
void DeleteAudioMemoryRecordingPool();
AudioMemoryRecordingPool* GetAudioMemoryRecordingPool() noexcept;

/** Takes from the program's pool; without one they make the item on the spot. */
RefAudioSampleBuffer::Ptr TakeMemoryBuffer();
RefAudioSampleBuffer::Ptr TakeRecordingHalf();
PeakData::Ptr TakePeakData();
void ReturnBuffer (RefAudioSampleBuffer* buffer);
