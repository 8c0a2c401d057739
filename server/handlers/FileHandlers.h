#pragma once

class Server;

/** Loading and saving songs, sets, the auto-save copy, exported tracks, racks, chains, slots
    and patterns, plug-in states, drum kits, live-control lists, swing presets and the sound
    library's lists: DF_LOAD, DF_LOAD_COMPLETE, DF_SAVE, DF_READ_ONLY and DF_HAS_BEEN_SAVED.
    Song loads and saves run as jobs after the call; a song load that fails keeps the open
    songs, their undo history and the copy buffer. */
void RegisterFileHandlers (Server& server);
