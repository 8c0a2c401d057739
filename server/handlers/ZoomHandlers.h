#pragma once

class Server;

/** Zooming the timeline, the track heights and the pattern editors, and the step sequencer's
    visible range: DF_ZOOM_IN, DF_ZOOM_OUT, DF_ZOOM, DF_ZOOM_IN_PIANO_ROLL,
    DF_ZOOM_OUT_PIANO_ROLL, DF_STEP_SEQUENCER_VIEWPORT_START and DF_STEP_SEQUENCER_VIEWPORT_END.
    None takes an undo point. */
void RegisterZoomHandlers (Server& server);
