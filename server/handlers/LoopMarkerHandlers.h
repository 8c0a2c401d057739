#pragma once

class Server;

/** The loop switches of songs and patterns, a scene's follow loop count, halving and doubling a
    pattern's loop, the play position, the play start marker and the paste marker, and the next
    pattern of a track from a beat: DF_LOOP, DF_LOOP_COUNT, DF_LOOP_CONTRACT, DF_LOOP_EXPAND,
    DF_PLAY_MARKER, DF_PLAY_START_MARKER, DF_PLAY_START_RESET, DF_PASTE_MARKER and
    DF_FIND_NEXT_BY_BEAT. A beat, length or count that is not finite changes nothing: it would
    reach the block step's conversion to samples. */
void RegisterLoopMarkerHandlers (Server& server);
