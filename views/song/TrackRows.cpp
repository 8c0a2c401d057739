/*
 * Both helpers read the view flags from the server on each call and keep nothing, so a result
 * holds only until a flag or the track list changes.
 */
#include "views/song/TrackRows.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
bool ReadSongFlag (int function) { return CallServerDirect (DT_SONG, function).GetBool(); }
}

int GetTrackHeaderWidth()
{
    const auto& m = GetDrawingMetrics();
    if (! ReadSongFlag (DF_SHOW_TRACK_HEADER_WIDE))
        return m.narrowTrackHeaderWidth;
    if (! ReadSongFlag (DF_SHOW_CLIP_VIEW))
        return m.wideTrackHeaderWidth;
    const bool defaultHeight = CallServerDirect (DT_TRACK, DF_HEIGHT).GetInt() == m.defaultTrackHeight;
    return m.normalTrackHeaderWidth + (defaultHeight ? m.baseSize : 0);
}

int GetTrackIndexForRow (int row)
{
    if (ReadSongFlag (DF_SHOW_SEND_TRACKS) || ! ReadSongFlag (DF_SHOW_MASTER_TRACK))
        return row;
    const int type = CallServerDirect (DT_TRACK, DF_TYPE, ServerValue::FromInt (row)).GetInt();
    // Bit 128 of the type picks the rows to redirect: with 9 tracks, such a row gives index 8.
    if ((type & 128) == 0)
        return row;
    return CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt() - 1;
}
