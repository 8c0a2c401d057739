#pragma once

#include "engine/CpuLoadMeter.h"
#include "engine/IOBox.h"
#include "model/ChildListData.h"
#include "plugins/PluginInstanceHolder.h"
#include "plugins/PluginPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <vector>

class DrumSampler;
class InternalPlugin;

/** One slot of a signal chain: it hosts one plug-in instance (a built-in processor or an
    external VST 2 or VST 3 plug-in run in the program's process) and adds what the song keeps
    around it: wet/dry mix, pre and post gain, bypass with its crossfade, the slot kind, the
    program, freezing, the plug-in's saved state and the slot's jacks. The slot runs the plug-in
    once per block (Process), does its long work in worker-pool jobs named
    "StreamProcessorDataJob" (each request is a job of its own that counts the slot, so no
    request is lost and a slot outlives its queued work; the jobs of one slot run one at a
    time) and creates and releases external instances on the message thread.

    Threads and locks.
    - The message thread and the jobs change the slot. Everything that Process reads (the
      instance, the jacks, the process buffer, the parameter cache) is replaced only under the
      command server's lock, which the audio thread holds for the whole block, so a block never
      sees a half-made change. A new instance is created and prepared without that lock and
      swapped in under it; the old one goes to the message thread (message 3) to be released.
    - ready, bypass and the gains are atomics: the audio thread reads them without waiting.
    - Process runs on the audio thread or on a signal-chain pool worker while the audio thread
      waits for it; it allocates nothing while the block size stays the same.
    - Parameter values are read and written under the plug-in's callback lock. */
class StreamProcessorData : public ChildListData,
                            public juce::AudioProcessorListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StreamProcessorData>;

    /** Slot kinds ("stream_processor_type"): how the chain places the slot. */
    enum Kind : int { midiEffect = 2, audioEffect = 3, instrument = 4 };

    /** Where the plug-in comes from. */
    enum FormatKind : int { formatUnknown = 0, formatVst = 1, formatVst3 = 2, formatAudioUnit = 3, formatBuiltIn = 4 };

    /** The background jobs. */
    enum JobKind : int
    {
        jobNone = 0,
        jobLoadDrumKit = 1,
        jobLoadFile = 2,
        jobCreatePlugin = 3,
        jobSelectProgram = 4,
        jobAddPreset = 5,
        jobRemovePreset = 6,
        jobUnfreeze = 7
    };

    static constexpr int maxInputChannels = 64;
    static constexpr int defaultMidiBufferBytes = 8192;

    /** How long a thread other than the message thread waits for an external instance. */
    static constexpr int creationTimeoutMs = 20000;

    explicit StreamProcessorData (int streamProcessorType = 0);
    ~StreamProcessorData() override;

    //==============================================================================================
    // Model object.

    int GetDataType() const override;                 // always DT_STREAM_PROCESSOR
    juce::String GetName() const override;            // frozen name, "<name> is Missing", own or plug-in name
    void SetProperty (int function, int index, const ServerValue& value) override;
    ServerValue GetProperty (int function, int index) override;
    bool HoldsInstance (const void* instance) const override { return IsPlugin (instance); }

    using ChildListData::CopyFrom;
    /** Shares the other slot's instance (the same instance then serves both) and copies its
        settings. Message thread or a job holding the server lock. */
    virtual void CopyFrom (const StreamProcessorData* other);
    virtual void NextProgram();
    virtual void PreviousProgram();
    virtual int GetLatencySamples() const;
    virtual void GetCurrentProgramStateInformation (juce::MemoryBlock& data);
    virtual void SetCurrentProgramStateInformation (const void* data, int sizeInBytes);

    /** The data type of the slot's notifications: DT_STREAM_PROCESSOR or, in a drum sound's
        chain, DT_DRUM_SOUND_STREAM_PROCESSOR. */
    int GetNotifyDataType() const noexcept { return dataType; }
    void SetNotifyDataType (int type) noexcept { dataType = type; }

    int GetProcessorType() const noexcept { return processorType; }
    void SetProcessorType (int type) noexcept { processorType = type; }

    //==============================================================================================
    // Settings (any thread: atomics the audio thread reads).

    void SetPreGain (double gain);
    void SetPostGain (double gain);
    double GetPreGain() const noexcept { return preGain.load(); }
    double GetPostGain() const noexcept { return postGain.load(); }
    void SetWetDryMix (double mix) noexcept { wetDryMix.store (mix); }
    double GetWetDryMix() const noexcept { return wetDryMix.load(); }

    /** Turning bypass on first sends note-offs for the notes held at the MIDI input; the next
        block crossfades between processed and dry. Nothing when unchanged. */
    void SetBypass (bool on);
    bool GetBypass() const noexcept { return bypass.load(); }
    int GetBypassRamp() const noexcept { return bypassRamp.load(); }

    /** Stored when non-zero or when the plug-in has an editor. */
    void SetShowEditorPreference (int preference);
    int GetShowEditorPreference() const noexcept { return showEditorPreference; }
    void SetDelayCompensation (int on) noexcept { delayCompensation = on; }
    int GetDelayCompensation() const noexcept { return delayCompensation; }
    void SetBlockCcs (bool on) noexcept { blockCcs.store (on); }
    bool GetBlockCcs() const noexcept { return blockCcs.load(); }

    //==============================================================================================
    // Queries.

    bool IsBuiltInPlugin() const noexcept { return formatKind == formatBuiltIn; }
    int GetFormatKind() const noexcept { return formatKind; }
    InternalPlugin* GetInternalPlugin() const noexcept;
    int GetInternalPluginType() const;
    /** The plug-in when it is the built-in drum sampler (type 0), else null. */
    DrumSampler* GetDrumSampler() const noexcept;
    juce::String GetDrumKitFile() const;
    bool IsFrozen() const noexcept { return frozen; }
    bool IsPluginAvailable() const noexcept { return plugin != nullptr; }
    /** The plug-in runs in a container that is still alive. */
    bool IsPluginProcessRunning() const noexcept;
    bool HasSamePlugin (const StreamProcessorData* other) const noexcept;
    bool MatchesPluginId (const juce::String& text) const;
    bool IsPlugin (const void* instance) const noexcept;
    juce::String GetPluginFile() const;
    juce::String GetPluginFileName() const;
    bool IsReady() const noexcept { return ready.load(); }
    /** The processing gate: the jobs clear it while they replace the instance or change its
        program or presets; a slot given an instance directly (AttachPlugin) opens it here. */
    void SetReady (bool on) noexcept { ready.store (on); }
    int GetPluginUseCount() const noexcept { return plugin != nullptr ? plugin->GetSlotCount() : 0; }
    /** The plug-in ran in a container that died. */
    bool IsProcessInstanceFlagged() const noexcept;

    juce::AudioPluginInstance* GetPlugin() const noexcept { return plugin != nullptr ? plugin->Get() : nullptr; }
    PluginInstanceHolder* GetPluginHolder() const noexcept { return plugin.get(); }
    const juce::PluginDescription& GetPluginDescription() const noexcept { return description; }
    int GetMissingProgramIndex() const noexcept { return missingProgramIndex; }
    const juce::MemoryBlock& GetStateBlock() const noexcept { return stateBlock; }
    int GetInstanceSelector() const noexcept { return instanceSelector; }
    juce::AudioBuffer<float>* GetProcessBuffer() const noexcept { return processBuffer.get(); }

    IOBox& GetIOBox() noexcept { return ioBox; }
    PluginPlayHead& GetPlayHead() noexcept { return playHead; }
    CpuLoadMeter& GetCpuLoadMeter() noexcept { return cpuLoad; }

    //==============================================================================================
    // Plug-in life.

    /** Creates and installs the plug-in. External plug-ins need a plug-in-list entry of their
        format and path; they are made on the message thread (at once there, elsewhere with a
        bounded wait). A failure leaves the slot missing with its description, program, gains
        and state kept. Not on the audio thread. */
    bool CreatePlugin (const juce::PluginDescription& description, int notifyDataType, int processorType,
                       bool refreshContainer, bool fromJob);

    /** Stores the arguments and queues the creation job. */
    void RequestCreatePlugin (const juce::PluginDescription& description, int processorType, bool forDrumSoundChain,
                              bool showEditorAfterLoad);

    /** Prepares the instance and makes it the slot's (swapped in under the server lock). */
    void AttachPlugin (PluginInstanceHolder::Ptr holder);

    /** The slot loses its instance; the last reference goes on the message thread. */
    void ReleasePlugin();

    /** Makes the slot use the instance (counted), with its listener and ownership. */
    void SetPlugin (PluginInstanceHolder::Ptr holder);

    /** A built-in drum sampler (type 0) with the slot's play head; nothing while that
        instrument has no class. */
    void CreateDrumSampler();

    void SaveDescription (juce::PluginDescription& out) const;

    void Freeze();
    void RequestUnfreeze();
    void Unfreeze();
    void ApplyFrozenState (juce::AudioPluginInstance* instance);

    /** The paste of a slot: a new instance made from the other slot's description and state. */
    bool DuplicatePluginFrom (ServerObject* other, bool create);

    void LoadFxp (const juce::File& file);
    void LoadFxb (const juce::File& file);
    /** Written through a temporary file that replaces the target only once complete; false
        (and no file) when the plug-in gives no such state, as VST3 plug-ins give no program. */
    bool SaveFxp (const juce::File& file);
    bool SaveFxb (const juce::File& file);

    /** Reads a "stream_processor" element; returns its "index" (-1 when absent or when the
        element is missing). A slot whose plug-in was made is appended once to loaded. */
    int ReadXml (const juce::XmlElement* element, const juce::String& songFolder,
                 juce::ReferenceCountedArray<StreamProcessorData>* loaded);
    using ChildListData::ReadXml;
    void WriteXml (juce::XmlElement* element, int index, const juce::String& songFolder) const;
    using ChildListData::WriteXml;
    /** The slot alone as a "stream_processor" file. */
    bool SaveToFile (const juce::File& file, int index) const;

    //==============================================================================================
    // Processing (audio thread, or a chain-pool worker while the audio thread waits).

    void Process();

    void StartNoteOffSweep();
    bool IsNoteOffSweepRunning() const noexcept { return noteOffSweep.load(); }
    /** The next block the plug-in runs starts with a note-off for every note it is sounding and
        a sustain-off on every channel, ahead of that block's own events: a panic silences at
        once, where the sweep would take 145 blocks and cut notes played meanwhile. */
    void StopAllNotes() noexcept { ++stopsRequested; }
    bool IsStopAllNotesPending() const noexcept { return stopsRequested.load() != stopsServed.load(); }
    /** Pitch wheel centred and channel pressure 0 on every channel in the next block. */
    void SetControllerReset() noexcept { controllerReset.store (true); }

    void SetFadeIn (double position, double start, double length) noexcept;
    void SetFadeOut (double position, double end, double length) noexcept;
    void ResetFadeDone() noexcept { fadeDone = false; }
    bool IsFadeDone() const noexcept { return fadeDone; }

    // Play head: the engine pushes these once per block before the slot runs.
    void SetTempo (double bpm) noexcept;
    void SetPlaying (bool playing) noexcept;
    void SetPlayingKeepPosition (bool playing) noexcept;
    void SetPosition (double time, double ppq, double lastBarStart) noexcept;
    void SetTimeSignature (int numerator, int denominator) noexcept;
    double GetTempo() const noexcept { return tempo; }

    /** Re-creates the process buffer for the engine block size; nothing without channels. */
    void AllocateProcessBuffer();

    //==============================================================================================
    // Parameters, programs, presets, editor.

    int GetNumParameters() const;
    juce::String GetParameterName (int index) const;
    float GetParameterValue (int index) const;
    bool IsParameterAutomatable (int index) const;
    void SetParameterValue (int index, float value);
    int GetLastParameter() const noexcept { return lastParameter.load(); }

    int GetCurrentProgram() const;
    int GetNumPrograms() const;
    juce::String GetProgramName (int index) const;
    void SelectProgram (int index);
    void SetProgram (juce::AudioPluginInstance* instance, int index);
    void RequestProgram (int index);

    void RequestAddPreset (const juce::String& name);
    void AddPreset (const juce::String& name);
    void RequestRemovePreset (int index);
    void RemovePreset (int index);
    void RenamePreset (const juce::String& name, int index);
    void ApplyPresetGains (juce::AudioPluginInstance* instance);

    /** Each named program as a "generator_preset" file in the generator folder; then the
        program and state from before. */
    void ExportPrograms();

    void SetLoadRequest (const juce::String& drumKitFile);
    void RequestLoadFile (const juce::String& file);
    void LoadDrumKit (const juce::String& file);
    void LoadFile (const juce::String& file);

    bool HasEditor() const;
    juce::AudioProcessorEditor* CreateEditor();

    void SetProcessInstanceActive (bool) noexcept {} // in process: nothing

    // juce::AudioProcessorListener: the instance's thread (audio, message or the plug-in's own).
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override;

    /** Jobs of the slot that are queued or running. */
    int GetNumPendingJobs() const noexcept { return pendingJobs.load(); }
    int GetJobKind() const noexcept { return jobKind.load(); }

private:
    struct Prepared;
    struct JobArguments
    {
        juce::PluginDescription description;
        juce::String text;
        int index = -1;
    };
    class Job;

    void QueueJob (int kind, const juce::String& progressText, JobArguments arguments);
    void RunJob (int kind, const JobArguments& arguments);
    void Prepare (PluginInstanceHolder* holder, Prepared& prepared, bool callPrepare);
    void SwapIn (PluginInstanceHolder::Ptr holder, Prepared& prepared);
    void PostRelease (PluginInstanceHolder::Ptr holder);
    static bool SaveStateFile (const juce::File& file, const juce::MemoryBlock& data);
    std::unique_ptr<juce::AudioPluginInstance> CreateExternalInstance (const juce::PluginDescription& d);

    void FillMidiInput (int blockSize);
    void SendNoteOffSweep();
    void AddStopAllNotes();
    void KeepSoundingNotes() noexcept;
    void CrossfadeBypass (AudioParticle& processed, AudioParticle* dry, bool leaving) noexcept;
    void ApplyPatternFades (juce::AudioBuffer<float>& buffer, int blockSize) noexcept;
    void PassInputsThrough();
    bool RunsSharedInstance() const noexcept;

    // Jacks and the hosted instance.
    IOBox ioBox;
    PluginInstanceHolder::Ptr plugin;
    int processorType = 0;
    int dataType;
    juce::MemoryBlock stateBlock;
    int missingProgramIndex = -1;
    int showEditorPreference = 0;
    std::atomic<double> preGain { 1.0 }, postGain { 1.0 }, wetDryMix { 1.0 };
    std::atomic<int> programIndex { -1 };
    juce::uint32 editorOpenedMs = 0;
    int delayCompensation = 1;
    std::unique_ptr<juce::AudioBuffer<float>> processBuffer;
    PluginPlayHead playHead;
    std::vector<AudioParticle*> inputParticles;
    std::atomic<bool> noteOffSweep { false };
    std::atomic<int> sweepChannel { 1 }, sweepNote { 0 };
    std::atomic<int> stopsRequested { 0 }, stopsServed { 0 };
    std::array<std::bitset<128>, 16> soundingNotes {};   // by channel, what the plug-in was given
    std::atomic<bool> controllerReset { false };
    CpuLoadMeter cpuLoad;
    std::atomic<bool> blockCcs { true };
    std::atomic<bool> bypass { false };
    std::atomic<int> bypassRamp { 3 };
    std::atomic<int> lastParameter { 0 };
    std::vector<float> parameterValues;
    const int instanceSelector;
    juce::String storedName;
    juce::String songFolder;
    // Set once ReadXml has appended the slot to a load's list: only a slot read again can be in
    // one already, so the first read of each appends without searching the whole list.
    bool appendedToALoad = false;
    int formatKind = formatUnknown;
    std::atomic<bool> ready { false };
    std::atomic<int> jobKind { jobNone };
    juce::String drumKitPath;
    juce::PluginDescription description;
    bool showEditorAfterLoad = false;
    double tempo = 120.0;
    bool frozen = false;
    int frozenProgram = -1;
    juce::MemoryBlock frozenState;
    juce::String frozenName;
    double fadePosition = 0.0, fadeInStart = 0.0, fadeInLength = 0.0, fadeOutEnd = 0.0, fadeOutLength = 0.0;
    bool fadeDone = false;
    juce::StringArray frozenDrumSamples;

    // Not in the song file: the block's MIDI (reserved once), the instance's channel counts and
    // the filter it needs, read on the audio thread; the drum sampler link; the jobs.
    juce::MidiBuffer midiBuffer;
    int pluginInputs = 0, pluginOutputs = 0;
    bool midiChannel9Blocked = false;
    std::atomic<int> pendingJobs { 0 };
    juce::CriticalSection jobLock;   // held while a job of the slot runs: one at a time

    JUCE_DECLARE_NON_COPYABLE (StreamProcessorData)
};
