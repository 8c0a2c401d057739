/*
 * Handles the calls that read or change the song's tempo and swing strength, and those that fit
 * audio patterns to the tempo. The registration at the end routes each function id to a function
 * here, where a1 picks the song or pattern and a2 carries the new value or, for the steps and the
 * tap, a flag that must be true to act. Undo points come before any change. Tempo goes through the
 * song's SetBpm, which has the last word on the value, so results are read from the song and not
 * echoed from a2.
 */
#include "server/handlers/TempoSwingHandlers.h"

#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/SwingPreset.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/UndoHistory.h"
#include "server/handlers/MixHandlerSupport.h"

namespace TempoSwingFamily
{
using namespace MixArgs;

// Every tempo change, the steps included, is undone as the song's DF_BPM.
void TempoUndoPoint (Server& s, int target, const ServerValue& a1, const ServerValue& a2)
{
    // An empty a2 marks a plain read, which must not add to the undo history. Callers run this
    // before they touch the tempo, so that the point holds the old one.
    if (! a2.IsEmpty())
        UndoPoint (s, target, DF_BPM, a1);
}

bool IsPatternTarget (int target) noexcept { return target == DT_PATTERN || target == DT_CLIP_PATTERN; }

ServerValue Bpm (Server& s, int target, const ServerValue& a1, const ServerValue& a2)
{
    TempoUndoPoint (s, target, a1, a2);
    if (target == DT_SONG)
    {
        auto* song = s.GetSong (a1);
        if (song == nullptr)
        {
            // With no song to ask, the tempo comes from the set's loading value, and an a2 that
            // was passed is not applied.
            auto* set = s.GetCurrentSet();
            return set != nullptr ? ServerValue::FromDouble (set->GetLoadingBpm()) : ServerValue();
        }
        // SetBpm ignores a tempo that is not positive or not finite, and folds the rest.
        if (! a2.IsEmpty() && (double) song->GetBpm() != a2.GetDouble())
            song->SetBpm (a2.GetDouble());
        // Read again after the change: for an a2 of -5 the caller gets the unchanged tempo back.
        return ServerValue::FromFloat (song->GetBpm());
    }
    // For patterns a2 is merely a trigger and its value is not used. The pattern is fitted again
    // with the loop length it already has.
    if (IsPatternTarget (target) && ! a2.IsEmpty())
        if (auto* pattern = s.GetPattern (a1))
            pattern->FitLoopToBars (pattern->GetLoopLength());
    return {};
}

ServerValue BpmStep (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    TempoUndoPoint (s, target, a1, a2);
    const bool act = a2.GetBool();
    if (target == DT_SONG)
    {
        auto* song = s.GetSong (a1);
        if (song == nullptr)
            return {};
        if (act)
        {
            // Steps start from GetTempo, not from the GetBpm value that is returned. From 120 they
            // ask for 121, 119, 240 or 60, which SetBpm may still fold.
            const double tempo = song->GetTempo();
            switch (function)
            {
                case DF_BPM_PLUS_ONE:  song->SetBpm (tempo + 1.0); break;
                case DF_BPM_MINUS_ONE: song->SetBpm (tempo - 1.0); break;
                case DF_BPM_DOUBLE:    song->SetBpm (tempo * 2.0); break;
                // Stands for DF_BPM_HALF, the one id left among the four registered for this
                // function.
                default:               song->SetBpm (tempo * 0.5); break;
            }
            s.NotifyGui (DT_SONG, DF_BPM);
        }
        // Doubling and halving answer with the tempo even when a2 was false and nothing changed;
        // the steps by one give an empty value.
        if (function == DF_BPM_DOUBLE || function == DF_BPM_HALF)
            return ServerValue::FromFloat (song->GetBpm());
        return {};
    }
    // Patterns know no steps by one. Doubling and halving scale the pattern's own original tempo
    // and leave the song's alone.
    if (IsPatternTarget (target) && act && (function == DF_BPM_DOUBLE || function == DF_BPM_HALF))
        if (auto* pattern = s.GetPattern (a1))
            pattern->ScaleOriginalTempo (function == DF_BPM_DOUBLE ? 2.0 : 0.5);
    return {};
}

ServerValue TapTempo (Server& s, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (target != DT_SONG || ! a2.GetBool())
        return {};
    if (auto* song = s.GetSong (a1))
    {
        // The song works out the tempo from its taps. The result is empty, so views learn of a new
        // tempo from the DF_BPM notice that follows the one for the tap.
        song->TapTempo();
        s.NotifyGui (DT_SONG, DF_BPM_TAP_TEMPO);
        s.NotifyGui (DT_SONG, DF_BPM);
    }
    return {};
}

ServerValue SwingStrength (Server& s, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (! a2.IsEmpty())
        UndoPoint (s, target, DF_SWING_STRENGTH, a1);
    auto* song = target == DT_SONG ? s.GetSong (a1) : nullptr;
    if (song == nullptr)
        return {};
    // An int is not accepted, and neither is a real that is not finite; the strength then stays
    // and is returned as it is.
    if (IsReal (a2) && IsFiniteValue (a2))
    {
        song->SetSwingStrength (a2.GetDouble());
        s.NotifyGui (DT_SONG, DF_SWING_STRENGTH);
    }
    // The strength is read from the swing preset, which the song must have at this point because
    // the pointer is used directly.
    return ServerValue::FromDouble (song->GetSwingPreset()->GetStrength());
}
} // namespace TempoSwingFamily

void RegisterTempoSwingHandlers (Server& server)
{
    using namespace TempoSwingFamily;
    auto& s = server;
    s.RegisterHandler (DF_BPM, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Bpm (s, target, a1, a2);
    });
    // The four steps share one lambda; the id passed on selects the arithmetic in BpmStep.
    for (int function : { DF_BPM_PLUS_ONE, DF_BPM_MINUS_ONE, DF_BPM_DOUBLE, DF_BPM_HALF })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return BpmStep (s, target, id, a1, a2);
        });
    s.RegisterHandler (DF_BPM_TAP_TEMPO, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return TapTempo (s, target, a1, a2);
    });
    s.RegisterHandler (DF_SWING_STRENGTH, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return SwingStrength (s, target, a1, a2);
    });
}
