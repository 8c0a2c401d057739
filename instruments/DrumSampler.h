#pragma once

#include "instruments/DrumSound.h"
#include "instruments/SampleBankReport.h"
#include "plugins/InternalPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>

/** The drum sampler (built-in type 0, "Drums"): an ordered list of pads, pad i on MIDI note
    36 + i, with one choke group and pad mute and solo. Sample files load into pads on a
    background job ("DrumSamplerJob") with an audition preview. Its state is a drum kit (the
    ".drumkit" XML), both in songs and in kit files.

    Files are handled as untrusted: a kit past the size or pad limits is refused whole and the
    pads stay; sample paths go through the one resolver (DrumPaths.h); a kit names its own file
    only inside the library's "Drum Kits" folder; a save copies outside samples beside the song
    and keeps the kit modified (returning false) when anything fails. Each load or save leaves a
    report (GetLoadReport).

    Threads and locks: the audio thread takes the sampler's lock pad by pad around each pad's
    block; the message thread and the job change the list and the selection under it. Samples
    are read and rendered outside the lock, and pads leave the list under it but are released
    after it, so the audio thread never waits for a file, never sees a half-built pad and never
    runs a pad's or a layer's destructor. Load and preview requests wait in a locked queue and
    are served one at a time, in order. Lock order: plug-in lock, then the sampler's lock, then
    a pad's synthesiser lock. */
class DrumSampler : public InternalPlugin
{
public:
    static constexpr int baseNote = 36;
    static constexpr int kitVersion = 1;

    DrumSampler();
    ~DrumSampler() override;

    // Framework and plug-in base.
    const juce::String getName() const override { return "Drums"; }
    int GetPluginType() const override { return 0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void releaseResources() override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;
    std::unique_ptr<juce::XmlElement> CreateStateXml() override;
    void LoadStateXml (const juce::XmlElement& element) override;
    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Pads (message thread or a job).
    int GetNumSounds() const;
    DrumSound::Ptr GetSound (int index) const;   // -1: the selected pad
    int GetSelectedSoundIndex() const;
    void SetSelectedSoundIndex (int index);
    DrumSound::Ptr AddSound();
    void InsertSound (DrumSound::Ptr pad, int index);
    int RemoveSound (int index);
    void MoveSound (int from, int to);
    DrumSound::Ptr DuplicateSound (int index);
    void RemoveAllSounds();
    int GetSoundNote (int index) const;
    /** Audio thread, from a drum pattern: pad index takes the pan of the note about to play on
        it. Under the sampler's lock and without taking a reference, so the audio thread never
        drops the last one; nothing for an index out of range. */
    void SetNotePan (int index, double pan);
    int GetBaseNote() const noexcept { return baseNote; }
    void SetMetersActive (bool on);

    // Values of the selected pad; setters set modified.
    void SetSoundGain (double x);
    double GetSoundGain() const;
    void SetSoundPan (double x);
    double GetSoundPan() const;
    void SetSoundPitch (double x);
    double GetSoundPitch() const;
    void SetSoundLowCut (double x);
    double GetSoundLowCut() const;
    void SetSoundHighCut (double x);
    double GetSoundHighCut() const;
    void SetSoundStart (double x);
    double GetSoundStart() const;
    void SetSoundEnd (double x);
    double GetSoundEnd() const;
    /** The selected pad's pitch-wheel position; 0.0 without a selected pad. */
    void SetSoundName (int index, const juce::String& name);
    juce::String GetSoundName (int index) const;
    void SetSoundSolo (int index, bool on);
    bool IsSoundSoloed (int index) const;
    void SetSoundMute (int index, bool on);
    bool IsSoundMuted (int index) const;
    bool IsSoundMutedBySolo (int index) const;
    void UpdateMuteBySolo();

    // Samples and kits.
    void LoadSoundFile (const juce::String& path) override;
    void PreviewSoundFile (const juce::String& path, bool onNewPad);
    void EndPreview();
    /** The sound browser's names for the preview: a sample file heard on the audition pad
        (onNewPad: on a pad of its own), and its end. */
    void AuditionSample (const juce::String& path, bool onNewPad) { PreviewSoundFile (path, onNewPad); }
    void StopAuditionSample() { EndPreview(); }
    bool LoadKitFile (const juce::String& path);
    bool SaveKit (const juce::String& path);
    bool IsModified() const noexcept { return modified.load(); }
    void SetModified() noexcept { modified = true; }
    juce::File GetKitFile() const;
    juce::String GetKitName() const;
    juce::String GetLoadReport() const;

    /** Runs the queued load and preview requests, in order (the job's body; also called directly
        when there is no worker pool). */
    void ServeJobRequests();
    /** True while requests wait or run. */
    bool IsJobPending() const;

private:
    class Job;
    struct Request
    {
        int mode;          // 1 preview, 2 load
        juce::String path;
        bool onNewPad;
    };

    enum JobMode
    {
        previewMode = 1,
        loadMode = 2
    };

    void QueueRequest (int mode, const juce::String& path, bool onNewPad, const juce::String& progressText);
    void LoadSoundIntoPad (const juce::String& path);
    void LoadPreview (const juce::String& path, bool onNewPad);
    void RenoteLocked();
    void PassMetersLocked();
    bool ReadKit (const juce::XmlElement& element, bool fromKitFile, SampleBankReport& report);
    void SetReport (const SampleBankReport& report);

    mutable juce::CriticalSection lock;   // the pad list, the selection, the pads while processed
    juce::ReferenceCountedArray<DrumSound> pads;
    DrumSound::Ptr auditionPad, savedPad;
    int selected = -1;
    int currentChokePad = -1;
    bool metersActive = false;
    std::atomic<bool> modified { false };

    mutable juce::CriticalSection kitLock;   // kit file, name and report
    juce::File kitFile;
    juce::String kitName;
    juce::String lastReport;

    mutable juce::CriticalSection jobLock;   // the request queue
    std::deque<Request> requests;
    bool jobScheduled = false;
    int jobsRunning = 0;
    juce::WaitableEvent jobsDone { true };
    bool closing = false;

    const juce::MidiBuffer noMidi;            // what a muted pad hears: none of its own note-ons
    double preparedRate = 0.0;
    int preparedBlock = 0;
    bool lastWriteOk = true;

    JUCE_DECLARE_NON_COPYABLE (DrumSampler)
};
