#pragma once

#include "engine/EngineHost.h"
#include "server/CancelBroadcaster.h"
#include "server/DataTypes.h"
#include "server/GuiCallbackBroadcaster.h"
#include "server/InterfaceDescription.h"
#include "server/ServerFacade.h"
#include "server/ServerHost.h"
#include "server/ServerLock.h"
#include "server/ServerValue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AudioFileCollection;
class AudioInterfaceProcessor;
class AutomationCurveData;
class AutomationPointData;
class AutomationSetData;
class BaseAudioPlayer;
class BroadcastParameterChangesCallback;
class ChildListData;
class ClipPatternData;
class ClipSceneData;
class ControlInputManager;
class DrumKitList;
class DrumSampler;
class DrumSound;
class GuiCallback;
class HomeContentCatalogue;
class IOBox;
class LessonStepData;
class LiveControlData;
class LiveControlListData;
class MixdownRenderer;
class NoteData;
class PatternData;
class ProgressWatcherConnection;
class RackBankData;
class RackData;
class RenderTest;
class SafemodeConfirmationCallback;
class TopLevelWindowCallback;
class SetData;
class SetManager;
class SignalChainData;
class SongData;
class SoundData;
class SoundManager;
class StreamProcessorData;
class TrackData;
class UndoHistory;

/** The single object through which every view reads and changes the model. A call names a
    data type (target), a data function and three values; the server serialises all calls under
    one reentrant lock, dispatches by function id to the case or registered handler of that id,
    and owns the services the handlers work on (set manager, undo history, audio engine,
    control-input manager, sound library and smaller services).

    Threads: calls come from the message thread, workers and the audio thread's helpers; the
    audio thread holds the server lock for a whole block. Handlers run under the lock and may
    call the server again on the same thread. The control-input lock is taken inside the server
    lock, never the other way round. Flags that several threads read are atomics. The timers
    (auto-save 78, kiosk 79) run on the message thread. Construct and delete the server on the
    message thread; Initialize runs once on the start-up thread.

    The server is the audio engine's host: it publishes itself with SetEngineHost while it
    exists, and the engine's blocks run the current set through it under the server lock. It
    is also the host of the free entry points (ServerHost), registered for the same time. */
class Server : public CancelBroadcaster,
               public juce::MultiTimer,
               public EngineHost,
               public ServerHost
{
public:
    /** A handler: the call's target, function and arguments; returns the call's result. */
    using Handler = std::function<ServerValue (int target, int function, const ServerValue& a1,
                                               const ServerValue& a2, const ServerValue& a3)>;
    using MemberHandler = ServerValue (Server::*) (int target, const ServerValue& a1, const ServerValue& a2,
                                                   const ServerValue& a3);
    using MemberHandlerWithId = ServerValue (Server::*) (int target, int function, const ServerValue& a1,
                                                         const ServerValue& a2, const ServerValue& a3);

    static constexpr int kAutoSaveTimer = 78;
    static constexpr int kKioskTimer = 79;
    static constexpr int kTimerPeriodMs = 1000;

    Server();
    ~Server() override;

    //==============================================================================================
    // Life cycle and the call path.

    /** Auto-save (78) and kiosk reset (79), once a second on the message thread. */
    void timerCallback (int timerId) override;

    /** Registers the built-in instruments and creates the drum sampler's render thread (unless
        one exists; the server then deletes it last), then undo history, set, sound library,
        swing presets, drum kits, recent songs, then the audio engine under the server lock;
        marks engine ready, then ready. Called once. */
    virtual void Initialize();

    virtual ControlInputManager* CreateControlInputManager();
    virtual void RefreshStoredText();
    virtual void SetStoredText (const juce::String& text);

    /** Runs the case of the function id (1..433) under the server lock; any other id, or an id
        without a case or handler, gives an empty value. */
    virtual ServerValue Dispatch (int target, int function, const ServerValue& a1, const ServerValue& a2,
                                  const ServerValue& a3);

    /** The user's entry: resets the idle counters, serves DF_UNDO and DF_REDO with a true a2
        (any target), dispatches everything else. Empty until ready. */
    ServerValue Call (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) override;

    /** Dispatch under the lock without undo handling or idle reset; empty until ready. */
    ServerValue CallLocked (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) override;

    //==============================================================================================
    // The dispatch table that the handler families fill. Register on the message thread before
    // the calls the handler serves; registering again replaces. Ids that the dispatcher handles
    // itself keep their case, and the handler registered under such an id is the one its case
    // runs (the octave transposes, DF_LOAD for DF_LOAD_STARTUP). An empty handler removes one.

    void RegisterHandler (int function, Handler handler);
    void RegisterMemberHandler (int function, MemberHandler handler);
    void RegisterMemberHandlerWithId (int function, MemberHandlerWithId handler);
    /** A family that serves only some data types of an id that other families serve too: the
        handler answers the targets `serves` accepts and hands every other call to the handler
        registered under the id before it, so that nothing that answered stops answering. */
    void RegisterHandlerForTargets (int function, std::function<bool (int target)> serves, Handler handler);
    bool HasHandler (int function) const;
    /** The handler registered under the id, or an empty one (tests wrap it to watch its calls). */
    Handler GetHandler (int function) const;

    /** The handler of the id with these arguments; empty when none is registered. */
    ServerValue RunHandler (int function, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3);

    /** Whether the dispatcher answers the id with an empty value whatever is registered. */
    static bool IsNoOpFunction (int function) noexcept;

    /** Whether a call of the pair reached no handler since the server was made; each such pair
        is logged once, as "Server call without a handler: DT_x DF_y" (from the audio thread
        through its log queue, with the two numbers). */
    bool WasCalledWithoutHandler (int target, int function) const noexcept;

    /** The ids that two handler families registered: each id has one handler over all its
        targets, so a family that registers another's id replaces it without a trace. */
    const juce::Array<int>& GetIdsRegisteredTwice() const noexcept { return idsRegisteredTwice; }

    //==============================================================================================
    // Locks.

    const ServerLock& GetServerLock() const noexcept override { return serverLock; }
    const ServerLock& GetControlInputLock() const noexcept override { return controlInputLock; }

    //==============================================================================================
    // Songs.

    /** Clears the copy buffer and the undo history, releases the song images and removes every
        song of the current set. */
    void CloseSongs();

    /** CloseSongs, then loads the song in the background; kind 2 also enters it in the recently
        opened list. Clears the home-screen flag. */
    void OpenSong (int kind, const juce::String& path);

    //==============================================================================================
    // Notifications to the views.

    /** Queues the notification for the views unless notifications are suspended. Any thread;
        never waits for a view. */
    void NotifyGui (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) noexcept override;

    /** (DT_STREAM_PROCESSOR, DF_REMOVE) to every view before a processor, chain, rack or song
        leaves the model: delivered at once on the message thread, queued from any other. */
    void NotifyProcessorRemovalNow (const ServerValue& a1, const ServerValue& a2, const ServerValue& a3);

    /** (target, DF_REMOVE) to every view before a song, rack or processor slot leaves the model,
        also while notifications are suspended: views hold pointers to these and must let go
        whatever else is silenced. Delivered at once on the message thread, queued from any
        other. */
    void BroadcastRemovalNow (int target);

    void SetNotificationsSuspended (bool suspended) noexcept override { notificationsSuspended.store (suspended); }
    bool AreNotificationsSuspended() const noexcept { return notificationsSuspended.load(); }
    GuiCallbackBroadcaster& GetGuiBroadcaster() noexcept { return *guiBroadcaster; }
    void ClearGuiNotifications() noexcept override;
    void AddGuiCallback (GuiCallback* callback) override;
    void RemoveGuiCallback (GuiCallback* callback) override;

    void AddCancelListener (CancelListener* listener) override { CancelBroadcaster::AddCancelListener (listener); }
    void RemoveCancelListener (CancelListener* listener) override { CancelBroadcaster::RemoveCancelListener (listener); }

    //==============================================================================================
    // Timers and interface descriptions.

    int GetAutoSaveCounter() const noexcept { return autoSaveCounter.load(); }
    int GetKioskCounter() const noexcept { return kioskCounter.load(); }

    /** The first record of the pair, or null. */
    InterfaceDescription* FindInterfaceDescription (int dataType, int dataFunction) const;

    /** The record of the pair, appended when there is none. */
    InterfaceDescription* AddInterfaceDescription (int dataType, int dataFunction);

    /** Writes "interface_descriptions.xml" into the library's User folder. */
    void WriteInterfaceDescriptions() const;
    juce::File GetInterfaceDescriptionsFile() const;

    //==============================================================================================
    // Audio-thread hooks (the caller holds the server lock) and controller output.

    void ProcessSetBlock (IOBox& engineBox) noexcept override;
    void StartCpuLoadMeasurement() noexcept override;
    void EndCpuLoadMeasurement() noexcept override;
    void BroadcastParameterChanges() noexcept override;
    void RegisterParameterBroadcaster (BroadcastParameterChangesCallback* callback) override;
    void UnregisterParameterBroadcaster (BroadcastParameterChangesCallback* callback) override;
    void RenderAuditionBlock (juce::AudioBuffer<float>* buffer) noexcept override;
    void ProcessReWireAudioBlock (const float* const* inputs, float* const* outputs, int numSamples) noexcept override;
    void ReallocateProcessorBuffers() override;

    /** Makes the current song's delay lines room for the delays its latencies may ask for
        (SongData::PrepareDelayCompensation). Message thread; takes the server lock. Runs after
        every call that changed something, at every timer tick and after a latency report. */
    void PrepareDelayCompensation();

    /** A processor reported a new latency: off the audio thread PrepareDelayCompensation runs on
        the message thread as soon as it is free; the audio thread's report waits for the next
        timer tick. Any thread; never waits. */
    void RequestDelayCompensation() noexcept override;

    void SignalMidiInputForRecording() noexcept override;
    bool IsWaitingForInputToRecord() const noexcept override { return waitingForMidiInput.load(); }
    /** A new wait forgets input that arrived for an earlier one. */
    void SetWaitingForInputToRecord (bool waiting) noexcept
    {
        if (waiting)
            midiInputArrived.store (false);
        waitingForMidiInput.store (waiting);
    }

    /** Two interface switches, off at start and not saved. */
    bool IsLiveMode() const noexcept { return liveMode.load(); }
    void SetLiveMode (bool on) noexcept { liveMode.store (on); }
    bool IsForceRightClick() const noexcept { return forceRightClick.load(); }
    void SetForceRightClick (bool on) noexcept { forceRightClick.store (on); }

    /** The wait-for-input setting (off at start): a recording start copies it into the wait. */
    /** The program-wide edit switch the views' edit menus follow (on at start). */
    bool GetEditingAllowed() const noexcept { return editingAllowed.load(); }
    void SetEditingAllowed (bool on) noexcept { editingAllowed.store (on); }
    bool GetWaitForInputSetting() const noexcept { return waitForInputSetting.load(); }
    void SetWaitForInputSetting (bool on) noexcept { waitForInputSetting.store (on); }

    void SendPositionToControllers (double beats) override;
    void SendTempoToControllers (double bpm) override;
    void SendMidiToControllers (const juce::MidiMessage& message) override;
    void SendNoteToControllers (int channel, int note, int velocity) override;

    //==============================================================================================
    // The audio engine's host.

    void LockServer() noexcept override { serverLock.enter(); }
    bool TryLockServer() noexcept override { return serverLock.tryEnter(); }
    void UnlockServer() noexcept override { serverLock.exit(); }

    /** The engine's calls: DF_ASIO_BUFFER_TOO_BIG (from the audio thread) sets the warning flag
        without the lock; any other goes through the dispatcher as CallServerDirect does. */
    double CallServer (int target, int function, bool hasArgument, int argument) override;

    /** NotifyGui with three empty values. */
    void NotifyGui (int target, int function) noexcept override;

    /** ProcessSetBlock under the server lock. */
    void RunEngineStep (IOBox& engineBox) noexcept override;

    /** The audition player plays over the device outputs (the first 31 of them: a framework
        buffer over more would allocate its channel list on the audio thread). */
    void ForwardToLiveStream (float* const* channels, int numChannels, int numSamples) noexcept override;

    /** BroadcastParameterChanges. */
    void CallProcessInstances() noexcept override;

    /** Reopens the engine's device. Never under the server lock: stopping a running device
        waits for its callback, which waits for that lock. */
    void SetAudioDevice (const juce::String& deviceName, int inputLow, int inputHigh, int outputLow, int outputHigh,
                         int bufferSize);

    double GetTempo() const noexcept override { return tempo.load(); }
    void GetTimeSignature (int& numerator, int& denominator) const noexcept override;

    //==============================================================================================
    // Lookups: each takes the server lock; -1 (or a value that is not an int) means the
    // selected child; null when any step is missing. Borrowed pointers.

    SetData* GetCurrentSet() const override;
    SongData* GetSong (int index) const override;
    SongData* GetSong (const ServerValue& index) const;
    TrackData* GetTrack (int index) const override;
    TrackData* GetTrack (const ServerValue& index) const;
    PatternData* GetPattern (int index) const override;
    PatternData* GetPattern (const ServerValue& index) const;
    PatternData* GetPatternOfKind (int kind, int index) const;
    PatternData* GetPatternOfKind (int kind, const ServerValue& index) const;
    PatternData* GetTimelinePattern (int index) const override;
    PatternData* GetTimelinePattern (const ServerValue& index) const;
    ClipPatternData* GetClipPattern (int index) const;
    ClipPatternData* GetClipPattern (const ServerValue& index) const;
    ClipSceneData* GetClipScene (int index) const override;
    ClipSceneData* GetClipScene (const ServerValue& index) const;
    NoteData* GetNote (int pitch, int index) const override;
    NoteData* GetNote (const ServerValue& pitch, const ServerValue& index) const;
    RackData* GetRack (int index) const override;
    RackData* GetRack (const ServerValue& index) const;
    RackBankData* GetCurrentRackBank() const;
    RackData* GetMasterBus() const override;
    SignalChainData* GetSignalChain (int index) const override;
    SignalChainData* GetSignalChain (const ServerValue& index) const;
    StreamProcessorData* GetStreamProcessor (int index) const override;
    StreamProcessorData* GetStreamProcessor (const ServerValue& index) const;
    StreamProcessorData* GetGenerator() const override;
    DrumSampler* GetCurrentDrumSampler() const override;
    DrumSound* GetDrumSound (const ServerValue& index) const override;
    StreamProcessorData* GetDrumSoundStreamProcessor (int index) const override;
    StreamProcessorData* GetDrumSoundStreamProcessor (const ServerValue& index) const;
    AutomationSetData* GetDrumSoundAutomationSet() const;
    AutomationCurveData* GetPatternAutomationCurve (int index) const override;
    AutomationCurveData* GetPatternAutomationCurve (const ServerValue& index) const;
    AutomationCurveData* GetDrumSoundAutomationCurve (int index) const override;
    AutomationCurveData* GetDrumSoundAutomationCurve (const ServerValue& index) const;
    AutomationCurveData* GetRackAutomationCurve (int index) const override;
    AutomationCurveData* GetRackAutomationCurve (const ServerValue& index) const;
    AutomationCurveData* GetAutomationCurve (int dataType, int index) const override;
    AutomationPointData* GetAutomationPoint (int dataType, int index) const override;
    AutomationPointData* GetAutomationPoint (int dataType, const ServerValue& index) const;
    LiveControlListData* GetLiveControlList() const;
    LiveControlData* GetLiveControl (int index) const;
    LiveControlData* GetLiveControl (const ServerValue& index) const;
    LessonStepData* GetLessonStep (int index) const override;
    LessonStepData* GetLessonStep (const ServerValue& index) const;
    SoundData* GetSoundItem (int dataType, int index) const override;
    int GetCurrentPatternKind() const override;

    /** The selection step of DF_SELECT for racks, chains and processor slots. */
    ServerValue SelectInList (int target, ChildListData* list, const ServerValue& a1, const ServerValue& a2);

    //==============================================================================================
    // Handler helpers.

    void RecordAutomationForSelected (int dataType, int function, double value, int parameter) override;
    void RecordAutomation (ServerObject* object, int dataType, int function, double value, int parameter) override;
    void UpdateLiveControlsForTarget (int dataType, int function, ServerObject* object, double value, int parameter);
    void SelectRackForTrack (SongData* song, TrackData* track, int rackIndex);

    void SetStatusMessage (const juce::String& message, const juce::String& detail);
    void SetStatusDetail (const juce::String& text);
    juce::String GetStatusDetail() const;
    juce::String GetStatusMessage() const;
    /** The second status text, SetStatusMessage's detail. */
    juce::String GetStatusMessageDetail() const;
    void MarkStatusChanged() noexcept { statusChanged.store (true); }
    void ShowStatusMessage (const juce::String& message, const juce::String& detail) override
    {
        SetStatusMessage (message, detail);
        MarkStatusChanged();
    }
    bool IsStatusChanged() const noexcept { return statusChanged.load(); }
    bool IsStatusDetailNew() const noexcept { return statusDetailNew.load(); }

    bool ConfirmSafeModePluginLoad (const juce::String& pluginName) override;

    /** A chain that spans the program-wide keyboard range is split at its middle; any other
        opens to the whole range. */
    void ToggleKeyboardSplit (SignalChainData* chain) override;

    /** The home content, the sound library, the current set's swing presets and the drum kits,
        read again. */
    void ReloadContent() override;
    void StartPluginScan() override;
    void SetSafemodeConfirmationCallback (SafemodeConfirmationCallback* callback) noexcept { safemodeCallback.store (callback); }
    void SetTopLevelWindowCallback (TopLevelWindowCallback* callback) noexcept { topLevelWindowCallback.store (callback); }
    TopLevelWindowCallback* GetTopLevelWindowCallback() const noexcept { return topLevelWindowCallback.load(); }

    /** The program-wide keyboard range of the split switches. */
    int GetGlobalKeyboardLow() const noexcept { return keyboardLow.load(); }
    int GetGlobalKeyboardHigh() const noexcept { return keyboardHigh.load(); }
    void SetGlobalKeyboardRange (int low, int high) noexcept { keyboardLow.store (low); keyboardHigh.store (high); }

    //==============================================================================================
    // Members.

    SetManager& GetSetManager() const noexcept override { return *setManager; }
    UndoHistory* GetUndoHistory() const noexcept { return undoHistory.get(); }
    AudioInterfaceProcessor* GetAudioEngine() const noexcept { return audioEngine.get(); }
    ControlInputManager* GetControlInputManager() const noexcept { return controlInputManager.get(); }
    SoundManager* GetSoundManager() const noexcept { return soundManager.get(); }
    MixdownRenderer* GetMixdownRenderer() const noexcept { return mixdownRenderer.get(); }
    ProgressWatcherConnection* GetProgressWatcherConnection() const noexcept { return progressWatcher.get(); }
    RenderTest* GetRenderTest() const noexcept { return renderTest.get(); }
    HomeContentCatalogue* GetHomeContent() const noexcept override { return homeContent.get(); }
    DrumKitList* GetDrumKitList() const noexcept { return drumKitList.get(); }
    AudioFileCollection* GetAudioFileCollection() const override;
    AudioFileCollection* GetDrumAudioFileCollection() const override;
    bool GetProgressWatcherStatus() const override;
    void ShowWatcherProgress (int type, int step, const juce::String& text) override;
    BaseAudioPlayer* GetAuditionPlayer() const noexcept;
    void SetAuditionPlayer (BaseAudioPlayer* player);

    bool IsReady() const noexcept { return ready.load(); }
    bool IsEngineReady() const noexcept { return engineReady.load(); }
    bool IsShuttingDown() const noexcept { return shuttingDown.load(); }
    int GetCurrentFunction() const noexcept override { return currentFunction.load(); }
    bool IsHomeScreenShown() const noexcept { return homeScreenShown.load(); }
    bool GetAsioBufferWarning() const noexcept { return asioBufferWarning.load(); }
    juce::String GetStoredText() const;

    double GetQuantizeStrength() const noexcept override { return quantizeStrength.load(); }
    void SetQuantizeStrength (double strength) noexcept { quantizeStrength.store (strength); }

private:
    ServerValue DispatchCase (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3);
    ServerValue GetFocusTarget();
    bool SetAsioBufferWarning (bool on) noexcept;
    void ClearForHomeScreen();
    void ReleaseUnownedSongs();
    void RegisterHandlerFamilies();
    bool registeringFamilies = false;
    juce::Array<int> idsRegisteredTwice;
    void BroadcastNow (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3);
    void TickAutoSave();
    void TickRecordingTakes();
    /** After a call that changed something while the song records. */
    void PrepareTakesAfterEdit();
    void TickKiosk();
    void NoteCallWithoutHandler (int target, int function) noexcept;

    /** Runs PrepareDelayCompensation on the message thread once a latency report asked. */
    struct DelayCompensationUpdater : juce::AsyncUpdater
    {
        explicit DelayCompensationUpdater (Server& s) : server (s) {}
        void handleAsyncUpdate() override { server.PrepareDelayCompensation(); }
        Server& server;
    };

    // Locks and lists.
    ServerLock serverLock, controlInputLock;
    juce::CriticalSection parameterBroadcasterLock;
    juce::Array<BroadcastParameterChangesCallback*> parameterBroadcasters;
    std::unique_ptr<GuiCallbackBroadcaster> guiBroadcaster;
    mutable juce::CriticalSection descriptionLock;
    juce::OwnedArray<InterfaceDescription> interfaceDescriptions;
    mutable juce::CriticalSection statusLock;
    juce::String statusMessage, statusMessageDetail, statusDetail;
    std::atomic<bool> statusDetailNew { false }, statusChanged { false };
    std::array<Handler, kNumDataFunctionSlots> handlers;
    // One bit per (target, function) that reached no handler: row 0 gathers unknown targets.
    static constexpr int kUnhandledWords = (kNumDataFunctionSlots + 31) / 32;
    std::array<std::array<std::atomic<juce::uint32>, kUnhandledWords>, kNumDataTypeSlots> unhandledCalls {};
    std::unique_ptr<DelayCompensationUpdater> delayCompensationUpdater;

    // Owned services.
    std::unique_ptr<SetManager> setManager;
    std::unique_ptr<UndoHistory> undoHistory;
    juce::ReferenceCountedObjectPtr<BaseAudioPlayer> auditionPlayer;
    std::unique_ptr<AudioInterfaceProcessor> audioEngine;
    std::unique_ptr<ControlInputManager> controlInputManager;
    std::unique_ptr<MixdownRenderer> mixdownRenderer;
    std::unique_ptr<SoundManager> soundManager;
    std::unique_ptr<ProgressWatcherConnection> progressWatcher;
    std::unique_ptr<RenderTest> renderTest;
    std::unique_ptr<HomeContentCatalogue> homeContent;
    std::unique_ptr<DrumKitList> drumKitList;
    bool ownsRenderThread = false;
    std::atomic<SafemodeConfirmationCallback*> safemodeCallback { nullptr };
    std::atomic<TopLevelWindowCallback*> topLevelWindowCallback { nullptr };
    juce::String storedText;

    // State.
    std::atomic<double> tempo { 120.0 };
    std::atomic<int> timeSignatureNumerator { 4 }, timeSignatureDenominator { 4 };
    std::atomic<double> quantizeStrength { 1.0 };
    std::atomic<bool> waitingForMidiInput { false }, midiInputArrived { false };
    std::atomic<bool> waitForInputSetting { false }, liveMode { false }, forceRightClick { false };
    std::atomic<bool> editingAllowed { true };
    std::atomic<bool> engineReady { false }, notificationsSuspended { false }, ready { false }, shuttingDown { false };
    std::atomic<int> currentFunction { 0 };
    std::atomic<bool> asioBufferWarning { false }, homeScreenShown { true };
    std::atomic<int> autoSaveCounter { 0 }, kioskCounter { 0 };
    std::atomic<int> keyboardLow { 36 }, keyboardHigh { 96 };

    JUCE_DECLARE_NON_COPYABLE (Server)
};

/** The one server, from its construction until its destruction; null before and after. */
extern std::atomic<Server*> ServerInstance;
