/*
 * Free functions through which the program reaches the server without passing a reference around.
 * SetServerHost stores the host, and the functions fetch it through Instance() and forward to it.
 * While no host is registered they do nothing or answer a default such as null, false or an empty
 * value, except GetSetManager, which needs a host. CallServer and CallServerDirect also tell an
 * optional observer about the call before the host runs it.
 */
#include "server/ServerFacade.h"

#include "server/DataTypes.h"
#include "server/ServerHost.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace
{
// Not owned. Storing another pointer does not wait for calls still running on the old host, in
// contrast to the observer below, so a host has to outlive the calls made on it.
std::atomic<ServerHost*> registeredHost { nullptr };
std::atomic<ServerCallObserver*> callObserver { nullptr };

// Held shared while an observer hears a call and alone while one is set or removed, so the
// thread that removes an observer may delete it as soon as the removal returns, even while
// other threads are calling.
std::shared_mutex observerInUse;

void tellObserver (bool undoable, int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // Without an observer a call costs one atomic load and no lock. The pointer is loaded again
    // under the lock because the observer may have been removed between the two reads.
    if (callObserver.load() == nullptr)
        return;
    // Stays held while ServerCalled runs. An observer must not set or remove observers from there,
    // as the exclusive lock would wait for its own thread, nor use CallServer or CallServerDirect,
    // as a std::shared_mutex may not be locked twice by one thread.
    const std::shared_lock<std::shared_mutex> hearing (observerInUse);
    if (auto* observer = callObserver.load())
        observer->ServerCalled (undoable, target, function, a1, a2, a3);
}

// Callers keep the result in a local and test that copy. Reading the pointer a second time could
// give null after the test had passed.
ServerHost* Instance() noexcept { return registeredHost.load(); }
}

void SetServerHost (ServerHost* host) noexcept { registeredHost.store (host); }
// There is one slot: a new observer replaces the old one, and null removes it. The call blocks
// until the observer calls in progress have returned.
void SetServerCallObserver (ServerCallObserver* observer) noexcept
{
    const std::unique_lock<std::shared_mutex> setting (observerInUse);
    callObserver.store (observer);
}
ServerHost* GetServerHost() noexcept { return registeredHost.load(); }

// The undoable way in: the host's Call runs it, and the observer hears it with undoable set to
// true. The observer is told first, so it hears the call even when no host is there to answer, and
// it cannot see the result.
ServerValue CallServer (int target, int function, ServerValue a1, ServerValue a2, ServerValue a3)
{
    tellObserver (true, target, function, a1, a2, a3);
    auto* server = Instance();
    return server != nullptr ? server->Call (target, function, a1, a2, a3) : ServerValue();
}

// Differs from CallServer in two points: the observer hears undoable as false, and the host runs
// CallLocked instead of Call.
ServerValue CallServerDirect (int target, int function, ServerValue a1, ServerValue a2, ServerValue a3)
{
    tellObserver (false, target, function, a1, a2, a3);
    auto* server = Instance();
    return server != nullptr ? server->CallLocked (target, function, a1, a2, a3) : ServerValue();
}

// Does exactly what CallServerDirect does and takes no lock here. The observer is told in there,
// so telling it here as well would report the call twice.
ServerValue CallServerLocked (int target, int function, ServerValue a1, ServerValue a2, ServerValue a3)
{
    return CallServerDirect (target, function, std::move (a1), std::move (a2), std::move (a3));
}

// Each of these four functions looks the host up anew, so the host must not change between a lock
// and its unlock. If one were registered in between, exit would run on a lock that was never
// entered. ScopedServerLock avoids this by remembering its host.
void LockServer() noexcept          { if (auto* s = Instance()) s->GetServerLock().enter(); }
void UnlockServer() noexcept        { if (auto* s = Instance()) s->GetServerLock().exit(); }
void LockControlInput() noexcept    { if (auto* s = Instance()) s->GetControlInputLock().enter(); }
void UnlockControlInput() noexcept  { if (auto* s = Instance()) s->GetControlInputLock().exit(); }

bool IsServerLockHeldByCurrentThread() noexcept
{
    // Without a host the answer is false, even inside a ScopedServerLock, which then holds
    // nothing.
    auto* s = Instance();
    return s != nullptr && s->GetServerLock().IsHeldByCurrentThread();
}

// Remembers the host whose lock it entered, so the destructor leaves that same lock even if
// another host has been registered meanwhile. That host must outlive the scope. If there was none
// at construction, the destructor does nothing either.
ScopedServerLock::ScopedServerLock() noexcept : server (Instance())
{
    if (server != nullptr)
        server->GetServerLock().enter();
}

ScopedServerLock::~ScopedServerLock() noexcept
{
    if (server != nullptr)
        server->GetServerLock().exit();
}

// Without a host the notification is dropped, not kept for a host that is registered later.
void NotifyGui (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) noexcept
{
    if (auto* server = Instance())
        server->NotifyGui (target, function, a1, a2, a3);
}

void ShowStatusMessage (const juce::String& message, const juce::String& detail)
{
    if (auto* server = Instance())
        server->ShowStatusMessage (message, detail);
}

void RequestDelayCompensation() noexcept
{
    if (auto* server = Instance())
        server->RequestDelayCompensation();
}

void ClearGuiNotifications() noexcept
{
    if (auto* server = Instance())
        server->ClearGuiNotifications();
}

void SetGuiNotificationsSuspended (bool suspended) noexcept
{
    if (auto* server = Instance())
        server->SetNotificationsSuspended (suspended);
}

// A listener added while no host is registered is not remembered, so SetServerHost has to come
// first. Removal must likewise happen while the same host is still registered.
void RegisterCancelListener (CancelListener* listener)   { if (auto* s = Instance()) s->AddCancelListener (listener); }
void UnregisterCancelListener (CancelListener* listener) { if (auto* s = Instance()) s->RemoveCancelListener (listener); }

// No lock is taken here. Server expects its caller to hold the server lock around this call, as
// its RunEngineStep does.
void ProcessSetBlock (IOBox& engineBox) noexcept         { if (auto* s = Instance()) s->ProcessSetBlock (engineBox); }
void StartCpuLoadMeasurement() noexcept                  { if (auto* s = Instance()) s->StartCpuLoadMeasurement(); }
void EndCpuLoadMeasurement() noexcept                    { if (auto* s = Instance()) s->EndCpuLoadMeasurement(); }
// Server skips the whole pass when a registration holds the broadcaster lock. The changes then go
// out with a later block, so a single call does not guarantee delivery.
void BroadcastParameterChanges() noexcept                { if (auto* s = Instance()) s->BroadcastParameterChanges(); }
void RegisterParameterBroadcaster (BroadcastParameterChangesCallback* c)   { if (auto* s = Instance()) s->RegisterParameterBroadcaster (c); }
// Server waits here for a broadcast pass in progress, so the callback can be deleted once this
// returns, provided it was registered once.
void UnregisterParameterBroadcaster (BroadcastParameterChangesCallback* c) { if (auto* s = Instance()) s->UnregisterParameterBroadcaster (c); }
void RenderAuditionBlock (juce::AudioBuffer<float>* buffer) noexcept      { if (auto* s = Instance()) s->RenderAuditionBlock (buffer); }
// Server hands the engine 0 inputs and 64 outputs, so out must point to 64 channel entries. A
// block with n of 0 or less is ignored, as is one that arrives before the engine is ready.
void ProcessReWireAudioBlock (const float* const* in, float* const* out, int n) noexcept { if (auto* s = Instance()) s->ProcessReWireAudioBlock (in, out, n); }
int GetCurrentServerFunction() noexcept                  { auto* s = Instance(); return s != nullptr ? s->GetCurrentFunction() : 0; }
// Server holds the server lock for the whole walk over songs, racks, chains and processors. Its
// RunEngineStep needs the same lock, so an audio block started meanwhile waits for the walk to
// end.
void ReallocateProcessorBuffers()                        { if (auto* s = Instance()) s->ReallocateProcessorBuffers(); }
// Has an effect only while a recording waits for input. It just raises a flag, and the wait ends
// at the start of the next ProcessSetBlock, not on return from here.
void SignalMidiInputForRecording() noexcept              { if (auto* s = Instance()) s->SignalMidiInputForRecording(); }
bool IsWaitingForInputToRecord() noexcept                { auto* s = Instance(); return s != nullptr && s->IsWaitingForInputToRecord(); }
void SendPositionToControllers (double beats)            { if (auto* s = Instance()) s->SendPositionToControllers (beats); }
void SendTempoToControllers (double bpm)                 { if (auto* s = Instance()) s->SendTempoToControllers (bpm); }
void SendMidiToControllers (const juce::MidiMessage& m)  { if (auto* s = Instance()) s->SendMidiToControllers (m); }
void SendNoteToControllers (int channel, int note, int velocity) { if (auto* s = Instance()) s->SendNoteToControllers (channel, note, velocity); }

void SetAudioDevice (const juce::String& deviceName, int inputLow, int inputHigh, int outputLow, int outputHigh, int bufferSize)
{
    // Must be called outside LockServer and ScopedServerLock. Server asserts that the calling
    // thread does not hold the server lock, because stopping the device would otherwise wait for
    // ever.
    if (auto* s = Instance())
        s->SetAudioDevice (deviceName, inputLow, inputHigh, outputLow, outputHigh, bufferSize);
}

// Lookups.
SetData* GetCurrentSet()                               { auto* s = Instance(); return s != nullptr ? s->GetCurrentSet() : nullptr; }
// These lookups take no lock here and answer a bare pointer. A caller that needs the object to
// stay in place while using it has to bring its own lock, such as a ScopedServerLock around both
// the lookup and the use. Null may mean that no host is registered.
SongData* GetSong (int index)                          { auto* s = Instance(); return s != nullptr ? s->GetSong (index) : nullptr; }
TrackData* GetTrack (int index)                        { auto* s = Instance(); return s != nullptr ? s->GetTrack (index) : nullptr; }
SignalChainData* GetSignalChain (int index)            { auto* s = Instance(); return s != nullptr ? s->GetSignalChain (index) : nullptr; }
StreamProcessorData* GetStreamProcessor (int index)    { auto* s = Instance(); return s != nullptr ? s->GetStreamProcessor (index) : nullptr; }
StreamProcessorData* GetDrumSoundStreamProcessor (int index) { auto* s = Instance(); return s != nullptr ? s->GetDrumSoundStreamProcessor (index) : nullptr; }
PatternData* GetPattern (int index)                    { auto* s = Instance(); return s != nullptr ? s->GetPattern (index) : nullptr; }
ClipSceneData* GetClipScene (int index)                { auto* s = Instance(); return s != nullptr ? s->GetClipScene (index) : nullptr; }
NoteData* GetNote (int pitch, int index)               { auto* s = Instance(); return s != nullptr ? s->GetNote (pitch, index) : nullptr; }
AutomationPointData* GetAutomationPoint (int type, int index) { auto* s = Instance(); return s != nullptr ? s->GetAutomationPoint (type, index) : nullptr; }
DrumSound* GetDrumSound (int index)                    { auto* s = Instance(); return s != nullptr ? s->GetDrumSound (ServerValue::FromInt (index)) : nullptr; }
SoundData* GetSoundItem (int type, int index)          { auto* s = Instance(); return s != nullptr ? s->GetSoundItem (type, index) : nullptr; }
LessonStepData* GetLessonStep (int index)              { auto* s = Instance(); return s != nullptr ? s->GetLessonStep (index) : nullptr; }
// In the lookups from here on, an index of -1 asks the host for the current item.
RackData* GetCurrentRack()                             { auto* s = Instance(); return s != nullptr ? s->GetRack (-1) : nullptr; }
RackData* GetGlobalMasterBus()                         { auto* s = Instance(); return s != nullptr ? s->GetMasterBus() : nullptr; }
StreamProcessorData* GetCurrentGenerator()             { auto* s = Instance(); return s != nullptr ? s->GetGenerator() : nullptr; }
PatternData* GetCurrentTimelinePattern()               { auto* s = Instance(); return s != nullptr ? s->GetTimelinePattern (-1) : nullptr; }
AutomationCurveData* GetCurrentPatternAutomationCurve()   { auto* s = Instance(); return s != nullptr ? s->GetPatternAutomationCurve (-1) : nullptr; }
AutomationCurveData* GetCurrentDrumSoundAutomationCurve() { auto* s = Instance(); return s != nullptr ? s->GetDrumSoundAutomationCurve (-1) : nullptr; }
AutomationCurveData* GetCurrentRackAutomationCurve()      { auto* s = Instance(); return s != nullptr ? s->GetRackAutomationCurve (-1) : nullptr; }
AutomationCurveData* GetAutomationCurve (int type)        { auto* s = Instance(); return s != nullptr ? s->GetAutomationCurve (type, -1) : nullptr; }
DrumSampler* GetCurrentDrumSampler()                   { auto* s = Instance(); return s != nullptr ? s->GetCurrentDrumSampler() : nullptr; }
int GetCurrentPatternKind()                            { auto* s = Instance(); return s != nullptr ? s->GetCurrentPatternKind() : 0; }
HomeContentCatalogue* GetHomeContent()                 { auto* s = Instance(); return s != nullptr ? s->GetHomeContent() : nullptr; }

AudioFileCollection* GetAudioFileCollection()        { auto* s = Instance(); return s != nullptr ? s->GetAudioFileCollection() : nullptr; }

AudioFileCollection* GetDrumAudioFileCollection()    { auto* s = Instance(); return s != nullptr ? s->GetDrumAudioFileCollection() : nullptr; }

bool GetProgressWatcherStatus()                        { auto* s = Instance(); return s != nullptr && s->GetProgressWatcherStatus(); }

void ShowWatcherProgress (int type, int step, const juce::String& text)
{
    if (auto* s = Instance())
        s->ShowWatcherProgress (type, step, text);
}

// Falls back to 120 rather than 0, so a beat length worked out from the tempo stays finite without
// a host: 60 / 120 = 0.5 seconds.
double GetTempo() noexcept
{
    auto* s = Instance();
    return s != nullptr ? s->GetTempo() : 120.0;
}

void GetTimeSignature (int& numerator, int& denominator) noexcept
{
    // Written before the host is asked, so both references hold a usable 4/4 even without one.
    // Server then overwrites the two with values that ProcessSetBlock takes from the song.
    numerator = 4;
    denominator = 4;
    if (auto* s = Instance())
        s->GetTimeSignature (numerator, denominator);
}

double GetQuantizeStrength() noexcept
{
    auto* s = Instance();
    return s != nullptr ? s->GetQuantizeStrength() : 1.0;
}

// A reference has no null to fall back on, so a host must be registered before this is called. The
// jassert checks that in debug builds only; HasServerInstance can tell beforehand.
SetManager& GetSetManager() noexcept
{
    auto* s = Instance();
    jassert (s != nullptr);
    return s->GetSetManager();
}

// Handler helpers.

void RecordAutomationForCurrent (int dataType, int function, double value, int parameter)
{
    if (auto* s = Instance())
        s->RecordAutomationForSelected (dataType, function, value, parameter);
}

void RecordAutomation (ServerObject* object, int dataType, int function, double value, int parameter)
{
    if (auto* s = Instance())
        s->RecordAutomation (object, dataType, function, value, parameter);
}

void ToggleKeyboardSplit (SignalChainData* chain)
{
    // A null chain is stopped here and does not reach the host.
    if (auto* s = Instance(); s != nullptr && chain != nullptr)
        s->ToggleKeyboardSplit (chain);
}

bool ConfirmSafeModePluginLoad (const juce::String& pluginName)
{
    auto* s = Instance();
    // Without a host there is nobody to ask, and the load is allowed. The other bool queries here
    // answer false in that case.
    return s == nullptr || s->ConfirmSafeModePluginLoad (pluginName);
}

namespace
{
// Only ever incremented. Code that keeps an earlier count and later reads a different one knows
// that a reload was requested in between.
std::atomic<int> contentReloads { 0 };
}

void ReloadContent()
{
    // Counted before the host is asked, and also without one: two calls with no host leave the
    // count at 2 though nothing was reloaded. The count therefore stands for requests, not for
    // finished reloads.
    ++contentReloads;
    if (auto* s = Instance())
        s->ReloadContent();
}

int GetContentReloadCount() noexcept { return contentReloads.load(); }

bool HasServerInstance() noexcept { return Instance() != nullptr; }

void StartPluginScan()
{
    if (auto* s = Instance())
        s->StartPluginScan();
}

// Finds the focused kind of object, checks that something of that kind is selected, and then
// removes it. The two queries use CallServerDirect, so only the removal is reported to the
// observer as undoable.
void DeleteFocusedSelection()
{
    const int focused = CallServerDirect (DT_GLOBAL, DF_GET_FOCUS_TARGET).GetInt();
    if (focused == 0)
        return;

    // A selected index, or for notes the current note's selected flag; an empty answer means
    // there is nothing to remove.
    const auto selected = CallServerDirect (focused, DF_SELECT);
    // Has to come before the test below, which would otherwise try to read an index from an empty
    // answer.
    if (selected.IsEmpty())
        return;
    // A bool is the selected flag itself, and any other kind is read as an index. So false and -1
    // stop here, while true, 0 and 3 go on; 0 is a valid index.
    if (selected.GetKind() == ServerValue::kindBool ? ! selected.GetBool() : selected.GetInt() < 0)
        return;

    // No index is passed along, so the server itself decides what its current selection is when
    // the removal runs.
    CallServer (focused, DF_REMOVE);
}
