// The track list on the real server: which headers exist and where, for the first visible row,
// the row height and the room there is; the drags that reorder tracks and scenes, each sent once
// on release; the clip columns; the zoom buttons; and the pictures of the list.

#include "tests/views/song/TrackListFixture.h"

#include "server/DataTypes.h"
#include "server/ServerFacade.h"

TEST_F (TrackListFixture, Probe)
{
    AddTracks ({ midiTrack, midiTrack, audioTrack });
    ShowList (1000, 600);
    std::cout << Get (DT_TRACK, DF_LIST_SIZE).GetInt() << " master " << Get (DT_SONG, DF_SHOW_MASTER_TRACK).GetBool()
              << " sends " << Get (DT_SONG, DF_SHOW_SEND_TRACKS).GetBool() << " h " << Get (DT_TRACK, DF_HEIGHT).GetInt()
              << " wide " << Get (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE).GetBool() << " headers " << list->GetNumHeaders() << "\n";
    for (int i = 0; i < list->GetNumHeaders(); ++i)
        std::cout << list->GetHeader (i)->GetTrackIndex() << " " << list->GetHeader (i)->getBounds().toString() << " "
                  << list->GetHeader (i)->isVisible() << " " << list->GetHeader (i)->GetNameLabel().getText() << "\n";
    std::cout << list->GetViewport().getBounds().toString() << "\n";
    EXPECT_TRUE (Golden (*list, "probe"));
}
