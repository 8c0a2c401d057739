#pragma once

#include "app/NumericHelpers.h"
#include "model/TrackData.h"
#include "server/Server.h"
#include "server/ServerValue.h"
#include "server/UndoHistory.h"

#include <cmath>

/** Small readings shared by the mix handler families: the kinds of an argument, the fader law
    with its unity at 0.8 and its floor at -50 dB, the undo point and a track's rack. */
namespace MixArgs
{
constexpr double kUnity = 0.8;
constexpr double kFloorDb = -50.0;

inline bool IsInt (const ServerValue& v) noexcept    { return v.GetKind() == ServerValue::kindInt; }
inline bool IsReal (const ServerValue& v) noexcept   { return v.GetKind() == ServerValue::kindReal; }
inline bool IsBool (const ServerValue& v) noexcept   { return v.GetKind() == ServerValue::kindBool; }
inline bool IsBoolOrInt (const ServerValue& v) noexcept { return IsBool (v) || IsInt (v); }

inline bool IsNumber (const ServerValue& v) noexcept { return IsInt (v) || IsReal (v) || IsBool (v); }

/** A value that may reach the mix: a number, and not NaN, which would stay in a jack gain for
    good. The infinities clamp as the laws say. A text or a colour is no level either. */
inline bool IsUsable (const ServerValue& v) noexcept { return IsNumber (v) && ! std::isnan (v.GetDouble()); }
/** Positions in beats: neither NaN nor an infinity may reach a beat-to-sample conversion. */
inline bool IsFiniteValue (const ServerValue& v) noexcept { return IsNumber (v) && std::isfinite (v.GetDouble()); }

inline double FaderGain (double position) noexcept   { return PositionToGain (position, kUnity, kFloorDb); }
inline double FaderPosition (double gain) noexcept   { return GainToPosition (gain, kUnity, kFloorDb); }
inline ServerValue Position (double gain) noexcept   { return ServerValue::FromDouble (FaderPosition (gain)); }

/** a1 names the object the undo point restores: PeekUndo finds it again through a1, so an
    index must reach it, or the restore would land on whatever is selected then. */
inline void UndoPoint (Server& s, int target, int function, const ServerValue& a1 = {}, const ServerValue& a2 = {})
{
    if (auto* history = s.GetUndoHistory())
        history->SetUndoPoint (target, function, a1, a2);
}

/** The rack that holds the mixer values of the track chosen by a1. */
inline RackData* RackOfTrack (Server& s, const ServerValue& a1)
{
    auto* track = s.GetTrack (a1);
    return track != nullptr ? track->GetOutputRack() : nullptr;
}
} // namespace MixArgs
