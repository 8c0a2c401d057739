#pragma once

#include "plugins/BroadcastParameterChangesCallback.h"
#include "plugins/CancelListener.h"
#include "plugins/PluginInstanceSharedRecord.h"
#include "plugins/ProcessNotification.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class SharedMemoryBlock;

/** A plug-in that runs in a container process of its own ("Tinderbolt Container64", or
    "Tinderbolt Container32" for an i386 file), held by a slot like any other processor. Every
    call goes through the instance's shared record and its link.

    A container that crashes, hangs or is killed takes only this plug-in down: the audio thread
    waits at most the block's time-out (60 s while rendering offline), tries every lock it needs
    and passes the block dry when it gets no answer. A dead container is noticed at the first
    unanswered block and by the "ProcessHeartbeat" thread; its death is reported once
    (DT_STREAM_PROCESSOR/DF_DEATH and "<name> Plugin Died"), the child is ended through its own
    process handle and reaped, and later sends fail at once.

    Threads: processBlock, the transport setters and BroadcastParameterChanges on the audio
    thread, without allocating; loads, state transfers and editor requests on any other thread. */
class PluginProcessInstance : public juce::AudioPluginInstance,
                              public ProcessNotification,
                              public BroadcastParameterChangesCallback,
                              public CancelListener
{
public:
    static constexpr int loadTimeoutMs = 60000;
    static constexpr int editorTimeoutMs = 20000;
    static constexpr int stateTimeoutMs = 3600000;
    static constexpr int descriptionTimeoutMs = 1024;
    static constexpr int quitTimeoutMs = 500;
    static constexpr int cancelQuitTimeoutMs = 100;
    static constexpr int nonRealtimeBlockTimeoutMs = 60000;
    static constexpr double unloadedBlockTimeoutMs = 30.0;

    /** A new instance running in its container, or null when it cannot be started: a plug-in the
        list does not allow, no container for the file's machine, the file missing, the container
        not starting or not loading the plug-in within a minute, or a cancel. */
    static std::unique_ptr<juce::AudioPluginInstance> Create (const juce::PluginDescription& description);

    /** Where the container programs are looked for: the program's own folder unless set. */
    static void SetContainerDirectory (const juce::String& folder);
    static juce::String GetContainerPath (bool is32Bit);

    ~PluginProcessInstance() override;

    // The framework's processor, answered from the record.
    const juce::String getName() const override;
    void fillInPluginDescription (juce::PluginDescription&) const override;
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool hasEditor() const override;
    /** A window that adopts the container's editor (opened first when it is not yet); for an
        instance that is no longer active, one without a window, behind which the view shows
        that the plug-in stopped. Message thread. */
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destination) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    /** The plug-in's parameter count as the container reports it (entries exist for the first
        1024 only). */
    int GetParameterCount() const;

    // Transport, from the slot on the audio thread.
    void SetBpm (double bpm) noexcept;
    void SetPlayingA (bool playing) noexcept;
    void SetPlayingB (bool playing) noexcept;
    void SetPlayPosition (double timeInSamples, double ppq, double ppqOfLastBarStart) noexcept;

    /** The container's own description of its plug-in; false when it did not answer. */
    bool GetDescription (juce::PluginDescription& description);

    /** Asks the container to open its editor window. */
    void OpenContainerEditor();

    void SetActive (bool active);
    bool IsActive() const noexcept;
    bool IsStarted() const noexcept;
    bool IsDead() const noexcept { return dead.load(); }

    void BroadcastParameterChanges() override;
    void CancelAll() override;
    void CancelCurrent() override;

    /** The heartbeat thread's pass: runs the death path for a container that has exited, else
        writes the heartbeat when no block did since the last pass. */
    void CheckHeartbeat();
    void ForceHeartbeat() noexcept { writeHeartbeat(); }

    /** The container's process id as its record says (for tests and diagnostics only; the
        container is ended through its own process handle). */
    uint32_t GetContainerProcessId() const noexcept;
    bool IsContainerRunning() const;
    /** The record, for tests that play the container's side. */
    PluginInstanceSharedRecord* GetRecord() const noexcept { return record; }
    int GetBlockTimeoutMs() const noexcept;

private:
    class Parameter;
    struct PendingChange { int index; float value; };
    static constexpr int maxPendingChanges = 64;

    explicit PluginProcessInstance (const juce::PluginDescription&);
    /** The buses the scan found; the container's own counts replace them after the load. */
    static BusesProperties BusesOf (const juce::PluginDescription&);

    bool launch();
    bool canSend() const noexcept;
    bool send (int command, int timeoutMs);
    bool processPiece (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiIn, int offset, int numSamples, int timeoutMs);
    void takeResults();
    void noteUnanswered() noexcept;
    void runDeathPath();
    void endChild();
    void writeHeartbeat() noexcept;
    bool readState (int command, juce::MemoryBlock& destination);
    void readStateOrLast (bool wholeState, juce::MemoryBlock& destination);
    void writeState (int command, const void* data, int sizeInBytes);
    bool readEntry (int index, const PluginInstanceSharedRecord::ParameterEntry*& entry) const noexcept;
    void setParameterValue (int index, float value) noexcept;

    juce::PluginDescription description;
    std::atomic<bool> cancelled { false };
    uint32_t containerProcessId = 0;
    juce::String incomingName, requestName, replyName, instanceMemoryName;
    std::unique_ptr<SharedMemoryBlock> recordRegion;
    PluginInstanceSharedRecord* record = nullptr;
    std::atomic<int> blockTimeoutMsRounded { (int) unloadedBlockTimeoutMs };
    std::atomic<bool> dead { false }, active { false }, started { false }, processedSinceCheck { false };
    std::atomic<bool> deathSuspected { false }, deathReported { false };
    juce::String name;
    juce::CriticalSection instanceLock;
    juce::SpinLock changeLock;
    PendingChange pendingParameterChanges[maxPendingChanges] {};
    int pendingCount = 0;
    juce::MidiBuffer midiOut;
    juce::CriticalSection lastStateLock;
    juce::MemoryBlock lastState, lastProgramState; // the last that crossed the link
    juce::Array<Parameter*> proxies;
    mutable juce::CriticalSection childLock;
    std::unique_ptr<juce::ChildProcess> child;
    bool registeredWithHeartbeat = false;

    JUCE_DECLARE_NON_COPYABLE (PluginProcessInstance)
};
