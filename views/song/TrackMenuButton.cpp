/*
 * A press selects the button's track on the server first, so the track is already selected when a
 * menu opens, and the track menu's choice comes back through modalStateFinished with the same
 * track index.
 */
#include "views/song/TrackMenuButton.h"

#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"
#include "ui/TrackMenus.h"

TrackMenuButton::TrackMenuButton()
{
    auto image = GetSchemeImage ("options_icon.svg");
    if (image.isValid())
    {
        // juce::Image copies share their pixels, so desaturating without createCopy would also
        // grey the icon for other holders of this image.
        image = image.createCopy();
        image.desaturate();
    }
    SetImage (image, 0, 0);
    SetTarget (DT_TRACK, DF_MENU, -1);
}

void TrackMenuButton::SetTrack (int trackIndex)
{
    track = trackIndex;
    SetIndex (trackIndex);
}

void TrackMenuButton::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (track), ServerValue::FromBool (true));
    if (IsRightClick (e))
    {
        ShowContextMenu();
        return;
    }
    juce::PopupMenu menu;
    BuildTrackMenu (menu, track);
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, PopupWindow::placeRight);
}

void TrackMenuButton::modalStateFinished (int result)
{
    BaseGuiControl::modalStateFinished (result);
    OnTrackMenuResult (result, DT_TRACK, track);
}
