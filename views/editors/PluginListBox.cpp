/*
 * Shows one server list of sounds and carries out what the user asks of a row. The row count and
 * contents are asked from the server when needed, so a row number may come to mean another sound.
 * Commands that wait for a menu or a dialog therefore keep the row's file beside its number and
 * compare both before acting. Menu choices arrive in modalStateFinished, dialog answers in
 * DialogFinished and moved rows in itemDropped.
 */
#include "views/editors/PluginListBox.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "plugins/PluginInfo.h"
#include "plugins/SoundData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerHost.h"
#include "ui/ClickTests.h"
#include "ui/CommonDialog.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "views/editors/PluginRowComponent.h"

namespace
{
ServerValue RowArg (int value) { return ServerValue::FromInt (value); }
}

PluginListBox::PluginListBox (PluginRowListener* rowListener)
    : juce::ListBox ("SoundListBox", nullptr), listener (rowListener)
{
    TB_ASSERT_MESSAGE_THREAD;
    processorKind = DT_STREAM_PROCESSOR;
    setRowHeight (2 * GetDrawingMetrics().controlHeight);
    setOutlineThickness (0);
    setModel (this);
    SetOwnerComponent (this);
    SetTarget (DT_PLUGIN, DF_SELECT_ALL, -1);
}

PluginListBox::~PluginListBox()
{
    // A question still open outlives this list (the main window's content owns it): it must
    // not answer here.
    for (auto* dialog : { renameDialog.getComponent(), deleteDialog.getComponent() })
        if (dialog != nullptr)
            dialog->SetDialogListener (nullptr);
    // The rows ask their model while they go: they must go while this model is still whole.
    setModel (nullptr);
}

void PluginListBox::SetDataTypes (int listType, int categoryType)
{
    listDataType = listType;
    categoryDataType = categoryType;
}

juce::String PluginListBox::GetDragKind (int dataType)
{
    switch (dataType)
    {
        case DT_INSTRUMENT_PLUGIN: return "INSTRUMENT_SOUND";
        case DT_AUDIO_EFFECT_PLUGIN: return "AUDIO_EFFECT_SOUND";
        case DT_MIDI_EFFECT_PLUGIN: return "MIDI_EFFECT_SOUND";
        default: return {};
    }
}

int PluginListBox::getNumRows()
{
    // The list box may ask for its rows while there is no server host or before SetDataTypes has
    // run; both count as an empty list.
    if (! (GetServerHost() != nullptr) || listDataType == 0)
        return 0;
    return juce::jmax (0, CallServerDirect (listDataType, DF_LIST_SIZE).GetInt());
}

juce::Component* PluginListBox::refreshComponentForRow (int row, bool selected, juce::Component* existing)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* rowComponent = dynamic_cast<PluginRowComponent*> (existing);
    // JUCE hands over ownership of the existing component, so each path must return it or delete
    // it. Rows past the end are asked for too, and get none.
    if (! (GetServerHost() != nullptr) || row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }
    // The cast gives null for a missing component as well as for one of another class; deleting a
    // null pointer does nothing.
    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new PluginRowComponent (listener, listDataType, row);
    }
    else
    {
        rowComponent->Update (row);
    }
    rowComponent->SetProcessorKind (processorKind);
    rowComponent->SetSelected (selected);
    return rowComponent;
}

void PluginListBox::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (listDataType, DF_FOCUS);
    commandRow = row;
    // Ctrl is the key that starts a drag, see getDragSourceDescription, so a Ctrl click leaves the
    // selection alone.
    if (event.mods.isCtrlDown())
        return;
    if (IsLeftClick (event))
    {
        selectRow (row);
        // selectRow reports a change only if the row was not selected yet; this call also reaches
        // the server when the selected row is clicked again.
        CallServer (listDataType, DF_SELECT, ServerValue::FromInt (row));
        updateContent();
    }
    else if (IsRightClick (event))
    {
        ShowMenu (row);
    }
}

void PluginListBox::UpdateKeepingRow (int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    updateContent();
    if (row >= 0 && row < getNumRows() && getSelectedRow() != row)
    {
        // Keeps selectedRowsChanged quiet while the highlight is put back, so the server does not
        // get a selection that the user never made. The flag returns to its old value at the end
        // of the block.
        const juce::ScopedValueSetter<bool> quiet (restoring, true);
        selectRow (row, true);
    }
}

void PluginListBox::selectedRowsChanged (int lastRowSelected)
{
    // A cleared selection arrives as -1 and is not passed on.
    if (lastRowSelected >= 0 && ! restoring)
        CallServer (listDataType, DF_SELECT, ServerValue::FromInt (lastRowSelected));
}

juce::var PluginListBox::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // An empty description tells JUCE not to start a drag.
    if (! juce::ModifierKeys::currentModifiers.isCtrlDown() || rows.isEmpty())
        return {};
    if (GetSoundItem (listDataType, rows[0]) == nullptr)
        return {};
    // The first line is the kind, the second the file or name; itemDropped relies on this order to
    // find the row again.
    return GetDragKind (listDataType) + "\n" + GetRowFile (rows[0]);
}

// An empty result stands for a row without a sound, and the checks after a menu or dialog refuse
// to act on it.
juce::String PluginListBox::GetRowFile (int row) const
{
    // Held for this call only: a rescan may drop the sound.
    SoundData::Ptr sound (GetSoundItem (listDataType, row));
    if (sound == nullptr)
        return {};
    auto* info = sound->GetPluginInfo();
    if (info != nullptr && info->filename.isNotEmpty())
        return info->filename;
    // A built-in sound has no file: its name names it, so that a drag of it still says which.
    return sound->GetFilename().isNotEmpty() ? sound->GetFilename() : sound->GetName();
}

juce::PopupMenu PluginListBox::BuildMenu (int row) const
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::PopupMenu menu;
    // Plug-ins are the user's installed files: the library renames and deletes only its own
    // sounds, and a row without a sound has nothing to rename.
    const bool ownSound = GetSoundItem (listDataType, row) != nullptr
                          && CallServerDirect (listDataType, DF_TYPE, RowArg (row)).GetInt() != DT_PLUGIN;
    if (ownSound)
        menu.addItem (renameItem, TRANS ("Rename"));

    juce::PopupMenu categories;
    // Category 0 is not offered, so a list of 5 gives items 1 to 4. The cap keeps the item numbers
    // within the range that modalStateFinished reads as categories.
    const int count = juce::jmin (CallServerDirect (categoryDataType, DF_LIST_SIZE).GetInt() - 1, maxCategoryItems);
    for (int c = 1; c <= count; ++c)
        categories.addItem (firstCategoryItem + c, CallServerDirect (categoryDataType, DF_NAME, RowArg (c)).GetString());
    menu.addSubMenu (TRANS ("Add to Category"), categories);

    if (CallServerDirect (listDataType, DF_CAN_EDIT, RowArg (row)).GetBool())
    {
        menu.addSeparator();
        menu.addItem (removeFromCategoryItem, TRANS ("Remove from Category"));
    }
    if (ownSound)
    {
        menu.addSeparator();
        menu.addItem (deleteItem, TRANS ("Delete"));
    }
    if (GetOptions().lesson_editor_mode.load())
    {
        menu.addSeparator();
        menu.addItem (lessonStepFirstItem, TRANS ("Add lesson step for first plugin"));
        menu.addItem (lessonStepAllItem, TRANS ("Add lesson step for entire lugin list"));
    }
    return menu;
}

void PluginListBox::ShowMenu (int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    commandRow = row;
    // Taken before the menu opens, as the state that the later choice is compared with.
    menuFile = GetRowFile (row);
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (BuildMenu (row), this, this, 16);
}

void PluginListBox::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int row = commandRow;
    const bool lessonStep = result == lessonStepFirstItem || result == lessonStepAllItem;
    // The rows may have moved while the menu was open: its items act only on the sound it was
    // opened for.
    if (result == 0 || (! lessonStep && (menuFile.isEmpty() || GetRowFile (row) != menuFile)))
        return;
    if (result > firstCategoryItem && result <= firstCategoryItem + maxCategoryItems)
    {
        // Undoes the numbering of BuildMenu: firstCategoryItem + 3 stands for category 3.
        CallServer (categoryDataType, DF_ADD_TO_LIST, RowArg (result - firstCategoryItem), RowArg (row));
        return;
    }
    switch (result)
    {
        case renameItem: ShowRenameDialog (row); break;
        case deleteItem: ShowDeleteDialog (row); break;
        case removeFromCategoryItem: RemoveFromCategory (row); break;
        case lessonStepFirstItem: CallServer (DT_LESSON_STEP, DF_ADD, RowArg (DT_PLUGIN), RowArg (DF_SELECT)); break;
        case lessonStepAllItem: CallServer (DT_LESSON_STEP, DF_ADD, RowArg (DT_PLUGIN), RowArg (DF_SELECT_ALL)); break;
        default: break;
    }
}

void PluginListBox::ShowRenameDialog (int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The dialog has its own row and file, because a click in the list overwrites commandRow while
    // the question is open.
    dialogRow = row;
    dialogFile = GetRowFile (row);
    auto* dialog = new RenameDialog (CallServerDirect (listDataType, DF_NAME, RowArg (row)).GetString(), TRANS ("Rename"), 0, 0, -1);
    dialog->SetDialogListener (this);
    // DialogFinished tells the two dialogs apart by these pointers, and the destructor uses them
    // to detach from an open one.
    renameDialog = dialog;
    ShowDialog (dialog);
}

void PluginListBox::ShowDeleteDialog (int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    dialogRow = row;
    dialogFile = GetRowFile (row);
    auto* dialog = new ConfirmDeleteDialog (listDataType, row);
    dialog->SetDialogListener (this);
    deleteDialog = dialog;
    ShowDialog (dialog);
}

void PluginListBox::RemoveFromCategory (int row)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (categoryDataType, DF_REMOVE_FROM_LIST, RowArg (row));
    CallServer (DT_INSTRUMENT_PLUGIN_CATEGORY, DF_SAVE);
    Refresh();
}

void PluginListBox::DialogFinished (CommonDialog* dialog, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A scan or a library build may have moved the rows while the question was open: only the
    // sound it was asked about is renamed or deleted.
    const bool stillThere = dialogFile.isNotEmpty() && GetRowFile (dialogRow) == dialogFile;
    if (dialog == renameDialog.getComponent())
    {
        // Forgotten whatever the answer was, so the destructor no longer reaches for a dialog that
        // has finished.
        renameDialog = nullptr;
        if (result > 0 && stillThere)
        {
            // The cast holds because renameDialog is only ever set to the dialog made in
            // ShowRenameDialog. The new name is read from it here, while it still exists.
            CallServer (listDataType, DF_NAME, RowArg (dialogRow),
                        ServerValue::FromString (static_cast<RenameDialog*> (dialog)->GetNewName()));
            Refresh();
            CallServer (DT_PLUGIN_LIST, DF_SAVE);
        }
    }
    else if (dialog == deleteDialog.getComponent())
    {
        deleteDialog = nullptr;
        if (result > 0 && stillThere)
        {
            CallServer (listDataType, DF_REMOVE, RowArg (dialogRow));
            Refresh();
            CallServer (DT_INSTRUMENT_PLUGIN_CATEGORY, DF_SAVE);
        }
    }
}

void PluginListBox::itemDropped (const SourceDetails& details)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto lines = juce::StringArray::fromLines (details.description.toString());
    // Only a row of this list moves; the list box itself is the source of its rows' drags.
    if (lines.size() >= 2 && details.sourceComponent.get() == this)
    {
        const auto shown = CallServerDirect (categoryDataType, DF_SELECT);
        // Rows can be moved only if the server allows editing for the selected category.
        if (CallServerDirect (listDataType, DF_CAN_EDIT, shown).GetBool())
        {
            const auto at = details.localPosition.toInt();
            int target = getRowContainingPosition (at.x, at.y);
            // A drop below the last row means the last row: with 5 rows the target is 4. In an
            // empty list it stays -1 and the test below rejects it.
            if (target < 0)
                target = getNumRows() - 1;
            // The dragged row is looked up by its text, not by a number remembered from the start
            // of the drag, since rows may have moved meanwhile. A negative answer moves nothing.
            const int from = CallServerDirect (listDataType, DF_FIND_INDEX_BY_NAME, ServerValue::FromString (lines[1])).GetInt();
            if (from >= 0 && target >= 0)
            {
                CallServer (listDataType, DF_LIST_INDEX, RowArg (from), RowArg (target));
                // The selection follows the sound to its new place.
                CallServer (listDataType, DF_SELECT, RowArg (target));
                CallServer (DT_INSTRUMENT_PLUGIN_CATEGORY, DF_SAVE);
            }
        }
    }
    Refresh();
}

void PluginListBox::Refresh()
{
    // updateContent makes the list box ask for the row count and the row components again; a
    // repaint alone would keep the old rows.
    updateContent();
    repaint();
}
