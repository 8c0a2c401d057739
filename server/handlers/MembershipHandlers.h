#pragma once

class Server;

/** DF_ADD_TO_LIST puts a copy of the selected chain into a rack (or a new audio rack);
    DF_REMOVE_ALL empties a track's timeline, a pattern, a note row or the drum kit, each after a
    snapshot of what it empties. */
void RegisterMembershipHandlers (Server& server);
