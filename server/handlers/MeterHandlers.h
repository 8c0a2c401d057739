#pragma once

class Server;

/** The level meters: the MIDI input level and the audio input and output levels of the jacks
    of songs, tracks, racks, chains and processor slots, as the last block left them. */
void RegisterMeterHandlers (Server& server);
