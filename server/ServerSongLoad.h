#pragma once

class Server;

/** The set has no song load running and every audio player of the current song has its
    audio: a render started now hears the whole song. Takes the server lock. DF_LOAD_COMPLETE
    answers it on DT_SONG. */
bool IsSongLoadComplete (Server& server);
