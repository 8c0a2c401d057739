#pragma once

#include "server/ServerValue.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The free entry points of the command server. Each tests the server instance and does
    nothing, or answers an empty value, null, 0 or false, when there is none, except the few
    marked "the server must exist". Any thread unless noted. */

class AudioFileCollection;
class AutomationCurveData;
class AutomationPointData;
class CancelListener;
class ClipSceneData;
class DrumSampler;
class DrumSound;
class HomeContentCatalogue;
class LessonStepData;
class NoteData;
class PatternData;
class RackData;
class ServerHost;
class SetData;
class SetManager;
class SignalChainData;
class SongData;
class SoundData;
class StreamProcessorData;
class TrackData;

// Calls.
ServerValue CallServer (int target, int function, ServerValue a1 = {}, ServerValue a2 = {}, ServerValue a3 = {});
ServerValue CallServerDirect (int target, int function, ServerValue a1 = {}, ServerValue a2 = {}, ServerValue a3 = {});
ServerValue CallServerLocked (int target, int function, ServerValue a1 = {}, ServerValue a2 = {}, ServerValue a3 = {});

/** Hears each call that enters through the entry points above, before it runs, on the caller's
    thread: tests compare the calls a view makes, in order. Calls a handler makes inside the server
    do not pass here. */
class ServerCallObserver
{
public:
    virtual ~ServerCallObserver() = default;
    virtual void ServerCalled (bool undoable, int target, int function, const ServerValue& a1, const ServerValue& a2,
                               const ServerValue& a3) = 0;
};

/** One observer at a time; null removes it. The caller keeps it alive until removed. */
void SetServerCallObserver (ServerCallObserver* observer) noexcept;

// Locks.
void LockServer() noexcept;
void UnlockServer() noexcept;
void LockControlInput() noexcept;
void UnlockControlInput() noexcept;

/** Whether this thread holds the server lock; false while there is no server. */
bool IsServerLockHeldByCurrentThread() noexcept;

/** Holds the server lock for its scope, as the model's jobs on worker threads do around their
    changes; nothing while there is no server. The server it locked is the one it unlocks. */
class ScopedServerLock
{
public:
    ScopedServerLock() noexcept;
    ~ScopedServerLock() noexcept;

    ScopedServerLock (const ScopedServerLock&) = delete;
    ScopedServerLock& operator= (const ScopedServerLock&) = delete;

private:
    ServerHost* server;
};

// Notifications.
void NotifyGui (int target, int function, const ServerValue& a1 = {}, const ServerValue& a2 = {}, const ServerValue& a3 = {}) noexcept;
void ClearGuiNotifications() noexcept;
void SetGuiNotificationsSuspended (bool suspended) noexcept; // the server must exist

// Cancel listeners.
void RegisterCancelListener (CancelListener* listener);
void UnregisterCancelListener (CancelListener* listener);

// Audio-thread hooks (the caller holds the server lock) and controllers.
class BroadcastParameterChangesCallback;
class IOBox;
void ProcessSetBlock (IOBox& engineBox) noexcept;
void StartCpuLoadMeasurement() noexcept;
void EndCpuLoadMeasurement() noexcept;
void BroadcastParameterChanges() noexcept;
void RegisterParameterBroadcaster (BroadcastParameterChangesCallback* callback);
void UnregisterParameterBroadcaster (BroadcastParameterChangesCallback* callback);
void RenderAuditionBlock (juce::AudioBuffer<float>* buffer) noexcept;
void ProcessReWireAudioBlock (const float* const* inputs, float* const* outputs, int numSamples) noexcept;
/** The function of the call the server is running, 0 when none (or no server). */
int GetCurrentServerFunction() noexcept;
void ReallocateProcessorBuffers();
void SetAudioDevice (const juce::String& deviceName, int inputLow, int inputHigh, int outputLow, int outputHigh, int bufferSize);
void SignalMidiInputForRecording() noexcept;
bool IsWaitingForInputToRecord() noexcept;
void SendPositionToControllers (double beats);
void SendTempoToControllers (double bpm);
void SendMidiToControllers (const juce::MidiMessage& message);
void SendNoteToControllers (int channel, int note, int velocity);

// Lookups and members.
SetData* GetCurrentSet();
SongData* GetSong (int index);
TrackData* GetTrack (int index);
SignalChainData* GetSignalChain (int index);
StreamProcessorData* GetStreamProcessor (int index);
StreamProcessorData* GetDrumSoundStreamProcessor (int index);
PatternData* GetPattern (int index);
ClipSceneData* GetClipScene (int index);
NoteData* GetNote (int pitch, int index);
AutomationPointData* GetAutomationPoint (int dataType, int index);
DrumSound* GetDrumSound (int index);
SoundData* GetSoundItem (int dataType, int index);
LessonStepData* GetLessonStep (int index);
RackData* GetCurrentRack();
RackData* GetGlobalMasterBus();
StreamProcessorData* GetCurrentGenerator();
PatternData* GetCurrentTimelinePattern();
AutomationCurveData* GetCurrentPatternAutomationCurve();
AutomationCurveData* GetCurrentDrumSoundAutomationCurve();
AutomationCurveData* GetCurrentRackAutomationCurve();
AutomationCurveData* GetAutomationCurve (int dataType);
DrumSampler* GetCurrentDrumSampler();
int GetCurrentPatternKind();
HomeContentCatalogue* GetHomeContent();
AudioFileCollection* GetAudioFileCollection();
AudioFileCollection* GetDrumAudioFileCollection();
bool GetProgressWatcherStatus();
void ShowWatcherProgress (int type, int step, const juce::String& text);
double GetTempo() noexcept;                                             // the server must exist
void GetTimeSignature (int& numerator, int& denominator) noexcept;      // the server must exist
double GetQuantizeStrength() noexcept;                                  // the server must exist
SetManager& GetSetManager() noexcept;                                   // the server must exist

/** A processor reported a new latency: the server makes the current song's delay lines room for
    it on the message thread (Server::RequestDelayCompensation). Any thread; never waits. */
void RequestDelayCompensation() noexcept;

/** The server's status message and detail (which the transport shows), marked changed. */
void ShowStatusMessage (const juce::String& message, const juce::String& detail);

// Handler helpers.
void RecordAutomationForCurrent (int dataType, int function, double value, int parameter);
void RecordAutomation (ServerObject* object, int dataType, int function, double value, int parameter);
void ToggleKeyboardSplit (SignalChainData* chain);
bool ConfirmSafeModePluginLoad (const juce::String& pluginName);
void ReloadContent();
/** How many times ReloadContent was called (tests count the store's reloads). */
int GetContentReloadCount() noexcept;
/** Whether a command server is registered. */
bool HasServerInstance() noexcept;
void StartPluginScan();
void DeleteFocusedSelection();
