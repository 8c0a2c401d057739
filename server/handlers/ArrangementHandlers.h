#pragma once

class Server;

/** The arrangement edits of the selected song: DF_LAUNCH_BEAT, DF_INSERT_SECTION,
    DF_REMOVE_SECTION, DF_SPLIT, DF_GLUE, DF_COMMIT_CHANGE and DF_CLONE. Every rewrite of the
    timeline (insert, remove, split, glue) takes a snapshot of the song's patterns first, so
    that undo gives back the same patterns. */
void RegisterArrangementHandlers (Server& server);
