#include "server/UndoAction.h"

#include "instruments/DrumSound.h"
#include "model/SetManager.h"
#include "server/PeekUndo.h"
#include "server/Server.h"
#include "server/UndoClock.h"

UndoAction::UndoAction (ServerObject* t, int k, int f)
    : target (t), kind (k), function (f), createdMs (GetUndoClockMs())
{
}

UndoAction::~UndoAction() = default;

bool UndoAction::IsWithinMergeWindow() const noexcept
{
    return (juce::uint32) (GetUndoClockMs() - createdMs) < kMergeWindowMs;
}

bool UndoAction::IsSameTarget (int changeKind, int changeFunction, const ServerValue& a1) const
{
    if (kind != 0 && (kind != changeKind || function != changeFunction))
        return false;

    return target != nullptr && target.get() == FindUndoTarget (changeKind, changeFunction, a1) && IsWithinMergeWindow();
}

bool UndoAction::IsSamePattern (const PatternData* pattern) const
{
    // Only a snapshot of the pattern's notes takes further note edits: merged into a setting of
    // the pattern (its loop, say), the notes would not come back with any undo.
    return kind == 0 && pattern != nullptr && target.get() == pattern && IsWithinMergeWindow();
}

ServerObject* FindUndoTarget (int kind, int function, const ServerValue& a1)
{
    auto* server = ServerInstance.load();
    if (server == nullptr)
        return nullptr;

    switch (kind)
    {
        case DT_SONG:             return server->GetSong (a1);
        case DT_TRACK:            return server->GetTrack (a1);
        // These act on the timeline pattern a1 names whichever view is shown; the others on the
        // pattern of the view's kind.
        case DT_PATTERN:          return function == DF_COLOR || function == DF_NAME || function == DF_FADE_IN || function == DF_FADE_OUT
                                             ? server->GetTimelinePattern (a1) : server->GetPattern (a1);
        case DT_STREAM_PROCESSOR: return server->GetStreamProcessor (a1);
        case DT_DRUM_SOUND:       return server->GetDrumSound (a1);
        case DT_CLIP_PATTERN:     return server->GetClipPattern (a1);
        case DT_CLIP_SCENE:       return server->GetClipScene (a1);
        default:                  return nullptr;
    }
}

UndoAction::Ptr CreatePropertyUndo (int kind, int function, const ServerValue& a1, const ServerValue& a2)
{
    auto* found = FindUndoTarget (kind, function, a1);
    if (found == nullptr)
        return nullptr;

    return new PeekUndo (found, kind, function, a1, a2);
}
