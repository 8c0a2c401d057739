#pragma once

class Server;

/** The server's handlers that start offline renders: DF_MIXDOWN, DF_RENDER_TEST and
    DF_BATCH_VERIFIED_MIXDOWN, all on DT_SONG. */
void RegisterMixdownHandlers (Server& server);
