#pragma once

#include "server/ServerValue.h"
#include "views/song/CallArguments.h"

class ClipPatternData;
class TrackData;

/** The clip launcher's reads of the selected song by slot: what a cell or button shows is read
    afresh each time, never kept across a message-loop turn. Message thread. */
namespace SlotLookup
{
/** A slot's clip as the views show it, read at once under the server lock, since the engine's
    thread moves the launch flags block by block. */
struct ClipState
{
    bool exists = false, playing = false, startQueued = false, stopScheduled = false;
    bool recording = false, recordActive = false, recordedLength = false;
    bool frozen = false, selected = false, audio = false, audioWithPlayer = false;
    bool songStopPending = false;

    bool IsPlayingOrQueued() const noexcept { return playing || startQueued || stopScheduled; }
};
ClipState ReadClip (int track, int scene);

TrackData* FindTrack (int track);
ClipPatternData* FindClip (int track, int scene);
/** The track a grid row shows: with the master track shown and the send tracks hidden, a send
    track's row shows the master track (the last of the list); otherwise row r is track r. */
int TrackIndexForRow (int row);
/** Selects the slot's track and the slot, as every press on a slot does first. */
void SelectSlot (int track, int scene);

using CallArguments::Int;
inline ServerValue Yes() { return ServerValue::FromBool (true); }
}
