#pragma once

class Server;

/** Places and sizes things: patterns on the timeline and across tracks, notes in a pattern,
    automation points, live controls and their surface, the pattern editor's pixel size; the
    edges with grid snap, pattern fades, default sizes, the track height, the device's buffer
    sizes and the grid nudges of the selected notes. Non-finite beats change nothing. */
void RegisterPositionHandlers (Server& server);
