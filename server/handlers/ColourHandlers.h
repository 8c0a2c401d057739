#pragma once

class Server;

/** DF_COLOR (songs, timeline patterns, live controls, clip scenes) and DF_LAST_COLOR, the
    colour the views offer for the next new song or live control. */
void RegisterColourHandlers (Server& server);
