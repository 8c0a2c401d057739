#pragma once

#include "instruments/DrumPadChain.h"
#include "model/SignalChainPool.h"
#include "model/SoloMuteFlags.h"
#include "model/StreamProcessorData.h"

#include <atomic>

class CountingEvent;
class DrumSound;
class SoundData;
struct PluginInfo;

/** One ordered chain of processor slots inside a rack or a drum sound: MIDI effects first,
    then at most one instrument, then audio effects. It keeps the chain's level, key-range and
    MIDI settings, reads and writes itself as a "signal_chain" element, and passes the particles
    of its inputs through its usable slots once per block, on the audio thread or as a job on
    the "SignalChain Pool".

    Threads: the settings and the slot list change under the command server's lock (which the
    audio thread holds for a block); Process runs on the audio thread or on a pool worker while
    the audio thread waits for the completion event, and touches only the chain's own jacks and
    slots. Slots are counted while they run.

    A drum pad's chain is one of these, made through the pad chain creator that
    RegisterDrumPadChains sets; the pad reaches it as a DrumPadChain. */
class SignalChainData : public ChildListData,
                        public DrumPadChain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SignalChainData>;

    /** Chain type bits. */
    enum TypeFlag : int { instrumentChain = 1, audioEffectChain = 2, masterChain = 16 };

    /** The number of slot positions an audio effect may be moved to. */
    static constexpr int maxSlotPositions = 8;

    explicit SignalChainData (int typeFlags = 0);
    ~SignalChainData() override;

    int GetDataType() const override;   // DT_SIGNAL_CHAIN
    bool MoveChildRequest (int from, int to) override;
    /** Also forgets the instrument position, which the slots define. */
    void ClearChildren() override;

    /** Places the slot by its kind (see the class comment); returns it, null for null. */
    virtual StreamProcessorData* AddProcessor (StreamProcessorData* slot, int index);

    StreamProcessorData* GetProcessor (int index) const { return dynamic_cast<StreamProcessorData*> (GetChild (index)); }

    /** i < 0: the selected slot. Removes the song's references to it first. */
    void RemoveProcessor (int index);

    /** A new slot for the sound-library item, added with index -1; null without an item. */
    StreamProcessorData* AddProcessorForSound (int dataType, SoundData* item, bool flag);

    /** A new slot for the plug-in entry, of the kind the data type (DT_INSTRUMENT_PLUGIN,
        DT_AUDIO_EFFECT_PLUGIN, DT_MIDI_EFFECT_PLUGIN) names (an audio-effect chain takes effects
        only), added with index -1; null without an entry, for an entry without a file or for
        data type 0. */
    StreamProcessorData* AddPlugin (int dataType, const PluginInfo* entry, bool flag);

    int GetInstrumentIndex() const noexcept { return instrumentIndex; }
    bool HasInstrument() const noexcept { return hasInstrument; }
    StreamProcessorData* GetInstrument() const;
    int GetNumSlotsAfterInstrument() const;

    /** Samples of latency of the slots that take part in delay compensation, while the option
        is on. */
    int GetLatency() const;

    // Audition.
    void StartAudition (int dataType, SoundData* item);
    void EndAudition();
    void ClearAudition() noexcept { auditioning = false; }
    bool IsAuditioning() const noexcept { return auditioning; }

    // Settings (never notify).
    void SetGain (double value) noexcept { gain = value; }
    double GetGain() const noexcept { return gain; }
    void SetPan (double value) noexcept { pan = value; }
    double GetPan() const noexcept { return pan; }
    void SetSolo (bool on);
    bool GetSolo() const noexcept { return flags.solo; }
    void SetMute (bool on);
    bool GetMute() const noexcept { return flags.mute; }
    void SetMuteBySolo (bool on);
    bool GetMuteBySolo() const noexcept { return flags.muteBySolo; }
    void SetTranspose (int semitones) noexcept { transpose = semitones; }
    int GetTranspose() const noexcept { return transpose; }
    void SetLowKeyRange (int key) noexcept;
    void SetHighKeyRange (int key) noexcept;
    int GetLowKeyRange() const noexcept { return lowKey; }
    int GetHighKeyRange() const noexcept { return highKey; }
    /** low = key, high = key - 1: the range holds no key. */
    void SetEmptyKeyRange (int key) noexcept;
    void SetInputMidiChannel (int channel) noexcept;
    int GetInputMidiChannel() const noexcept { return inputMidiChannel; }
    void SetTargetMidiChannel (int channel);
    int GetTargetMidiChannel() const noexcept { return targetMidiChannel; }
    void SetMidiCompressionLow (int value) noexcept { compressionLow = value; }
    int GetMidiCompressionLow() const noexcept { return compressionLow; }
    void SetMidiCompressionHigh (int value) noexcept { compressionHigh = value; }
    int GetMidiCompressionHigh() const noexcept { return compressionHigh; }
    void SetMidiCompressionRatio (double value) noexcept { compressionRatio = value; }
    double GetMidiCompressionRatio() const noexcept { return compressionRatio; }
    void SetMidiCompressionFullOn (bool on) noexcept { compressionFullOn = on; }
    bool GetMidiCompressionFullOn() const noexcept { return compressionFullOn; }

    /** Only an instrument chain, and only with an owner: null releases the target; a target
        that is this chain or leads back to it is refused (false). */
    bool SetTargetChain (SignalChainData* target, ServerObject* owner);
    SignalChainData* GetTargetChain() const noexcept { return targetChain.get(); }
    const juce::String& GetTargetChainText() const noexcept { return targetChainText; }
    const juce::String& GetTargetChainUidText() const noexcept { return targetChainUidText; }

    /** Bit 1: one MIDI input; else bit 2: two audio inputs; either: two audio outputs. */
    void SetChainType (int flags);
    int GetChainType() const noexcept { return chainType; }
    bool IsChainTypeFlag1() const noexcept { return (chainType & instrumentChain) != 0; }
    bool IsChainTypeFlag2() const noexcept { return (chainType & audioEffectChain) != 0; }
    bool IsChainTypeFlag16() const noexcept { return (chainType & masterChain) != 0; }

    void SetMetering (bool on, int dataType) noexcept;
    bool IsMeteringOn() const noexcept { return meteringOn.load(); }
    void SetDrumSoundChain (bool on) noexcept { drumSoundChain = on; }
    bool IsDrumSoundChain() const noexcept { return drumSoundChain; }

    /** Counts one more pending signal on the event; the pool signals it when the chain's job
        ends within its pass. */
    void SetCompletionEvent (CountingEvent* event);
    /** The event, once: whoever takes it signals it (or, for a job that ended too late,
        nobody does). */
    CountingEvent* TakeCompletionEvent() noexcept { return completionEvent.exchange (nullptr); }

    juce::CriticalSection& GetLock() noexcept { return lock; }
    IOBox& GetIOBox() noexcept { return ioBox; }

    // Copies and files.
    using ChildListData::CopyFrom;
    void CopyFrom (const SignalChainData* other);
    bool CopySlotSettingsFrom (const SignalChainData* other, bool withPlugin);
    /** Each slot gets its own duplicate of the plug-in of the other chain's slot at its index. */
    void CopyPluginsFrom (const SignalChainData* other, bool create);

    /** Returns the element's "index" (-1 when absent), -1 when the element is missing. */
    int ReadXml (const juce::XmlElement* element, const juce::String& songFolder,
                 juce::ReferenceCountedArray<StreamProcessorData>* loaded);
    using ChildListData::ReadXml;
    void WriteXml (juce::XmlElement* element, int index, const juce::String& directory) const;
    using ChildListData::WriteXml;
    bool Export (const juce::File& file, int index) const;

    /** One block (see the class comment). */
    void Process();

    /** The chain of a drum pad; null for null or a pad without one. */
    static SignalChainData* OfDrumSound (const DrumSound* sound) noexcept;

    // A drum pad's view of its chain.
    ServerObject& GetPadChainObject() noexcept override { return *this; }
    IOBox& GetPadChainIOBox() noexcept override { return ioBox; }
    void ProcessPadBlock() override { Process(); }
    void SetPadTransport (bool playing, double bpm, double seconds, double ppq, double barStart) override;
    bool HasPadProcessors() const override { return GetCount() > 0; }
    void SetPadMetering (bool on) noexcept override;
    void CopyPadChainFrom (const DrumPadChain& other) override;
    void CopyPadPluginsFrom (const DrumPadChain& other, bool create) override;
    void ReadPadChainXml (const juce::XmlElement& element, const juce::String& folder) override;
    void WritePadChainXml (juce::XmlElement& element) const override;
    void ReleasePadChainParticles() noexcept override;

private:
    StreamProcessorData* AddSlotForDescription (int dataType, const juce::PluginDescription& description, bool flag);
    void FlushHeldNotes();
    void Meter (int slotIndex, int midiFunction, int audioFunction, const MidiParticle* midi,
                const AudioParticle* left, const AudioParticle* right) const;

    IOBox ioBox;
    juce::String targetChainText, targetChainUidText;
    juce::CriticalSection lock;
    std::atomic<CountingEvent*> completionEvent { nullptr };
    friend class SignalChainPool;
    SignalChainPool::JobState poolState;
    double gain = 1.0, pan = 0.0;
    SoloMuteFlags flags;
    int transpose = 0;
    int lowKey = 0, highKey = 127;
    int inputMidiChannel = 0;
    int compressionLow = 0, compressionHigh = 127;
    double compressionRatio = 1.0;
    bool compressionFullOn = false;
    bool hasInstrument = false;
    int instrumentIndex = 0;
    Ptr targetChain;
    int targetMidiChannel = 0;
    int chainType = 0;
    bool auditioning = false;
    std::atomic<bool> meteringOn { false };
    std::atomic<int> meteringDataType { 0 };
    bool drumSoundChain = false;

    JUCE_DECLARE_NON_COPYABLE (SignalChainData)
};
