#pragma once

class Server;

/** Rectangle selection on the timeline, in the note editor and in the automation editors, and
    lines and curves drawn into automation: DF_LASSO_START, DF_LASSO_DRAG, DF_LASSO_END,
    DF_LINE_START, DF_CURVE_START, DF_LINE_DRAG and DF_LINE_END. The gesture's anchor and
    corner live in the song, pattern or curve between the calls; the line functions take a
    snapshot of the curve's points before they draw. */
void RegisterLassoLineHandlers (Server& server);
