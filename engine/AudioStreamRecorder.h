#pragma once

#include "engine/AudioStreamRecorderCallback.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "engine/RefAudioSampleBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

/** Records one take into a new 24-bit WAV file without touching the disk on the audio thread.
    The audio thread fills one of two halves taken from the recording pool; when it is full the
    halves switch and the recorder thread writes the full one. Finish has the thread write the
    rest and the frames of silence that complete the take, close the file and tell the callback.

    Threads: Write, Finish and SetChannelCount run on the audio thread; NeedsWork, DoWork and
    IsDone on the recorder thread. The halves change hands by the flush flag: while it is set
    the thread owns the half that is not current, otherwise the audio thread owns both. The lock
    guards the half switch and the final write; the audio thread takes it only to switch, which
    it does only once the thread has written the previous half. */
class AudioStreamRecorder : public AudioStreamRecorderThreadPool::Callback
{
public:
    /** Takes two halves from the recording pool, names the take's file (the library's "Recorded
        Audio" folder; it is created on the first write) and registers with the recorder thread.
        Not on the audio thread: registering waits for the thread's pass. */
    explicit AudioStreamRecorder (int channelCount);

    /** Deletes the writer (closing the file) and releases the halves. The owner detaches the
        recorder first. */
    ~AudioStreamRecorder() override;

    /** Leaves the recorder thread, waiting for a running pass. Not on the audio thread. */
    void Detach();

    /** The channels recorded (1 or 2), set before the take's first Write. */
    void SetChannelCount (int channels) noexcept;

    /** The block's frames go into the current half; a half that fills while the previous one
        still waits for the thread drops the frames that do not fit, and the file holds silence
        in their place, so that what follows keeps its time. */
    void Write (const juce::AudioBuffer<float>& buffer, int start, int count) noexcept;

    /** Ends the take: the thread appends the silence frames, closes the file and tells the
        callback (when there is one) that the file is complete. */
    void Finish (AudioStreamRecorderCallback* callback, int silenceFrames) noexcept;

    /** The take's file, named when the recorder was made. */
    const juce::File& GetFile() const noexcept { return file; }

    bool IsFlushPending() const noexcept    { return flushPending.load(); }
    bool IsFinishRequested() const noexcept { return finishRequested.load(); }

    /** The take's end was written and the file closed, or the file could not be opened. */
    bool IsFinished() const noexcept        { return finished.load(); }

    /** The file could not be opened or written: the take is missing, or ends where the
        writing failed (what was written before stays in the closed file). */
    bool HasFailed() const noexcept         { return failed.load (std::memory_order_acquire); }

    /** Why, in the system's words (such as "Permission denied" or "No space left on device");
        empty until HasFailed. Any thread. */
    juce::String GetFailure() const;

    /** Frames of half 0 or 1 (0 without halves). */
    int GetHalfFrames (int half) const noexcept
    {
        return halves[half & 1] != nullptr ? halves[half & 1]->getNumSamples() : 0;
    }

    /** Frames dropped because a half filled before the previous one was written. */
    int GetDroppedFrames() const noexcept   { return dropped.load(); }

    bool NeedsWork() override;
    void DoWork() override;
    bool IsDone() override                  { return finished.load(); }

    static constexpr const char* overrunLine = "AudioStreamRecorder flush happened when flush has happening";

private:
    bool switchHalves() noexcept;
    void openFile();
    void writeHalf (int half, int frames);
    void writeSilence (int frames);
    void noteWriteFailure();
    void fail (const juce::String& reason);

    juce::CriticalSection lock;   // guards the half switch and the final write
    std::atomic<bool> finishRequested { false };
    std::atomic<int> silenceFrames { 0 };
    std::atomic<bool> flushPending { false };
    const juce::File file;
    RefAudioSampleBuffer::Ptr halves[2];
    int writeIndex = 0;                 // audio thread; the thread reads it once finish is requested
    int currentHalf = 0;                // changed by the audio thread under the lock
    std::atomic<int> channelCount { 2 };
    bool opened = false;                // recorder thread
    std::unique_ptr<juce::AudioFormatWriter> writer;   // recorder thread; owns the output stream
    juce::FileOutputStream* output = nullptr;          // the writer's stream, for its error
    bool partial = false;               // recorder thread: the file was closed after a failed write
    mutable juce::CriticalSection failureLock;         // guards failure
    juce::String failure;
    std::atomic<AudioStreamRecorderCallback*> callback { nullptr };
    std::atomic<bool> finished { false }, failed { false };
    std::atomic<int> dropped { 0 };
    bool dropping = false;              // audio thread: the overrun line once per overrun
    int droppedRun = 0;                 // audio thread: dropped since the current half filled;
                                        // the thread reads it once finish is requested
    int zerosAfterFlush = 0;            // published with the flush flag: silence after that half
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE (AudioStreamRecorder)
};
