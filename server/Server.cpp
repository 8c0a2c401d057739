/*
 * Takes calls made as a target, a function id and three values, and runs them one at a time under
 * a re-entrant lock. Call carries out undo and redo itself and prepares takes and delay
 * compensation after an edit; Dispatch records the running id; DispatchCase answers some ids on
 * the spot and sends others to a table of handlers. The constructor has the handler families fill
 * that table, but Call and CallLocked answer empty until Initialize has set ready. Changes reach
 * the views through NotifyGui, which queues, or BroadcastNow, which delivers at once on the
 * message thread.
 */
#include "server/Server.h"

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "app/Profiler.h"
#include "app/ProgressWatcherConnection.h"
#include "app/WindowScheme.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioThreadLog.h"
#include "engine/BaseAudioPlayer.h"
#include "instruments/DrumKitList.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/InstrumentRegistration.h"
#include "model/ModelRegistration.h"
#include "model/SetManager.h"
#include "platform/Log.h"
#include "platform/Threading.h"
#include "server/MixdownRenderer.h"
#include "server/RenderTest.h"
#include "server/ServerControllerActions.h"
#include "server/handlers/MeterHandlers.h"
#include "server/handlers/MixerStripHandlers.h"
#include "server/handlers/PositionHandlers.h"
#include "server/handlers/SendRoutingHandlers.h"
#include "server/handlers/TempoSwingHandlers.h"
#include "server/handlers/LiveControlHandlers.h"
#include "server/handlers/LoopMarkerHandlers.h"
#include "server/handlers/NoteViewportHandlers.h"
#include "server/handlers/TransportHandlers.h"
#include "server/handlers/TransposeHandlers.h"
#include "server/handlers/UsagePanicHandlers.h"
#include "server/ServerNames.h"
#include "server/UndoHistory.h"
#include "server/handlers/AddingHandlers.h"
#include "server/handlers/ColourHandlers.h"
#include "server/handlers/InsertingHandlers.h"
#include "server/handlers/InterfaceHandlers.h"
#include "server/handlers/ListQueryHandlers.h"
#include "server/handlers/NameHandlers.h"
#include "server/handlers/RemovingHandlers.h"
#include "server/handlers/SelectionHandlers.h"
#include "server/handlers/FindingHandlers.h"
#include "server/handlers/ClipboardHandlers.h"
#include "server/handlers/MembershipHandlers.h"
#include "server/handlers/PasteCheckHandlers.h"
#include "server/handlers/FileHandlers.h"
#include "server/handlers/TrackSettingHandlers.h"
#include "server/handlers/DeviceFolderHandlers.h"
#include "server/ControlInputManager.h"
#include "home/screen/HomeContent.h"
#include "plugins/PluginScanManager.h"
#include "plugins/SoundManager.h"
#include "server/handlers/ViewportRegionHandlers.h"
#include "server/handlers/GridQuantizeHandlers.h"
#include "server/handlers/ArrangementHandlers.h"
#include "server/handlers/LassoLineHandlers.h"
#include "server/handlers/MidiInputHandlers.h"
#include "server/handlers/MixdownAuditionHandlers.h"
#include "server/handlers/PlaybackOptionHandlers.h"
#include "server/handlers/LiveControlSettingHandlers.h"
#include "server/handlers/ScaleLockHandlers.h"
#include "server/handlers/ZoomHandlers.h"
#include "server/handlers/PanelToggleHandlers.h"
#include "server/handlers/EditModeHandlers.h"
#include "server/handlers/NavigationHandlers.h"
#include "server/handlers/LessonHandlers.h"
#include "plugins/midi/MidiEffectPlugin.h"
#include "model/SongData.h"

#include <initializer_list>

// Set near the end of the constructor and cleared as the destructor's last step, so it is null
// when no server exists; users have to test it.
std::atomic<Server*> ServerInstance { nullptr };

namespace
{
// What the MIDI effects read of the current song's scale lock; they sit below the server.
SongScaleLock ReadCurrentSongScaleLock()
{
    // The three values are read under one lock, so that an effect cannot get the key of one
    // setting with the mode of another. Without a song the default SongScaleLock is returned.
    const ScopedServerLock lock;
    SongScaleLock result;
    if (auto* song = GetSong (-1))
        result = { song->GetScaleLockActive(), song->GetScaleLockKey(), song->GetScaleLockMode() };
    return result;
}

bool IsBoolOrInt (const ServerValue& v) noexcept
{
    return v.GetKind() == ServerValue::kindBool || v.GetKind() == ServerValue::kindInt;
}

// Tells a request for a change from a question in many calls: an empty value and a false one both
// count as not set.
bool IsSet (const ServerValue& v) noexcept
{
    return ! v.IsEmpty() && v.GetBool();
}

// Marks the ids that DispatchCase answers with an empty value before it looks at the handler
// table, so a handler registered for one of them is not reached by that route. The ids index the
// array directly and have to stay below kNumDataFunctionSlots.
struct NoOpTable
{
    bool ids[kNumDataFunctionSlots] {};

    NoOpTable()
    {
        for (int id : std::initializer_list<int> { DF_GET_STREAM_PROCESSOR_TYPE, DF_FOCUS, DF_APPLY, DF_PAN, DF_LEARN, DF_AUDIO_INPUT_NODE,
                        DF_AUDIO_OUTPUT_NODE, DF_SHOW_SOUND_BROWSER, DF_VST_SCAN, DF_SELCTED_CHILD_START,
                        DF_SELCTED_CHILD_END, DF_PATTERN_PLAY_START, DF_PATTERN_LENGTH, DF_STATE_SELECT,
                        DF_HIDE_EXTRA_CONTROLS, DF_LIST_BOX_DESCRIPTION, DF_LIST_BOX_ITEM_DESCRIPTION, DF_SONG_VIEWPORT,
                        DF_SONG_GRID, DF_SHOW_SIGNAL_CHAINS_INLINE, DF_FIND_CONTROL_CODE, DF_FIND_INDEX_BY_CONTROL_CODE,
                        DF_MIDI_ACTIVITY, DF_SHUT_DOWN, DF_DEFAULT, DF_RESTORE_DEFAULT, DF_RESTORE_DEFAULT_ON_ACTIVATION,
                        DF_PLAY_BEAT, DF_PARENT_INTERFACE, DF_IS_CAPABLE_OF_DEFAULT, DF_PUT_A_BIRD_ON_IT,
                        DF_DEFAULT_SETTINGS_WINDOW, DF_MOVE_NOTE_WINDOW, DF_CHANNEL_STRIP_WINDOW,
                        DF_SIGNAL_CHAIN_ROUTING_WINDOW, DF_KEYSPLIT_SETTINGS_WINDOW, DF_TRANSPOSE_WINDOW,
                        DF_PROGRAM_LIST_WINDOW, DF_TRACK_LIST_WINDOW, DF_SONG_LIST_WINDOW, DF_TRANSPORT_OPTIONS,
                        DF_CENTER_REGION, DF_MY_CALVES_ARE_MOOING, DF_BACK, DF_MOD_WHEEL, DF_EXPRESSION_PEDAL,
                        DF_SUSTAIN_PEDAL, DF_AFTERTOUCH, DF_IS_MASTER_BUS, DF_RECOVER, DF_LEARN_LATCH, DF_UNLEARN_LATCH,
                        DF_GOTO, DF_MAXIMIZE, DF_MENU, 310, DF_SOUNDCLOUD_UPLOAD_COMPLETE, DF_UNDO_DESCRIPTION,
                        DF_LIST_UNDO_INSERT, DF_AUDIO_EFFECT, DF_LESSON, DF_MIDI_OUTPUT_VU, DF_RESTORE_SELECTED_UNDO,
                        DF_RESTORE_ALL_UNDO, DF_REFRESH_BROWSER, DF_SET_DOWNLOAD_PROGRESS, DF_HIDE_DOWNLOAD_PROGRESS,
                        DF_SHOW_OPTIONS_DIALOG, DF_SWING_PRESETS, DF_IS_EXTERNAL_PLUGIN, DF_PEAK_DATA_UPDATE,
                        DF_SHOW_PLUGIN_PARAMETERS,
                        DF_UNLOAD, DF_SIZE_RELATIVE, DF_SORT, DF_SOUNDCLOUD_AUTHORIZATION, 399 })
            ids[id] = true;
    }
};
}

//==================================================================================================

Server::Server()
{
    TB_ASSERT_MESSAGE_THREAD;
    jassert (ServerInstance.load() == nullptr);

    // Drum pads made from here on get their chains, and slots the effects' classes.
    RegisterModelClasses();
    guiBroadcaster = std::make_unique<GuiCallbackBroadcaster> (serverLock);

    setManager = std::make_unique<SetManager>();
    drumKitList = std::make_unique<DrumKitList>();
    soundManager = std::make_unique<SoundManager>();
    mixdownRenderer = std::make_unique<MixdownRenderer>();
    progressWatcher = std::make_unique<ProgressWatcherConnection>();
    renderTest = std::make_unique<RenderTest>();
    homeContent = std::make_unique<HomeContent>();
    delayCompensationUpdater = std::make_unique<DelayCompensationUpdater> (*this);

    // The server makes itself reachable once the members above exist and before the families
    // register. A call that comes in through the pointer is still answered empty, as ready is set
    // later, in Initialize.
    ServerInstance.store (this);
    SetServerHost (this);
    SetEngineHost (this);
    RegisterHandlerFamilies();

    autoSaveCounter.store (0);
    startTimer (kAutoSaveTimer, kTimerPeriodMs);
    kioskCounter.store (0);
    startTimer (kKioskTimer, kTimerPeriodMs);
}

Server::~Server()
{
    TB_ASSERT_MESSAGE_THREAD;
    stopTimer (kAutoSaveTimer);
    stopTimer (kKioskTimer);
    delayCompensationUpdater->cancelPendingUpdate();

    // The render test and a render call the server and drive the engine: both end first.
    renderTest->Stop();
    mixdownRenderer->Cancel();

    auditionPlayer = nullptr;
    progressWatcher.reset();

    shuttingDown.store (true);

    if (audioEngine != nullptr)
    {
        // The engine is stopped and destroyed while the set and its songs still exist, because it
        // plays from them.
        audioEngine->Stop();
        audioEngine.reset();
    }

    // The engine's background threads (the recording pool, loaders, peak renders) call in
    // through the host: withdrawn, and their calls in progress waited for, before the set and
    // its songs go.
    SetEngineHost (nullptr);

    {
        // Nothing else calls any more, so taking this lock first cannot meet a caller that holds
        // the server lock.
        const ServerLock::ScopedLockType sl (controlInputLock);
        controlInputManager.reset();
        ReleaseUnownedSongs();
        soundManager->Load();
    }

    renderTest.reset();
    drumKitList.reset();
    homeContent.reset();
    {
        const juce::ScopedLock sl (descriptionLock);
        interfaceDescriptions.clear();
    }
    undoHistory.reset();
    setManager.reset();

    soundManager.reset();
    mixdownRenderer.reset();

    // After the songs and the undo steps, which held the last drum layers.
    if (ownsRenderThread)
        DeleteDrumSamplerRenderThread();

    guiBroadcaster.reset();
    {
        const juce::ScopedLock sl (parameterBroadcasterLock);
        parameterBroadcasters.clear();
    }

    // Cleared last, so that both pointers stay valid while the members above are being destroyed.
    SetServerHost (nullptr);
    ServerInstance.store (nullptr);
}

// Brings the server from constructed to usable. Instruments and the render thread come before the
// set, the lists load before the engine exists, and ready is set once the engine has been given to
// the set and resumed; until then Call and CallLocked do nothing.
void Server::Initialize()
{
    const Profiler total ("Server::Initialize - total");

    // The built-in instruments and the drum layers' render thread, before any song or kit loads.
    RegisterInstrumentPlugins();
    RegisterMidiEffectPlugins (&ReadCurrentSongScaleLock);
    if (GetDrumSamplerRenderThread() == nullptr)
    {
        CreateDrumSamplerRenderThread();
        // Only a render thread made here is deleted by the destructor; one that was there before
        // is left alone.
        ownsRenderThread = true;
    }

    undoHistory = std::make_unique<UndoHistory>();
    auditionPlayer = nullptr;
    setManager->CreateSet();

    auto& options = GetOptions();
    juce::StringArray scanFolders;
    for (int i = 0; i < options.vst_scan_directories.Size(); ++i)
        scanFolders.add (options.vst_scan_directories.Get (i));
    soundManager->SetVstScanDirectories (scanFolders);

    setManager->LoadRecentlyOpened();

    // Noted before the sound list loads and used at the very end, so the scan that it leads to
    // runs with the server already answering calls.
    const bool badPluginListExists = juce::File (GetUserDirectory()).getChildFile (FileNames::badPluginList).existsAsFile();

    soundManager->Load();
    setManager->GetSetPointer()->GetSwingPresetList().Load();
    drumKitList->LoadKits();

    {
        const Profiler locked ("Server::Initialize - locked section");
        // The engine is made, opened and given to the set as one step that no server call can
        // interrupt; it is resumed only after the lock is released, when the set already knows it.
        const ServerLock::ScopedLockType sl (serverLock);
        audioEngine = std::make_unique<AudioInterfaceProcessor>(); // created suspended
        audioEngine->ReopenDevice();
        setManager->GetSetPointer()->SetAudioInterface (audioEngine.get());
    }

    audioEngine->SetSuspended (false);
    engineReady.store (true);
    ready.store (true);

    // The scan manager ends the wait when the scanner is missing, exits or stops its heartbeat.
    auto* scans = GetPluginScanManager();
    if (badPluginListExists && scans != nullptr && ! scans->ScanAndWait())
        LogLine ("The plug-in scan at start-up did not finish; starting without it");
}

ControlInputManager* Server::CreateControlInputManager()
{
    const ServerLock::ScopedLockType sl (controlInputLock);
    // Replaces an earlier manager, which is destroyed here, so a pointer returned before must not
    // be used after another call. The server keeps ownership.
    controlInputManager = std::make_unique<ControlInputManager>();
    return controlInputManager.get();
}

void Server::RefreshStoredText() { SetStoredText (GetStoredText()); }

void Server::SetStoredText (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);
    storedText = text;
}

juce::String Server::GetStoredText() const
{
    const juce::ScopedLock sl (statusLock);
    return storedText;
}

BaseAudioPlayer* Server::GetAuditionPlayer() const noexcept { return auditionPlayer.get(); }

void Server::SetAuditionPlayer (BaseAudioPlayer* player)
{
    const ServerLock::ScopedLockType sl (serverLock); // the audio thread renders it under this lock
    auditionPlayer = player;
}

//==================================================================================================
// The call path.

ServerValue Server::Call (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    if (! ready.load())
        return {};

    const ServerLock::ScopedLockType sl (serverLock);
    // Each accepted call puts both counters back to zero; CallLocked leaves them as they are, so a
    // call made that way does not count as activity.
    autoSaveCounter.store (0);
    kioskCounter.store (0);

    // The undo or redo step itself is run here. The cases in DispatchCase, reached through
    // CallLocked, just tell whether a step is there, even when a2 is set.
    if (function == DF_UNDO || function == DF_REDO)
    {
        if (undoHistory == nullptr)
            return {};

        if (IsSet (a2))
        {
            if (function == DF_UNDO)
                undoHistory->Undo();
            else
                undoHistory->Redo();
            NotifyGui (DT_GLOBAL, DF_UNDO, {}, {}, {});
            PrepareTakesAfterEdit();
        }

        // Answered after the step has run: undoing the one step there was gives false, which tells
        // the caller that nothing is left to undo.
        return ServerValue::FromBool (function == DF_UNDO ? undoHistory->CanUndo() : undoHistory->CanRedo());
    }

    auto result = Dispatch (target, function, a1, a2, a3);
    // A set a2 marks the call as an edit. Both preparations are left out on the audio thread,
    // where the work would hold up the block.
    if (IsSet (a2) && ! IsAudioThread())
    {
        PrepareTakesAfterEdit();
        PrepareDelayCompensation();
    }
    return result;
}

void Server::PrepareDelayCompensation()
{
    const ServerLock::ScopedLockType sl (serverLock);
    if (auto* song = GetSong (-1))
        song->PrepareDelayCompensation();
}

// Requests made before the message thread gets round to them merge into one update, so a handler
// may ask several times during one edit.
void Server::RequestDelayCompensation() noexcept
{
    // The audio thread posts nothing: the timer's next tick prepares the lines anyway.
    if (! IsAudioThread())
        delayCompensationUpdater->triggerAsyncUpdate();
}

void Server::PrepareTakesAfterEdit()
{
    // What the takes in the block step use was made for the song as it was before the edit;
    // it is made again before the next block, which this lock keeps waiting.
    if (IsAudioThread())
        return;
    const ServerLock::ScopedLockType sl (serverLock);
    if (auto* song = GetSong (-1); song != nullptr && (song->IsRecording() || song->IsClipRecording()))
        song->PrepareRecordingTakes();
}

ServerValue Server::CallLocked (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // The plain route to Dispatch: the same readiness test and lock as Call, without the counters,
    // the undo step or the preparations after an edit. A caller that changes the song this way has
    // to see to those itself.
    if (! ready.load())
        return {};

    const ServerLock::ScopedLockType sl (serverLock);
    return Dispatch (target, function, a1, a2, a3);
}

ServerValue Server::Dispatch (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    const ServerLock::ScopedLockType sl (serverLock);

    // A nested call gives the outer call its id back when it ends.
    struct RestoreFunction
    {
        std::atomic<int>& id;
        const int outer;
        // Runs on each way out, the early return below included. If function 12 is called while 40
        // runs, exchange stores 12 and hands back 40 as outer, and the destructor puts 40 back.
        ~RestoreFunction() { id.store (outer); }
    } restore { currentFunction, currentFunction.exchange (function) };

    if (function < 1 || function > kLastDispatchedFunction)
        return {};

    return DispatchCase (target, function, a1, a2, a3);
}

bool Server::IsNoOpFunction (int function) noexcept
{
    static const NoOpTable table;
    return function >= 0 && function < kNumDataFunctionSlots && table.ids[function];
}

ServerValue Server::DispatchCase (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // Ids that need no handler family, or that restate one id as another, are settled here; the
    // rest falls to default. Many cases answer with the state after an optional change, so that
    // one id serves both to set and to ask.
    switch (function)
    {
        case DF_UNDO:
            return ServerValue::FromBool (undoHistory != nullptr && undoHistory->CanUndo());

        case DF_REDO:
            return ServerValue::FromBool (undoHistory != nullptr && undoHistory->CanRedo());

        // Up and down share the handler of the up id, which gets 12 or -12 in a2. RunHandler goes
        // straight to the table; through Dispatch the up id would arrive at this case again, with
        // a2 still set, and never end.
        case DF_TRANSPOSE_OCTAVE_UP:
        case DF_TRANSPOSE_OCTAVE_DOWN:
            if (IsSet (a2))
                RunHandler (DF_TRANSPOSE_OCTAVE_UP, target, a1, ServerValue::FromInt (function == DF_TRANSPOSE_OCTAVE_UP ? 12 : -12), {});
            return {};

        case DF_TRANSPOSE_RESET:
            if (IsSet (a2))
                RunHandler (DF_TRANSPOSE, target, a1, ServerValue::FromInt (0), {});
            return {};

        case DF_TRANSPOSE_SEMITONE_UP:
        case DF_TRANSPOSE_SEMITONE_DOWN:
            if (IsSet (a2))
                RunHandler (DF_TRANSPOSE_RELATIVE, target, a1, ServerValue::FromInt (function == DF_TRANSPOSE_SEMITONE_UP ? 1 : -1), {});
            return {};

        case DF_SHOW_SET_LIST:
        case DF_SHOW_LIVE_CONTROLS:
            if (IsSet (a2))
                NotifyGui (DT_GLOBAL, function, {}, {}, {});
            return ServerValue::FromBool (true);

        case DF_SHOW_LAST_ROW:
            NotifyGui (target, DF_SHOW_LAST_ROW, {}, {}, {});
            return {};

        // The song and the home screen share one flag, so showing either hides the other. This
        // case reads the request from a2, the home and lesson screens from a1.
        case DF_SHOW_SONG:
            if (a2.GetBool())
            {
                homeScreenShown.store (false);
                NotifyGui (DT_SONG, DF_SHOW_SONG, {}, {}, {});
            }
            return ServerValue::FromBool (! homeScreenShown.load());

        case DF_SHOW_HOME_SCREEN:
        case DF_SHOW_LESSON_SCREEN:
            if (IsBoolOrInt (a1) && a1.GetBool())
            {
                // Going to the home screen or a lesson drops the open songs, the undo history and
                // the copy buffer before the flag changes and the views are told.
                ClearForHomeScreen();
                homeScreenShown.store (true);
                if (auto* scheme = WindowScheme::GetInstance())
                    scheme->ReloadBackgroundImages();
                NotifyGui (DT_GLOBAL, function, {}, {}, {});
            }
            return ServerValue::FromBool (homeScreenShown.load());

        case DF_SHOW_TRACKS:
        {
            auto* song = GetSong (-1);
            if (song == nullptr)
                return {};
            if (a2.GetBool())
            {
                homeScreenShown.store (false);
                song->ReapplyTrackViewState();
            }
            return ServerValue::FromBool (song->IsTrackViewShown());
        }

        case DF_SHOW_CLIP_VIEW:
        case DF_SHOW_TIMELINE_VIEW:
        {
            // These ids are answered for DT_SONG alone. A false a2 changes nothing and just asks
            // for the state.
            auto* song = target == DT_SONG ? GetSong (-1) : nullptr;
            if (song == nullptr)
                return {};
            const bool clip = function == DF_SHOW_CLIP_VIEW;
            if (a2.GetBool())
            {
                if (clip)
                    song->ShowClipView();
                else
                    song->ShowTimelineView();
            }
            return ServerValue::FromBool (clip ? song->IsClipViewShown() : song->IsTimelineViewShown());
        }

        case DF_SHOW_MIXER_VIEW:
        {
            auto* song = GetSong (-1);
            if (song == nullptr)
                return {};
            // A false a2 hides the mixer here, so the test is on the kind of the value and not on
            // its truth; an empty a2 only asks.
            if (IsBoolOrInt (a2))
                song->SetShowMixerView (a2.GetBool());
            return ServerValue::FromBool (song->GetShowMixerView());
        }

        case DF_SEND_OSCILLATORS_OUT_DEFAULT:
        {
            auto* song = GetSong (-1);
            auto* controls = song != nullptr ? song->GetLiveControlList() : nullptr;
            if (controls == nullptr)
                return {};
            if (! a2.IsEmpty())
                controls->SetSendOscillatorsOut (a2.GetBool());
            return ServerValue::FromBool (controls->GetSendOscillatorsOut());
        }

        case DF_GET_FOCUS_TARGET:
            return GetFocusTarget();

        case DF_CAN_CLEAR_CLIPBOARD:
            return ServerValue::FromBool (! setManager->GetCopyBuffer().IsEmpty());

        case DF_HAS_PLUGIN_EDITOR:
        {
            auto* set = GetCurrentSet();
            return set != nullptr ? ServerValue::FromBool (set->EnsureChainSelected()) : ServerValue();
        }

        case DF_PLAY_TEST_SOUND:
            if (audioEngine != nullptr)
                audioEngine->PlayTestTone();
            return {};

        case DF_BUILD_SOUND_LIST:
            if (! a1.IsEmpty())
                soundManager->BuildSoundList (target, a1.GetInt(), {}, soundManager->GetSelectionValue(), false);
            return {};

        case DF_PRE_ROLL:
            if (! a2.IsEmpty())
                GetOptions().pre_roll.store (a2.GetBool());
            return ServerValue::FromBool (GetOptions().pre_roll.load());

        case DF_LOOP_POINT_RECORD_POINTS:
            if (! a2.IsEmpty())
                GetOptions().use_song_loop_points_as_record_points.store (a2.GetBool());
            return ServerValue::FromBool (GetOptions().use_song_loop_points_as_record_points.load());

        case DF_CLEAR_UNDO_STACK:
            if (undoHistory != nullptr)
                undoHistory->Clear();
            NotifyGui (DT_GLOBAL, DF_UNDO, {}, {}, {});
            return {};

        case DF_ASIO_BUFFER_TOO_BIG:
            return ServerValue::FromBool (! a1.IsEmpty() ? SetAsioBufferWarning (a1.GetBool()) : asioBufferWarning.load());

        // With a startup set named in the options, its path goes to the load handler for the given
        // target; otherwise DT_SONG gets an empty text. RunHandler leaves currentFunction at the
        // id of this call.
        case DF_LOAD_STARTUP:
        {
            const auto startupSet = GetOptions().startup_set.Get();
            if (startupSet.isNotEmpty())
                return RunHandler (DF_LOAD, target, ServerValue::FromString (startupSet), {}, {});
            return RunHandler (DF_LOAD, DT_SONG, ServerValue::MakeEmptyText(), ServerValue::FromInt (3), {});
        }

        default:
            // The order counts: a no-op id stays without effect for controller actions too, and an
            // action id goes to the table when its target is something else.
            if (IsNoOpFunction (function))
                return {};
            if (target == DT_CONTROLLER_ACTION && IsControllerActionFunction (function))
                return DispatchControllerAction (*this, function, a1, a2, a3);
            return RunHandler (function, target, a1, a2, a3);
    }
}

ServerValue Server::GetFocusTarget()
{
    // Works out a data type from what is on screen. The pattern editor is asked before the track
    // views, and curve editors before the contents: a pattern with notes and an open curve editor
    // gives DT_PATTERN_AUTOMATION_POINT, not DT_NOTE. When nothing fits, the answer is empty.
    auto* song = GetSong (-1);
    if (song == nullptr)
        return {};

    if (song->IsPatternEditorShown())
    {
        auto* pattern = GetPattern (-1);
        if (pattern == nullptr)
            return {};
        if (pattern->GetShowCurveEditor())
            return ServerValue::FromInt (DT_PATTERN_AUTOMATION_POINT);
        if (pattern->HasNotes())
            return ServerValue::FromInt (DT_NOTE);
        return {};
    }

    if (song->IsTrackViewShown())
    {
        if (song->GetShowRackCurveEditor())
            return ServerValue::FromInt (DT_RACK_AUTOMATION_POINT);
        if (song->IsClipViewShown())
            return ServerValue::FromInt (DT_CLIP_PATTERN);
        if (song->IsTimelineViewShown())
            return ServerValue::FromInt (DT_PATTERN);
    }

    return {};
}

//==================================================================================================
// The dispatch table.

Server::Handler Server::GetHandler (int function) const
{
    // Returns a copy, so the caller may keep or run it after the table entry has been replaced. An
    // id outside 1 to kLastDispatchedFunction gives an empty handler.
    if (function < 1 || function > kLastDispatchedFunction)
        return {};
    const ServerLock::ScopedLockType sl (serverLock);
    return handlers[(size_t) function];
}

void Server::RegisterHandler (int function, Handler handler)
{
    if (function < 1 || function > kLastDispatchedFunction)
    {
        jassertfalse;
        return;
    }

    const ServerLock::ScopedLockType sl (serverLock);
    // A later handler replaces the earlier one. While the families register, an id taken twice is
    // written down, since the replacement would silently cost one family its handler; layering
    // through RegisterHandlerForTargets is not listed.
    if (registeringFamilies && handlers[(size_t) function] != nullptr)
        idsRegisteredTwice.addIfNotAlreadyThere (function);
    handlers[(size_t) function] = std::move (handler);
}

// Puts a handler in front of the present one for the targets that serves accepts. Layers nest: if
// A is registered, then B for tracks, then C for songs, a song goes to C, a track through C to B
// and anything else to A. A plain RegisterHandler on that id afterwards throws the whole stack
// away.
void Server::RegisterHandlerForTargets (int function, std::function<bool (int)> serves, Handler handler)
{
    if (function < 1 || function > kLastDispatchedFunction || serves == nullptr || handler == nullptr)
    {
        jassertfalse;
        return;
    }

    const ServerLock::ScopedLockType sl (serverLock);
    auto previous = std::move (handlers[(size_t) function]);
    handlers[(size_t) function] = [this, previous = std::move (previous), serves = std::move (serves),
                                   handler = std::move (handler)] (int target, int id, const ServerValue& a1,
                                                                   const ServerValue& a2, const ServerValue& a3) -> ServerValue
    {
        if (serves (target))
            return handler (target, id, a1, a2, a3);
        // The earlier handler was moved into this closure, so the table no longer holds it; with
        // none there the call is noted just as RunHandler notes an empty entry.
        if (previous == nullptr)
        {
            NoteCallWithoutHandler (target, id);
            return {};
        }
        return previous (target, id, a1, a2, a3);
    };
}

void Server::RegisterMemberHandler (int function, MemberHandler handler)
{
    // A null member pointer has to become an empty handler here: wrapped in the lambda it would
    // look like a real entry to HasHandler and fail when called.
    if (handler == nullptr)
        return RegisterHandler (function, Handler());

    RegisterHandler (function, [this, handler] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
                     { return (this->*handler) (target, a1, a2, a3); });
}

void Server::RegisterMemberHandlerWithId (int function, MemberHandlerWithId handler)
{
    if (handler == nullptr)
        return RegisterHandler (function, Handler());

    RegisterHandler (function, [this, handler] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
                     { return (this->*handler) (target, id, a1, a2, a3); });
}

bool Server::HasHandler (int function) const
{
    const ServerLock::ScopedLockType sl (serverLock);
    return function >= 1 && function <= kLastDispatchedFunction && handlers[(size_t) function] != nullptr;
}

ServerValue Server::RunHandler (int function, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // The handler runs in place under the lock, without a copy, so it must not register over its
    // own id while it runs: that would destroy the function being executed.
    const ServerLock::ScopedLockType sl (serverLock);
    if (function < 1 || function > kLastDispatchedFunction)
        return {};
    if (handlers[(size_t) function] == nullptr)
    {
        NoteCallWithoutHandler (target, function);
        return {};
    }

    return handlers[(size_t) function] (target, function, a1, a2, a3);
}

void Server::NoteCallWithoutHandler (int target, int function) noexcept
{
    // A call the program makes before its handler exists does nothing; it is said once per pair,
    // so that a missing handler is seen without flooding the log.
    const int row = target >= 0 && target < kNumDataTypeSlots ? target : 0;
    // One bit per function in 32-bit words: function 70 is bit 6 of word 2. The id has to be in
    // range already, as it is when RunHandler calls; a target out of range shares row 0.
    const auto bit = (juce::uint32) 1 << (function % 32);
    // The old value of the word comes back from fetch_or, so of several threads that meet the same
    // missing handler at once a single one goes on to the log.
    if ((unhandledCalls[(size_t) row][(size_t) (function / 32)].fetch_or (bit) & bit) != 0)
        return;

    if (IsAudioThread())
        AudioThreadLog::Post ("Server call without a handler: target %d function %d", target, function);
    else
        LogLine ("Server call without a handler: " + GetDataTypeName (target) + " " + GetDataFunctionName (function));
}

bool Server::WasCalledWithoutHandler (int target, int function) const noexcept
{
    if (function < 0 || function >= kNumDataFunctionSlots)
        return false;
    // Uses the same row and bit as NoteCallWithoutHandler, so for a target out of range the answer
    // covers all targets that share row 0.
    const int row = target >= 0 && target < kNumDataTypeSlots ? target : 0;
    return (unhandledCalls[(size_t) row][(size_t) (function / 32)].load() & ((juce::uint32) 1 << (function % 32))) != 0;
}

// The handler families of the later parts of the server register here.
void Server::RegisterHandlerFamilies()
{
    // The flag makes RegisterHandler look for ids taken twice and falls back to its old value when
    // this function is left. Order matters, as a later family replaces or layers over an earlier
    // one.
    const juce::ScopedValueSetter<bool> registering (registeringFamilies, true);
    RegisterAddingHandlers (*this);
    RegisterInsertingHandlers (*this);
    RegisterNameHandlers (*this);
    RegisterColourHandlers (*this);
    RegisterInterfaceHandlers (*this);
    RegisterListQueryHandlers (*this);
    RegisterMixerStripHandlers (*this);
    RegisterSendRoutingHandlers (*this);
    RegisterMeterHandlers (*this);
    RegisterPositionHandlers (*this);
    RegisterTempoSwingHandlers (*this);
    RegisterTransportHandlers (*this);
    RegisterLoopMarkerHandlers (*this);
    RegisterTransposeHandlers (*this);
    RegisterNoteViewportHandlers (*this);
    RegisterLiveControlHandlers (*this);
    RegisterUsagePanicHandlers (*this);
    RegisterRemovingHandlers (*this);
    RegisterSelectionHandlers (*this);
    RegisterFindingHandlers (*this);
    RegisterMembershipHandlers (*this);
    RegisterClipboardHandlers (*this);
    RegisterPasteCheckHandlers (*this);
    RegisterFileHandlers (*this);
    RegisterTrackSettingHandlers (*this);
    RegisterDeviceFolderHandlers (*this);
    RegisterViewportRegionHandlers (*this);
    RegisterGridQuantizeHandlers (*this);
    RegisterArrangementHandlers (*this);
    RegisterLassoLineHandlers (*this);
    RegisterMidiInputHandlers (*this);
    RegisterMixdownAuditionHandlers (*this);
    RegisterPlaybackOptionHandlers (*this);
    RegisterLiveControlSettingHandlers (*this);
    RegisterScaleLockHandlers (*this);
    RegisterZoomHandlers (*this);
    RegisterPanelToggleHandlers (*this);
    RegisterEditModeHandlers (*this);
    RegisterNavigationHandlers (*this);
    // Last: it serves its own data types of ids the families above serve for theirs.
    RegisterLessonHandlers (*this);
}

//==================================================================================================
// Songs.

void Server::CloseSongs()
{
    // The copy buffer and the undo history are emptied with the songs, so that no step or copied
    // item from a closed song can be applied to the next one.
    const ServerLock::ScopedLockType sl (serverLock);
    setManager->GetCopyBuffer().Clear();
    if (undoHistory != nullptr)
        undoHistory->Clear();
    if (auto* scheme = WindowScheme::GetInstance())
        scheme->ReleaseBackgroundImages();
    if (auto* set = setManager->GetSetPointer())
        set->ClearChildren();
}

// CloseSongs is handed over in a callback that uses this object, so the server has to outlive a
// load in progress.
void Server::OpenSong (int kind, const juce::String& path)
{
    const ServerLock::ScopedLockType sl (serverLock);
    // The open songs close only once the new one has loaded: a file that does not load leaves
    // them (with their undo history and copy buffer) as they were.
    if (auto* set = setManager->GetSetPointer())
        set->LoadSongAsync (path, [this] { CloseSongs(); });
    // The path is listed when the load is asked for, without regard to its outcome.
    if (kind == 2)
        setManager->AddRecentlyOpened (path);
    homeScreenShown.store (false);
}

void Server::ClearForHomeScreen()
{
    // Differs from CloseSongs in two ways: it takes no lock, so the caller must hold the server
    // lock as DispatchCase does, and it leaves the background images, which that caller goes on to
    // reload.
    setManager->GetCopyBuffer().Clear();
    if (undoHistory != nullptr)
        undoHistory->Clear();
    if (auto* set = setManager->GetSetPointer())
        set->ClearChildren();
}

void Server::ReleaseUnownedSongs()
{
    auto* set = setManager != nullptr ? setManager->GetSetPointer() : nullptr;
    if (set == nullptr)
        return;

    // A song that nothing but this reference holds goes with it.
    for (int i = 0; i < set->GetCount(); ++i)
    {
        ServerObject::Ptr song = set->GetChild (i);
        song = nullptr;
    }
}

//==================================================================================================
// Notifications.

void Server::NotifyGui (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) noexcept
{
    // The engine's recording pool hears its two notifications here, on whatever thread makes
    // them: it only wakes its thread, so this neither waits nor needs the message thread.
    if (auto* pool = GetAudioMemoryRecordingPool())
        pool->UpdateGui (target, function);

    // While notifications are suspended they are dropped, not kept for later; the recording pool
    // above hears them all the same. Without a broadcaster, as late in the destructor, there is
    // nobody to tell.
    if (notificationsSuspended.load() || guiBroadcaster == nullptr)
        return;

    guiBroadcaster->Enqueue (target, function, a1, a2, a3);
}

void Server::NotifyProcessorRemovalNow (const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // Obeys the suspension, unlike BroadcastRemovalNow, which goes out even while notifications
    // are suspended.
    if (notificationsSuspended.load())
        return;
    BroadcastNow (DT_STREAM_PROCESSOR, DF_REMOVE, a1, a2, a3);
}

void Server::BroadcastRemovalNow (int target)
{
    BroadcastNow (target, DF_REMOVE, {}, {}, {});
}

// On the message thread the notification has been delivered when this returns, so a view can let
// go of an object before it is removed. From another thread it is queued, and the caller must not
// count on the views having heard it.
void Server::BroadcastNow (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    if (guiBroadcaster == nullptr)
        return;

    // Views and their weak references live on the message thread; other threads queue.
    if (juce::MessageManager::existsAndIsCurrentThread())
        guiBroadcaster->Broadcast (ServerNotification (target, function, a1, a2, a3));
    else
        guiBroadcaster->Enqueue (target, function, a1, a2, a3);
}
