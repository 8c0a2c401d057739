#pragma once

#include "engine/PeakData.h"
#include "engine/RefAudioSampleBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Reads an audio file, or a region of it, into memory at the engine rate, and keeps the
    program-wide list of loaded files through which players of the same file share one buffer.
    One loader per memory player; its destructor drops the file it loaded from the list (players
    still holding that buffer keep it). Loads run on a worker thread or the caller's, never on the
    audio thread; the list has one lock. */
class WavMemoryLoader
{
public:
    WavMemoryLoader() = default;
    ~WavMemoryLoader();

    /** frames [startFrame, endFrame) at the engine rate, or the whole file when start >= end.
        With share on, a buffer of the same file from the list is returned instead, and a loaded
        one joins the list once it is complete (faded). Null when the file does not open, has
        more than two channels, or the job was asked to stop (checked every 1024 frames). The
        ends are faded in and out over 1/512 of a second unless fadeEnds is off (a render cache,
        which holds a render of a file faded on its own load). */
    RefAudioSampleBuffer::Ptr Load (const juce::File& file, juce::ThreadPoolJob* job, PeakData* peaks, int startFrame,
                                    int endFrame, bool share, bool fadeEnds = true);

    juce::String GetFileName() const;

    /** The list at shutdown: every entry is released. */
    static void ReleaseSharedBuffers();
    static int GetNumSharedBuffers();

    static constexpr int loadStep = 1024;

private:
    mutable juce::CriticalSection lock;
    juce::String fileName;

    JUCE_DECLARE_NON_COPYABLE (WavMemoryLoader)
};
