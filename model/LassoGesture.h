#pragma once

/** A rectangle drag in an editor: where it started (the anchor) and where the pointer is (the
    corner), in beats and rows (track indices on the timeline, pitch rows in the note editor).
    Kept in the song or pattern between the gesture's calls, under the server lock. */
struct LassoGesture
{
    double anchorBeat = 0.0;
    int anchorRow = 0;
    double cornerBeat = 0.0;
    int cornerRow = 0;
};
