/*
 * Reads and changes the grid, quantize, swing and on/off settings of songs, patterns, slots and
 * live controls. Apart from quantize, which is a command, a request generally serves as getter and
 * setter at once: a usable new value is stored, and the answer is then read back from its owner.
 * The target kind picks that owner, which may be the set manager, the current set, a song, a
 * pattern, a slot, the options or the server. Where an undo point is taken, it comes before the
 * change. registerAll connects the function codes to these functions, dropping the arguments they
 * do not use.
 */
#include "server/handlers/GridQuantizeHandlers.h"

#include "app/OptionsData.h"
#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/SwingPresetList.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>

// Named, not anonymous: the unity build joins the families into one file.
namespace GridQuantizeSteps
{
using namespace HandlerSupport;

ServerValue snap (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Taken before any write, so that the snapshot still holds the old state.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_SNAP_TO_GRID);
    const bool setting = ArgIsBoolOrInt (a2);
    auto& sets = server.GetSetManager();
    if (target == DT_SONG)
    {
        // The timeline's snapping is asked of the set manager and not of a song, so a1 plays no
        // part here.
        if (setting)
        {
            sets.SetSnapToGrid (a2.GetBool());
            NotifyViews (server, DT_SONG, DF_SNAP_TO_GRID);
        }
        return ServerValue::FromBool (sets.GetSnapToGrid());
    }
    if (target == DT_LIVE_CONTROL || target == DT_LIVE_CONTROL_SURFACE)
    {
        if (setting)
        {
            sets.SetSnapToGridLiveControls (a2.GetBool());
            // Both live-control kinds share one setting, and the notice goes out under the surface
            // kind whichever of them was named.
            server.NotifyGui (DT_LIVE_CONTROL_SURFACE, DF_SNAP_TO_GRID, a2, {}, {});
        }
        return ServerValue::FromBool (sets.GetSnapToGridLiveControls());
    }
    // Any kind that is neither handled above nor a pattern kind ends as a null pattern and gives
    // an empty value.
    auto* pattern = IsPatternKind (target) ? server.GetPattern (a1) : nullptr;
    if (pattern == nullptr)
        return {};
    if (setting)
    {
        pattern->SetSnapToGrid (a2.GetBool());
        NotifyViews (server, DT_PATTERN, DF_SNAP_TO_GRID);
    }
    return ServerValue::FromBool (pattern->GetSnapToGrid());
}

// Covers the timeline, the clip scenes and single patterns. Unlike snap, it takes no undo point.
ServerValue gridSize (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    double x = 0.0;
    // NaN and infinite numbers count as no new value, so they are not stored and the call becomes
    // a read.
    const bool setting = ReadFiniteNumber (a2, x);
    if (target == DT_SONG || target == DT_CLIP_SCENE)
    {
        auto* song = server.GetSong (-1);
        if (song == nullptr)
            return {};
        if (target == DT_SONG)
        {
            if (setting)
                song->SetGridSize (x);
            return ServerValue::FromDouble (song->GetGridSize());
        }
        // The clip grid is stricter than the other two: the argument must also pass ArgIsReal,
        // otherwise the current size is answered unchanged.
        if (setting && ArgIsReal (a2))
        {
            song->SetClipGridSize (x);
            server.NotifyGui (DT_CLIP_SCENE, DF_GRID_SIZE, ServerValue::FromDouble (x), {}, {});
        }
        return ServerValue::FromDouble (song->GetClipGridSize());
    }
    auto* pattern = IsPatternKind (target) ? server.GetPattern (a1) : nullptr;
    if (pattern == nullptr)
        return {};
    if (setting)
    {
        pattern->SetGridSize (x);
        NotifyViews (server, DT_PATTERN, DF_GRID_SIZE);
    }
    return ServerValue::FromDouble (pattern->GetGridSize());
}

/** Triplets (or the adaptive grid) of a pattern; triplets change the effective grid, so they
    notify the grid size. The timeline's grid is always adaptive. */
ServerValue gridFlag (Server& server, int target, bool triplets, const ServerValue& a1, const ServerValue& a2)
{
    if (target == DT_SONG)
    {
        auto* song = server.GetSong (-1);
        // For the timeline a2 is ignored: the adaptive grid answers true while there is a song,
        // and triplets give an empty value.
        return song != nullptr && ! triplets ? ServerValue::FromBool (true) : ServerValue();
    }
    auto* pattern = IsPatternKind (target) ? server.GetPattern (a1) : nullptr;
    if (pattern == nullptr)
        return {};
    if (ArgIsBoolOrInt (a2))
    {
        if (triplets)
        {
            pattern->SetUseTriplets (a2.GetBool());
            NotifyViews (server, DT_PATTERN, DF_GRID_SIZE);
        }
        else
        {
            pattern->SetUseAdaptiveGrid (a2.GetBool());
        }
    }
    // The flag is read back from the pattern, so a call without a usable a2 reports the current
    // state.
    return ServerValue::FromBool (triplets ? pattern->GetUseTriplets() : pattern->GetUseAdaptiveGrid());
}

void quantize (Server& server, int target, const ServerValue& a2)
{
    // Other kinds leave before the undo point, so a request that cannot quantize anything adds no
    // undo step.
    if (target != DT_SONG && target != DT_PATTERN && target != DT_NOTE)
        return;
    // A song snapshot would record nothing: the timeline's patterns are what moves.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target == DT_NOTE ? DT_NOTE : DT_PATTERN, DF_UNDO);
    // Only a true a2 starts the work.
    if (! ArgIsTrue (a2))
        return;
    if (target == DT_NOTE)
    {
        if (auto* pattern = server.GetPattern (-1))
        {
            // The strength is fetched from the server at this moment, so a change made through
            // quantizeStrength applies from the next quantize on.
            pattern->QuantizeSelectedNotes (server.GetQuantizeStrength());
            NotifyViews (server, DT_NOTE, DF_QUANTIZE);
        }
        return;
    }
    // Song and pattern requests both come here and act on the song's selected patterns.
    if (auto* song = server.GetSong (-1))
        song->QuantizeSelectedPatterns();   // notifies the song's quantize and the starts
}

ServerValue quantizeStrength (Server& server, int target, const ServerValue& a2)
{
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_QUANTIZE_STRENGTH);
    if (target != DT_SONG)
        return {};
    double x = 0.0;
    // A value that is not a finite number leaves the strength as it is, and the call answers the
    // current one.
    if (ReadFiniteNumber (a2, x))
    {
        server.SetQuantizeStrength (x);   // stored as given; the quantize clamps it
        NotifyViews (server, DT_SONG, DF_QUANTIZE_STRENGTH);
    }
    return ServerValue::FromDouble (server.GetQuantizeStrength());
}

// The new value arrives in a1, not in a2 as in the other setters here, and the answer is the grid
// size and not the on/off flag.
ServerValue quantizeOnRecord (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_QUANTIZE_ON_RECORD);
    if (target != DT_SONG)
        return {};
    auto& options = GetOptions();
    double v = 0.0;
    if (ArgIsReal (a1) && ReadFiniteNumber (a1, v))
    {
        // One number carries both settings: 0.25 stores that grid size and switches quantizing on,
        // while 0 or a negative number is stored and switches it off. The size goes first, so that
        // code which sees the flag turn on finds the new size already there.
        options.quantize_on_record_grid_size.store (v);
        options.quantize_on_record.store (v > 0.0);
        NotifyViews (server, DT_SONG, DF_QUANTIZE_ON_RECORD);
    }
    return ServerValue::FromDouble (options.quantize_on_record_grid_size.load());
}

ServerValue swingActive (Server& server, int target, const ServerValue& a2)
{
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_SWING_ACTIVE);
    const bool setting = ArgIsBoolOrInt (a2);
    if (target == DT_SONG)
    {
        auto* song = server.GetSong (-1);
        if (song == nullptr)
            return {};
        if (setting)
        {
            // A song without swing points takes the set's current preset first; an empty
            // preset list leaves it as it is and only the flag changes.
            auto* own = song->GetSwingPreset();
            if (own == nullptr || ! own->HasPoints())
                if (auto* set = server.GetCurrentSet())
                    song->ApplySwingPreset (set->GetSwingPresetList().GetPreset (-1));
            song->SetSwingActive (a2.GetBool());
            NotifyViews (server, DT_SONG, DF_SWING_ACTIVE);
        }
        return ServerValue::FromBool (song->GetSwingActive());
    }
    // This handler gets no a1, so a pattern request acts on the pattern that index -1 stands for,
    // whatever the caller put in a1.
    auto* pattern = IsPatternKind (target) ? server.GetPattern (-1) : nullptr;
    if (pattern == nullptr)
        return {};
    if (setting)
    {
        pattern->SetSwingActive (a2.GetBool());
        // The views are told the kind that was asked for, whereas snap and gridSize report pattern
        // kinds as DT_PATTERN.
        NotifyViews (server, target, DF_SWING_ACTIVE);
    }
    return ServerValue::FromBool (pattern->GetSwingActive());
}

// A setting for the whole program session, so only DT_GLOBAL is accepted; other kinds give an
// empty value and change nothing.
ServerValue editLiveControls (Server& server, int target, const ServerValue& a2)
{
    if (target != DT_GLOBAL)
        return {};
    auto& sets = server.GetSetManager();
    if (ArgIsBoolOrInt (a2))
    {
        sets.SetEditLiveControls (a2.GetBool());
        server.NotifyGui (DT_GLOBAL, DF_EDIT_LIVE_CONTROLS, a2, {}, {});
    }
    return ServerValue::FromBool (sets.GetEditLiveControls());
}

/** A slot's switch: on means not bypassed (the opposite of the automation's DF_ACTIVE value,
    which the slot's own property keeps). */
ServerValue slotActive (Server& server, StreamProcessorData* slot, const ServerValue& a2)
{
    if (slot == nullptr)
        return {};
    if (ArgIsBoolOrInt (a2))
    {
        // With a2 = true the bypass becomes false, the live controls receive 0.0 and the call
        // answers true; with a2 = false they receive 1.0 and the answer is false.
        slot->SetBypass (! a2.GetBool());
        // The controls are updated in terms of bypass, not of the switch, and with the state read
        // back from the slot, so the value must not be taken straight from a2.
        server.UpdateLiveControlsForTarget (DT_STREAM_PROCESSOR, DF_BYPASS, slot, slot->GetBypass() ? 1.0 : 0.0, -1);
        NotifyViews (server, DT_STREAM_PROCESSOR, DF_BYPASS);
    }
    return ServerValue::FromBool (! slot->GetBypass());
}

// What being active means depends on the kind: a mode of the set, the presence of chains in a
// song, a pattern's own flag, a slot that is not bypassed or a running plug-in process.
ServerValue active (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_ACTIVE);
    switch (target)
    {
        case DT_AUDITION_INSTRUMENT_SOUND:
        {
            auto* set = server.GetCurrentSet();
            if (set == nullptr)
                return {};
            if (ArgIsBoolOrInt (a2))
                set->SetSwitchMode (a2.GetBool());
            return ServerValue::FromBool (set->GetSwitchMode());
        }

        case DT_SONG:
            // Read only: a song counts as active when it has chains, and a2 does not change that.
            if (auto* song = server.GetSong (a1))
                return ServerValue::FromBool (! song->HasNoChains());
            return {};

        case DT_PATTERN:
        {
            auto* song = server.GetSong (-1);
            if (song == nullptr)
                return {};
            // Stays empty when no pattern is selected. Otherwise each selected pattern overwrites
            // it, so a read over patterns that are on, on and off answers false, the state of the
            // last one.
            ServerValue result;
            for (auto* pattern : song->CollectSelectedPatterns())
            {
                // The new value goes to every selected pattern; a1 does not narrow it down to one.
                if (ArgIsBoolOrInt (a2))
                {
                    pattern->SetActive (a2.GetBool());
                    NotifyViews (server, DT_PATTERN, DF_ACTIVE);
                }
                result = ServerValue::FromBool (pattern->IsActive());
            }
            return result;
        }

        case DT_STREAM_PROCESSOR:
            return slotActive (server, server.GetStreamProcessor (a1), a2);

        case DT_DRUM_SOUND_STREAM_PROCESSOR:
            // Drum sound slots differ only in how the slot is found; the switch and its notices
            // are the same as for a chain's slot.
            return slotActive (server, server.GetDrumSoundStreamProcessor (a1), a2);

        case DT_PLUGIN:
        {
            auto* slot = server.GetStreamProcessor (a1);
            if (slot == nullptr)
                return {};
            if (ArgIsBoolOrInt (a2))
            {
                slot->SetProcessInstanceActive (a2.GetBool());
                NotifyViews (server, DT_STREAM_PROCESSOR, DF_ACTIVE);
            }
            // Answers whether the process is running and not the value just written, so the two
            // need not agree.
            return ServerValue::FromBool (slot->IsPluginProcessRunning());
        }

        default:
            return {};
    }
}

void registerAll (Server& server)
{
    // The lambdas hold a reference to the server, which must therefore outlive its handlers.
    server.RegisterHandler (DF_SNAP_TO_GRID, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return snap (server, target, a1, a2);
    });
    server.RegisterHandler (DF_GRID_SIZE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return gridSize (server, target, a1, a2);
    });
    // Two codes share one function. triplets is captured by value because the loop variable is
    // gone when the handler runs; a reference to it would dangle.
    for (const bool triplets : { true, false })
        server.RegisterHandler (triplets ? DF_USE_TRIPLETS : DF_ADAPTIVE_GRID,
                                [&server, triplets] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return gridFlag (server, target, triplets, a1, a2);
                                });
    server.RegisterHandler (DF_QUANTIZE, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        // quantize has no result, so the handler supplies the empty value that its caller expects.
        quantize (server, target, a2);
        return ServerValue();
    });
    server.RegisterHandler (DF_QUANTIZE_STRENGTH, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        return quantizeStrength (server, target, a2);
    });
    server.RegisterHandler (DF_QUANTIZE_ON_RECORD, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return quantizeOnRecord (server, target, a1, a2);
    });
    server.RegisterHandler (DF_SWING_ACTIVE, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        return swingActive (server, target, a2);
    });
    server.RegisterHandler (DF_EDIT_LIVE_CONTROLS, [&server] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        return editLiveControls (server, target, a2);
    });
    server.RegisterHandler (DF_ACTIVE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return active (server, target, a1, a2);
    });
}
} // namespace GridQuantizeSteps

// The entry point the header declares; it only forwards, so new codes belong in registerAll.
void RegisterGridQuantizeHandlers (Server& server)
{
    GridQuantizeSteps::registerAll (server);
}
