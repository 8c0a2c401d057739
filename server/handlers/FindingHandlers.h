#pragma once

class Server;

/** DF_FIND_BY_UID, DF_FIND_INDEX_BY_UID, DF_FIND_INDEX_BY_NAME, DF_FIND_INDEX_BY_XY look objects
    up by uid (text, compared as text), name or position; DF_LIST_INDEX reads an object's index
    and moves it (after a snapshot undo point). */
void RegisterFindingHandlers (Server& server);
