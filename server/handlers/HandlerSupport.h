#pragma once

#include "server/DataTypes.h"
#include "server/NoteEditorUndo.h"
#include "server/Server.h"
#include "server/ServerValue.h"
#include "server/UndoAction.h"
#include "server/UndoHistory.h"

#include <cmath>
#include <limits>

/** Argument readings and small steps the handler families share. */
namespace HandlerSupport
{
/** An a2 that sets: any value but an empty one. */
inline bool ArgIsSet (const ServerValue& v) noexcept { return ! v.IsEmpty(); }

/** An action's go-ahead: set and true by the value's bool reading. */
inline bool ArgIsTrue (const ServerValue& v) noexcept { return ! v.IsEmpty() && v.GetBool(); }

inline bool ArgIsBoolOrInt (const ServerValue& v) noexcept
{
    return v.GetKind() == ServerValue::kindBool || v.GetKind() == ServerValue::kindInt;
}

inline bool ArgIsInt (const ServerValue& v) noexcept { return v.GetKind() == ServerValue::kindInt; }
inline bool ArgIsReal (const ServerValue& v) noexcept { return v.GetKind() == ServerValue::kindReal; }

/** The int of a value when it has one: a real must be finite and within the int range (it is
    then rounded as GetInt does); false otherwise. */
inline bool ReadIntArg (const ServerValue& v, int& out) noexcept
{
    if (v.GetKind() == ServerValue::kindReal)
    {
        const double x = v.GetDouble();
        if (! (std::abs (x) <= (double) std::numeric_limits<int>::max()))
            return false;
    }
    out = v.GetInt();
    return true;
}

/** The int a setting call stores: an int or bool as it is, a finite real through the
    saturating GetInt; false for anything else (a text, NaN or an infinity), which only reads. */
inline bool ReadIntSetting (const ServerValue& v, int& out) noexcept
{
    const auto kind = v.GetKind();
    if (kind != ServerValue::kindInt && kind != ServerValue::kindBool
        && ! (kind == ServerValue::kindReal && std::isfinite (v.GetDouble())))
        return false;
    out = v.GetInt();
    return true;
}

/** A notification with three empty values. */
inline void NotifyViews (Server& server, int target, int function)
{
    server.NotifyGui (target, function, {}, {}, {});
}

/** The undo point (kind, function, empty, empty) before a change. */
inline void TakeUndoPoint (Server& server, int kind, int function)
{
    if (auto* history = server.GetUndoHistory())
        history->SetUndoPoint (kind, function, {}, {});
}

/** The property point of the track, pattern or clip scene a1 names: the restore finds that
    object again through a1, where an empty a1 would land on whichever one is selected by then.
    An a1 that names none, and the other kinds, take the point of the selected object. */
inline void TakeUndoPointOf (Server& server, int kind, int function, const ServerValue& a1)
{
    const bool byIndex = (kind == DT_TRACK || kind == DT_PATTERN || kind == DT_CLIP_SCENE) && FindUndoTarget (kind, function, a1) != nullptr;
    if (auto* history = server.GetUndoHistory())
        history->SetUndoPoint (kind, function, byIndex ? a1 : ServerValue(), {});
}

/** The snapshot a cut or a paste takes (songs, chains and live controls besides the lists
    every snapshot point covers). */
inline void TakeWholeObjectUndoPoint (Server& server, int kind)
{
    if (auto* history = server.GetUndoHistory())
        history->SetWholeObjectUndoPoint (kind);
}

/** The note snapshot of the pattern that changes, which need not be the selected one. */
inline void TakeNoteSnapshot (Server& server, PatternData* pattern)
{
    auto* history = server.GetUndoHistory();
    if (history == nullptr || history->IsRestoring() || pattern == nullptr)
        return;
    if (auto* previous = history->GetCurrent(); previous != nullptr && previous->IsSamePattern (pattern))
        return;
    history->Add (new NoteEditorUndo (pattern));
}

/** The ids of the sound library's category lists. */
inline bool IsSoundCategoryList (int target) noexcept
{
    switch (target)
    {
        case DT_INSTRUMENT_PLUGIN_CATEGORY:
        case DT_AUDIO_EFFECT_PLUGIN_CATEGORY:
        case DT_MIDI_EFFECT_PLUGIN_CATEGORY:
        case DT_AUDIO_FILE_SOUND_CATEGORY:
        case DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY:
        case DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY:
        case DT_BUILT_IN_MIDI_EFFECT_SOUND_CATEGORY:
        case DT_GENRE_SOUND_CATEGORY:
        case DT_DRUM_AUDIO_FILE_SOUND_CATEGORY: return true;
        default:                                return false;
    }
}

/** The ids of the sound library's items (plug-ins and drum sound files). */
inline bool IsSoundItem (int target) noexcept
{
    return target == DT_INSTRUMENT_PLUGIN || target == DT_AUDIO_EFFECT_PLUGIN || target == DT_MIDI_EFFECT_PLUGIN
        || target == DT_DRUM_AUDIO_FILE_SOUND;
}

inline bool IsPatternKind (int target) noexcept
{
    return target == DT_PATTERN || target == DT_CLIP_PATTERN;
}

/** A beat, length or value from an int or a double: strings, empties, NaN and infinities
    give false and set nothing. */
inline bool ReadFiniteNumber (const ServerValue& v, double& x) noexcept
{
    if (! ArgIsInt (v) && ! ArgIsReal (v))
        return false;
    x = v.GetDouble();
    return std::isfinite (x);
}
} // namespace HandlerSupport
