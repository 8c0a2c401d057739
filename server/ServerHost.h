#pragma once

#include "server/ServerLock.h"
#include "server/ServerValue.h"

#include <juce_audio_basics/juce_audio_basics.h>

class AudioFileCollection;
class AutomationCurveData;
class AutomationPointData;
class BroadcastParameterChangesCallback;
class CancelListener;
class ClipSceneData;
class DrumSampler;
class DrumSound;
class GuiCallback;
class HomeContent;
class IOBox;
class LessonStepData;
class NoteData;
class PatternData;
class RackData;
class SetData;
class SetManager;
class SignalChainData;
class SongData;
class SoundData;
class StreamProcessorData;
class TrackData;

/** What the server's free entry points (ServerFacade.h) and the view callbacks need of the
    command server. The server implements it and registers itself with SetServerHost for as
    long as it exists, so that everything below the server reaches it without linking it, as
    the engine reaches it through EngineHost.

    The threads of each call are those of the entry point that forwards to it. */
class ServerHost
{
public:
    virtual ~ServerHost() = default;

    // Calls and locks.
    virtual ServerValue Call (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) = 0;
    virtual ServerValue CallLocked (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) = 0;
    virtual const ServerLock& GetServerLock() const noexcept = 0;
    virtual const ServerLock& GetControlInputLock() const noexcept = 0;

    // Notifications and listeners.
    virtual void NotifyGui (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) noexcept = 0;
    virtual void ClearGuiNotifications() noexcept = 0;
    virtual void SetNotificationsSuspended (bool suspended) noexcept = 0;
    virtual void AddGuiCallback (GuiCallback* callback) = 0;
    virtual void RemoveGuiCallback (GuiCallback* callback) = 0;
    virtual void AddCancelListener (CancelListener* listener) = 0;
    virtual void RemoveCancelListener (CancelListener* listener) = 0;
    virtual void ShowStatusMessage (const juce::String& message, const juce::String& detail) = 0;

    // Audio-thread hooks and controllers.
    virtual void ProcessSetBlock (IOBox& engineBox) noexcept = 0;
    virtual void StartCpuLoadMeasurement() noexcept = 0;
    virtual void EndCpuLoadMeasurement() noexcept = 0;
    virtual void BroadcastParameterChanges() noexcept = 0;
    virtual void RegisterParameterBroadcaster (BroadcastParameterChangesCallback* callback) = 0;
    virtual void UnregisterParameterBroadcaster (BroadcastParameterChangesCallback* callback) = 0;
    virtual void RenderAuditionBlock (juce::AudioBuffer<float>* buffer) noexcept = 0;
    virtual void ProcessReWireAudioBlock (const float* const* inputs, float* const* outputs, int numSamples) noexcept = 0;
    /** The function of the call the server is running, 0 when none. Any thread. */
    virtual int GetCurrentFunction() const noexcept = 0;
    virtual void ReallocateProcessorBuffers() = 0;
    virtual void RequestDelayCompensation() noexcept = 0;
    virtual void SetAudioDevice (const juce::String& deviceName, int inputLow, int inputHigh, int outputLow, int outputHigh,
                                 int bufferSize) = 0;
    virtual void SignalMidiInputForRecording() noexcept = 0;
    virtual bool IsWaitingForInputToRecord() const noexcept = 0;
    virtual void SendPositionToControllers (double beats) = 0;
    virtual void SendTempoToControllers (double bpm) = 0;
    virtual void SendMidiToControllers (const juce::MidiMessage& message) = 0;
    virtual void SendNoteToControllers (int channel, int note, int velocity) = 0;

    // Lookups (-1 is the selected child; null when a step is missing).
    virtual SetData* GetCurrentSet() const = 0;
    virtual SongData* GetSong (int index) const = 0;
    virtual TrackData* GetTrack (int index) const = 0;
    virtual SignalChainData* GetSignalChain (int index) const = 0;
    virtual StreamProcessorData* GetStreamProcessor (int index) const = 0;
    virtual StreamProcessorData* GetDrumSoundStreamProcessor (int index) const = 0;
    virtual PatternData* GetPattern (int index) const = 0;
    virtual ClipSceneData* GetClipScene (int index) const = 0;
    virtual NoteData* GetNote (int pitch, int index) const = 0;
    virtual AutomationPointData* GetAutomationPoint (int dataType, int index) const = 0;
    virtual DrumSound* GetDrumSound (const ServerValue& index) const = 0;
    virtual SoundData* GetSoundItem (int dataType, int index) const = 0;
    virtual LessonStepData* GetLessonStep (int index) const = 0;
    virtual RackData* GetRack (int index) const = 0;
    virtual RackData* GetMasterBus() const = 0;
    virtual StreamProcessorData* GetGenerator() const = 0;
    virtual PatternData* GetTimelinePattern (int index) const = 0;
    virtual AutomationCurveData* GetPatternAutomationCurve (int index) const = 0;
    virtual AutomationCurveData* GetDrumSoundAutomationCurve (int index) const = 0;
    virtual AutomationCurveData* GetRackAutomationCurve (int index) const = 0;
    virtual AutomationCurveData* GetAutomationCurve (int dataType, int index) const = 0;
    virtual DrumSampler* GetCurrentDrumSampler() const = 0;
    virtual int GetCurrentPatternKind() const = 0;
    virtual HomeContent* GetHomeContent() const noexcept = 0;
    virtual AudioFileCollection* GetAudioFileCollection() const = 0;
    virtual AudioFileCollection* GetDrumAudioFileCollection() const = 0;
    virtual bool GetProgressWatcherStatus() const = 0;
    virtual void ShowWatcherProgress (int type, int step, const juce::String& text) = 0;
    virtual double GetTempo() const noexcept = 0;
    virtual void GetTimeSignature (int& numerator, int& denominator) const noexcept = 0;
    virtual double GetQuantizeStrength() const noexcept = 0;
    virtual SetManager& GetSetManager() const noexcept = 0;

    // Handler helpers.
    virtual void RecordAutomationForSelected (int dataType, int function, double value, int parameter) = 0;
    virtual void RecordAutomation (ServerObject* object, int dataType, int function, double value, int parameter) = 0;
    virtual void ToggleKeyboardSplit (SignalChainData* chain) = 0;
    virtual bool ConfirmSafeModePluginLoad (const juce::String& pluginName) = 0;
    virtual void ReloadContent() = 0;
    virtual void StartPluginScan() = 0;
};

/** The server registers itself once it is made and unregisters before it is gone. Message
    thread; any thread reads it. */
void SetServerHost (ServerHost* host) noexcept;
ServerHost* GetServerHost() noexcept;
