#pragma once

#include "engine/PeakLevel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

/** The waveform peaks of one audio file: a pyramid of levels, level 0 holding one peak for every
    frames-per-peak frames and each further level one for every two of the level below. It is
    filled from the file's ".audiopeak" file, rendered from the audio file by its job on the
    "DiskLoader" pool, or grown block by block while audio is loaded or recorded. This class owns
    the ".audiopeak" format.

    Threads: the job runs on a "DiskLoader" thread; AddSamples runs on the audio thread while
    recording (into levels reserved by PrepareForRecording) and on loader threads; GetPeaks on
    the message thread. The lock guards the levels and the partial peak; it is a leaf lock held
    only for short, non-blocking work. */
class PeakData : public juce::ThreadPoolJob, public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PeakData>;

    static constexpr int defaultFramesPerPeak = 32;
    static constexpr int recordingFramesPerPeak = 2048;
    static constexpr int fileVersion = 1913;
    static constexpr int fileHeaderSize = 9;

    PeakData();
    ~PeakData() override;

    /** Queues the job that reads the file's peak file or renders its peaks (without the pool
        the file is only noted). Any thread. */
    void StartRender (const juce::File& audioFile);

    /** Drops every level and the partial peak, then reserves level 0 for frames / frames-per-peak
        + 1 peaks and halves the room for each further level while it is above 1. */
    void Prepare (juce::int64 frames, int channels);

    /** Once, for an empty peak data: 2048 frames per peak and room for an hour of stereo. */
    void PrepareForRecording();

    /** Adds the frames [start, start + numFrames) of the buffer's first two channels. Frames
        that do not fill a whole peak are carried into the next call. */
    void AddSamples (const juce::AudioBuffer<float>& buffer, int start, int numFrames);

    int GetPeakCount() const;
    int GetFramesPerPeak() const;
    bool HasLevels() const;

    /** True from StartRender until the job has finished. */
    bool IsRendering() const noexcept { return renderPending.load(); }

    /** The levels of a pixel of framesPerPixel frames; pixel < 0 gives zeros. False without a
        level for that zoom. Message thread. */
    bool GetPeaks (int pixel, double framesPerPixel, float& maxLeft, float& minLeft, float& maxRight,
                   float& minRight, bool firstPixel);

    /** The peak of level, index as levels, for tests and views; false when there is none. */
    bool GetPeak (int level, int index, PeakLevel::Peak& peak) const;
    int GetNumLevels() const;

    /** The answer of a pixel query that needs no peaks: false for a zoom not above 0, four
        zeros (and true) for a pixel before the start. */
    static bool AnswerOutsideTheAudio (int pixel, double framesPerPixel, float& maxLeft, float& minLeft,
                                       float& maxRight, float& minRight) noexcept;

    /** Empties the program-wide list of files whose peaks are being rendered. */
    static void ClearRenderClaims();

    /** The audio file's path with ".audiopeak" appended. */
    static juce::File GetPeakFile (const juce::File& audioFile);

    /** Reads a peak file that is newer than its audio file into the levels. */
    bool ReadPeakFile (const juce::File& audioFile);

    /** Reads the audio file through a reader, then writes the peak file unless stopped. False when
        the file does not open or the job was stopped. */
    bool RenderFromAudioFile (const juce::File& audioFile);

    /** Writes level 0 to the peak file through a temporary sibling that then replaces it; nothing
        when the audio file is missing, or the peak file is not older than the audio file and
        replaceAnyway is false. */
    bool WritePeakFile (const juce::File& audioFile, bool replaceAnyway) const;

    JobStatus runJob() override;

private:
    enum class FileCheck
    {
        absent,     // missing, or not newer than the audio file
        invalid,    // present and newer, but its content is not a peak file
        read
    };

    FileCheck readPeakFile (const juce::File& audioFile);
    void installLevelZero (PeakLevel&& level);
    void addPeakLocked (const PeakLevel::Peak& peak);
    void resetPartialPeakLocked() noexcept;
    void notifyPeakUpdate();
    bool claim (const juce::String& path);
    void releaseClaim();

    mutable juce::CriticalSection lock;
    juce::String file;
    std::vector<PeakLevel> levels;
    int framesPerPeak = defaultFramesPerPeak;
    double cachedPeaksPerPixel = -1.0;
    int cachedLevel = 0;
    int partialFrames = 0;
    float runningMaxLeft = -1.0f, runningMinLeft = 1.0f, runningMaxRight = -1.0f, runningMinRight = 1.0f;
    double pixelFraction = 0.0;

    std::atomic<bool> renderPending { false };

    JUCE_DECLARE_NON_COPYABLE (PeakData)
};
