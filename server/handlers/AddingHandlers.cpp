/*
 * Turns an add command into a new model object and tells the views about it.
 * RegisterAddingHandlers installs one handler for DF_ADD, which passes the data type and three
 * arguments to Add. Add requests the undo snapshot first, then switches on the type and either
 * does the work in place or calls a helper. Both look up the parent through the server, with index
 * -1 for the selected one, and change nothing when it is missing. No state is kept here; what a
 * command needs comes from its arguments and the server's current selection.
 */
#include "server/handlers/AddingHandlers.h"
#include "plugins/SoundManager.h"

#include "app/OptionsData.h"
#include "instruments/DrumSampler.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/ClipPatternData.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/SoundData.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerArguments.h"
#include "server/Server.h"

namespace
{
using namespace HandlerArguments;

/** The sound a rack or chain is made from: a plug-in entry (kind 5) becomes a sound of its
    own; a sound-library item (kind 10) is taken as it is. */
SoundData::Ptr SoundOf (const ServerValue& v)
{
    // A library item wins, so MakePluginSound runs only when the value carries no item. The
    // returned Ptr shares ownership, which keeps a freshly made sound alive while the caller hands
    // its raw pointer to a rack.
    if (auto* item = v.GetSoundItem())
        return item;
    return MakePluginSound (v.GetSoundDescription());
}

// Takes the name from a1 and the position from a2. The reply is the name read back from the song
// itself, or an empty value when there is no set or no song was made.
ServerValue AddSong (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* set = server.GetCurrentSet();
    if (set == nullptr)
        return {};
    auto* song = set->AddNewSong (a1.GetString(), IndexOrAppend (a2));
    if (song == nullptr)
        return {};
    // The count is read after the insertion, so 1 means the set was empty before. Only then is the
    // new song selected and made current here; going from two songs to three skips this block.
    if (set->GetCount() == 1)
    {
        // The qualified call runs the base class version directly, bypassing any override in
        // SetData. Making the song current is therefore the separate step that follows.
        set->ChildListData::SetSelectedChild (0);
        set->SetCurrentSong (song);
    }
    server.NotifyGui (DT_SONG, DF_ADD);
    server.NotifyGui (DT_SONG, DF_SELECT);
    return ServerValue::FromString (song->GetName());
}

// Imports a track from the file named in a1. The kind in a2 is required, since there is no default
// to import with.
ServerValue AddTrack (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr || a2.IsEmpty())
        return {};
    const int kind = a2.GetInt();
    song->ImportTrackFile (a1.GetString(), kind);
    server.NotifyGui (DT_TRACK, DF_FOCUS);
    server.NotifyGui (DT_TRACK, DF_ADD);
    // Kind 4 is announced under DT_SEND_TRACK as well, after the DT_TRACK add and before the
    // select.
    if (kind == 4)
        server.NotifyGui (DT_SEND_TRACK, DF_ADD);
    server.NotifyGui (DT_TRACK, DF_SELECT);
    // The reply describes the track selected after the import, since the result of ImportTrackFile
    // is not used. With no selected track the reply is empty.
    auto* selected = song->GetTrack (-1);
    return selected != nullptr ? ServerValue::FromString (selected->GetName()) : ServerValue();
}

// Needs a real start in a1; a3 names the track. The add notification goes out even if no pattern
// was made, so views must not take it as proof of a new one.
ServerValue AddPattern (Server& server, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    auto* song = server.GetSong (-1);
    auto* track = server.GetTrack (a3);
    if (song != nullptr && track != nullptr && IsReal (a1))
    {
        // A missing length falls back to the song's default: a1 = 8.0 with an empty a2 gives a
        // pattern at 8.0 of the default length.
        const double length = IsReal (a2) ? a2.GetDouble() : song->GetDefaultPatternLength();
        track->AddNewPattern (a1.GetDouble(), length, false);
        song->FitViewportToPatterns();
    }
    server.NotifyGui (DT_PATTERN, DF_ADD);
    return {};
}

ServerValue AddRack (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* bank = server.GetCurrentRackBank();
    auto sound = SoundOf (a1);
    // Both are checked before the bank is touched, so a value without a usable sound leaves the
    // rack list unchanged.
    if (bank == nullptr || sound == nullptr)
        return {};
    auto* rack = bank->AddNewRack (sound.get(), IndexOrAppend (a2));
    if (rack == nullptr)
        return {};
    server.NotifyGui (DT_RACK, DF_ADD);
    server.NotifyGui (DT_RACK, DF_SELECT);
    return ServerValue::FromString (rack->GetName());
}

ServerValue AddSignalChain (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    // Taken before the rack is looked up and held until the function returns, so the notifications
    // below are also sent under this lock.
    const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
    auto* rack = server.GetRack (-1);
    if (rack == nullptr)
        return {};

    const int type = rack->GetRackType();
    // The instrument bit is tested first: a type with both bits set gives 1, one with only the
    // audio bit gives 2, and one with neither gives 0. The result is used only for the empty chain
    // below.
    const int kind = (type & RackData::instrumentRack) != 0 ? 1 : (type & RackData::audioRack) != 0 ? 2 : 0;
    const int index = IndexOrAppend (a2);

    SignalChainData* chain = nullptr;
    // With a sound the rack builds the chain itself; with an empty a1 a bare chain of the rack's
    // kind is built here and handed over. In both cases the reply uses the pointer the rack
    // returns, which may be null.
    if (! a1.IsEmpty())
    {
        auto sound = SoundOf (a1);
        chain = rack->CreateSignalChain (sound.get(), index);
    }
    else
    {
        SignalChainData::Ptr made (new SignalChainData (kind));
        chain = rack->AddSignalChain (made.get(), index);
    }

    server.NotifyGui (DT_SIGNAL_CHAIN, DF_ADD);
    server.NotifyGui (DT_SIGNAL_CHAIN, DF_SELECT);
    return chain != nullptr ? ServerValue::FromString (chain->GetName()) : ServerValue();
}

ServerValue AddLiveControl (Server& server, const ServerValue& a1)
{
    auto* song = server.GetSong (-1);
    // The cast gives null for a missing object and for one of another class, so either ends the
    // call before anything is created.
    auto* source = dynamic_cast<LiveControlData*> (a1.GetServerObject());
    if (song == nullptr || source == nullptr)
        return {};
    LiveControlData::Ptr control (new LiveControlData());
    control->CopyFrom (source);
    song->GetLiveControlList()->AddControl (control.get());
    // Set after CopyFrom, so that the oscillator follows this song's tempo whatever the copied
    // settings held. The reply is the uid, not a name.
    control->SetOscillatorTempo (song->GetBpm());
    server.NotifyGui (DT_LIVE_CONTROL, DF_ADD);
    server.NotifyGui (DT_LIVE_CONTROL, DF_SELECT);
    return ServerValue::FromString (control->GetUidString());
}

/** The object an automation curve is made for, with its function and parameter; false when
    there is none. */
bool FindAutomationTarget (Server& server, int kind, int& function, int& parameter, const ServerValue& a2, ServerObject*& object)
{
    parameter = -1;
    switch (kind)
    {
        case DT_TRACK:                      object = server.GetTrack (-1); break;
        case DT_RACK:                       object = server.GetRack (-1); break;
        case DT_SIGNAL_CHAIN:               object = server.GetSignalChain (-1); break;
        case DT_STREAM_PROCESSOR:           object = server.GetStreamProcessor (-1); break;
        case DT_DRUM_SOUND_STREAM_PROCESSOR: object = server.GetDrumSoundStreamProcessor (-1); break;
        // For plug-ins a2 is a parameter number, not a function. With a2 = 12 the caller's
        // function arrives as 12 and leaves as DF_PLUGIN_PARAMETER, while parameter becomes 12; an
        // empty a2 leaves it at -1.
        case DT_PLUGIN:
        case DT_DRUM_SOUND_PLUGIN:
            object = kind == DT_PLUGIN ? server.GetStreamProcessor (-1) : server.GetDrumSoundStreamProcessor (-1);
            function = DF_PLUGIN_PARAMETER;
            parameter = a2.IsEmpty() ? -1 : a2.GetInt();
            return object != nullptr;
        default:
            return false;
    }
    if (object == nullptr)
        return false;
    // The other kinds keep the function the caller read from a2 and take their parameter from the
    // object.
    parameter = object->GetParentSelectedIndex();
    return true;
}

// The target says which automation set receives the curve; a1 is the data type of the automated
// object and a2 its function or plug-in parameter. The reply is empty on every path, so callers
// learn of a new curve through the notifications.
ServerValue AddAutomationCurve (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    const int kind = a1.IsEmpty() ? 0 : a1.GetInt();
    int function = a2.IsEmpty() ? 0 : a2.GetInt();
    int parameter = -1;
    ServerObject* object = nullptr;
    if (! FindAutomationTarget (server, kind, function, parameter, a2, object))
        return {};

    AutomationSetData* automation = nullptr;
    if (target == DT_PATTERN_AUTOMATION_CURVE)
    {
        if (auto* pattern = server.GetPattern (-1))
            automation = pattern->GetAutomationSet();
    }
    else if (target == DT_RACK_AUTOMATION_CURVE)
    {
        if (auto* rack = server.GetRack (-1))
            automation = rack->GetAutomationSet();
    }
    else if (auto* pattern = server.GetPattern (-1))
    {
        // Drum sound curves live in a set per sound inside the pattern. That set is created on
        // first use, so both a pattern and a drum sound must be found.
        if (auto* sound = server.GetDrumSound (ServerValue::FromInt (-1)))
        {
            automation = pattern->GetDrumSoundAutomationSet (sound);
            if (automation == nullptr)
                automation = pattern->AddDrumSoundAutomationSet (sound);
        }
    }
    if (automation == nullptr)
        return {};

    // Keeps one curve per combination of object, kind, function and parameter. Asking again just
    // selects the existing curve, without a notification from here.
    const int found = automation->FindCurve (object, kind, function, parameter);
    if (found >= 0)
    {
        automation->SetSelectedChild (found);
        return {};
    }

    AutomationCurveData::Ptr curve (new AutomationCurveData (target));
    if (auto* song = server.GetSong (-1))
        curve->SetTempo (song->GetBpm());
    // Tempo and target are filled in before AddCurve, so the set never holds a curve without its
    // target, which FindCurve needs to match it later.
    curve->SetTarget (object, kind, function, parameter);
    automation->AddCurve (curve.get());
    // Relies on AddCurve appending: with three curves before, the count is now 4 and index 3 is
    // selected.
    automation->SetSelectedChild (automation->GetCount() - 1);
    server.NotifyGui (target, DF_ADD);
    server.NotifyGui (target, DF_SELECT);
    return {};
}

ServerValue AddClipPattern (Server& server, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    auto* song = server.GetSong (-1);
    auto* track = server.GetTrack (a3);
    if (song != nullptr && track != nullptr)
    {
        // A negative scene is the selected slot; with no slot selected nothing is added.
        int scene = IsInt (a1) ? a1.GetInt() : track->GetSelectedClipIndex();
        // Covers an explicit negative index: a1 = -1 with slot 2 selected gives scene 2.
        if (scene < 0)
            scene = track->GetSelectedClipIndex();
        if (scene >= 0)
        {
            const double length = IsReal (a2) ? a2.GetDouble() : song->GetDefaultPatternLength();
            // The first match wins, in the order audio (2), plain instrument (1), drum sampler
            // (4); a track that is none of these gets 0.
            const int kind = track->IsAudioTrack() ? 2 : track->IsPlainInstrumentTrack() ? 1 : track->UsesDrumSampler() ? 4 : 0;
            track->AddClipPattern (scene, length, kind);
            track->SetSelectedClipIndex (scene, true);
        }
    }
    server.NotifyGui (DT_CLIP_PATTERN, DF_ADD);
    return {};
}

ServerValue Add (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // Must come before the switch, because the snapshot has to show the list without the new
    // object. It is requested for every type, and the history decides whether to record it.
    RequestUndoPoint (server, target, DF_UNDO, {});

    switch (target)
    {
        case DT_SONG:            return AddSong (server, a1, a2);
        case DT_TRACK:           return AddTrack (server, a1, a2);
        case DT_PATTERN:         return AddPattern (server, a1, a2, a3);
        case DT_RACK:            return AddRack (server, a1, a2);
        case DT_SIGNAL_CHAIN:    return AddSignalChain (server, a1, a2);
        case DT_LIVE_CONTROL:    return AddLiveControl (server, a1);
        case DT_CLIP_PATTERN:    return AddClipPattern (server, a1, a2, a3);

        case DT_NOTE:
            if (auto* pattern = server.GetPattern (-1); pattern != nullptr && ! a1.IsEmpty() && IsFinite (a2) && IsFinite (a3))
            {
                pattern->AddNote (a1.GetInt(), a2.GetDouble(), a3.GetDouble());
                server.NotifyGui (DT_NOTE, DF_ADD);
            }
            return {};

        case DT_STREAM_PROCESSOR:
            // A position that is not an int becomes 0. This branch sends no notification itself.
            if (auto* chain = server.GetSignalChain (-1))
                chain->AddPlugin (IsInt (a2) ? a2.GetInt() : 0, a1.GetSoundDescription(), true);
            return {};

        // A scan result; the list keeps a copy.
        case DT_PLUGIN_LIST:
            if (auto* sounds = server.GetSoundManager(); sounds != nullptr && a1.GetSoundDescription() != nullptr)
            {
                sounds->AddPluginInfo (*a1.GetSoundDescription());
                server.NotifyGui (DT_PLUGIN_LIST, DF_ADD);
            }
            return {};

        case DT_PLUGIN_PROGRAM:
        case DT_DRUM_SOUND_PLUGIN_PROGRAM:
        {
            auto* slot = target == DT_PLUGIN_PROGRAM ? server.GetStreamProcessor (-1) : server.GetDrumSoundStreamProcessor (-1);
            if (slot != nullptr && ! a2.IsEmpty())
            {
                slot->RequestAddPreset (a2.GetString());
                server.NotifyGui (target, DF_ADD);
            }
            return {};
        }

        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
            // Both coordinates must be finite, so a NaN or an infinity never reaches the curve.
            if (auto* curve = server.GetAutomationCurve (target, -1); curve != nullptr && IsFinite (a1) && IsFinite (a2))
                curve->AddPoint (a1.GetDouble(), a2.GetDouble(), false, true);
            return {};

        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
            return AddAutomationCurve (server, target, a1, a2);

        case DT_EMBEDDED_PATTERN_PRESET:
            if (auto* track = server.GetTrack (-1))
            {
                track->AddPatternFromPreset (a1.IsEmpty() ? 0 : a1.GetInt());
                server.NotifyGui (DT_PATTERN, DF_ADD);
                server.NotifyGui (DT_PATTERN, DF_SELECT);
            }
            return {};

        case DT_DRUM_SOUND:
            if (auto* sampler = server.GetCurrentDrumSampler())
                sampler->AddSound();
            server.NotifyGui (DT_DRUM_SOUND, DF_ADD);
            return {};

        case DT_CLIP_SCENE:
            // Here a3 picks the song. A missing name becomes an empty string and a missing
            // position becomes -1.
            if (auto* song = server.GetSong (a3))
                song->InsertClipSlot (IsText (a2) ? a2.GetString() : juce::String(), IsInt (a1) ? a1.GetInt() : -1);
            server.NotifyGui (DT_CLIP_SCENE, DF_ADD);
            return {};

        default:
            return {};
    }
}
} // namespace

void RegisterAddingHandlers (Server& server)
{
    // The lambda holds the server by reference, so the server must outlive the handler. The
    // unnamed int is the function, which is already known to be DF_ADD.
    server.RegisterHandler (DF_ADD, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return Add (server, target, a1, a2, a3);
    });
}
