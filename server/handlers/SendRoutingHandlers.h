#pragma once

class Server;

/** The mixer's routing: a track's sends to send tracks (pre- or post-fader, an amount each),
    the output target of a track or a signal chain, the audio output channels of a rack, the
    audio input channels of a track and the MIDI channels of tracks and chains. */
void RegisterSendRoutingHandlers (Server& server);
