#pragma once

class Server;

/** DF_COPY, DF_CUT and DF_PASTE through the copy buffer, and DF_CLEAR_CLIPBOARD. A cut takes
    a snapshot undo point, copies the object a1 names (or the selected one) and removes that
    same object through the removal sequences, so nothing is left aiming at it; a paste builds
    fresh objects from the stored copies, so one copy pastes any number of times. */
void RegisterClipboardHandlers (Server& server);
