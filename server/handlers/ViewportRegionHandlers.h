#pragma once

class Server;

/** The horizontal viewports of the timeline and the pattern editors, their scroll bounds, the
    clip view's visible scenes and the loop regions of songs and patterns (plus the selected
    drum sample's start and end): DF_VIEWPORT_ZOOM, DF_ZOOM_SELECTED_NOTES_VIEWPORT,
    DF_ZOOM_ALL, DF_VIEWPORT_MOVE, DF_VIEWPORT_START, DF_VIEWPORT_END,
    DF_VIEWPORT_LOWER_BOUND, DF_VIEWPORT_UPPER_BOUND, DF_VIEWPORT_FIT, DF_MOVE_REGION,
    DF_MOVE_REGION_LEFT, DF_MOVE_REGION_RIGHT, DF_START_REGION, DF_END_REGION and
    DF_REGION_SIZE. Only the region functions take undo points. */
void RegisterViewportRegionHandlers (Server& server);
