#pragma once

class Server;

/** Reads of the current song's tracks: DF_TYPE and DF_ARM_RECORD on DT_TRACK. The recording
    pool counts armed audio tracks with them, with DF_LIST_SIZE of the list queries and DF_PLAY
    of the transport. */
void RegisterTrackQueryHandlers (Server& server);
