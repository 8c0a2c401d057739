#pragma once

class Server;

/** DF_ADD_OBJECT puts an object the caller already holds into the model (its list by the
    target); DF_ADD_SHARED gives the selected shared plug-in instance to a new slot of a new
    track, a new chain or the selected chain. Neither takes an undo point. */
void RegisterInsertingHandlers (Server& server);
