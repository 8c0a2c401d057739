/*
 * Answers the server's transport requests. registerAll binds a lambda to each request kind, and
 * the functions behind them pick the song, clip, scene, metronome or engine by target. An a2 that
 * is set makes a request a command, otherwise it is a query; the state is mostly read after the
 * command, so one return path serves both. An empty ServerValue means that the object or target
 * has no answer. Starting the song or a song, clip or timeline recording needs a running device,
 * else the options dialog is requested. The only state kept here is the save prompt's pointer.
 */
#include "server/handlers/TransportHandlers.h"

#include "app/AppState.h"
#include "app/OptionsData.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/Metronome.h"
#include "model/ClipPatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Log.h"
#include "plugins/RewirePanel.h"
#include "server/DataTypes.h"
#include "server/RecordTakeUndo.h"
#include "server/Server.h"
#include "server/UndoHistory.h"
#include "server/handlers/HandlerSupport.h"

#include <atomic>

// Named, not anonymous: the unity build joins the families into one file.
namespace TransportSteps
{
using namespace HandlerSupport;

// Atomic because the shell stores it on the message thread while recordLiveStream may load it on
// another. It is not owned: whoever registers a prompt must set null before destroying it.
std::atomic<LiveStreamSavePrompt*> savePrompt { nullptr };

bool isDeviceRunning (Server& server)
{
    // Loaded into a ReWire host, the host's renders run the engine instead of a device.
    auto* engine = server.GetAudioEngine();
    // The engine test comes first, so without an engine the answer is false even inside a ReWire
    // host.
    return engine != nullptr && (IsLoadedAsRewireDevice() || engine->IsDeviceRunning());
}

// Null when the selected track is missing or its selected slot holds no clip. A non-null result
// therefore also proves that the selected track exists, which stop relies on.
ClipPatternData* selectedClip (SongData& song)
{
    auto* track = song.GetTrack (song.GetSelectedChildIndex());
    return track != nullptr ? track->GetClipPattern (track->GetSelectedClipIndex()) : nullptr;
}

//==================================================================================================

ServerValue play (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    switch (target)
    {
        case DT_SONG:
        {
            auto* song = server.GetSong (a1);
            if (song == nullptr)
                return {};
            // Three cases: an unset a2 only queries, false pauses, and true plays if a device is
            // running.
            if (ArgIsSet (a2))
            {
                if (! a2.GetBool())
                {
                    // Sends the play start marker, whereas pause sends the current play position
                    // with the same command.
                    PostRewireCommand (2, song->GetPlayStartMarker());
                    song->RequestPause();
                }
                else if (! isDeviceRunning (server))
                    NotifyViews (server, DT_GLOBAL, DF_SHOW_OPTIONS_DIALOG);
                else if (song->IsClipViewShown())
                {
                    // In the clip view the request goes to the selected clip instead of the
                    // timeline. This branch has to notify the views itself, unlike Play below.
                    song->ToggleSelectedClip();
                    NotifyViews (server, DT_CLIP_PATTERN, DF_PLAY);
                }
                else
                    song->Play (false);   // it notifies DF_PLAY and DF_PAUSE itself
            }
            // A running pre-roll already counts as playing, so a query during it answers true
            // before the song itself moves.
            return ServerValue::FromBool (song->IsPlaying() || song->IsPreRollRunning());
        }

        case DT_METRONOME:
        {
            auto* song = server.GetSong (-1);
            auto* metronome = song != nullptr ? song->GetMetronome() : nullptr;
            if (metronome == nullptr)
                return {};
            // An a2 of another kind, such as a string, leaves the setting alone and only reads it.
            if (ArgIsBoolOrInt (a2))
                metronome->SetActiveOnPlay (a2.GetBool());
            return ServerValue::FromBool (metronome->IsActiveOnPlay());
        }

        case DT_CLIP_PATTERN:
            // Only a true a2 acts; false is ignored here, and stopping a clip goes through
            // DF_STOP. The answer is empty either way.
            if (auto* song = server.GetSong (-1); song != nullptr && ArgIsBoolOrInt (a2) && a2.GetBool())
            {
                song->ToggleSelectedClip();
                NotifyViews (server, DT_CLIP_PATTERN, DF_PLAY);
            }
            return {};

        case DT_CLIP_SCENE:
        {
            // A scene is addressed by its row number, so an a1 that is no int takes the same way
            // out as a missing song.
            auto* song = ArgIsInt (a1) ? server.GetSong (-1) : nullptr;
            if (song == nullptr)
                return {};
            const int scene = a1.GetInt();
            if (ArgIsBoolOrInt (a2))
            {
                if (a2.GetBool())
                    song->LaunchScene (scene, true);
                else
                    song->StopSceneRow (scene);
                NotifyViews (server, DT_CLIP_SCENE, DF_PLAY);
            }
            // Both conditions are needed: with scene 2 playing, a query for row 3 answers false,
            // and so does one for row 2 once the song no longer plays.
            return ServerValue::FromBool (song->IsPlaying() && song->GetPlayingScene() == scene);
        }

        case DT_RECORDING_CALIBRATION:
        {
            auto* engine = server.GetAudioEngine();
            if (engine == nullptr)
                return {};
            auto& calibration = engine->GetCalibrationProcessor();
            if (ArgIsBoolOrInt (a2))
            {
                if (a2.GetBool())
                    calibration.Start();
                else
                    calibration.Stop();
            }
            return ServerValue::FromBool (calibration.IsActive());
        }

        default:
            return {};
    }
}

// Any a2 that is set pauses, true or false; nothing here resumes. Targets other than DT_SONG end
// up with a null song and the empty answer.
ServerValue pause (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = target == DT_SONG ? server.GetSong (a1) : nullptr;
    if (song == nullptr)
        return {};
    if (ArgIsSet (a2))
    {
        // The position is read before the pause is requested, so the ReWire command carries the
        // place where the request arrived.
        PostRewireCommand (2, song->GetPlayPosition());
        song->RequestPause();
        NotifyViews (server, DT_SONG, DF_PAUSE);
    }
    // A pause is reported from the request on, before the block step reaches the stop beat.
    return ServerValue::FromBool (song->IsPaused() || song->IsStopPending());
}

ServerValue stop (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    switch (target)
    {
        case DT_SONG:
        {
            auto* song = server.GetSong (a1);
            if (song == nullptr)
                return {};
            // The value of a2 is not read: a set false stops the song just as true does.
            if (ArgIsSet (a2))
            {
                PostRewireCommand (4, song->GetPlayStartMarker());
                song->StopCommand();
            }
            return ServerValue::FromBool (! song->IsPlaying());
        }

        case DT_CLIP_PATTERN:
            // selectedClip is null when the track is missing, so the track fetched below needs no
            // null test of its own. A false a2 also stops the clip, as only its kind is checked.
            if (auto* song = server.GetSong (-1); song != nullptr && ArgIsBoolOrInt (a2) && selectedClip (*song) != nullptr)
            {
                auto* track = song->GetTrack (song->GetSelectedChildIndex());
                song->StopClip (song->GetSelectedChildIndex(), track->GetSelectedClipIndex(), false);
                NotifyViews (server, DT_CLIP_PATTERN, DF_STOP);
            }
            return {};

        case DT_CLIP_SCENE:
            // Unlike the clip case, a scene row stops only for a true a2 and an int a1.
            if (auto* song = server.GetSong (-1); song != nullptr && ArgIsInt (a1) && ArgIsBoolOrInt (a2) && a2.GetBool())
            {
                song->StopSceneRow (a1.GetInt());
                NotifyViews (server, DT_CLIP_SCENE, DF_STOP);
            }
            return {};

        case DT_RECORDING_CALIBRATION:
        {
            auto* engine = server.GetAudioEngine();
            if (engine == nullptr)
                return {};
            if (ArgIsBoolOrInt (a2))
                engine->GetCalibrationProcessor().Stop();
            // The inverse of the DF_PLAY answer: true also when no calibration was ever started.
            return ServerValue::FromBool (! engine->GetCalibrationProcessor().IsActive());
        }

        default:
            return {};
    }
}

/** The point a timeline recording takes: the timeline, and the notes of the patterns a take of
    MIDI may write into (it plays over existing patterns as well as into new ones). */
void takeRecordUndoPoint (Server& server, SongData& song)
{
    // No point is added while the history is restoring, as that would change the history in the
    // middle of an undo or redo. The new object is handed over to the history; nothing here keeps
    // or deletes it.
    if (auto* history = server.GetUndoHistory(); history != nullptr && ! history->IsRestoring())
        history->Add (new RecordTakeUndo (&song));
}

ServerValue recordSong (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (a1);
    if (song == nullptr)
        return {};
    if (ArgIsSet (a2))
    {
        // Without a device the call leaves before the undo point and the wait setting, so a
        // refused request changes nothing in the song.
        if (! isDeviceRunning (server))
        {
            NotifyViews (server, DT_GLOBAL, DF_SHOW_OPTIONS_DIALOG);
            return ServerValue::FromBool (song->IsRecordingAny());
        }
        if (a2.GetBool())
            server.SetWaitingForInputToRecord (server.GetWaitForInputSetting());

        // The record button toggles through this call, whatever a2 says.
        const bool recording = song->IsRecordingAny();
        // The undo point must come before RecordCommand to hold the state ahead of the take.
        // Stopping adds none, so one take gives one undo step. In the clip view an existing clip
        // needs only its notes kept, while an empty slot takes a DT_CLIP_PATTERN point.
        if (! recording)
        {
            if (song->IsClipViewShown())
                TakeUndoPoint (server, selectedClip (*song) != nullptr ? DT_NOTE : DT_CLIP_PATTERN, DF_UNDO);
            else if (song->IsTimelineViewShown())
                takeRecordUndoPoint (server, *song);
        }
        // Uses the state read before the undo point: if something is recording, this passes false
        // and ends it, even when a2 is true.
        song->RecordCommand (! recording);
        if (song->IsClipViewShown())
            NotifyViews (server, DT_CLIP_PATTERN, DF_RECORD);
        NotifyViews (server, DT_SONG, DF_RECORD);
    }
    return ServerValue::FromBool (song->IsRecordingAny());
}

// True means that target holds the whole recording. On false the take is still at its old place,
// so the caller can report where it is.
bool moveRecording (const juce::File& take, const juce::File& target)
{
    // Without this test the copying fallback could end by deleting the very file it had just put
    // in place.
    if (take == target)
        return true;
    if (! target.getParentDirectory().createDirectory())
        return false;
    if (ReplaceFileAtomically (take, target))
        return true;
    // Another file system: a complete copy beside the target first, so that an existing file
    // there is replaced only by a whole take.
    const auto copy = target.getSiblingFile (target.getFileName() + ".tmp");
    // The order matters: copy, flush to disk, then replace. For a target b.wav the data goes
    // through b.wav.tmp, and the first step that fails skips the rest and removes the partial
    // copy, leaving an existing b.wav as it was.
    if (! take.copyFileTo (copy) || ! SyncFileToDisk (copy) || ! ReplaceFileAtomically (copy, target))
    {
        copy.deleteFile();
        return false;
    }
    // Only now is the take redundant. The result is ignored, since a leftover source does not make
    // the move a failure.
    take.deleteFile();
    return true;
}

/** The save prompt has closed (message thread). */
bool finishLiveStream (Server& server, const juce::String& savePath)
{
    // An empty path means the user declined, which counts as success because nothing has to be
    // moved. The recording is still stopped below.
    bool placed = savePath.isEmpty();
    if (auto* engine = server.GetAudioEngine())
    {
        // (A device that stopped meanwhile has ended the recording itself; its take is the same.)
        if (engine->IsLiveStreamRecording())
            engine->StopLiveStreamRecording();
        // Waits at most 300 times 10 ms, about 3 seconds, and blocks the calling thread meanwhile;
        // it ends as soon as the file is written. A declined prompt skips the wait.
        if (! placed)
        {
            // The recorder's thread completes the file after the stop.
            for (int i = 0; i < 300 && ! engine->IsLiveStreamFileWritten(); ++i)
                juce::Thread::sleep (10);
            const auto take = engine->GetLiveStreamFile();
            // The written state is tested again because the loop also ends on timeout, and an
            // incomplete file must not be moved. An absolute savePath is used as it is, a relative
            // one counts from the working directory.
            placed = engine->IsLiveStreamFileWritten() && take.existsAsFile()
                     && moveRecording (take, juce::File::getCurrentWorkingDirectory().getChildFile (savePath));
            if (! placed)
                LogLine ("the live-stream recording stays in " + take.getFullPathName() + ": it could not go to " + savePath);
        }
    }
    // The DF_RECORD call that opened the prompt has long returned, so the views learn of the end
    // here, also when the file could not be placed.
    server.NotifyGui (DT_GLOBAL, DF_RECORD, {}, {}, {});
    return placed;
}

ServerValue recordLiveStream (Server& server, const ServerValue& a2)
{
    auto* engine = server.GetAudioEngine();
    if (engine == nullptr)
        return {};
    if (ArgIsSet (a2))
    {
        // A set a2 toggles whatever its value. With a prompt registered the recording runs on
        // until finishLiveStream stops it, so the answer below is still true. The callback holds
        // the server by reference, so the server must outlive an open prompt.
        if (! engine->IsLiveStreamRecording())
            engine->StartLiveStreamRecording();
        else if (auto* prompt = savePrompt.load())
        {
            // The prompt opens after the call, off the lock that every block takes.
            prompt->OpenLiveStreamSavePrompt ([&server] (const juce::String& savePath) { return finishLiveStream (server, savePath); });
        }
        else
        {
            // With no prompt nobody is asked for a path, and the take stays in the recorder's own
            // file.
            engine->StopLiveStreamRecording();
            NotifyViews (server, DT_GLOBAL, DF_RECORD);
        }
    }
    return ServerValue::FromBool (engine->IsLiveStreamRecording());
}

ServerValue recordClip (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    auto* track = song != nullptr ? song->GetTrack (song->GetSelectedChildIndex()) : nullptr;
    if (track == nullptr)
        return {};
    // A query looks at the clip a1 names, whereas starting a recording below works on the selected
    // slot and ignores a1.
    if (! ArgIsBoolOrInt (a2))
    {
        auto* clip = server.GetClipPattern (a1);
        return clip != nullptr ? ServerValue::FromBool (clip->IsRecording()) : ServerValue();
    }

    ServerValue result;
    if (! a2.GetBool())
    {
        if (auto* clip = server.GetClipPattern (a1))
        {
            // The length comes from the song's current clip play position, so it is stored before
            // the song clears its clip recording. That clearing runs even when a1 names no clip.
            clip->SetRecordedLength (song->GetClipPlayPosition(), song->GetLaunchLength());
            result = ServerValue::FromBool (clip->IsRecording());
        }
        song->ClearClipRecording();
    }
    else if (isDeviceRunning (server))
    {
        // Only an instrument track gets a note undo point, and it must precede RecordSelectedSlot,
        // which may make the clip and starts the take.
        if (track->IsInstrumentTrack())
            TakeUndoPoint (server, DT_NOTE, DF_UNDO);
        song->RecordSelectedSlot();   // makes the clip when the slot is empty, arms it and plays
        result = ServerValue::FromBool (true);
    }
    else
        NotifyViews (server, DT_GLOBAL, DF_SHOW_OPTIONS_DIALOG);

    // DF_ADD goes out as well because recording into an empty slot makes a new clip. Both
    // notifications follow every command, including a refused one.
    NotifyViews (server, DT_CLIP_PATTERN, DF_ADD);
    NotifyViews (server, DT_CLIP_PATTERN, DF_RECORD);
    return result;
}

ServerValue record (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    switch (target)
    {
        case DT_SONG:   return recordSong (server, a1, a2);
        case DT_GLOBAL: return recordLiveStream (server, a2);
        case DT_CLIP_PATTERN: return recordClip (server, a1, a2);
        case DT_METRONOME:
        {
            auto* song = server.GetSong (-1);
            auto* metronome = song != nullptr ? song->GetMetronome() : nullptr;
            if (metronome == nullptr)
                return {};
            // This flag is separate from the one DF_PLAY sets, so the metronome can be on for
            // recording and off for plain playback.
            if (ArgIsBoolOrInt (a2))
                metronome->SetActiveOnRecord (a2.GetBool());
            return ServerValue::FromBool (metronome->IsActiveOnRecord());
        }
        default:
            return {};
    }
}

ServerValue recordClipsToTimeline (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = target == DT_SONG ? server.GetSong (a1) : nullptr;
    if (song == nullptr)
        return {};
    if (ArgIsSet (a2))
    {
        // Switching off needs a running device as much as switching on does; without one the
        // answer is the unchanged state.
        if (! isDeviceRunning (server))
            NotifyViews (server, DT_GLOBAL, DF_SHOW_OPTIONS_DIALOG);
        else
        {
            if (a2.GetBool())
                server.SetWaitingForInputToRecord (server.GetWaitForInputSetting());
            // Takes a2 as the new state, unlike recordSong, which toggles, so repeating the same
            // request is harmless.
            song->SetRecordClipsToTimeline (a2.GetBool());
            if (song->IsClipViewShown())
                NotifyViews (server, DT_CLIP_PATTERN, DF_RECORD);
        }
    }
    return ServerValue::FromBool (song->IsRecordClipsToTimeline());
}

// Scans each slot of each track and stops at the first recording clip. Missing tracks and empty
// slots are skipped, and a song without tracks gives false.
bool anyClipRecording (const SongData& song)
{
    for (int t = 0; t < song.GetCount(); ++t)
        if (auto* track = song.GetTrack (t))
            for (int slot = 0; slot < track->GetClipSlotCount(); ++slot)
                if (auto* clip = track->GetClipPattern (slot); clip != nullptr && clip->IsRecording())
                    return true;
    return false;
}

void registerAll (Server& server)
{
    server.RegisterHandler (DF_PLAY, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return play (server, target, a1, a2);
    });
    server.RegisterHandler (DF_PAUSE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return pause (server, target, a1, a2);
    });
    server.RegisterHandler (DF_STOP, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return stop (server, target, a1, a2);
    });
    server.RegisterHandler (DF_RECORD, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return record (server, target, a1, a2);
    });
    server.RegisterHandler (DF_RECORD_CLIPS_TO_TIMELINE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return recordClipsToTimeline (server, target, a1, a2);
    });
    // Brings the song's recording flag into line with its clips; a2 only has to be set. If no clip
    // records any more but the song still does, armed is false and SetRecording (false) follows;
    // when both agree nothing is called.
    server.RegisterHandler (DF_PLAY_STOP_RECORD_TOGGLE, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        if (auto* song = target == DT_SONG ? server.GetSong (-1) : nullptr; song != nullptr && ArgIsSet (a2))
            if (const bool armed = anyClipRecording (*song); armed != song->IsRecording())
                song->SetRecording (armed);
        return ServerValue();
    });
    // Clips and timeline patterns are both looked up through GetPattern; any other target gives
    // the empty answer.
    server.RegisterHandler (DF_PLAY_PENDING, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        auto* pattern = target == DT_PATTERN || target == DT_CLIP_PATTERN ? server.GetPattern (a1) : nullptr;
        return pattern != nullptr ? ServerValue::FromBool (pattern->IsStartQueued()) : ServerValue();
    });
    server.RegisterHandler (DF_PLAY_PENDING_BEAT, [] (int, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        return ServerValue();
    });
    server.RegisterHandler (DF_OVERDUB, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        // Taken before SetOverdub, so that the undo point precedes the change.
        if (ArgIsSet (a2))
            TakeUndoPoint (server, target, DF_OVERDUB);
        auto* song = target == DT_SONG ? server.GetSong (-1) : nullptr;
        if (song == nullptr)
            return ServerValue();
        if (ArgIsSet (a2))
        {
            song->SetOverdub (a2.GetBool());
            NotifyViews (server, DT_SONG, DF_OVERDUB);
        }
        return ServerValue::FromBool (song->GetOverdub());
    });
}
} // namespace TransportSteps

// Only swaps the pointer that the next DF_RECORD on DT_GLOBAL loads; a prompt already open keeps
// the callback it was given.
void SetLiveStreamSavePrompt (LiveStreamSavePrompt* prompt) noexcept
{
    TransportSteps::savePrompt.store (prompt);
}

// The handlers keep a reference to the server, so it must live as long as they can be called.
void RegisterTransportHandlers (Server& server)
{
    TransportSteps::registerAll (server);
}
