#pragma once

class Server;

/** The live-control editor's settings: oscillator type, time, offset and sync, invert and
    sensitivity (given to every selected control), the MIDI channel and data bytes of one
    control, the linked flag of a control or drum pad, the recording calibration's threshold
    (DF_SENSITIVITY) and DF_FIND_INDEX_BY_LATCH. */
void RegisterLiveControlSettingHandlers (Server& server);
