#pragma once

#include "engine/AudioFileMemoryCallback.h"
#include "engine/AudioTimeStretchRenderJob.h"
#include "engine/BaseAudioPlayer.h"
#include "engine/WavMemoryLoader.h"

#include <memory>

/** A player that holds its file (or a region of it) in memory at the engine rate and plays a
    rendered copy of it, stretched to the song tempo in the background. It also records into a
    preallocated 30-second buffer from the recording pool.

    Threads: loads run on a "WorkerThreadPool" job or the caller's thread; RenderBlock,
    RecordBlock, SetPosition and the recording calls run on the audio thread. The played buffer
    is swapped under the player's lock, which RenderBlock holds while it copies, so a block never
    reads a buffer that is being replaced; buffers it no longer plays are released by the thread
    that replaced them. */
class AudioMemoryPlayer : public BaseAudioPlayer, public AudioFileMemoryCallback
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioMemoryPlayer>;

    AudioMemoryPlayer();
    ~AudioMemoryPlayer() override;

    //==============================================================================
    void Unload() override;
    void Reload() override;
    void Load (const juce::File& file, double songTempo, PeakData* peaks) override;
    void SaveRenderCache (const juce::File& file) override;
    bool IsStreamPrimed() const override { return true; }
    void SetReady (bool ready) override;
    bool IsReady() const override        { return ready.load(); }
    bool HasAudio() const override;
    void OnRatioChanged() override;
    int GetPosition() const override     { return playPosition.load(); }
    bool IsRecordingFull() const override;
    void SetPosition (double beat) override;
    void StartRecording (int channels) override;
    void RecordBlock (const Block& block) override;
    void StopRecording (int totalFrames, int missingFrames) override;
    void Reset() override;
    void RenderBlock (const Block& block) override;
    bool GetPeakRange (int pixel, double framesPerPixel, float& maxLeft, float& minLeft, float& maxRight,
                       float& minRight) override;

    void OnFileLoaded (RefAudioSampleBuffer* buffer, bool quickLoadAllowed) override;

    //==============================================================================
    /** Loads a region of the file on the "WorkerThreadPool" pool ("Loading"). */
    void LoadRegionAsync (const juce::File& file, double songTempo, double originalTempo, PeakData* peaks,
                          double startBeat, double endBeat, bool timeStretching, bool preservePitch);

    /** The same, synchronously. */
    void LoadRegion (const juce::File& file, double songTempo, double originalTempo, PeakData* peaks,
                     double startBeat, double endBeat, bool timeStretching, bool preservePitch);

    /** The buffer that plays from now on (the stretch render's result). */
    void SetRenderedBuffer (RefAudioSampleBuffer* buffer);

    AudioTimeStretchRenderJob& GetStretchJob() noexcept { return *stretchJob; }

    /** Frames recorded into the recording buffer so far. */
    int GetRecordedLength() const noexcept { return recordedLength.load(); }

    JobStatus runJob() override;

    static constexpr const char* negativePositionLine = "AudioMemoryPlayerData trying to read negative position";

private:
    bool takeRenderCache (const RefAudioSampleBuffer& source);

    std::atomic<int> playPosition { 0 };
    WavMemoryLoader loader;
    std::unique_ptr<AudioTimeStretchRenderJob> stretchJob;
    std::atomic<double> regionStartBeat { 0.0 }, regionEndBeat { 0.0 };
    std::atomic<double> pendingOriginalTempo { 0.0 };
    std::atomic<bool> pendingTimeStretching { true }, pendingPreservePitch { true };
    PeakData::Ptr pendingPeaks;   // guarded by lock
    std::atomic<int> recordedLength { 0 };
    std::atomic<bool> loggedNegativePosition { false };

    JUCE_DECLARE_NON_COPYABLE (AudioMemoryPlayer)
};
