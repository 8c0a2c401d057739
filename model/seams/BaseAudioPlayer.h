#pragma once

// STAND-IN for the audio engine's file players (BaseAudioPlayer with AudioStreamPlayer and
// AudioMemoryPlayer) until the engine's players land: the settings a pattern gives and asks,
// the file's length read through the framework's audio formats, the samples of a memory player
// for beat detection, storing the file beside a song, the regions and position that playback
// sets, and the audition block the server renders into the device outputs. It renders nothing
// and counts the blocks it was asked for.

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

class BaseAudioPlayer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BaseAudioPlayer>;

    enum Kind
    {
        streamPlayer = 1,
        memoryPlayer = 2
    };

    /** The stretch ratio is limited to this and its inverse. */
    static constexpr double maximumStretchRatio = 4.0;

    explicit BaseAudioPlayer (int kind = streamPlayer);
    ~BaseAudioPlayer() override;

    int GetKind() const noexcept { return kind; }

    /** True when the file lasts longer than 60 seconds. */
    static bool IsLongerThanSixtySeconds (const juce::File& file);

    void SetSongTempo (double bpm) noexcept;
    double GetSongTempo() const noexcept { return songTempo; }
    void SetOriginalTempo (double bpm) noexcept;
    double GetOriginalTempo() const noexcept { return originalTempo; }
    double GetStretchRatio() const noexcept { return stretchRatio; }
    /** Divides the original tempo by the factor while the resulting ratio stays in its limits. */
    bool DivideOriginalTempo (double factor) noexcept;

    void SetPitchRatio (double ratio) noexcept;
    double GetPitchRatio() const noexcept { return pitchRatio; }
    /** Ratio 2^(n/12), absolute or added to the current transposition. */
    void SetPitchSemitones (double semitones, bool absolute) noexcept;
    /** 12 x log2 of the pitch ratio, rounded. */
    int GetTranspose() const noexcept;

    void SetTimeStretch (bool on) noexcept { timeStretch = on; }
    bool GetTimeStretch() const noexcept { return timeStretch; }
    void SetPreservePitch (bool on) noexcept { preservePitch = on; }
    bool GetPreservePitch() const noexcept { return preservePitch; }
    void SetGain (double g) noexcept { gain = g; }
    double GetGain() const noexcept { return gain; }

    /** The file's length in beats at a tempo; stretched, at the original tempo's pace. */
    double GetLengthInBeats (double tempo, bool stretched) const noexcept;

    /** Reads the file's length (a memory player also its samples); false when it cannot. */
    bool LoadFile (const juce::File& file, double tempo);
    const juce::File& GetFile() const noexcept { return file; }
    void SetFileName (const juce::File& newFile) { file = newFile; }
    void CopySettingsFrom (const BaseAudioPlayer& other);
    /** Copies the file into the song's "Audio Files" folder (once; recorded in copiedFiles) and
        returns the stored file; the original when the copy fails. */
    juce::File GetStoredFileName (const juce::File& songFile, juce::StringArray& copiedFiles) const;

    bool IsReady() const noexcept { return ready; }
    bool IsPeakDataReady() const noexcept { return ready; }
    /** No peaks are rendered here: nothing is read. */
    int GetPeakLength() const noexcept { return 0; }
    bool ReadPeaks (int, double, float&, float&, float&, float&, int) const noexcept { return false; }
    bool MayPlayRange (double, double) const noexcept { return ready; }

    /** The memory player's samples, null for a stream player. */
    const juce::AudioBuffer<float>* GetAudioData() const noexcept;
    double GetSampleRate() const noexcept { return sampleRate; }

    struct Region
    {
        bool set = false;
        double start = 0.0, end = 0.0;
    };
    /** Kind 2 is the loop. */
    void SetRegion (int regionKind, double end, double start) noexcept;
    void ClearRegion (int regionKind) noexcept;
    Region GetRegion (int regionKind) const noexcept;
    void SetPosition (double contentBeat) noexcept { position = contentBeat; }
    double GetPosition() const noexcept { return position; }

    /** Audio thread, under the server lock; allocates nothing. */
    void getNextAudioBlock (juce::AudioBuffer<float>&, int, int) noexcept { blocksRendered.fetch_add (1, std::memory_order_relaxed); }
    std::atomic<int> blocksRendered { 0 };

private:
    void updateRatio() noexcept;

    const int kind;
    double songTempo = 120.0, originalTempo = 120.0, stretchRatio = 1.0, pitchRatio = 1.0, gain = 1.0;
    bool timeStretch = false, preservePitch = false, ready = false;
    juce::File file;
    juce::int64 lengthInSamples = 0;
    double sampleRate = 0.0;
    juce::AudioBuffer<float> samples;
    Region regions[4];
    double position = 0.0;
};
