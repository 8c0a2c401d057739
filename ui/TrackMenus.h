#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The two context menus several views share: the track menu (track headers and the track
    menu button) and the sound category menu (the plug-in browser's category buttons and grid).
    Each is built from the server's answers when it opens; its result is carried out by a free
    function that asks the server again, so a menu built before a change still acts on the state
    as it is. Message thread. */

// Menu item ids (the program's menu vocabulary: an id means the same action in every menu).
enum TrackMenuItem : int
{
    trackMenuRename = 1774,
    trackMenuNew = 1775,
    trackMenuDelete = 1777,
    trackMenuCut = 1779,
    trackMenuCopy = 1780,
    trackMenuPaste = 1781,
    trackMenuFreeze = 1787,
    trackMenuPreSend = 1789,
    trackMenuPostSend = 1790,
    trackMenuMonitorInput = 1791,
    trackMenuForceMono = 1792,
    trackMenuExportTrack = 1795,
    trackMenuChangeInstrument = 1799,
    trackMenuClearMute = 1813,
    trackMenuClearSolo = 1814,
    trackMenuInputOutput = 1838,
    trackMenuFirstIcon = 20000,
    trackMenuLastIcon = 20050
};

/** The track menu of the row (below 0: the selected track) in the shared popup window at the
    mouse; its result goes to OnTrackMenuResult with DT_TRACK and the row. */
void ShowTrackMenu (int row);
/** Fills the menu for the track row (below 0: the selected track). A row without a track leaves
    it empty. */
void BuildTrackMenu (juce::PopupMenu& menu, int row);
/** Carries out a track menu item for the data type and row; unknown ids do nothing. */
void OnTrackMenuResult (int id, int dataType, int row);

/** The category menu of the data type's row (-1: the background of a category list) in the
    shared popup window at the mouse; its result goes to OnCategoryMenuResult. */
void ShowCategoryMenu (int dataType, int row);
/** Carries out a category menu item; unknown ids do nothing. */
void OnCategoryMenuResult (int id, int dataType, int row);
