#pragma once

#include "model/AutomationSetData.h"
#include "model/SignalChainData.h"
#include "model/SoloMuteFlags.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class CountingEvent;
class FFTProcessor;
class SilenceDetector;
class SoundData;
class StereoSampleDelayQueue;
class StereoSubtractiveFilter;
class TrackData;

/** One channel of the song's mixer, the channel a track plays into: an ordered list of signal
    chains (the first processes the rack's signal), a fixed chain named "Master Chain", the
    channel settings, the output channel assignment, the sends to send tracks and an automation
    set. It reads and writes the "rack" element and the rack file, and runs one block either at
    once (ProcessBlock) or in two halves around a job on the "SignalChain Pool"
    (QueueProcessBlock, then FinishBlock).

    Threads: settings and chains change under the command server's lock (the setters take none
    of their own); the block methods run on the audio thread under that lock and the song lock.
    Between QueueProcessBlock and FinishBlock only the first chain's job touches the chain.
    Nothing in the block path allocates except the meter entries made on first use. */
class RackData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackData>;

    /** Rack type bits. */
    enum TypeBit : int { instrumentRack = 1, audioRack = 2, sendRack = 4, masterRack = 16 };

    static constexpr double cutGap = 0.01;
    static constexpr int maxRestoreEntries = 256;

    /** A value to put back once the rack falls silent after a pattern's automation moved it. */
    struct RestoreEntry
    {
        int dataType = 0;
        ServerObject::Ptr target;
        int function = 0, parameter = -1;
        ServerValue saved;
    };

    explicit RackData (int rackType = instrumentRack);
    ~RackData() override;

    int GetDataType() const override;   // DT_RACK
    void SetProperty (int function, int index, const ServerValue& value) override;
    ServerValue GetProperty (int function, int index) override;
    /** -1: the selected chain. Targets of the other chains and solo follow. */
    void RemoveChild (int index, bool keepSlot) override;
    bool MoveChildRequest (int from, int to) override;

    //==============================================================================================
    // Type and settings (none notifies; SetProperty does).

    void SetRackType (int type);
    int GetRackType() const noexcept { return rackType; }
    bool IsInstrumentRack() const noexcept { return (rackType & instrumentRack) != 0; }
    bool IsAudioRack() const noexcept { return (rackType & audioRack) != 0; }
    bool IsSendRack() const noexcept { return (rackType & sendRack) != 0; }
    bool IsMasterRack() const noexcept { return (rackType & masterRack) != 0; }

    void SetGain (double linear);
    double GetGain() const noexcept { return gain; }
    void SetPan (double x);
    double GetPan() const noexcept { return pan; }
    void SetTranspose (int semitones) noexcept { transpose = semitones; }
    int GetTranspose() const noexcept { return transpose; }
    void SetFilterLowCut (double x);
    void SetFilterHighCut (double x);
    double GetFilterLowCut() const noexcept { return lowCut; }
    double GetFilterHighCut() const noexcept { return highCut; }
    void SetForceMono (bool on) noexcept { forceMono = on; }
    bool GetForceMono() const noexcept { return forceMono; }
    void SetSolo (bool on);
    bool GetSolo() const noexcept { return flags.solo; }
    void SetMute (bool on);
    bool GetMute() const noexcept { return flags.mute; }
    void SetMuteBySolo (bool on);
    bool GetMuteBySolo() const noexcept { return flags.muteBySolo; }

    void SetAudioOutputLeft (int channel) noexcept { audioOutputLeft = channel; }
    void SetAudioOutputRight (int channel) noexcept { audioOutputRight = channel; }
    void SetAudioOutputAux1Left (int channel) noexcept { audioOutputAux1Left = channel; }
    void SetAudioOutputAux1Right (int channel) noexcept { audioOutputAux1Right = channel; }
    int GetAudioOutputLeft() const noexcept { return audioOutputLeft; }
    int GetAudioOutputRight() const noexcept { return audioOutputRight; }
    int GetAudioOutputAux1Left() const noexcept { return audioOutputAux1Left; }
    int GetAudioOutputAux1Right() const noexcept { return audioOutputAux1Right; }

    // Sends.
    void SetPreSend (bool on) noexcept { preSend = on; postSend = ! on; }
    void ResetSendMode() noexcept { SetPreSend (false); }
    bool GetPreSend() const noexcept { return preSend; }
    bool GetPostSend() const noexcept { return postSend; }
    int GetSendCount() const noexcept { return (int) sends.size(); }
    void SetSendAmount (int index, double amount);
    double GetSendAmount (int index) const;
    TrackData* GetSendTrack (int index) const;
    juce::String GetSendTrackUid (int index) const;
    void SetSendAmountForTrack (TrackData* track, double amount);
    /** The first entry whose uid text is the track's gets the track (after loading). */
    void SetSendTrackByUid (TrackData* track);
    void RemoveSend (int index);
    void ClearSends();

    /** The rack's output is delayed by samples from the next block on. In the block (the audio
        thread) this only moves the delay line's read position in the audio it holds, within the
        room ReserveDelayCompensation made (a larger delay is held at the room until the message
        thread makes more); elsewhere the line makes the room it lacks first. A line never set up
        passes the audio unchanged while no delay is asked for. */
    void SetDelayCompensation (int samples, int blockSize);
    /** Makes the delay line room for delays up to maxSamples beside the largest engine block,
        keeping what it holds. Allocates: message thread, while no block runs. */
    void ReserveDelayCompensation (int maxSamples);
    /** The delay the line applies now (SetDelayCompensation's, or less while the room is short). */
    int GetDelayInEffect() const noexcept;
    /** The largest delay the line has room for beside a block of that length. */
    int GetDelayCompensationRoom (int blockSize) const noexcept;
    int GetDelayCompensation() const noexcept { return delayCompensation; }
    int GetLatencySamples() const;
    double GetTailLength() const { return 0.0; }

    void SetBypassed (bool on) noexcept { bypassed = on; }
    bool IsBypassed() const noexcept { return bypassed || frozen; }
    void SetSilenced (bool on) noexcept { silenced = on; }
    bool IsSilenced() const noexcept { return silenced; }
    void SetMixerShown (bool on) noexcept { mixerShown = on; }
    void SetTrackIndex (int index) noexcept { trackIndex = index; }
    int GetTrackIndex() const noexcept { return trackIndex; }
    FFTProcessor* GetAnalyser() const noexcept { return analyser.get(); }
    SilenceDetector& GetSilenceDetector() noexcept { return *silenceDetector; }
    StereoSubtractiveFilter& GetLowCutFilter() noexcept { return *lowCutFilter; }
    StereoSubtractiveFilter& GetHighCutFilter() noexcept { return *highCutFilter; }

    /** Frozen follows the owning track: the first chain's slots are frozen or unfrozen. */
    void Freeze();
    void Unfreeze();
    bool IsFrozen() const noexcept { return frozen; }

    //==============================================================================================
    // Chains.

    SignalChainData* GetSignalChain (int index) const { return dynamic_cast<SignalChainData*> (GetChild (index)); }
    SignalChainData* GetFixedChain() const noexcept { return fixedChain.get(); }

    /** A master chain's content goes into the fixed chain (returned); any other chain is added
        at the index (< 0 appends) with solo kept consistent, and selected. */
    SignalChainData* AddSignalChain (SignalChainData* chain, int index);
    SignalChainData* CreateSignalChain (SoundData* item, int index);
    void AddDefaultSignalChain();
    void SetChainSolo (bool on, int index);
    void UpdateChainName (SignalChainData* chain);
    void CopyChainSettingsFrom (const RackData* other, bool withPlugin);
    /** Each chain targets the chain of this rack at the index of its counterpart's target in
        the other rack; with releaseForeign a target outside this rack is dropped. */
    void RelinkChainTargets (const RackData* other, bool releaseForeign);
    void ClearAutomation();
    ServerObject* FindObjectByUid (const juce::String& uidText, bool select);

    AutomationSetData* GetAutomationSet() const noexcept { return automation.get(); }

    /** Breaks the counted cycles of curves and restore entries that point back at their owner,
        so that releasing the rack deletes it. */
    void PrepareForDeletion();

    //==============================================================================================
    // Copies and files.

    using ChildListData::CopyFrom;
    void CopyFrom (const RackData* other);

    bool ReadXml (const juce::XmlElement* element, const juce::String& directory,
                  juce::ReferenceCountedArray<StreamProcessorData>* loaded);
    using ChildListData::ReadXml;
    void WriteXml (juce::XmlElement* element, const juce::String& directory) const;
    using ChildListData::WriteXml;
    bool SaveToFile (const juce::File& file) const;

    //==============================================================================================
    // Processing (audio thread, server lock and song lock held).

    void ProcessBlock();
    /** The rack's input goes into its first chain, which joins the pass's job list. */
    void QueueProcessBlock (CountingEvent& completion, juce::ReferenceCountedArray<SignalChainData>& jobs);
    void FinishBlock();
    void ApplyOutputSection();
    void SendToTracks (AudioParticle* particle, int channel);
    void UpdatePlayHead (double samplePosition, double position, double barStart, double bpm, bool playing);
    void SetRampOffset (int samples);
    void ResetRamps();
    /** Note-offs for the notes held at the rack's input; its instruments sweep every note off,
        or with atOnce stop the notes they sound in their next block. */
    void FlushNotes (bool atOnce = false);

    // Automation restore.
    void AddRestoreEntry (int dataType, ServerObject* target, int function, int parameter) noexcept;
    void ArmRestore() noexcept;
    void RestoreAutomationWhenSilent();
    bool IsRestoreArmed() const noexcept { return restoreArmed != 0; }
    int GetNumRestoreEntries() const noexcept { return (int) restoreEntries.size(); }
    RestoreEntry GetLastRestoreEntry() const;

    AudioParticle::Peak GetOutputPeak (int channel) const noexcept { return peaks[(size_t) juce::jlimit (0, 1, channel)]; }
    IOBox& GetIOBox() noexcept { return ioBox; }

private:
    struct Send
    {
        juce::ReferenceCountedObjectPtr<TrackData> track;
        double amount = 0.0;
        juce::String uid;
    };

    void ReleaseAudioOutputs();
    void ResolveChainTargets();
    template <typename Function>
    void ForEachSlotOfFirstChain (Function&& function)
    {
        if (auto* chain = GetSignalChain (0))
            for (int i = 0; i < chain->GetCount(); ++i)
                if (auto* slot = chain->GetProcessor (i))
                    function (*slot);
    }

    IOBox ioBox;
    double gain = 1.0, pan = 0.0;
    int transpose = 0;
    double lowCut = 0.0, highCut = 1.0;
    std::unique_ptr<StereoSubtractiveFilter> lowCutFilter, highCutFilter;
    SoloMuteFlags flags;
    int audioOutputLeft = 0, audioOutputRight = 1, audioOutputAux1Left = -1, audioOutputAux1Right = -1;
    int delayCompensation = 0;
    int rackType = 0;
    int trackIndex = 0;
    bool bypassed = false, frozen = false, forceMono = false;
    SignalChainData::Ptr fixedChain;
    AutomationSetData::Ptr automation;
    std::array<AudioParticle::Peak, 2> peaks {};
    int waveCounter = 0;
    std::array<AudioParticle::Peak, 2> carriedWavePeaks {};
    std::array<std::vector<AudioParticle::Peak>, 2> wavePairs;
    std::vector<RestoreEntry> restoreEntries;
    std::vector<Send> sends;
    bool preSend = false, postSend = true;
    bool silenced = false;
    std::unique_ptr<StereoSampleDelayQueue> delayLine;
    bool mixerShown = false;
    std::unique_ptr<FFTProcessor> analyser;
    std::unique_ptr<SilenceDetector> silenceDetector;
    int restoreArmed = 0;

    JUCE_DECLARE_NON_COPYABLE (RackData)
};
