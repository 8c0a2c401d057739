#pragma once

class Server;

/** DF_REMOVE takes the addressed (or the selected) object out of the model, after a snapshot
    undo point; before a song, rack, chain or processor slot goes every view hears of it at
    once. DF_REMOVE_RANGE and DF_ADD_RANGE clear or fill a stretch of one note row of the
    selected pattern. */
void RegisterRemovingHandlers (Server& server);
