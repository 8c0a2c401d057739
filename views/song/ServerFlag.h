#pragma once

#include "server/DataTypes.h"
#include "server/ServerFacade.h"

/** A flag of the server read without an undo point, as the song screen reads every layout
    flag afresh at each relayout. */
inline bool ReadServerFlag (int target, int function)
{
    return CallServerDirect (target, function).GetBool();
}

/** Whether the track list is up: the server's track view (no mixer) with no pattern or plug-in
    editor over it. */
inline bool IsTrackListUp()
{
    return ReadServerFlag (DT_SONG, DF_SHOW_TRACKS) && ! ReadServerFlag (DT_PATTERN, DF_SHOW_PATTERN_EDITOR)
           && ! ReadServerFlag (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR);
}
