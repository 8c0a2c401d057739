#pragma once

class Server;

/** Reads of the current song's tracks and transport: DF_TYPE and DF_ARM_RECORD on
    DT_TRACK, and DF_PLAY on DT_SONG. The recording pool counts armed audio tracks with them
    (and with DF_LIST_SIZE of the list queries). */
void RegisterTrackQueryHandlers (Server& server);
