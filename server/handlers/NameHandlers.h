#pragma once

class Server;

/** The texts that identify objects: DF_NAME (read and rename), DF_FILENAME, DF_DESCRIPTION
    (but the controller-action texts, which the server answers itself), DF_LINK_DESCRIPTION
    and DF_MANUFACTURER. */
void RegisterNameHandlers (Server& server);
