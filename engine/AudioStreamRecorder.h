#pragma once

// STAND-IN for the stream recorder until the recording pool's own issue builds it. It records
// a take into two halves from the recording pool and has the recorder thread write full halves
// to a 24-bit WAV file and close it when the take ends. Unlike the recorder that issue builds,
// it is made once per player and reused take after take, so that starting a take on the audio
// thread allocates nothing and never waits for the recorder thread's list.

#include "engine/AudioStreamRecorderCallback.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "engine/RefAudioSampleBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

/** One take at a time: Begin, Write per block and Finish run on the audio thread; the recorder
    thread writes and closes the file and then tells the callback. The halves change hands by
    the flush flag: the audio thread fills the current half, the thread writes the other one. */
class AudioStreamRecorder : public AudioStreamRecorderThreadPool::Callback
{
public:
    /** Registers with the recorder thread and picks the file of the first take. Not on the audio
        thread. */
    AudioStreamRecorder();
    ~AudioStreamRecorder() override;

    /** Leaves the recorder thread (waiting for its pass), so the recorder may be destroyed. */
    void Detach();

    /** True when no take is being recorded or written. */
    bool IsIdle() const noexcept { return ! active.load(); }

    void Begin (int channels);
    void Write (const juce::AudioBuffer<float>& buffer, int start, int count);
    void Finish (AudioStreamRecorderCallback* callback, int silenceFrames);
    juce::File GetFile() const;

    /** A full half waits for the recorder's thread. */
    bool IsFlushPending() const noexcept { return flushPending.load(); }

    /** Frames dropped because a half filled before the previous one was written. */
    int GetDroppedFrames() const noexcept { return dropped.load(); }

    bool NeedsWork() override;
    void DoWork() override;
    bool IsDone() override { return false; }

    static constexpr const char* overrunLine = "AudioStreamRecorder flush happened when flush has happening";

private:
    void pickNextFile();
    void writeHalf (int half, int frames);

    mutable juce::CriticalSection fileLock;   // guards the file names
    juce::File file, nextFile;
    std::atomic<bool> active { false }, finishRequested { false }, flushPending { false };
    std::atomic<int> silenceFrames { 0 }, writeIndex { 0 }, currentHalf { 0 }, channelCount { 1 };
    std::atomic<int> dropped { 0 };
    bool dropLogged = false;
    RefAudioSampleBuffer::Ptr halves[2], spent[2];
    bool opened = false;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::atomic<AudioStreamRecorderCallback*> callback { nullptr };
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE (AudioStreamRecorder)
};
