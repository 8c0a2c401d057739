#include "server/handlers/TransposeHandlers.h"

#include "model/LiveControlData.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/UndoHistory.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>
#include <limits>

// Named, not anonymous: the unity build joins the families into one file.
namespace TransposeSteps
{
using namespace HandlerSupport;

// A shift of this many semitones already takes any note out of 0..127 (the notes then stay);
// larger ones give the same result and cannot overflow the pitch arithmetic.
constexpr int maxPitchShift = 256;

/** The semitones of a2, held at the bound past which every shift gives the same result; false
    for an amount that is no int (it changes nothing). */
bool pitchShift (const ServerValue& v, int& shift) noexcept
{
    if (! ReadIntArg (v, shift))
        return false;
    shift = juce::jlimit (-maxPitchShift, maxPitchShift, shift);
    return true;
}

/** current + delta when the sum is an int. */
bool addChecked (int current, int delta, int& sum) noexcept
{
    const auto wide = (juce::int64) current + (juce::int64) delta;
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    sum = (int) wide;
    return true;
}

/** The settings that only store a number: a track's, the selected rack's and a chain's. */
ServerValue storeTranspose (Server& server, int target, const ServerValue& a1, const ServerValue& a2, bool relative)
{
    auto apply = [&] (auto* object) -> ServerValue {
        if (object == nullptr)
            return {};
        // An amount that is no int, or a sum beyond one, changes nothing.
        int amount = 0, value = 0;
        if (ReadIntArg (a2, amount) && (relative ? addChecked (object->GetTranspose(), amount, value) : (value = amount, true)))
        {
            object->SetTranspose (value);
            NotifyViews (server, target, DF_TRANSPOSE);
        }
        return ServerValue::FromInt (object->GetTranspose());
    };
    switch (target)
    {
        case DT_TRACK:        return apply (server.GetTrack (a1));
        case DT_RACK:         return apply (server.GetRack (-1));
        case DT_SIGNAL_CHAIN: return server.GetRack (-1) != nullptr ? apply (server.GetSignalChain (a1)) : ServerValue();
        default:              return {};
    }
}

ServerValue transpose (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (! ArgIsSet (a2))
    {
        // Read: the audio inspector shows the pattern's transposition; the editors ask the
        // current note's pitch before they move it.
        if (IsPatternKind (target))
        {
            auto* pattern = server.GetPattern (a1);
            return pattern != nullptr && pattern->IsAudioPatternWithPlayer() ? ServerValue::FromInt (pattern->GetAudioTranspose())
                                                                            : ServerValue();
        }
        if (target != DT_NOTE)
            return {};
        auto* pattern = server.GetPattern (-1);
        auto* note = pattern != nullptr ? pattern->GetCurrentNote() : nullptr;
        return note != nullptr ? ServerValue::FromInt (note->GetSemitone()) : ServerValue();
    }
    if (! IsPatternKind (target) && target != DT_NOTE)
        return storeTranspose (server, target, a1, a2, false);
    int shift = 0;
    if (! pitchShift (a2, shift))
        return {};
    if (IsPatternKind (target))
    {
        auto* pattern = server.GetPattern (a1);
        if (pattern == nullptr || ! pattern->IsAudioPatternWithPlayer())
            return {};
        TakeUndoPoint (server, target, DF_TRANSPOSE);
        pattern->TransposeToNote (shift, 0);
        NotifyViews (server, target, DF_TRANSPOSE);
        return ServerValue::FromInt (pattern->GetAudioTranspose());
    }
    if (target == DT_NOTE)
    {
        auto* pattern = server.GetPattern (-1);
        auto* note = pattern != nullptr ? pattern->GetCurrentNote() : nullptr;
        if (note == nullptr)
            return {};
        pattern->TransposeToNote (shift, note->GetSemitone());
        NotifyViews (server, DT_NOTE, DF_TRANSPOSE);
        return ServerValue::FromInt (note->GetSemitone());
    }
    return {};
}

ServerValue transposeOctave (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    int shift = 0;
    if (! ArgIsSet (a2) || ! pitchShift (a2, shift))
        return {};
    if (IsPatternKind (target))
    {
        if (auto* pattern = server.GetPattern (a1))
        {
            TakeUndoPoint (server, target, DF_TRANSPOSE);
            pattern->TransposeNotesChromatic (shift);
            NotifyViews (server, target, DF_TRANSPOSE);
        }
    }
    else if (target == DT_NOTE)
    {
        if (auto* pattern = server.GetPattern (-1))
        {
            TakeUndoPoint (server, DT_NOTE, DF_UNDO);
            pattern->TransposeNotesChromatic (shift);
            NotifyViews (server, DT_NOTE, DF_TRANSPOSE);
        }
    }
    return {};
}

ServerValue transposeLiveControl (Server& server, const ServerValue& a1, int shift)
{
    auto* control = server.GetLiveControl (a1);
    if (control == nullptr)
        return {};
    control->SetMidiByteOne (juce::jlimit (0, 127, control->GetMidiByteOne() + shift));
    NotifyViews (server, DT_LIVE_CONTROL, DF_TRANSPOSE);
    NotifyViews (server, DT_LIVE_CONTROL, DF_MIDI_BYTE_ONE);
    server.NotifyGui (DT_LIVE_CONTROL, DF_NAME, ServerValue::FromString (control->GetName()), {},
                      ServerValue::FromString (control->GetUidString()));
    return ServerValue::FromInt (control->GetMidiByteOne());
}

ServerValue transposeRelative (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    if (! ArgIsSet (a2))
        return {};
    if (target != DT_PATTERN && target != DT_CLIP_PATTERN && target != DT_NOTE && target != DT_LIVE_CONTROL)
        return storeTranspose (server, target, a1, a2, true);
    int shift = 0;
    if (! pitchShift (a2, shift))
        return {};
    if (IsPatternKind (target))
    {
        if (auto* pattern = server.GetPattern (a1))
        {
            TakeUndoPoint (server, target, DF_TRANSPOSE);
            pattern->TransposeNotes (shift, false);
            NotifyViews (server, target, DF_TRANSPOSE);
        }
        return {};
    }
    if (target == DT_NOTE)
    {
        auto* pattern = server.GetPattern (-1);
        if (pattern == nullptr)
            return {};
        TakeUndoPoint (server, DT_NOTE, DF_UNDO);
        // a3 true: the editors count the shift in the rows the scale lock allows, as their
        // preview showed it; otherwise it is semitones.
        if (ArgIsSet (a3) && a3.GetBool())
            pattern->TransposeNotes (shift, false);
        else
            pattern->TransposeNotesChromatic (shift);
        NotifyViews (server, DT_NOTE, DF_TRANSPOSE);
        auto* note = pattern->GetCurrentNote();
        return note != nullptr ? ServerValue::FromInt (note->GetSemitone()) : ServerValue();
    }
    return transposeLiveControl (server, a1, shift);
}

/** A velocity of 0..1 as the stored 0..127 step, held within a range where the model's sums
    stay exact (the notes clamp to 1..127 anyway). False for a value whose step is no int. */
bool velocityStep (const ServerValue& v, int& step) noexcept
{
    const double x = v.GetDouble() * 127.0;
    if (! (std::abs (x) <= (double) std::numeric_limits<int>::max()))
        return false;
    step = juce::jlimit (-254, 254, (int) std::lround (x));
    return true;
}

ServerValue velocity (Server& server, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    if (target != DT_NOTE)
        return {};
    if (ArgIsSet (a2) && function != DF_DEFAULT_VELOCITY)
        TakeUndoPoint (server, DT_NOTE, DF_UNDO);
    auto* pattern = server.GetPattern (-1);
    if (pattern == nullptr || function == DF_DEFAULT_VELOCITY)
        return {};

    int step = 0;
    if (function == DF_VELOCITY)
    {
        if (ArgIsReal (a2) && velocityStep (a2, step))
            pattern->SetSelectedNotesVelocity (ArgIsInt (a1) && a1.GetInt() >= 0 ? pattern->GetCurrentNote() : nullptr, step, true);
        auto* note = pattern->GetCurrentNote();
        return note != nullptr ? ServerValue::FromDouble (note->GetVelocity() / 127.0) : ServerValue();
    }

    if (ArgIsSet (a2) && velocityStep (a2, step))
        pattern->SetSelectedNotesVelocity (! a1.IsEmpty() ? pattern->GetCurrentNote() : nullptr, step, false);
    return {};
}

void registerAll (Server& server)
{
    server.RegisterHandler (DF_TRANSPOSE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return transpose (server, target, a1, a2);
    });
    server.RegisterHandler (DF_TRANSPOSE_OCTAVE_UP, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return transposeOctave (server, target, a1, a2);
    });
    server.RegisterHandler (DF_TRANSPOSE_RELATIVE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return transposeRelative (server, target, a1, a2, a3);
    });
    for (const int function : { DF_VELOCITY, DF_VELOCITY_RELATIVE, DF_DEFAULT_VELOCITY })
        server.RegisterHandler (function, [&server] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return velocity (server, target, id, a1, a2);
        });
}
} // namespace TransposeSteps

void RegisterTransposeHandlers (Server& server)
{
    TransposeSteps::registerAll (server);
}
