#pragma once

class Server;

/** The song loads the render test and the start-up drive through the server: DF_LOAD of a
    song file and DF_LOAD_COMPLETE, both on DT_SONG. */
void RegisterSongLoadHandlers (Server& server);

/** The set has no song load running and every audio player of the current song has its
    audio: a render started now hears the whole song. Takes the server lock. */
bool IsSongLoadComplete (Server& server);
