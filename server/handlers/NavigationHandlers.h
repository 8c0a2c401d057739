#pragma once

class Server;

/** Stepping through songs, tracks, programs and presets, the browsers' search queries, the
    wait-for-input setting, closing, and small questions about objects: DF_PREVIOUS_ITEM,
    DF_NEXT_ITEM, DF_BUILD_SEARCH_QUERY, DF_WAIT_FOR_INPUT, DF_CLOSE, DF_UID, DF_IS_NAME_GENERATED and DF_ANY_OPEN_SLOTS. None takes an undo point.
    The audio-file and drum-audio-file search texts (empty at start) are kept here. */
void RegisterNavigationHandlers (Server& server);
