#pragma once

#include "server/Server.h"
#include "server/ServerValue.h"
#include "server/UndoHistory.h"

#include <cmath>

/** How the object handlers read their arguments beyond the value getters (the kind tests the
    tables ask for, "a1 must be an int", and the index readings), and how they ask for undo. */
namespace HandlerArguments
{
inline bool IsInt (const ServerValue& v) noexcept { return v.GetKind() == ServerValue::kindInt; }
inline bool IsText (const ServerValue& v) noexcept { return v.GetKind() == ServerValue::kindString; }

// NaN and infinite beats or lengths would put objects nowhere on the timeline.
inline bool IsReal (const ServerValue& v) noexcept { return v.GetKind() == ServerValue::kindReal && std::isfinite (v.GetDouble()); }
inline bool IsFinite (const ServerValue& v) noexcept { return ! v.IsEmpty() && std::isfinite (v.GetDouble()); }

/** An empty value appends (-1); anything else is read as an int. */
inline int IndexOrAppend (const ServerValue& v) noexcept { return v.IsEmpty() ? -1 : v.GetInt(); }

/** An int is an index; anything else the selected child (-1). */
inline int IndexOrSelected (const ServerValue& v) noexcept { return IsInt (v) ? v.GetInt() : -1; }
/** The undo point a handler asks for before it changes the model: DF_UNDO a snapshot of the
    target's list, any other function the property of the object a1 names. */
inline void RequestUndoPoint (Server& server, int target, int function, const ServerValue& a1)
{
    if (auto* history = server.GetUndoHistory())
        history->SetUndoPoint (target, function, a1, {});
}
} // namespace HandlerArguments
