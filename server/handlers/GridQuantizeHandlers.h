#pragma once

class Server;

/** The editing grid, quantizing, swing, the live-control edit mode and the generic on/off
    switch of patterns and processor slots: DF_SNAP_TO_GRID, DF_GRID_SIZE, DF_USE_TRIPLETS,
    DF_ADAPTIVE_GRID, DF_QUANTIZE, DF_QUANTIZE_STRENGTH, DF_QUANTIZE_ON_RECORD,
    DF_SWING_ACTIVE, DF_EDIT_LIVE_CONTROLS and DF_ACTIVE. A quantize of the timeline takes a
    snapshot of its patterns first, so that undo brings them back where they were. */
void RegisterGridQuantizeHandlers (Server& server);
