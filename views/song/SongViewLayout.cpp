/*
 * Chooses the header width from server flags and the current style on every call, keeping nothing
 * in between.
 */
#include "views/song/SongViewLayout.h"

#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/TimelineStyle.h"

int GetTrackHeaderWidth()
{
    const auto style = TimelineStyle::Current();
    if (! CallServerDirect (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE).GetBool())
        return style.narrowHeaderWidth;
    if (! CallServerDirect (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool())
        return style.wideHeaderWidth;
    // The comparison is exact: a height one pixel off the default loses the selector's width.
    const bool defaultHeight = CallServerDirect (DT_TRACK, DF_HEIGHT).GetInt() == style.GetTrackHeight (0);
    return style.clipHeaderWidth + (defaultHeight ? style.selectorWidth : 0);
}
