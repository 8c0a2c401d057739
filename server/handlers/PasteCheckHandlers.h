#pragma once

class Server;

/** DF_CAN_PASTE and DF_CAN_EDIT answer the views' Paste and Edit menu items; DF_DUPLICATE
    copies objects in place after a snapshot undo point; the DF_DRAGGING_ functions copy, cut and
    paste through the drag buffer while the user drags patterns, clips or scenes. A drag cut
    takes the snapshot, and the drag paste that completes it adds no second one, so one undo
    gives back the song from before the drag. */
void RegisterPasteCheckHandlers (Server& server);
