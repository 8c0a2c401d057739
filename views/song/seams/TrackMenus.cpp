#include "views/song/seams/TrackMenus.h"

#include "platform/Threading.h"

void BuildTrackMenu (juce::PopupMenu& menu, int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::ignoreUnused (row);
    // One item, so that the button's menu opens and its result comes back.
    menu.addItem (1774, TRANS ("Rename"));
}

void OnTrackMenuResult (int id, int dataType, int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::ignoreUnused (id, dataType, row);
}
