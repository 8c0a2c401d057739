#pragma once

/** The width of the song view's track headers: the narrow width unless the headers are shown
    wide; wide in the timeline view the wide width; wide in the clip view the clip view's width,
    plus a selector's width when the selected track has the default height. Message thread. */
int GetTrackHeaderWidth();
