#pragma once

class Server;

/** The edit tools of the timeline and the pattern editors, the clip drawing options, the song's
    main view and the new-user and first-run modes: DF_INPUT_TOOL with DF_SELECT_MODE ..
    DF_GLUE_MODE (one handler, told the id), DF_DRAW_MODE, DF_INTERFACE_VIEW, DF_NEW_USER_MODE
    and DF_FIRST_RUN_MODE. None takes an undo point. */
void RegisterEditModeHandlers (Server& server);
