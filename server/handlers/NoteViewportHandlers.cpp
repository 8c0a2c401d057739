/*
 * Registers handlers that read or change pitch ranges and scroll positions held by patterns,
 * signal chains, the song and the server itself. A request names its target kind, a1 usually picks
 * the object, and a2 carries the new value; the global keyboard needs no object, so its value sits
 * in a1. The range and track-index functions treat a missing or unreadable value as a plain query
 * and answer with the value read back after any write. A wrong target or an object that is not
 * found gives an empty reply and changes nothing. The split handlers share one pair of
 * notifications, since each of them can move both ends of a chain's range.
 */
#include "server/handlers/NoteViewportHandlers.h"

#include "model/PatternData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>
#include <limits>

// Named, not anonymous: the unity build joins the families into one file.
namespace NoteViewportSteps
{
using namespace HandlerSupport;

// Gives nullptr for a target that is no pattern as well as for a failed lookup, so callers cover
// both cases with one null check.
PatternData* patternOf (Server& server, int target, const ServerValue& a1)
{
    return target == DT_PATTERN || target == DT_CLIP_PATTERN ? server.GetPattern (a1) : nullptr;
}

// Both ends are announced together because closing, opening or toggling a split may move either
// one.
void notifyKeyRange (Server& server)
{
    NotifyViews (server, DT_SIGNAL_CHAIN, DF_VIEWPORT_NOTE_LOWER_BOUND);
    NotifyViews (server, DT_SIGNAL_CHAIN, DF_VIEWPORT_NOTE_UPPER_BOUND);
}

ServerValue zoom (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // The step is half the visible span times the factor: notes 48 to 72 with a factor of 0.5 give
    // 24 * 0.5 * 0.5 = 6.
    auto* pattern = patternOf (server, target, a1);
    if (pattern == nullptr || ! ArgIsReal (a2))
        return {};
    // A factor whose step is no int (or not finite) changes nothing.
    const double step = (pattern->GetHighNote() - pattern->GetLowNote()) * a2.GetDouble() * 0.5;
    // The test is written as a negated "<=" because every comparison with NaN is false. Written as
    // ">", it would let NaN through to ZoomVertical.
    if (! (std::abs (step) <= (double) std::numeric_limits<int>::max()))
        return {};
    pattern->ZoomVertical (a2.GetDouble());
    NotifyViews (server, DT_PATTERN, DF_VIEWPORT_NOTE_ZOOM);
    return {};
}

/** The low (or high) note of a pattern's viewport from a2, or of the global keyboard from a1. */
ServerValue noteEdge (Server& server, int target, bool low, const ServerValue& a1, const ServerValue& a2)
{
    const int function = low ? DF_VIEWPORT_NOTE_LOW : DF_VIEWPORT_NOTE_HIGH;
    int n = 0;
    if (target == DT_GLOBAL)
    {
        // For the global keyboard a1 is the note itself, not an object index.
        if (ArgIsSet (a1) && ReadIntArg (a1, n))
        {
            // The range is set as a pair, so the edge that is not being moved is passed back with
            // its current value.
            if (low)
                server.SetGlobalKeyboardRange (n, server.GetGlobalKeyboardHigh());
            else
                server.SetGlobalKeyboardRange (server.GetGlobalKeyboardLow(), n);
            NotifyViews (server, DT_GLOBAL, function);
        }
        return ServerValue::FromInt (low ? server.GetGlobalKeyboardLow() : server.GetGlobalKeyboardHigh());
    }

    auto* pattern = patternOf (server, target, a1);
    if (pattern == nullptr)
        return {};
    // Views hear of a pattern's edge only when the requested note differs from the old one,
    // whereas the global keyboard above notifies on each readable value.
    if (ArgIsSet (a2) && ReadIntArg (a2, n))
    {
        // Must be read before the setter runs, or the comparison below would have nothing old to
        // compare with.
        const int old = low ? pattern->GetLowNote() : pattern->GetHighNote();
        if (low)
            pattern->SetLowNote (n);
        else
            pattern->SetHighNote (n);
        if (n != old)
            NotifyViews (server, DT_PATTERN, function);
    }
    return ServerValue::FromInt (low ? pattern->GetLowNote() : pattern->GetHighNote());
}

/** A pattern's upper (or lower) note bound, or a chain's high (or low) key against the global
    keyboard's edge: a key at or past the edge opens the range to that end. */
ServerValue bound (Server& server, int target, bool upper, const ServerValue& a1, const ServerValue& a2)
{
    int n = 0;
    // False for an absent or unreadable a2, which turns the call into a query for chains and
    // patterns alike.
    const bool setting = ArgIsSet (a2) && ReadIntArg (a2, n);
    if (target == DT_SIGNAL_CHAIN)
    {
        auto* chain = server.GetSignalChain (a1);
        if (chain == nullptr)
            return {};
        if (setting)
        {
            // The ends may cross by one key, which leaves an empty range: with the low key at 60,
            // a high of 59 is taken and 58 is ignored. With the global high at 84, a request for
            // 83 stores 83, but 84 or more stores 127. The low end mirrors this: with the global
            // low at 36, 37 stays 37 and 36 becomes 0.
            if (upper && n >= chain->GetLowKeyRange() - 1)
                chain->SetHighKeyRange (n < server.GetGlobalKeyboardHigh() ? n : 127);
            else if (! upper && n <= chain->GetHighKeyRange() + 1)
                chain->SetLowKeyRange (server.GetGlobalKeyboardLow() < n ? n : 0);
        }
        return ServerValue::FromInt (upper ? chain->GetHighKeyRange() : chain->GetLowKeyRange());
    }

    auto* pattern = patternOf (server, target, a1);
    if (pattern == nullptr)
        return {};
    if (setting)
    {
        if (upper)
            pattern->SetHighNoteBound (n);
        else
            pattern->SetLowNoteBound (n);
    }
    return ServerValue::FromInt (upper ? pattern->GetHighNoteBound() : pattern->GetLowNoteBound());
}

// The handlers keep a reference to the server, so it must outlive them.
void registerAll (Server& server)
{
    server.RegisterHandler (DF_VIEWPORT_NOTE_MOVE, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        if (auto* pattern = patternOf (server, target, a1); pattern != nullptr && ArgIsInt (a2))
            pattern->MoveNoteWindow (a2.GetInt());   // it notifies the low note itself
        return ServerValue();
    });
    server.RegisterHandler (DF_VIEWPORT_NOTE_ZOOM, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return zoom (server, target, a1, a2);
    });
    // One lambda serves both edges. It captures low by value because the loop variable is gone by
    // the time a request arrives.
    for (const bool low : { true, false })
        server.RegisterHandler (low ? DF_VIEWPORT_NOTE_LOW : DF_VIEWPORT_NOTE_HIGH,
                                [&server, low] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return noteEdge (server, target, low, a1, a2);
                                });
    for (const bool upper : { true, false })
        server.RegisterHandler (upper ? DF_VIEWPORT_NOTE_UPPER_BOUND : DF_VIEWPORT_NOTE_LOWER_BOUND,
                                [&server, upper] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return bound (server, target, upper, a1, a2);
                                });

    server.RegisterHandler (DF_KEYBOARD_CLOSE_SPLIT, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        if (auto* chain = target == DT_SIGNAL_CHAIN ? server.GetSignalChain (a1) : nullptr)
        {
            // The split point is the middle of the global keyboard, rounded down: 36 to 84 gives
            // 36 + 48 / 2 = 60, and 36 to 85 gives 60 too.
            const int low = server.GetGlobalKeyboardLow(), high = server.GetGlobalKeyboardHigh();
            chain->SetEmptyKeyRange (low + (high - low) / 2);
            notifyKeyRange (server);
        }
        return ServerValue();
    });
    server.RegisterHandler (DF_KEYBOARD_OPEN_SPLIT, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        if (auto* chain = target == DT_SIGNAL_CHAIN ? server.GetSignalChain (a1) : nullptr)
        {
            // 0 to 127 is the whole MIDI note range, so the chain answers to each key whatever the
            // global keyboard shows.
            chain->SetLowKeyRange (0);
            chain->SetHighKeyRange (127);
            notifyKeyRange (server);
        }
        return ServerValue();
    });
    server.RegisterHandler (DF_KEYBOARD_TOGGLE_OPEN_CLOSE_SPLIT, [&server] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&) {
        if (auto* chain = target == DT_SIGNAL_CHAIN ? server.GetSignalChain (a1) : nullptr)
        {
            server.ToggleKeyboardSplit (chain);
            notifyKeyRange (server);
        }
        return ServerValue();
    });
    server.RegisterHandler (DF_FIRST_VISIBLE_TRACK_INDEX, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        auto* song = target == DT_SONG ? server.GetSong (a1) : nullptr;
        if (song == nullptr)
            return ServerValue();
        // The position is a double, so a fractional track index is kept. Infinity and NaN are
        // turned away here and the call then only reports the current position.
        if (ArgIsReal (a2) && std::isfinite (a2.GetDouble()))
        {
            song->SetFirstVisibleTrack (a2.GetDouble());
            NotifyViews (server, DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX);
        }
        return ServerValue::FromDouble (song->GetFirstVisibleTrack());
    });
}
} // namespace NoteViewportSteps

void RegisterNoteViewportHandlers (Server& server)
{
    NoteViewportSteps::registerAll (server);
}
