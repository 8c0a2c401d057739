/*
 * Answers calls about a track's settings (arming, monitoring, channels, mono, freezing) and about
 * the type of many kinds of object. The registration at the end binds each function id to a
 * function here that looks up the object from the target and a1, applies a2 if it holds a usable
 * value, and returns the state. Where an undo point is taken, it precedes the lookup, so that it
 * holds the old state. Live controls and views are told after the model has changed, with values
 * read back from it. Freezing differs in that it only starts a render, while unfreezing takes
 * effect within the call.
 */
#include "server/handlers/TrackSettingHandlers.h"

#include "model/LiveControlData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/SoundManager.h"
#include "server/MixdownRenderer.h"
#include "server/handlers/HandlerSupport.h"

// Named, not anonymous: the unity build joins the families into one file.
namespace TrackSettingSteps
{
using namespace HandlerSupport;

// The render modes that Freeze hands to the mixdown renderer, one for a single track and one for
// the whole song.
constexpr int freezeTrackMode = 3, freezeSongMode = 4;

ServerValue FromFlag (bool on) { return ServerValue::FromBool (on); }

// Stops at the first frozen track. A song without tracks, or with none frozen, gives false; empty
// places in the list are skipped.
bool AnyTrackFrozen (const SongData& song)
{
    for (int t = 0; t < song.GetCount(); ++t)
        if (auto* track = song.GetTrack (t); track != nullptr && track->IsFrozen())
            return true;
    return false;
}

ServerValue ArmRecord (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // The point is always the track's, whatever list the call came from.
    if (ArgIsSet (a2))
        TakeUndoPointOf (server, DT_TRACK, DF_ARM_RECORD, a1);
    // A track can be armed through its header as well; both targets lead to the same track lookup.
    auto* track = target == DT_TRACK || target == DT_TRACK_HEADER ? server.GetTrack (a1) : nullptr;
    if (track == nullptr)
        return {};
    if (ArgIsSet (a2))
    {
        // Not exclusive: the other tracks keep their flags.
        track->SetArmRecord (a2.GetBool());
        // Live controls receive the flag as the track now reports it, as 1.0 or 0.0, and not the
        // raw a2.
        server.UpdateLiveControlsForTarget (DT_TRACK, DF_ARM_RECORD, track, track->IsArmed() ? 1.0 : 0.0, -1);
    }
    return FromFlag (track->IsArmed());
}

// Works like ArmRecord but accepts the track target alone, records its undo point under the target
// it was called with, and tells the views as well as the live controls.
ServerValue Monitor (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (ArgIsSet (a2))
        TakeUndoPointOf (server, target, DF_MONITOR, a1);
    auto* track = target == DT_TRACK ? server.GetTrack (a1) : nullptr;
    if (track == nullptr)
        return {};
    if (ArgIsSet (a2))
    {
        track->SetMonitor (a2.GetBool());
        server.UpdateLiveControlsForTarget (DT_TRACK, DF_MONITOR, track, track->GetMonitor() ? 1.0 : 0.0, -1);
        NotifyViews (server, DT_TRACK, DF_MONITOR);
    }
    return FromFlag (track->GetMonitor());
}

// Sets the same track fields as the MIDI channel calls of the send routing family, but takes no
// undo point and notifies on every write, even of an unchanged value.
ServerValue Channel (Server& server, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    auto* track = target == DT_TRACK ? server.GetTrack (a1) : nullptr;
    if (track == nullptr)
        return {};
    const bool input = function == DF_INPUT_CHANNEL;
    // A value that cannot be read as an int setting leaves the channel alone and makes the call a
    // plain read.
    if (int value = 0; ReadIntSetting (a2, value))
    {
        if (input)
            track->SetInputChannelFlags (value);
        else
            track->SetOutputChannel (value);
        NotifyViews (server, DT_TRACK, function);
    }
    return ServerValue::FromInt (input ? track->GetInputChannelFlags() : track->GetOutputChannel());
}

ServerValue ForceMono (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Recorded for the track target without a1, unlike the points for arming and monitoring.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, DT_TRACK, DF_FORCE_MONO);
    auto* track = target == DT_TRACK ? server.GetTrack (a1) : nullptr;
    if (track == nullptr)
        return {};
    if (ArgIsSet (a2))
        track->SetForceMono (a2.GetBool());
    return FromFlag (track->GetForceMono());
}

/** Starts the freeze render; the renderer's refusal (a render already queued or running, no
    engine) comes back as the result, and nothing changes. */
ServerValue Freeze (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // The song is needed for a track too, since the renderer is given the song in both cases.
    auto* song = server.GetSong (-1);
    if (song == nullptr || (target != DT_SONG && target != DT_TRACK))
        return {};
    auto* track = target == DT_TRACK ? server.GetTrack (a1) : nullptr;
    if (target == DT_TRACK && track == nullptr)
        return {};

    // Just a bool or an int can start a render. With false, 0 or any other kind of value the call
    // only reports the state.
    if (ArgIsBoolOrInt (a2) && a2.GetBool())
    {
        const int mode = target == DT_SONG ? freezeSongMode : freezeTrackMode;
        // An empty string means that the render was accepted. Callers therefore have to expect two
        // kinds of result: a text with the reason for a refusal, or a bool with the frozen state.
        const auto refused = server.GetMixdownRenderer()->StartRender (mode, server.GetAudioEngine(), song, {}, 0.0, 0.0, 0, true);
        if (refused.isNotEmpty())
            return ServerValue::FromString (refused);
    }
    // The state before the render has run.
    return FromFlag (track != nullptr ? track->IsFrozen() : AnyTrackFrozen (*song));
}

// Needs no render, so unlike Freeze the result shows the state after the change. For the song it
// is true if any track is still frozen.
ServerValue Unfreeze (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    const bool act = ArgIsBoolOrInt (a2) && a2.GetBool();
    if (target == DT_SONG)
    {
        auto* song = server.GetSong (-1);
        if (song == nullptr)
            return {};
        if (act)
        {
            song->UnfreezeAll();
            // Announced as DF_FREEZE, here and for a single track, so views follow one id for both
            // directions.
            NotifyViews (server, DT_TRACK, DF_FREEZE);
        }
        return FromFlag (AnyTrackFrozen (*song));
    }
    auto* track = target == DT_TRACK ? server.GetTrack (a1) : nullptr;
    if (track == nullptr)
        return {};
    if (act)
    {
        track->Unfreeze();
        NotifyViews (server, DT_TRACK, DF_FREEZE);
    }
    return FromFlag (track->IsFrozen());
}

// Keeps a missing object (empty value) apart from a type that is 0. C++ evaluates the arguments
// before the call, so callers must guard the pointer in the second one too; has alone would not
// prevent a null access.
ServerValue IntOr (bool has, int value) { return has ? ServerValue::FromInt (value) : ServerValue(); }

// Reports the type of whatever the target names, each kind through its own getter. Only tracks and
// live controls can be changed through a2; the other cases ignore it.
ServerValue Type (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    switch (target)
    {
        case DT_TRACK:
        {
            auto* track = server.GetTrack (a1);
            if (track == nullptr)
                return {};
            if (int bits = 0; ReadIntSetting (a2, bits))
            {
                {
                    // The jacks change while control input could reach them.
                    const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
                    // The inner braces release the lock as soon as the type is set, so the views
                    // are notified without it being held.
                    track->SetType (bits);
                }
                NotifyViews (server, DT_TRACK, DF_TYPE);
            }
            return ServerValue::FromInt (track->GetType());
        }
        case DT_PATTERN:
        case DT_CLIP_PATTERN:
        {
            // One lookup serves both pattern targets, which is why the target is passed along with
            // a1.
            auto* pattern = server.GetPatternOfKind (target, a1);
            return IntOr (pattern != nullptr, pattern != nullptr ? pattern->GetPatternType() : 0);
        }
        case DT_RACK:
        {
            auto* rack = server.GetRack (a1);
            return IntOr (rack != nullptr, rack != nullptr ? rack->GetRackType() : 0);
        }
        case DT_SIGNAL_CHAIN:
        {
            auto* chain = server.GetSignalChain (a1);
            return IntOr (chain != nullptr, chain != nullptr ? chain->GetChainType() : 0);
        }
        case DT_STREAM_PROCESSOR:
        {
            auto* slot = server.GetStreamProcessor (a1);
            return IntOr (slot != nullptr, slot != nullptr ? slot->GetProcessorType() : 0);
        }
        case DT_PLUGIN:
        case DT_DRUM_SOUND_PLUGIN:
        {
            // Plugin targets find the same kind of slot as DT_STREAM_PROCESSOR but answer with the
            // format of the plugin, not with the processor type.
            auto* slot = target == DT_PLUGIN ? server.GetStreamProcessor (a1) : server.GetDrumSoundStreamProcessor (a1);
            return IntOr (slot != nullptr, slot != nullptr ? slot->GetFormatKind() : 0);
        }
        case DT_INSTRUMENT_PLUGIN:
        case DT_AUDIO_EFFECT_PLUGIN:
        case DT_MIDI_EFFECT_PLUGIN:
        case DT_AUDIO_FILE_SOUND:
        {
            // These four targets share the sound manager's list, so a1 has to be an explicit
            // index; an empty a1 does not fall back to a selection here.
            auto* sounds = server.GetSoundManager();
            // The manager reads a negative index as its selected sound.
            if (sounds == nullptr || ! ArgIsInt (a1) || a1.GetInt() < 0)
                return {};
            return ServerValue::FromInt (sounds->GetSoundType (a1.GetInt()));
        }
        case DT_SOUND_SEARCH_RESULTS:
        {
            // Search results have no index to look up: a1 is ignored and the manager's selection
            // value is returned.
            auto* sounds = server.GetSoundManager();
            return IntOr (sounds != nullptr, sounds != nullptr ? sounds->GetSelectionValue() : 0);
        }
        case DT_QUARANTINED_PLUGIN:
            // Quarantined entries answer as plugins without any lookup, whatever a1 holds.
            return ServerValue::FromInt (DT_PLUGIN);
        case DT_LIVE_CONTROL:
        {
            auto* control = server.GetLiveControl (a1);
            if (control == nullptr)
                return {};
            if (int type = 0; ReadIntSetting (a2, type))
            {
                control->SetControlType (type);
                // Carries the stored type and the control's uid, so a receiver can tell which
                // control changed without knowing its place in the list.
                server.NotifyGui (DT_LIVE_CONTROL, DF_TYPE, ServerValue::FromInt (control->GetControlType()), {},
                                  ServerValue::FromString (control->GetUidString()));
            }
            return ServerValue::FromInt (control->GetControlType());
        }
        default:
            return {};
    }
}

// Read only. Another target, an empty lookup and a slot without an internal plugin all give -1,
// where Type would return an empty value for a missing object.
ServerValue InternalPluginType (Server& server, int target, const ServerValue& a1)
{
    StreamProcessorData* slot = nullptr;
    if (target == DT_STREAM_PROCESSOR)
        slot = server.GetStreamProcessor (a1);
    else if (target == DT_DRUM_SOUND_STREAM_PROCESSOR)
        slot = server.GetDrumSoundStreamProcessor (a1);
    // The plugin is checked before its type is asked for, so that a slot holding something else
    // cannot report a type.
    return ServerValue::FromInt (slot != nullptr && slot->GetInternalPlugin() != nullptr ? slot->GetInternalPluginType() : -1);
}
} // namespace TrackSettingSteps

void RegisterTrackSettingHandlers (Server& server)
{
    using namespace TrackSettingSteps;

    // The lambdas here hold the server by reference and so depend on it outliving its handler
    // table.
    server.RegisterHandler (DF_ARM_RECORD, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return ArmRecord (server, target, a1, a2);
    });
    server.RegisterHandler (DF_MONITOR, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Monitor (server, target, a1, a2);
    });
    // Channel receives the id it was called with and takes anything but DF_INPUT_CHANNEL as the
    // output, so another id added to this list would set the output channel.
    for (int function : { (int) DF_INPUT_CHANNEL, (int) DF_OUTPUT_CHANNEL })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return Channel (server, target, id, a1, a2);
        });
    server.RegisterHandler (DF_FORCE_MONO, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return ForceMono (server, target, a1, a2);
    });
    server.RegisterHandler (DF_FREEZE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Freeze (server, target, a1, a2);
    });
    server.RegisterHandler (DF_UNFREEZE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Unfreeze (server, target, a1, a2);
    });
    server.RegisterHandler (DF_TYPE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Type (server, target, a1, a2);
    });
    server.RegisterHandler (DF_INTERNAL_PLUGIN_TYPE, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return InternalPluginType (server, target, a1);
    });
}
