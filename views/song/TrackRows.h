#pragma once

/** The track-list row helpers that the track list and the mini timeline above it share, read
    through the server. Message thread. */

/** Narrow headers, wide headers in the timeline view, or wide headers in the clip view (one
    control wider when the rows have the default height). */
int GetTrackHeaderWidth();

/** The track a row shows: the row itself, except that with send tracks hidden and the master
    shown, a row that would show a send track shows the master (the last track). */
int GetTrackIndexForRow (int row);
