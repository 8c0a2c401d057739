#pragma once

#include "engine/AudioStreamReaderCallback.h"
#include "engine/AudioStreamRecorderCallback.h"
#include "engine/BaseAudioPlayer.h"
#include "engine/JumpList.h"
#include "engine/ResamplerPro.h"
#include "engine/ResamplingReader.h"
#include "engine/TimeStretcher.h"

#include <memory>
#include <vector>

class AudioStreamRecorder;

/** A player that streams its file from disk through a double buffer: two halves of about a
    second each, refilled by the streaming thread one half ahead of the audio thread. Loop points
    reach it as jumps, which both the reads and the play position follow, so a loop plays
    through without a restart. It records through a stream recorder into a new WAV file.

    The audio thread never waits for the disk. When it reaches a half that has not been refilled
    in time, the missing frames are silent, the underrun is counted, and the stream restarts at
    the position the song has reached, so it stays in step.

    Ownership of the halves alternates: the audio thread reads only the current half, the
    streaming thread writes only the other one (or both while the stream is not primed and the
    audio thread reads neither); the switch happens under the player's lock. The reader is used
    only by the streaming thread and replaced only after this player has left that thread's
    list, under the lock. */
class AudioStreamPlayer : public BaseAudioPlayer, public AudioStreamReaderCallback, public AudioStreamRecorderCallback
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioStreamPlayer>;

    AudioStreamPlayer();
    ~AudioStreamPlayer() override;

    //==============================================================================
    void Unload() override;
    void Reload() override;
    void Load (const juce::File& file, double songTempo, PeakData* peaks) override;
    bool IsStreamPrimed() const override;
    void SetReady (bool ready) override;
    bool IsReady() const override        { return ready.load(); }
    bool HasAudio() const override;
    void OnRatioChanged() override;
    void TakeGatheredFile (const juce::File& target) override;
    int GetPosition() const override     { return playPosition.load(); }
    bool IsRecordingFull() const override { return false; }
    void SetJump (int id, double trigger, double target) override;
    void RemoveJump (int id) override;
    void SetPosition (double beat) override;
    void StartRecording (int channels) override;
    void RecordBlock (const Block& block) override;
    void StopRecording (int totalFrames, int missingFrames) override;
    bool GetRecordingFailure (juce::File& file, juce::String& reason) const override;
    int GetDroppedRecordingFrames() const override;
    void Reset() override;
    void RenderBlock (const Block& block) override;
    bool GetPeakRange (int pixel, double framesPerPixel, float& maxLeft, float& minLeft, float& maxRight,
                       float& minRight) override;

    // AudioStreamReaderCallback (the streaming thread)
    bool NeedsRefill() override;
    void FillBuffers() override;

    // AudioStreamRecorderCallback (the recorder's thread)
    void OnRecordingFinished (const juce::File& file) override;

    //==============================================================================
    /** Makes what the next take needs, so that its start on the audio thread neither allocates
        nor waits: its recorder (with its halves, joined to the recorder thread) and, when the
        player has none, the peak data its blocks add to. Not on the audio thread, and not while
        the player may start a take; nothing more when a recorder is ready. */
    void PrepareRecorder();

    /** No take of this player is still being recorded or written to its file. */
    bool IsRecordingWritten() const;

    /** The file the take being recorded goes to (the player's file without one). Not on the
        audio thread, and not while the take may start. */
    juce::File GetRecordingFile() const;

    /** Restarts the stream from the play position: unprimed until the next fill. */
    void RestartStream();

    /** Blocks in which the audio thread found its next half not refilled in time. */
    int GetUnderrunCount() const noexcept { return underruns.load(); }

    /** True while a full half of the take waits for the recorder's thread; the next half must
        not fill before it is written. */
    bool IsRecordingBehind() const;

    /** Frames per half of the double buffer; 0 before the first load. */
    int GetBufferSize() const noexcept    { return bufferSize; }

    /** Waits (not on the audio thread) until a fill has ended; false on time-out. */
    bool WaitForFill (int timeoutMs)      { return readyEvent.wait (timeoutMs); }

    static constexpr const char* setSourceTwiceLine = "AudioStreamPlayerData SetSource called when source already exists";
    static constexpr const char* underrunLine = "Audio stream double buffer taking way too long to read, could be disk problems.";

private:
    void allocateHalves();
    void setSource (const juce::File& file);
    void unregisterFromStreamThread();
    void wakeStreamThread();
    void restartLocked() noexcept;
    void fill (juce::AudioBuffer<float>& half);
    void readSource (juce::AudioBuffer<float>& buffer, int start, int count);
    void seekReader (int position);
    void readVarispeed (juce::AudioBuffer<float>& buffer, int start, int count);
    void readStretched (juce::AudioBuffer<float>& buffer, int start, int count);
    void prepareStretcher();
    int advanceThroughJumps (int position, int frames, double tempo) const;
    void releaseRecorders();

    std::atomic<int> playPosition { 0 };
    int readPosition = 0;                        // streaming thread
    std::unique_ptr<ResamplingReader> reader;    // streaming thread; swapped under lock
    std::atomic<bool> recordingFinished { false };
    std::unique_ptr<AudioStreamRecorder> recorder;           // the take being recorded, or the last one
    std::unique_ptr<AudioStreamRecorder> preparedRecorder;   // the next take's, made off the audio thread
    std::vector<std::unique_ptr<AudioStreamRecorder>> retiredRecorders;   // released off the audio thread
    std::unique_ptr<ResamplerPro> varispeed;     // streaming thread
    int stretcherMaxInput = 10000;
    bool stretchRestart = true;                  // guarded by lock
    juce::AudioBuffer<float> stretchInput;       // streaming thread
    std::unique_ptr<TimeStretcher> stretcher;    // streaming thread; made under lock
    juce::AudioBuffer<float> halves[2];
    int bufferSize = 0;
    int currentBuffer = 0;                       // guarded by lock
    int readOffset = 0;                          // guarded by lock
    bool refillRequested = false;                // guarded by lock: the half not current waits for its refill
    bool primed = false;                         // guarded by lock
    int restartFrame = 0;                        // guarded by lock
    juce::uint32 generation = 0;                 // guarded by lock: counts restarts, so a fill begun before one is not taken
    std::atomic<int> underruns { 0 };
    juce::WaitableEvent readyEvent;
    juce::CriticalSection peakReaderLock;
    std::unique_ptr<juce::AudioFormatReader> peakReader;
    JumpList jumpList;
    std::atomic<bool> disposing { false };

    JUCE_DECLARE_NON_COPYABLE (AudioStreamPlayer)
};
