#pragma once

#include "effects/StereoSubtractiveFilter.h"
#include "engine/PeakData.h"
#include "instruments/DrumSamplerSoundListener.h"
#include "instruments/PitchShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

class SampleBankReport;

/** One sample layer of a drum pad: the whole file converted to the engine rate (at most ten
    seconds), and a pre-rendered copy with the pad's region, pitch (time-stretched or
    resampled), gain, high and low cut and de-click fades applied. The voice plays that copy
    at the pad's pan of the moment the hit starts. Settings only store values and mark the layer for rendering; the render
    thread renders into a second buffer, which the audio thread swaps in at a block boundary
    when the layer's lock is free (it never waits).

    A layer is full (source, render and play buffers) or empty (only its file: unreadable, too
    long, or too short) for life; an empty layer plays nothing and still keeps its file name.

    Threads: setters on any thread except the audio thread (SetPan, which only stores, also
    there); Render on the render thread (and in the constructors);
    SwapRenderedBuffer and the voice on the audio thread. A render holds
    the layer's render lock throughout and its swap lock only to start and to finish; the audio
    thread only tries the swap lock, so a render never holds a block. A layer is destroyed off
    the audio thread: it unregisters from the render thread first (a render of it in progress
    stops at its next block), then takes its render lock, and only then do its buffers go. */
class DrumSample : public juce::SynthesiserSound,
                   public DrumSamplerSoundListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DrumSample>;

    /** A full layer when the reader allows (note: the pad's note). */
    DrumSample (juce::AudioFormatReader& reader, const juce::File& file, int note);
    /** An empty layer. */
    explicit DrumSample (const juce::File& file);
    /** A copy (a duplicated pad): settings and audio, rendered once at once. */
    DrumSample (const DrumSample& other);
    ~DrumSample() override;

    // juce::SynthesiserSound
    bool appliesToNote (int midiNoteNumber) override { return midiNoteNumber == note.load(); }
    bool appliesToChannel (int) override { return true; }

    // DrumSamplerSoundListener
    void Render (bool swap, juce::Thread* thread) override;
    bool NeedsRender() const override { return renderNeeded.load(); }

    /** Audio thread: swaps a finished render in when the lock is free. True when it did. */
    bool SwapRenderedBuffer() noexcept;

    bool IsFull() const noexcept { return full; }
    const juce::File& GetFile() const noexcept { return file; }
    void SetFile (const juce::File& f) { file = f; }

    void SetGain (double x);
    void SetPan (double x);
    void SetPitch (double x);
    void SetLowCut (double x);
    void SetHighCut (double x);
    void SetTimeStretch (bool on);
    void SetStartPosition (double fraction);
    void SetEndPosition (double fraction);
    double GetStartPosition() const;
    double GetEndPosition() const;
    void SetNote (int n) noexcept { note = n; }
    int GetNote() const noexcept { return note.load(); }

    double GetGain() const noexcept { return gain.load(); }
    double GetPan() const noexcept { return pan.load(); }
    /** The pan law's gain of a channel (0 left, 1 right): the far side falls linearly to 0. */
    float GetPanGain (int channel) const noexcept;
    double GetPitch() const noexcept { return pitch.load(); }
    double GetLowCut() const noexcept { return lowCutPosition.load(); }
    double GetHighCut() const noexcept { return highCutPosition.load(); }
    bool GetTimeStretch() const noexcept { return timestretch.load(); }
    int GetStartSample() const noexcept { return startSample.load(); }
    int GetEndSample() const noexcept { return endSample.load(); }
    double GetFileSampleRate() const noexcept { return fileSampleRate; }

    /** 2 x pitch above 0.5, pitch + 0.5 at or below. */
    static double PitchFactor (double pitch) noexcept;

    /** Sets the render-needed flag and wakes the render thread. */
    void MarkForRender();

    /** "start_sample", "end_sample" (kept inside the file's frames), "velocity_low", "velocity_high". */
    void ReadXml (const juce::XmlElement& element);

    /** "filename", "start_sample", "end_sample". With a state file, a sample outside its folder
        is first copied into "Drum Sampler Files" beside it under a new name, and only the file
        name is written; without one, the full path. False (and a report entry) when the copy
        failed: the layer keeps its original file. */
    bool WriteXml (juce::XmlElement& element, const juce::File& stateFile, SampleBankReport& report);

    /** The waveform of the source for the drum views: the four levels at a pixel for a zoom z
        (the summary is read at (engine rate) / (2 z) frames a pixel), each times the layer's
        gain. False when there is no summary (an empty layer). Message thread. */
    bool GetPeakLevels (int pixel, double zoom, float& maxLeft, float& minLeft, float& maxRight, float& minRight);
    bool IsStereo() const noexcept { return sourceBuffer.getNumChannels() > 1; }

    /** What the voice plays; audio thread. */
    const juce::AudioBuffer<float>& GetPlayBuffer() const noexcept { return playBuffer; }
    double GetPlayRate() const noexcept { return playRate; }
    const juce::AudioBuffer<float>& GetSourceBuffer() const noexcept { return sourceBuffer; }

    /** No render wanted, running or waiting to be swapped in. */
    bool IsRenderSettled() const noexcept { return ! renderNeeded.load() && ! rendering.load() && ! renderReady.load(); }

    /** Renders done since construction, and the thread of the last (tests check them). */
    int GetNumRenders() const noexcept { return renders.load(); }
    juce::Thread::ThreadID GetLastRenderThread() const noexcept { return lastRenderThread.load(); }

private:
    void SetDefaults();
    void Register();
    void SwapLocked() noexcept;
    double FileFramesPerSourceFrame() const noexcept;
    int SourceLengthInFileFrames() const noexcept;

    juce::File file;
    bool full = false;
    std::atomic<double> gain { 1.0 }, pan { 0.0 }, pitch { 0.5 };
    std::atomic<double> lowCutPosition { 0.0 }, highCutPosition { 1.0 };
    StereoSubtractiveFilter lowCut { 0 }, highCut { 1 };
    std::unique_ptr<PitchShifter> stretcher;
    std::atomic<bool> timestretch { true };
    double fileSampleRate = 0.0;
    double playRate = 0.0;   // the engine rate the source was converted to
    std::atomic<int> startSample { 0 }, endSample { -1 };
    std::atomic<int> velocityLow { 0 }, velocityHigh { 127 };
    std::atomic<int> note { 0 };

    juce::AudioBuffer<float> sourceBuffer, renderBuffer, playBuffer;
    PeakData::Ptr peaks { new PeakData() };
    juce::CriticalSection renderLock;           // one render at a time; held through a render
    mutable juce::CriticalSection swapLock;     // brief: the play and render buffers' exchange
    std::atomic<bool> renderReady { false }, renderNeeded { false }, rendering { false };
    std::atomic<int> renders { 0 };
    std::atomic<juce::Thread::ThreadID> lastRenderThread { nullptr };
    bool registered = false;
    std::atomic<bool> cancelled { false };   // set by the destructor: a render in progress stops

    DrumSample& operator= (const DrumSample&) = delete;
};
