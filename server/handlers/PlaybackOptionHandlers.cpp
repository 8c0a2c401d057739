/*
 * Reads and changes playback settings of patterns, drum pads, plug-in slots, clips, scenes and the
 * program, and reports load, latency and tail lengths. Each function id is registered with a
 * lambda that calls one of the step functions; ids of one family share a step function and are
 * told apart by the id passed through. A setting is written only when a2 carries a value and is
 * then read back from the model, so the answer shows what is really in force. A target or object
 * that does not fit gives the empty value. No state is kept here between calls.
 */
#include "server/handlers/PlaybackOptionHandlers.h"

#include "app/OptionsData.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/BaseAudioPlayer.h"
#include "instruments/DrumSampler.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/SoundManager.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

// Named, not anonymous: the unity build joins the families into one file.
namespace PlaybackOptionSteps
{
using namespace HandlerSupport;

// Serves patterns named by a1 and the selected drum sound. In both cases the undo point comes
// before the change and the notification after it, so views that answer the message read the new
// value.
ServerValue timeStretch (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (IsPatternKind (target))
    {
        auto* pattern = server.GetPattern (a1);
        if (pattern == nullptr)
            return {};
        if (ArgIsSet (a2))
        {
            // The point is tied to a1 because the pattern need not be the selected one. The drum
            // branch below always works on the selected sound and needs no such argument.
            TakeUndoPointOf (server, target, DF_TIMESTRETCH, a1);
            pattern->SetTimeStretch (a2.GetBool());
            NotifyViews (server, DT_PATTERN, DF_TIMESTRETCH);
        }
        // Fetched after the change, so the answer comes from the player the pattern has by then. A
        // pattern without a player answers false, whatever was just asked for.
        auto* player = pattern->IsAudioPatternWithPlayer() ? pattern->GetAudioPlayer() : nullptr;
        return ServerValue::FromBool (player != nullptr && player->IsTimeStretching());
    }
    if (target == DT_DRUM_SOUND)
    {
        // The index is fixed at -1, so a1 has no effect for drum sounds.
        auto* sound = server.GetDrumSound (ServerValue::FromInt (-1));
        if (sound == nullptr)
            return {};
        if (ArgIsSet (a2))
        {
            TakeUndoPoint (server, target, DF_TIMESTRETCH);
            sound->SetTimeStretch (a2.GetBool());
            NotifyViews (server, DT_DRUM_SOUND, DF_TIMESTRETCH);
        }
        return ServerValue::FromBool (sound->GetTimeStretch());
    }
    return {};
}

ServerValue patternAudio (Server& server, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    if (! IsPatternKind (target))
        return {};
    auto* pattern = server.GetPattern (a1);
    if (pattern == nullptr)
        return {};
    // May be null, and the branches below allow for it: pitch preservation then reads as false and
    // the stretch ratio as 1.0, which is unstretched.
    auto* player = pattern->IsAudioPatternWithPlayer() ? pattern->GetAudioPlayer() : nullptr;
    switch (function)
    {
        case DF_PRESERVE_PITCH:
            if (ArgIsSet (a2))
            {
                TakeUndoPointOf (server, target, DF_PRESERVE_PITCH, a1);
                // The setter is reached only when the value differs from the player's. Without a
                // player there is nothing to compare and the pattern is left alone.
                if (player != nullptr && player->IsPreservePitch() != a2.GetBool())
                    pattern->SetPreservePitch (a2.GetBool());
                NotifyViews (server, DT_PATTERN, DF_PRESERVE_PITCH);
            }
            return ServerValue::FromBool (player != nullptr && player->IsPreservePitch());
        case DF_TIMESTRETCH_RATIO:
            return ServerValue::FromDouble (player != nullptr ? player->GetStretchRatio() : 1.0);
        case DF_DETECT_BEATS:
            // A command rather than a question: it needs a true a2, so an integer 0 starts
            // nothing, and it gives no result back.
            if (ArgIsBoolOrInt (a2) && a2.GetBool())
                pattern->DetectBeats();
            return {};
        default: return {};
    }
}

/** The slot a plug-in question is about: the selected chain's, the selected one, or the drum
    pad's. */
StreamProcessorData* questionedProcessor (Server& server, int target)
{
    switch (target)
    {
        // The rack and the chain must both be selected before the slot is asked for; otherwise a
        // track has no processor to answer for.
        case DT_TRACK:                       return server.GetRack (-1) != nullptr && server.GetSignalChain (-1) != nullptr ? server.GetStreamProcessor (-1) : nullptr;
        case DT_STREAM_PROCESSOR:            return server.GetStreamProcessor (-1);
        case DT_DRUM_SOUND_STREAM_PROCESSOR: return server.GetDrumSoundStreamProcessor (-1);
        default:                             return nullptr;
    }
}

// The unit of the answer depends on the target: a load in percent for DT_GLOBAL, a tail length for
// a track or the master bus, and a constant 0.0 for chains and slots.
ServerValue timeToProcess (Server& server, int target, const ServerValue& a1)
{
    switch (target)
    {
        case DT_GLOBAL:
            return ServerValue::FromDouble (server.GetSetManager().GetCpuLoadMeter().GetLoadPercent());
        case DT_TRACK:
        {
            auto* track = server.GetTrack (a1);
            // The tail belongs to the rack the track plays into, so a track without an output rack
            // answers empty, not 0.0.
            auto* rack = track != nullptr ? track->GetOutputRack() : nullptr;
            return rack != nullptr ? ServerValue::FromDouble (rack->GetTailLength()) : ServerValue();
        }
        case DT_GLOBAL_MASTER_RACK:
        {
            auto* set = server.GetCurrentSet();
            auto* bus = set != nullptr ? set->GetMasterBus() : nullptr;
            return bus != nullptr ? ServerValue::FromDouble (bus->GetTailLength()) : ServerValue();
        }
        case DT_SIGNAL_CHAIN:
            // The 0.0 only says that the chain exists; a missing one gives the empty value. The
            // slot case below works the same way.
            return server.GetRack (-1) != nullptr && server.GetSignalChain (a1) != nullptr ? ServerValue::FromDouble (0.0) : ServerValue();
        case DT_STREAM_PROCESSOR:
        case DT_PLUGIN:
            return server.GetStreamProcessor (a1) != nullptr ? ServerValue::FromDouble (0.0) : ServerValue();
        default: return {};
    }
}

// A target that a function does not serve, or a processor that is not found, falls through to the
// empty value at the end of its case.
ServerValue processorQuestion (Server& server, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    switch (function)
    {
        case DF_DELAY_COMPENSATION:
            // For a song this is a command that applies the compensation to the selected song and
            // answers nothing. For a slot it is a setting that can be read and written.
            if (target == DT_SONG)
            {
                if (auto* song = server.GetSong (-1))
                    song->ApplyDelayCompensation();
                return {};
            }
            if (target == DT_STREAM_PROCESSOR)
                if (auto* processor = server.GetStreamProcessor (a1))
                {
                    // The setting is kept as an integer, so the flag is stored as 1 or 0 and any
                    // non-zero value reads back as true.
                    if (ArgIsSet (a2))
                        processor->SetDelayCompensation (a2.GetBool() ? 1 : 0);
                    return ServerValue::FromBool (processor->GetDelayCompensation() != 0);
                }
            return {};
        case DF_LATENCY:
            if (target == DT_STREAM_PROCESSOR)
                if (auto* processor = server.GetStreamProcessor (a1))
                    return ServerValue::FromInt (processor->GetLatencySamples());
            // Here the answer is the latency measured by the engine's calibration processor, not
            // one reported by a plug-in slot.
            if (target == DT_RECORDING_CALIBRATION && server.GetAudioEngine() != nullptr)
                return ServerValue::FromInt (server.GetAudioEngine()->GetCalibrationProcessor().GetMeasuredLatency());
            return {};
        case DF_DEATH:
            if (target == DT_PLUGIN)
                if (auto* processor = server.GetStreamProcessor (a1))
                    return ServerValue::FromBool (processor->IsProcessInstanceFlagged());
            return {};
        case DF_IS_INTERNAL_PLUGIN:
            if (auto* processor = questionedProcessor (server, target))
                return ServerValue::FromBool (processor->IsBuiltInPlugin());
            return {};
        case DF_SHOW_EDITOR_PREFERENCE:
            // DT_TRACK has to be stopped here, because questionedProcessor would accept it and
            // return the selected slot.
            if (target != DT_STREAM_PROCESSOR && target != DT_DRUM_SOUND_STREAM_PROCESSOR)
                return {};
            if (auto* processor = questionedProcessor (server, target))
            {
                int preference = 0;
                // A value that cannot be read as an integer changes nothing, and the call still
                // answers with the stored preference.
                if (ArgIsSet (a2) && ReadIntSetting (a2, preference))
                    processor->SetShowEditorPreference (preference);
                return ServerValue::FromInt (processor->GetShowEditorPreference());
            }
            return {};
        case DF_IS_PLUGIN_64_BIT:
            // Here a1 goes to the sound manager's plug-in list and is not looked up as a slot, so
            // no processor has to be loaded for an answer.
            if ((target == DT_INSTRUMENT_PLUGIN || target == DT_AUDIO_EFFECT_PLUGIN || target == DT_MIDI_EFFECT_PLUGIN)
                && ArgIsSet (a1) && server.GetSoundManager() != nullptr)
                return ServerValue::FromBool (server.GetSoundManager()->GetSoundPluginFlag (a1.GetInt()));
            return {};
        default: return {};
    }
}

ServerValue clipOption (Server& server, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    if (target != DT_CLIP_PATTERN)
        return {};
    auto* clip = server.GetClipPattern (a1);
    if (clip == nullptr)
        return {};
    // This function is registered for two ids only, so whatever passes this branch is the
    // transport-start flag.
    if (function == DF_PLAY_MUTUAL_EXCLUSIVE)
    {
        if (ArgIsSet (a2))
            clip->SetPlayMutualExclusive (a2.GetBool());
        return ServerValue::FromBool (clip->GetPlayMutualExclusive());
    }
    // The launch at transport start reads the clips' own flags: the flag goes to this clip
    // and leaves the track's other clips, and the timeline patterns keep theirs.
    if (ArgIsSet (a2))
        if (auto* track = server.GetTrack (-1))
        {
            // Walks the selected track's slots and skips empty ones. With clips in slots 0, 1 and
            // 2 and this clip in 1, slots 0 and 2 are cleared. That happens for a false a2 too,
            // after which no clip of the track keeps the flag.
            for (int s = 0; s < track->GetClipSlotCount(); ++s)
                if (auto* other = track->GetClipPattern (s); other != nullptr && other != clip)
                    other->SetStartPlayingOnTransport (false);
            clip->SetStartPlayingOnTransport (a2.GetBool());
        }
    return ServerValue::FromBool (clip->GetStartPlayingOnTransport());
}

// Auto-play and the global follow setting live in the program's options and not in a song, so they
// take no undo point. A scene's follow flag is part of the model and does.
ServerValue programOption (Server& server, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    auto& options = GetOptions();
    if (function == DF_AUTO_PLAY && target == DT_SONG)
    {
        if (ArgIsSet (a2))
            options.song_auto_play.store (a2.GetBool());
        return ServerValue::FromBool (options.song_auto_play.load());
    }
    // Auto-play for any target other than a song also ends here with the empty value.
    if (function != DF_FOLLOW_PLAY_CURSOR)
        return {};
    if (target == DT_GLOBAL)
    {
        if (ArgIsSet (a2))
            options.follow_play_cursor.store (a2.GetBool());
        return ServerValue::FromBool (options.follow_play_cursor.load());
    }
    if (target == DT_CLIP_SCENE)
    {
        auto* scene = server.GetClipScene (a1);
        if (scene == nullptr)
            return {};
        // Accepts a boolean or an integer only; other types leave the scene and the history
        // untouched and just read the flag.
        if (ArgIsBoolOrInt (a2))
        {
            TakeUndoPointOf (server, DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR, a1);
            scene->SetFollowActive (a2.GetBool() ? 1 : 0);
            NotifyViews (server, DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR);
        }
        return ServerValue::FromBool (scene->GetFollowActive() != 0);
    }
    return {};
}
} // namespace PlaybackOptionSteps

void RegisterPlaybackOptionHandlers (Server& server)
{
    using namespace PlaybackOptionSteps;
    server.RegisterHandler (DF_TIMESTRETCH, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return timeStretch (server, target, a1, a2);
    });
    // The three ids share one lambda body, and the id handed in at the call tells patternAudio
    // which one was meant. The other loops below rely on the same argument, so a new id also needs
    // a branch in its step function.
    for (const int function : { DF_PRESERVE_PITCH, DF_TIMESTRETCH_RATIO, DF_DETECT_BEATS })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return patternAudio (server, target, id, a1, a2);
        });
    server.RegisterHandler (DF_TIME_TO_PROCESS, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return timeToProcess (server, target, a1);
    });
    server.RegisterHandler (DF_BUFFER_OVERRUN, [&server] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&) {
        // Answered in place because it reads a single flag from the load meter, and only for the
        // program as a whole.
        return target == DT_GLOBAL ? ServerValue::FromBool (server.GetSetManager().GetCpuLoadMeter().HasOverrun()) : ServerValue();
    });
    for (const int function : { DF_DELAY_COMPENSATION, DF_LATENCY, DF_DEATH, DF_IS_INTERNAL_PLUGIN, DF_SHOW_EDITOR_PREFERENCE, DF_IS_PLUGIN_64_BIT })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return processorQuestion (server, target, id, a1, a2);
        });
    for (const int function : { DF_START_PLAYING_ON_TRANSPORT, DF_PLAY_MUTUAL_EXCLUSIVE })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return clipOption (server, target, id, a1, a2);
        });
    for (const int function : { DF_AUTO_PLAY, DF_FOLLOW_PLAY_CURSOR })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return programOption (server, target, id, a1, a2);
        });
}
