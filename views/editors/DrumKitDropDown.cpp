/*
 * Offers the server's drum kits in a drop-down and loads the one picked. Refresh rebuilds the
 * entries from the server and must run before a selection means anything, since an entry's index
 * is also the kit's index in the server list. The context menu adds saving the current kit to the
 * items of the base class.
 */
#include "views/editors/DrumKitDropDown.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/PopupWindow.h"
#include "ui/SaveDialogs.h"

DrumKitDropDown::DrumKitDropDown()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetTransparentBackground();
    SetTarget (DT_DRUM_KIT, DF_STATE_SELECT, -1);
    SetText (TRANS ("Drum Kits"));
    const auto& m = GetDrawingMetrics();
    // Room for a kit's name between the two arrows.
    setSize (m.extraWideControlWidth + 2 * m.controlHeight, m.rowHeight);
    AddListener (this);
}

DrumKitDropDown::~DrumKitDropDown() { RemoveListener (this); }

void DrumKitDropDown::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    setVisible (CallServerDirect (DT_DRUM_SAMPLER, DF_IS_USED).GetBool());
    // Emptied first, or each refresh would append the names again.
    Clear();
    const int count = CallServerDirect (DT_DRUM_KIT, DF_LIST_SIZE).GetInt();
    for (int i = 0; i < count; ++i)
        AddItem (CallServerDirect (DT_DRUM_KIT, DF_NAME, ServerValue::FromInt (i)).GetString());
    const int selected = CallServerDirect (DT_DRUM_KIT, DF_SELECT).GetInt();
    // An index outside the list must not reach the box; the other branch clears the selection
    // instead.
    if (juce::isPositiveAndBelow (selected, count))
        SetSelectedIndex (selected, false);
    else
    {
        // A kit from outside the list (or none yet): the box names what it offers.
        SetSelectedIndex (-1, false);
        SetText (TRANS ("Drum Kits"));
    }
}

void DrumKitDropDown::SelectionChanged()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int index = GetSelectedIndex();
    // The index is -1 while the box shows just its title, and then no kit is requested.
    if (index >= 0)
        CallServer (DT_DRUM_KIT, DF_SELECT, ServerValue::FromInt (index));
}

juce::PopupMenu DrumKitDropDown::BuildMenu()
{
    juce::PopupMenu menu;
    menu.addItem (saveKitItem, TRANS ("Save Drum Kit..."));
    AddContextMenuItems (menu);
    return menu;
}

void DrumKitDropDown::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (BuildMenu(), this, this, FloatingWindow::placeBelow);
}

void DrumKitDropDown::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The base class goes first because BuildMenu also adds its items, whose results it has to
    // handle.
    DropDownListBox::modalStateFinished (result);
    if (result == saveKitItem)
        ShowSaveDialog (".drumkit", TRANS ("Drum Kits"), TRANS ("Save Drum Kit"),
                        juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::DrumKits)), DT_DRUM_KIT, {}, 0, false);
}
