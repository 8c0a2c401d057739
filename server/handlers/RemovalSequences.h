#pragma once

#include "server/ServerValue.h"

class RackData;
class Server;

/** The removal sequences that DF_REMOVE runs and the cuts reuse, so a cut leaves the model as a
    removal does: nothing aims at what went, views let go of it first, the master bus is linked
    again. Each runs under the server lock; those of songs, racks, chains and slots take the
    control-input lock for the whole sequence. */
namespace RemovalSequences
{
/** The snapshot kind that covers what a removal of the target may change: a rack's removal
    changes the tracks' outputs, so it takes the track list's snapshot. */
int SnapshotKindOf (int target) noexcept;

/** Song a1 (empty: the selected song) leaves the set, the views told at once; queues nothing. */
void TakeOutSong (Server& server, const ServerValue& a1);
/** TakeOutSong, then the song removal's six notifications. */
void RemoveSong (Server& server, const ServerValue& a1);
/** Track a1 (empty: the selected track) of the selected song, with the rack that only it plays
    into and what aims at the two; queues (DT_TRACK, DF_REMOVE), (DT_TRACK, DF_SELECT). */
void RemoveTrack (Server& server, const ServerValue& a1);
/** Nothing for null or the master rack. Queues nothing. */
void RemoveRack (Server& server, RackData* rack);
/** Chain a1 (empty or negative: the selected chain) of the selected rack. Queues nothing. */
void RemoveChain (Server& server, const ServerValue& a1);
/** Slot a1 (empty: the selected slot) of the selected chain, or of the selected drum sound's
    chain for DT_DRUM_SOUND_STREAM_PROCESSOR. Queues nothing. */
void RemoveProcessor (Server& server, int target, const ServerValue& a1);
/** Sound a1 (empty: the selected sound) of the current drum sampler with its note row; the
    sampler's selected sound afterwards (int), empty without a sampler. Queues nothing. */
ServerValue RemoveDrumSound (Server& server, const ServerValue& a1);
} // namespace RemovalSequences
