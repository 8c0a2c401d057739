#pragma once

class Server;

/** The interface's own functions: the editable short and long help texts of each (data type,
    function) pair, the tooltip, on-screen keyboard and sound-browser switches, the block-CCs
    flag of slots and plug-ins, and the copying of automation between a track's rack and its
    patterns. None takes an undo point. */
void RegisterInterfaceHandlers (Server& server);
