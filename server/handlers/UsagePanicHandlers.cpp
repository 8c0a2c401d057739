/*
 * Answers requests about who uses a rack and whether a plug-in is available, silences everything
 * on request, and reads or sets several interface switches. registerAll binds each function id to
 * a lambda that picks the object by target kind. A switch request stores the value if the argument
 * carries one, tells the interface, and returns the state read back, so one id serves as both
 * query and command. An empty ServerValue means that the target does not fit, its object was not
 * found, or the function has no answer to give.
 */
#include "server/handlers/UsagePanicHandlers.h"

#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"
#include "server/ControlInputManager.h"
#include "plugins/SoundManager.h"

// Named, not anonymous: the unity build joins the families into one file.
namespace UsagePanicSteps
{
using namespace HandlerSupport;

int countTracksUsing (const SongData* song, const RackData* rack)
{
    int n = 0;
    for (int t = 0; song != nullptr && t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t); track != nullptr && track->GetOutputRack() == rack)
            ++n;
    return n;
}

/** The rack's holders besides the copy buffer, this call's own reference included. */
ServerValue usesOf (Server& server, RackData* rack)
{
    if (rack == nullptr)
        return {};
    // Holding a reference keeps the rack alive while it is counted and adds one to the count. With
    // two other holders and one more in the copy buffer, the count is 4 and the answer 3.
    const RackData::Ptr held (rack);
    return ServerValue::FromInt (held->getReferenceCount() - server.GetSetManager().GetCopyBuffer().CountUsesOf (rack));
}

ServerValue isUsed (Server& server, int target, const ServerValue& a1)
{
    // Chains and processors are answered through the rack at index -1 and ignore a1; only racks
    // and drum samplers look up a1.
    switch (target)
    {
        case DT_RACK:             return usesOf (server, server.GetRack (a1));
        case DT_SIGNAL_CHAIN:
        case DT_STREAM_PROCESSOR: return usesOf (server, server.GetRack (-1));
        case DT_DRUM_SAMPLER:
        {
            auto* track = server.GetTrack (a1);
            return track != nullptr ? ServerValue::FromBool (track->UsesDrumSampler()) : ServerValue();
        }
        default: return {};
    }
}

// Handles all four lane and curve-editor ids. A bool or int in a2 sets the state; anything else
// makes the call a query. Either way the caller gets the state read from the object after any
// change.
ServerValue toggle (Server& server, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    const bool setting = ArgIsBoolOrInt (a2);
    const bool on = a2.GetBool();
    bool result = false;

    if (function == DF_SHOW_CURVE_EDITOR && target == DT_RACK_AUTOMATION_CURVE)
    {
        auto* song = server.GetSong (a1);
        if (song == nullptr)
            return {};
        if (setting)
            song->SetShowRackCurveEditor (on);
        result = song->GetShowRackCurveEditor();
    }
    else
    {
        // Which targets count as a pattern depends on the function: the curve editor takes the two
        // curve kinds, the other three take DT_PATTERN or DT_CLIP_PATTERN. DF_SHOW_CURVE_EDITOR on
        // DT_PATTERN therefore returns empty without a lookup.
        const bool patternTarget = function == DF_SHOW_CURVE_EDITOR
                                       ? (target == DT_PATTERN_AUTOMATION_CURVE || target == DT_DRUM_SOUND_AUTOMATION_CURVE)
                                       : (target == DT_PATTERN || target == DT_CLIP_PATTERN);
        auto* pattern = patternTarget ? server.GetPattern (a1) : nullptr;
        if (pattern == nullptr)
            return {};
        switch (function)
        {
            case DF_SHOW_CURVE_EDITOR:
                if (target == DT_PATTERN_AUTOMATION_CURVE)
                {
                    if (setting)
                        pattern->SetShowCurveEditor (on);
                    result = pattern->GetShowCurveEditor();
                }
                else
                {
                    if (setting)
                        pattern->SetShowDrumSoundCurveEditor (on);
                    result = pattern->GetShowDrumSoundCurveEditor();
                }
                break;
            case DF_SHOW_NOTE_VELOCITY_EDITOR:
                if (setting)
                    pattern->SetShowNoteVelocityEditor (on);
                result = pattern->GetShowNoteVelocityEditor();
                break;
            case DF_SHOW_NOTE_PAN_EDITOR:
                if (setting)
                    pattern->SetShowNotePanEditor (on);
                result = pattern->GetShowNotePanEditor();
                break;
            // This is DF_SHOW_BEAT_DETECT_EDITOR, the one id left of the four that registerAll
            // sends here. A fifth id bound to toggle needs its own case, or it would switch this
            // editor.
            default:
                if (setting)
                    pattern->SetShowBeatDetectEditor (on);
                result = pattern->GetShowBeatDetectEditor();
                break;
        }
    }
    // The interface hears the state read back, not the argument, even when the value did not
    // change. A query notifies nothing.
    if (setting)
        server.NotifyGui (target, function, ServerValue::FromBool (result), {}, {});
    return ServerValue::FromBool (result);
}

void registerAll (Server& server)
{
    server.RegisterHandler (DF_PLUGIN_REF_COUNT, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        if (target == DT_RACK)
        {
            auto* rack = server.GetRack (a1);
            return rack != nullptr ? ServerValue::FromInt (countTracksUsing (server.GetSong (-1), rack)) : ServerValue();
        }
        if (target == DT_STREAM_PROCESSOR)
        {
            auto* processor = server.GetStreamProcessor (a1);
            return processor != nullptr ? ServerValue::FromInt (processor->IsPluginAvailable() ? 1 : 0) : ServerValue();
        }
        return ServerValue();
    });
    server.RegisterHandler (DF_IS_USED, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        return isUsed (server, target, a1);
    });
    server.RegisterHandler (DF_PANIC, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        // A plain query must not cut the sound, so a2 has to be true. The set and the controller
        // manager are checked apart, so one missing does not stop the other.
        if (target == DT_GLOBAL && ArgIsTrue (a2))
        {
            if (auto* set = server.GetCurrentSet())
                set->SilenceSongs();
            if (auto* controllers = server.GetControlInputManager())
                controllers->Panic();
        }
        return ServerValue();
    });
    server.RegisterHandler (DF_LIVE_MODE, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        if (target != DT_GLOBAL)
            return ServerValue();
        // The notification carries a2 as it came, while the caller gets the server's state read
        // back as a bool.
        if (ArgIsSet (a2))
        {
            server.SetLiveMode (a2.GetBool());
            server.NotifyGui (DT_GLOBAL, DF_LIVE_MODE, a2, {}, {});
        }
        return ServerValue::FromBool (server.IsLiveMode());
    });
    server.RegisterHandler (DF_FORCE_RIGHT_CLICK, [&server] (int, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        if (ArgIsSet (a2))
        {
            server.SetForceRightClick (a2.GetBool());
            server.NotifyGui (DT_GLOBAL, DF_FORCE_RIGHT_CLICK, a2, {}, {});
        }
        return ServerValue::FromBool (server.IsForceRightClick());
    });
    // The flag for the scan travels in a1, unlike the switches above, which read a2. An unset a1
    // starts no scan.
    server.RegisterHandler (DF_BUILD_VST_SCAN_LIST, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        if (auto* sounds = server.GetSoundManager(); sounds != nullptr && target == DT_PLUGIN_LIST && ArgIsSet (a1))
            sounds->ScanPluginFolders (a1.GetBool());
        return ServerValue();
    });
    // One lambda body serves four ids: toggle gets the id from the call's arguments, not from a
    // capture.
    for (const int function : { DF_SHOW_CURVE_EDITOR, DF_SHOW_NOTE_VELOCITY_EDITOR, DF_SHOW_NOTE_PAN_EDITOR, DF_SHOW_BEAT_DETECT_EDITOR })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return toggle (server, target, id, a1, a2);
        });
}
} // namespace UsagePanicSteps

void RegisterUsagePanicHandlers (Server& server)
{
    UsagePanicSteps::registerAll (server);
}
