#pragma once

class Server;

/** The song tempo with its steps (plus one, minus one, double, half, tap), the fitting of
    audio patterns to the tempo, and the song's swing strength. Every tempo step is undone as
    the song's DF_BPM. */
void RegisterTempoSwingHandlers (Server& server);
