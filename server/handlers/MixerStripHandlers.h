#pragma once

class Server;

/** The channel-strip settings: mute, solo and the solo queries, volume, input gain, wet/dry
    mix, bypass, the curved pan and the low and high cut, on every object kind that has them.
    Gains cross as fader positions; a NaN value sets nothing. */
void RegisterMixerStripHandlers (Server& server);
