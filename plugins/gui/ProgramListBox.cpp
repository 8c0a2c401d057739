/*
 * Mirrors the server's list of plug-in programs in a drop-down box and sends picks and preset
 * edits back to it. Changes to the list, whether from the box's own menu or from a notification,
 * start a timer whose expiry rebuilds all items; a change of selection is applied at once. Program
 * calls go to the type from GetServerTarget, so the same code handles plug-in programs and drum
 * sound plug-in programs.
 */
#include "plugins/gui/ProgramListBox.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"

ProgramListBox::ProgramListBox (const juce::String& name) : DropDownListBox (name, true, true)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The box listens to itself, so a pick arrives in DropDownSelectionChanged; the destructor
    // takes this back.
    AddListener (this);
    SetServerTarget (DT_PLUGIN_PROGRAM);
    SetTarget (DT_STREAM_PROCESSOR, DF_PROGRAM_LIST_WINDOW, -1);
    clickAndHoldWatcher = std::make_unique<ClickAndHoldWatcher> (this, this);
    const auto& m = GetDrawingMetrics();
    setSize (m.standardControlWidth + 50, m.commonControlHeight);
}

ProgramListBox::~ProgramListBox()
{
    TB_ASSERT_MESSAGE_THREAD;
    // An open "Add A Preset" dialog outlives the box: its Ok must not reach a deleted listener.
    if (auto* dialog = pendingAddDialog.getComponent())
        dialog->SetDialogListener (nullptr);
    stopTimer (rebuildTimer);
    RemoveListener (this);
    // The box must let go of its pointer to the watcher before the watcher is deleted.
    removeMouseListener (clickAndHoldWatcher.get());
    clickAndHoldWatcher.reset();
}

void ProgramListBox::RefreshSoon()
{
    // Starting the timer again restarts its delay, so a burst of changes leads to one rebuild.
    startTimer (rebuildTimer, rebuildDelayMs);
}

void ProgramListBox::handleMessage (const juce::Message& message)
{
    const auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr || custom->id != showListAtItemMessage)
    {
        DropDownListBox::handleMessage (message);
        return;
    }
    // The message is handled some time after it was posted, and the list may have become shorter
    // since; a row that is gone is dropped.
    if (! juce::isPositiveAndBelow (custom->value, GetNumItems()))
        return;
    ShowList (custom->value);
    SetSelectedIndex (GetListWindow().GetList().GetCurrentRow(), true);
}

void ProgramListBox::timerCallback (int timerId)
{
    DropDownListBox::timerCallback (timerId);
    if (timerId != rebuildTimer)
        return;
    Rebuild();
    // Timers repeat until stopped; this makes the rebuild happen once per request.
    stopTimer (rebuildTimer);
}

void ProgramListBox::Rebuild()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int type = GetServerTarget();
    Clear();
    const int count = CallServerDirect (type, DF_LIST_SIZE).GetInt();
    for (int i = 0; i < count; ++i)
    {
        const auto name = CallServerDirect (type, DF_NAME, ServerValue::FromInt (i)).GetString();
        // An unnamed program shows its position counted from one: index 0 reads "1".
        AddItem (name.isEmpty() ? juce::String (i + 1) : name);
    }
    if (count > 0)
    {
        // A negative index means that no program is selected: the items stay, but the box shows no
        // text.
        const int selected = CallServerDirect (type, DF_SELECT).GetInt();
        if (selected < 0)
            SetText ({});
        else
            SetSelectedIndex (selected, false);
    }
    repaint();
}

// The widest item, but at least the standard width, plus the insets and both arrows. With a widest
// text of 180, item inset 10, standard width 150, content inset 4 and arrows of 20 each, the
// result is 190 + 8 + 40 = 238.
int ProgramListBox::GetMenuWidth() const
{
    const auto& m = GetDrawingMetrics();
    const auto font = GetSchemeFont (2);
    int textWidth = 0;
    for (int i = 0; i < GetNumItems(); ++i)
        textWidth = juce::jmax (textWidth, font.getStringWidth (GetItemText (i)) + m.itemInset);
    const int arrows = GetShowArrows() ? 2 * m.narrowControlWidth : 0;
    return juce::jmax (m.standardControlWidth, textWidth) + 2 * m.contentInset + arrows;
}

void ProgramListBox::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A hidden box skips the notification altogether, including the base class's handling and the
    // server calls below.
    if (! isShowing())
        return;
    DropDownListBox::ServerValueChanged (n);
    const int type = GetServerTarget(), f = n.function;
    if (n.target == DT_PLUGIN_PROGRAM || n.target == DT_DRUM_SOUND_PLUGIN_PROGRAM)
    {
        // These change the number or order of the programs, so the items must be read again; a
        // selection just moves the index.
        if (f == DF_ADD || f == DF_REMOVE || f == DF_CUT || f == DF_PASTE)
            RefreshSoon();
        else if (f == DF_SELECT)
            SetSelectedIndex (CallServerDirect (type, DF_SELECT).GetInt(), false);
    }
    else if (n.target == DT_STREAM_PROCESSOR && f == DF_ADD)
        RefreshSoon();
}

void ProgramListBox::DropDownSelectionChanged (DropDownListBox* box)
{
    // Sends the pick to the server as an index, which matches the program's index because Rebuild
    // adds the items in server order.
    if (box == this)
        CallServer (GetServerTarget(), DF_SELECT, ServerValue::FromInt (GetSelectedIndex()));
}

void ProgramListBox::ShowPresetMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! menuEnabled)
        return;
    const int type = GetServerTarget();
    // The question below goes to the processor that the programs belong to, not to the programs:
    // DT_PLUGIN_PROGRAM asks DT_STREAM_PROCESSOR. Any other target gives 0.
    const int processorKind = type == DT_PLUGIN_PROGRAM ? DT_STREAM_PROCESSOR
                              : type == DT_DRUM_SOUND_PLUGIN_PROGRAM ? DT_DRUM_SOUND_STREAM_PROCESSOR : 0;
    if (CallServerDirect (processorKind, DF_INTERNAL_PLUGIN_TYPE).GetInt() == -1)
        return;
    juce::PopupMenu menu;
    menu.addItem (addPresetItem, TRANS ("Add Preset"));
    menu.addItem (removePresetItem, TRANS ("Remove Preset"));
    menu.addItem (renamePresetItem, TRANS ("Rename Preset"));
    // The chosen item's id comes back in modalStateFinished.
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, FloatingWindow::placeBelow);
}

void ProgramListBox::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int type = GetServerTarget();
    if (result == removePresetItem)
    {
        CallServer (type, DF_REMOVE);
        RefreshSoon();
    }
    else if (result == addPresetItem)
    {
        // Type and function are 0 because this dialog has no server value to rename; the new name
        // is collected in DialogFinished. The rename dialog below gets its target directly and
        // needs no listener.
        auto* dialog = new RenameDialog ("Preset", TRANS ("Add A Preset"), 0, 0, -1);
        dialog->SetDialogListener (this);
        pendingAddDialog = dialog;
        ShowDialog (dialog);
        RefreshSoon();
    }
    else if (result == renamePresetItem)
    {
        const auto name = CallServerDirect (type, DF_NAME).GetString();
        ShowDialog (new RenameDialog (name, TRANS ("Rename Preset"), type, DF_NAME, -1));
        RefreshSoon();
    }
    else if (result >= firstProgramItem && result <= lastProgramItem)
    {
        // Program items are numbered from firstProgramItem, so firstProgramItem + 3 selects
        // program 3.
        CallServer (type, DF_SELECT, ServerValue::FromInt (result - firstProgramItem));
        SetText (CallServerDirect (type, DF_NAME).GetString());
    }
    else
        DropDownListBox::modalStateFinished (result);
}

void ProgramListBox::DialogFinished (CommonDialog* dialog, int result)
{
    // Just the pending add dialog counts; the result of any other is ignored.
    if (dialog == nullptr || dialog != pendingAddDialog.getComponent())
        return;
    pendingAddDialog = nullptr;
    // A result of 0 or less adds nothing. After an add, the list is rebuilt when UpdateGui
    // receives DF_ADD.
    if (result > 0)
        if (auto* named = dynamic_cast<NameEntryDialog*> (dialog))
            CallServer (GetServerTarget(), DF_ADD, {}, ServerValue::FromString (named->GetNewName()));
}
