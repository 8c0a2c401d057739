#pragma once

class Server;

/** The drum sound menu's queries and actions that no other family serves: DF_CAN_EDIT (whether
    the addressed drum sound exists to be renamed or moved) and DF_DUPLICATE on a drum sound (a
    copy with its chain after it, and a copy of its note row at the next pitch in the selected
    pattern, the higher rows moving up; one undo point). */
void RegisterDrumSoundHandlers (Server& server);
