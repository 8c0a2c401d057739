#pragma once

#include "instruments/DrumPadChain.h"
#include "instruments/DrumPaths.h"
#include "instruments/DrumSample.h"
#include "instruments/InstrumentSynthesiser.h"
#include "model/ServerObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class SampleBankReport;

/** One pad of the drum sampler: a small synthesiser playing its sample layer (in practice one)
    on its note, followed by the pad's own signal chain (a model chain, seen as a DrumPadChain). Each hit plays the layer to its end; a
    new hit of a sounding pad takes its voice over, so hits never overlap. The pad's values
    (gain, pan, pitch, cuts, time stretch) go to every layer, which renders them off the audio
    thread.

    Threads: Process and SwapRenderedBuffers on the audio thread, under the drum sampler's lock;
    the setters on the message thread or a job. A layer is exchanged under the synthesiser's
    lock, and the replaced layers and voices are released after it, on the exchanging thread,
    so their frees never run on the audio thread. SetPan is also called on the audio thread (a
    drum note's pan): it only stores values and wakes the render thread. */
class DrumSound : public InstrumentSynthesiser,
                  public ServerObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DrumSound>;

    DrumSound();
    ~DrumSound() override;

    /** Loads an absolute path of an existing file into the pad (its values back to the
        defaults); the new layer, or null when nothing changed. Not on the audio thread. */
    DrumSample* LoadSampleFile (const juce::String& path);

    void SetGain (double x);
    void SetPan (double x);
    void SetPitch (double x);
    void SetFilterLowCut (double x);
    void SetFilterHighCut (double x);
    void SetTimeStretch (bool on);
    double GetGain() const noexcept { return gain.load(); }
    double GetPan() const noexcept { return pan.load(); }
    double GetPitch() const noexcept { return pitch.load(); }
    double GetFilterLowCut() const noexcept { return lowCut.load(); }
    double GetFilterHighCut() const noexcept { return highCut.load(); }
    bool GetTimeStretch() const noexcept { return timestretch.load(); }
    /** The pad's pitch-wheel position (0..1, centre 0.5), kept for the drum editor's wheel. */
    void SetLinked (bool on) noexcept { linked = on; }
    bool GetLinked() const noexcept { return linked.load(); }

    void SetStartPosition (double x);
    double GetStartPosition() const;
    void SetEndPosition (double x);
    double GetEndPosition() const;

    void SetNote (int n);
    int GetNote() const noexcept { return note.load(); }

    juce::String GetName() const override;
    void SetName (const juce::String& newName, bool byUser = true) override;

    void SetChoke (bool b) noexcept { choke = b; }
    bool IsChoke() const noexcept { return choke.load(); }
    void SetMute (bool b) noexcept { mute = b; }
    bool IsMuted() const noexcept { return mute.load(); }
    void SetSolo (bool b) noexcept { solo = b; mutedBySolo = false; }
    bool IsSoloed() const noexcept { return solo.load(); }
    void SetMutedBySolo (bool b) noexcept { mutedBySolo = b; }
    bool IsMutedBySolo() const noexcept { return mutedBySolo.load(); }

    /** The pad's chain; null when the pad was made with no chain creator set. */
    DrumPadChain* GetSignalChain() const noexcept { return chain; }
    juce::File GetSampleFile() const;
    juce::String GetSampleFilePath() const;
    DrumSample::Ptr GetFirstSample() const;
    int GetSelectedLayer() const noexcept { return selectedLayer.load(); }

    /** Whether the pad's chain reports its levels (as the pad's processors). */
    void SetMetersActive (bool on) noexcept;
    bool AreMetersActive() const noexcept { return metersActive.load(); }
    void TriggerAudition() noexcept { audition = true; }

    /** A duplicate: values, name and copies of the other's layers. */
    void CopyFrom (const DrumSound& other);

    /** Audio thread. The position of the play head, handed to the pad's chain. */
    void SetPlayHeadInfo (juce::AudioPlayHead* playHead);

    /** Audio thread: one block of numSamples samples (the buffer's own count) added into the
        output. Only note-ons reach the pad; a choked pad fades over its first 100 frames when
        the choke starts in this block and is silent after. */
    void Process (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numSamples, bool choked, bool chokeStarted);

    /** Audio thread: tries every layer's swap; after a swap the block fades out over its last 50
        frames and the pad's notes stop, so the next hit plays the new render. True when one
        swapped. */
    bool SwapRenderedBuffers (juce::AudioBuffer<float>& work, int numSamples);

    /** Prepares the pad's buffers and playback rate for blocks of up to blockSize samples. */
    void Prepare (double sampleRate, int blockSize);

    /** A "sound" element; its samples are resolved through the lookup (report: what was
        relinked or missing). Not on the audio thread. */
    void ReadXml (const juce::XmlElement& element, const DrumSampleLookup& lookup, int padNote, SampleBankReport& report);

    /** False when a sample could not be copied beside the state file (reported). */
    bool WriteXml (juce::XmlElement& element, const juce::File& stateFile, SampleBankReport& report);

    const juce::AudioPlayHead::PositionInfo& GetPlayHeadInfo() const noexcept { return position; }

private:
    /** Swaps in the new layers and voices under the lock; the old ones are released after it. */
    void ReplaceLayers (juce::ReferenceCountedArray<juce::SynthesiserSound> layers, juce::OwnedArray<juce::SynthesiserVoice> newVoices);
    void ForEachLayer (const std::function<void (DrumSample&)>& fn);

    std::atomic<int> selectedLayer { -1 };
    mutable juce::CriticalSection nameLock;
    juce::String padName;
    std::atomic<bool> mute { false }, mutedBySolo { false }, solo { false };
    std::atomic<double> gain { 1.0 }, pan { 0.0 }, pitch { 0.5 }, highCut { 1.0 }, lowCut { 0.0 };
    std::atomic<bool> choke { false }, timestretch { true }, linked { false };
    std::atomic<int> note { 0 };
    juce::AudioBuffer<float> work;
    ServerObject::Ptr chainObject; // keeps the chain alive
    DrumPadChain* chain = nullptr;
    std::atomic<bool> audition { false }, metersActive { false };
    juce::MidiBuffer padMidi;
    juce::AudioPlayHead::PositionInfo position;

    JUCE_DECLARE_NON_COPYABLE (DrumSound)
};
