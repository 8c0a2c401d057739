#pragma once

#include "engine/MovedFilesMap.h"
#include "engine/PeakData.h"
#include "engine/RefAudioSampleBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

/** The player through which an audio pattern plays and records its file: the settings every
    player shares (tempos, stretch and pitch ratios, gain, recording skip), its background load
    job ("AudioPlayerJob" on the "WorkerThreadPool" pool) and the gain applied to what the
    subclass renders. AudioStreamPlayer streams from disk, AudioMemoryPlayer plays from memory.

    Players are shared by reference count between the pattern, the views and the jobs, and are
    released on the message thread. Threads: the audio thread calls ApplyGain (which renders),
    SetPosition, RecordInput and FinishRecording; the settings are changed on the message thread
    (or a load job) and read on the audio thread through atomics; the lock guards the rendering
    state against loaders and the streaming thread, and is only ever held briefly. */
class BaseAudioPlayer : public juce::ReferenceCountedObject, public juce::ThreadPoolJob
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BaseAudioPlayer>;

    enum Kind
    {
        noKind = 0,
        streamPlayer = 1,
        memoryPlayer = 2,
        regionPlayer = 3     // a memory player holding a region of its file
    };

    /** Stretch ratios outside [1 / stretchLimit, stretchLimit] are refused. */
    static constexpr double stretchLimit = 5.0;

    /** Frames [start, start + count) of a buffer. */
    struct Block
    {
        juce::AudioBuffer<float>* buffer = nullptr;
        int start = 0;
        int count = 0;
    };

    ~BaseAudioPlayer() override;

    //==============================================================================
    virtual void Unload();
    /** Loads the same file again at the current song tempo. */
    virtual void Reload() = 0;
    /** Synchronous; any thread but the audio thread. */
    virtual void Load (const juce::File& file, double songTempo, PeakData* peaks) = 0;
    virtual void SaveRenderCache (const juce::File&) {}
    virtual bool IsStreamPrimed() const = 0;
    virtual void SetReady (bool ready) = 0;
    virtual bool IsReady() const = 0;
    virtual bool HasAudio() const = 0;
    /** A tempo, stretch, pitch or mode change. */
    virtual void OnRatioChanged() = 0;
    /** Frames at the engine rate on the played (stretched) time line. */
    virtual int GetPosition() const = 0;
    /** round(engine rate / file rate x length). */
    virtual int GetLengthInEngineFrames() const;
    /** The engine-rate length, times the stretch ratio and rounded when time stretching. */
    virtual int GetPlayLength() const;
    virtual bool IsRecordingFull() const = 0;
    /** Jumps in beats of the file's own time line (streaming players only). */
    virtual void SetJump (int, double, double) {}
    virtual void RemoveJump (int) {}
    /** Moves the play position to a beat at the song tempo. Audio thread. */
    virtual void SetPosition (double beat) = 0;
    virtual void StartRecording (int channels) = 0;
    virtual void RecordBlock (const Block& block) = 0;
    virtual void StopRecording (int totalFrames, int missingFrames) = 0;
    /** The take's file could not be opened or written: its name and the system's reason.
        What was written before a write failed stays in the file. Message thread, with the
        server lock held. */
    virtual bool GetRecordingFailure (juce::File&, juce::String&) const { return false; }
    /** Frames of the take that reached no file because the writer fell behind; the file holds
        silence in their place. Message thread, with the server lock held. */
    virtual int GetDroppedRecordingFrames() const { return 0; }
    /** Back to the state of a new player. */
    virtual void Reset();
    /** Writes the block's frames. Audio thread, from ApplyGain. */
    virtual void RenderBlock (const Block& block) = 0;
    /** The levels of a pixel read from the audio itself. */
    virtual bool GetPeakRange (int pixel, double framesPerPixel, float& maxLeft, float& minLeft, float& maxRight,
                               float& minRight) = 0;

    //==============================================================================
    /** Loads on the "WorkerThreadPool" pool. */
    void LoadFileAsync (const juce::File& file, double songTempo);

    /** Copies the file's sample rate, length and channel count; nothing when no reader opens. */
    void ReadFileInfo (const juce::File& file);

    /** True when a reader opens and the file lasts strictly longer than 60 seconds. */
    static bool IsAudioFileLongerThanOneMinute (const juce::File& file);

    void SetSongTempo (double tempo);
    void SetOriginalTempo (double tempo);
    void DivideOriginalTempo (double divisor);
    void SetOriginalTempoFromRatio (double a, double b);
    void SetStretchRatio (double ratio);
    void SetPitchRatio (double ratio);
    int GetPitchSemitones() const noexcept;
    void SetPitchSemitones (int semitones, bool absolute);
    void SetTimeStretching (bool on);
    void SetPreservePitch (bool on);
    bool IsTimeStretching() const noexcept  { return timeStretching.load(); }
    bool IsPreservePitch() const noexcept   { return preservePitch.load(); }
    /** The next block ramps from the gain before to this one. */
    void SetGain (double gain);
    /** The gain from the next block on, without a ramp: a player set up from a saved song
        starts at its gain, not at the default. */
    void SetGainWithoutRamp (double gain);

    double GetSongTempo() const noexcept         { return songTempo.load(); }
    double GetOriginalTempo() const noexcept     { return originalTempo.load(); }
    double GetStretchRatio() const noexcept      { return stretchRatio.load(); }
    double GetPitchRatio() const noexcept        { return pitchRatio.load(); }
    double GetGain() const noexcept              { return gain.load(); }
    int GetKind() const noexcept                 { return kind.load(); }
    int GetChannelCount() const noexcept         { return channelCount.load(); }
    double GetFileSampleRate() const noexcept    { return fileSampleRate.load(); }
    juce::int64 GetLength() const noexcept       { return length.load(); }
    bool IsLoading() const noexcept              { return loading.load(); }

    juce::File GetFile() const;
    /** Points the player at another name of its file (the copy stored beside a song). */
    void SetFileName (const juce::File& file);

    /** Plays the gathered copy of its file that a save has just made. A memory player holds its
        samples and only takes the name; a streaming player is unloaded and loaded again on the
        copy (see AudioStreamPlayer). Not on the audio thread. */
    virtual void TakeGatheredFile (const juce::File& target) { SetFileName (target); }

    /** Renders the block and applies the gain, ramping from the previous block's gain. Nothing
        unless ready with audio and the block has frames. Audio thread. */
    void ApplyGain (const Block& block);

    /** Recording, on the audio thread: the first frames (the recording latency) are dropped. */
    void BeginRecording (int channels);
    void RecordInput (const Block& block);
    void FinishRecording (int totalFrames);
    int GetRecordedFrames() const noexcept       { return recordedFrames.load(); }

    void SetPeakData (PeakData* peaks);
    PeakData::Ptr GetPeakData() const;
    /** Level-0 peaks of the peak data; 0 without. */
    int GetPeakCount() const;
    /** The peak data holds peaks and no render of them is under way. */
    bool IsPeakDataReady() const;

    /** The file's samples in memory (memory players and memory recordings); null otherwise. */
    RefAudioSampleBuffer::Ptr GetSourceBuffer() const;
    RefAudioSampleBuffer::Ptr GetRenderedBuffer() const;

    /** Takes the other player's file, buffers (shared), peak data and settings; ready. */
    void CopyFrom (const BaseAudioPlayer& other);

    /** The play length (stretched) or the engine-rate length, in beats at the tempo. */
    double GetLengthInBeats (double tempo, bool stretched) const;

    /** The levels of a waveform pixel at a zoom, from the peak data or the audio, times the gain. */
    bool GetWaveformPeaks (int pixel, double pixelsPerBeat, float& maxLeft, float& minLeft, float& maxRight,
                           float& minRight, bool firstPixel);

    /** The file to store in the song: the player's file gathered into the "Audio Files" folder
        beside the song file. A file of the same name there that is not this player's (or that
        another file of this save takes) leaves the name to it: the target becomes "name #2",
        "name #3" and so on. The copy itself is recorded in the map and made by the save after
        it built the song (MovedFilesMap::CarryOut), which then points the player at it. A song
        named "AutoSave" keeps the file as it is; a file that no longer exists is only named. */
    juce::File GetStoredFileName (const juce::File& songFile, MovedFilesMap& moved);

    /** Frames and beats at a tempo and the engine rate (0 frames for a tempo not above 0). */
    static int BeatsToFrames (double beats, double tempo) noexcept;
    static double FramesToBeats (double frames, double tempo) noexcept;

    JobStatus runJob() override;

protected:
    explicit BaseAudioPlayer (int kind);

    /** Removes the load job from its pool (asking it to stop) before a subclass goes. */
    void WithdrawJob();

    /** Unloads the player and loads the file at the same song tempo, keeping how it plays: time
        stretching, preserve pitch, original tempo, pitch ratio and gain (set as a change, so the
        first block ramps to it from 1). The peak data is kept when asked (a take's peaks, which
        no file holds yet), else made anew from the file. */
    void UnloadAndLoad (const juce::File& file, bool keepPeaks);

    /** The file to load, its peak data (the given one or a new one), the song tempo and the
        file's figures. */
    void TakeFile (const juce::File& file, double songTempo, PeakData* peaks);

    mutable juce::CriticalSection lock;

    std::atomic<int> kind { noKind };
    juce::File file;                                // guarded by lock
    std::atomic<juce::int64> length { 0 };
    std::atomic<int> channelCount { 1 };
    std::atomic<double> fileSampleRate { 0.0 };
    std::atomic<int> regionStart { 0 }, regionEnd { 0 };
    std::atomic<bool> ready { false };
    std::atomic<bool> loading { false };
    RefAudioSampleBuffer::Ptr sourceBuffer;         // guarded by lock
    RefAudioSampleBuffer::Ptr renderedBuffer;       // guarded by lock
    PeakData::Ptr peakData;                         // guarded by lock
    std::atomic<int> recordSkip { 0 };
    std::atomic<double> gain { 1.0 }, previousGain { 1.0 };
    std::atomic<bool> timeStretching { false };
    std::atomic<bool> preservePitch { true };
    std::atomic<double> stretchRatio { 1.0 }, previousStretchRatio { 1.0 };
    std::atomic<double> songTempo { 120.0 }, originalTempo { 120.0 };
    std::atomic<double> pitchRatio { 1.0 }, previousPitchRatio { 1.0 };
    std::atomic<int> recordedFrames { 0 };
    std::atomic<int> pendingRequest { 0 };          // 0 none, 1 load file, 2 load region
    juce::File pendingFile;                         // guarded by lock
    std::atomic<double> pendingTempo { 120.0 };

private:
    void applyStretchRatio (double ratio);
    void acceptOriginalTempo (double tempo);

    JUCE_DECLARE_NON_COPYABLE (BaseAudioPlayer)
};
