#pragma once

class Server;

/** Reads of the current song's tracks: DF_LIST_SIZE, DF_TYPE and DF_ARM_RECORD on DT_TRACK. The
    recording pool counts armed audio tracks with them. */
void RegisterTrackQueryHandlers (Server& server);
