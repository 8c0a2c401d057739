/*
 * Shows the server's objects of one data type as rows and turns presses, drags, menus and dialogs
 * into server calls. The row count, names, levels and selection are asked from the server, with
 * the row number as the object's index, so code that changes the number of rows calls
 * updateContent() afterwards. refreshComponentForRow() makes or reuses the row components, and
 * Update() refills them. Menus and dialogs answer later, through modalStateFinished() and
 * DialogFinished(), and both act on the row remembered in actionRow.
 */
#include "ui/ListBoxControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ListRowKinds.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"

namespace
{
constexpr int meterWidth = 7, meterHeight = 16, meterY = 27;

ServerValue Int (int value) { return ServerValue::FromInt (value); }
}

// Gathers the skin's current metrics and colours at each call, so callers that ask while painting
// or laying out do not hold old values.
ListRowStyle GetListRowStyle()
{
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    ListRowStyle style;
    style.rowText = r.text;
    style.secondaryText = r.lightGrey;
    style.selectedOutline = r.highlight;
    style.outline = r.outline;
    style.categoryOutline = r.menuOutline;
    style.activeItem = r.accent;
    style.defaultRow = r.text;
    style.emptySlot = r.buttonOff;
    style.connector = r.lightGrey;
    // A list cannot work with rows of height 0, so the height is at least 1.
    style.rowHeight = juce::jmax (1, m.listBoxRowHeight);
    style.edgeMargin = m.border;
    style.itemGap = m.smallGap;
    style.addButtonSize = m.controlHeight;
    style.dragThreshold = m.dragThreshold;
    style.knobSize = m.smallKnobSize;
    style.chainKnobPosition = m.processorItemWidth;
    style.listTextHeight = m.listFontHeight;
    return style;
}

//==================================================================================================
ListItemControl::ListItemControl (ListBoxControl* list, int type) : ownerList (list), listDataType (type)
{
    SetOwnerComponent (this);
    const auto style = GetListRowStyle();
    rowColour = style.defaultRow;
    emptySlotColour = style.emptySlot;

    label.setFont (juce::Font (GetDefaultFontName(), style.listTextHeight, juce::Font::plain));
    label.setInterceptsMouseClicks (false, false);
    // Needs rowColour, so it comes after the style has been read.
    ApplyLabelColour();
    // Added hidden: ShowAsUsed() decides whether the label is seen, and ApplyLayout() does so for
    // the meters. None of these children takes the mouse, so presses land on the row itself.
    addChildComponent (label);

    inputMeter.SetStereo (false);
    outputMeter.SetStereo (true);
    midiMeter.SetStereo (false);
    midiMeter.SetPlain (true);
    for (auto* meter : { &midiMeter, &inputMeter, &outputMeter })
    {
        meter->setInterceptsMouseClicks (false, false);
        addChildComponent (meter);
    }
}

ListItemControl::~ListItemControl() = default;

ServerValue ListItemControl::Direct (int function, int forRow) const
{
    return CallServerDirect (listDataType, function, Int (forRow));
}

// Refills the row from the server. It runs again and again, so the text, selection and used
// setters it calls do nothing when their value has not changed.
void ListItemControl::Update (int forRow)
{
    for (auto* meter : { &midiMeter, &inputMeter, &outputMeter })
        meter->UpdateColours();

    const bool isUsed = Direct (DF_IS_SLOT_USED, forRow).GetBool();
    SetUsed (isUsed);
    if (isUsed)
    {
        SetText (Direct (DF_NAME, forRow).GetString());
        const double midi = Direct (DF_MIDI_INPUT_VU, forRow).GetDouble();
        if (showMidiMeter)
            midiMeter.SetLevelDirect (midi);
        for (int channel = 0; channel < 2; ++channel)
        {
            inputMeter.SetLevel (CallServerDirect (listDataType, DF_AUDIO_INPUT_VU, Int (forRow), Int (channel)).GetDouble(), channel);
            outputMeter.SetLevel (CallServerDirect (listDataType, DF_AUDIO_OUTPUT_VU, Int (forRow), Int (channel)).GetDouble(), channel);
        }
    }
    else
        SetText ({});

    // Asked without a row, DF_SELECT returns the selected index, and the server's answer decides
    // the highlight.
    SetSelected (forRow == CallServerDirect (listDataType, DF_SELECT).GetInt());
}

// Sent without notification, so a refresh is not taken for an edit of the label.
void ListItemControl::SetText (const juce::String& text)
{
    if (label.getText() != text)
        label.setText (text, juce::dontSendNotification);
}

void ListItemControl::SetSelected (bool isSelected)
{
    if (selected != isSelected)
    {
        selected = isSelected;
        repaint();
    }
}

void ListItemControl::SetUsed (bool isUsed)
{
    if (used == isUsed)
        return;
    // Set before the colour is applied, since ApplyLabelColour() chooses by this flag.
    used = isUsed;
    ApplyLabelColour();
    repaint();
}

void ListItemControl::SetRowColour (juce::Colour colour)
{
    rowColour = colour;
    ApplyLabelColour();
}

// The dimmed colour is made opaque before its alpha is multiplied by 0.35, so unused rows are
// equally faint whatever alpha the skin's colour carries.
void ListItemControl::ApplyLabelColour()
{
    // A used row's name is in its kind's colour; an unused one's is dimmed.
    const auto colour = used ? rowColour : GetListRowStyle().secondaryText.withAlpha (1.0f).withMultipliedAlpha (0.35f);
    if (label.findColour (juce::Label::textColourId) != colour)
        label.setColour (juce::Label::textColourId, colour);
}

void ListItemControl::SetRow (int newRow) { row = newRow; }
void ListItemControl::SetLive (bool isLive) { live = isLive; }

// Chooses the layout, the row's panel and whether the label is seen; SetUsed() governs the name's
// colour. The flag has to be set before ApplyLayout(), which reads it.
void ListItemControl::ShowAsUsed (bool isUsed)
{
    if (shownAsUsed == isUsed)
        return;
    shownAsUsed = isUsed;
    ApplyLayout();
    label.setVisible (isUsed);
}

// Only darkens the row in paintOverChildren(); the component stays enabled and keeps taking
// presses.
void ListItemControl::SetEnabledLook (bool enabled)
{
    if (enabledLook != enabled)
    {
        enabledLook = enabled;
        repaint();
    }
}

void ListItemControl::ApplyLayout()
{
    layoutWidth = GetLayoutWidth();
    layoutHeight = getHeight();
    // With a margin of 16, q is 4: the MIDI meter covers x 9 to 16 and the input meter 16 to 23,
    // side by side.
    const int q = GetDrawingMetrics().margin / 4;
    midiMeter.setBounds (q + 5, meterY, meterWidth, meterHeight);
    inputMeter.setBounds (q + 12, meterY, meterWidth, meterHeight);
    outputMeter.setBounds (layoutWidth - 12, meterY, meterWidth, meterHeight);
    // Both layouts share the label's bounds; a row shown as used before its first layout
    // still gets them. The full layout starts the name after the meters on the left, which
    // would otherwise cover its first letters.
    label.setBounds (q + 4, 0, getWidth() - (q + 4), getHeight());
    // The compact layout: a centred name and no meters. alwaysCompact forces it on used rows too.
    if (! shownAsUsed || alwaysCompact)
    {
        label.setJustificationType (juce::Justification::centred);
        for (auto* meter : { &midiMeter, &inputMeter, &outputMeter })
            meter->setVisible (false);
    }
    else
    {
        label.setJustificationType (juce::Justification::centredLeft);
        // The name starts after the rightmost left-hand meter in use. With q at 4 that is 23 + 6 =
        // 29 behind the input meter, 16 + 6 = 22 behind the MIDI meter alone, and 8 with neither.
        const int metersEnd = showInputMeter ? inputMeter.getRight() : showMidiMeter ? midiMeter.getRight() : 0;
        if (metersEnd > 0)
            label.setBounds (label.getBounds().withLeft (metersEnd + q + 2));
        midiMeter.setVisible (showMidiMeter);
        inputMeter.setVisible (showInputMeter);
        outputMeter.setVisible (showOutputMeter);
    }
}

void ListItemControl::resized()
{
    ApplyLayout();
}

void ListItemControl::paint (juce::Graphics& g)
{
    // A row not shown as used has no panel or outline.
    if (! shownAsUsed)
        return;
    const auto style = GetListRowStyle();
    DrawPanelInRect (g, getLocalBounds(), selected ? juce::Colours::white.withMultipliedAlpha (0.05f) : juce::Colours::transparentBlack,
                     selected ? style.selectedOutline : style.outline);
}

// Painted after the children, so the shade also covers the name and the meters, which paint()
// could not reach.
void ListItemControl::paintOverChildren (juce::Graphics& g)
{
    if (used && ! enabledLook)
        g.fillAll (juce::Colours::black.withAlpha (0.5f));
}

// This component covers the list box's own row, which would otherwise not see the press. Passing
// it on, in the parent's coordinates, is what lets the list box select and call
// listBoxItemClicked().
void ListItemControl::mouseDown (const juce::MouseEvent& event)
{
    if (auto* parent = getParentComponent())
        parent->mouseDown (event.getEventRelativeTo (parent));
}

void ListItemControl::mouseUp (const juce::MouseEvent& event)
{
    if (auto* parent = getParentComponent())
        parent->mouseUp (event.getEventRelativeTo (parent));
}

void ListItemControl::mouseDrag (const juce::MouseEvent& event)
{
    // Only a left drag that began on this row counts, and live mode blocks it.
    if (event.eventComponent != this || ! event.mods.isLeftButtonDown() || live)
        return;
    // A movement of exactly the threshold is still a click; one pixel more starts the drag.
    if (event.getDistanceFromDragStart() <= GetListRowStyle().dragThreshold)
        return;
    // The list box needs a drag container above it to start a drag, so without one the movement is
    // dropped.
    if (juce::DragAndDropContainer::findParentDragContainerFor (this) == nullptr)
        return;
    if (auto* parent = getParentComponent())
        parent->mouseDrag (event.getEventRelativeTo (parent));
}

//==================================================================================================
ListBoxControl::ListBoxControl() : juce::ListBox ("InfoListBox")
{
    // The list is its own model, so the destructor has to detach it again.
    setModel (this);
    setRowHeight (GetListRowStyle().rowHeight);
    setOutlineThickness (0);
    // The rows draw themselves over the owner view's panel.
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setOpaque (false);
    startTimer (refreshPeriodMs);
}

ListBoxControl::~ListBoxControl()
{
    // A dialog still open must not tell a list that has gone.
    for (auto* dialog : { renameDialog.getComponent(), deleteDialog.getComponent() })
        if (dialog != nullptr)
            dialog->SetDialogListener (nullptr);
    stopTimer();
    // The ListBox base is destroyed after this class, and must not be left with a model whose
    // overrides are already gone.
    setModel (nullptr);
}

// Adds the list's data type and a row to a server call. In this class Call() carries the changes,
// while Direct() carries the questions.
ServerValue ListBoxControl::Call (int function, int row)
{
    return CallServer (dataType, function, Int (row));
}

ServerValue ListBoxControl::Direct (int function, int row)
{
    return CallServerDirect (dataType, function, Int (row));
}

int ListBoxControl::getNumRows()
{
    // A negative answer counts as an empty list.
    return juce::jmax (0, CallServerDirect (dataType, DF_LIST_SIZE).GetInt());
}

// Does nothing while hidden, which spares the server calls. Rows scrolled out of view have no
// component and are skipped.
void ListBoxControl::RefreshRows()
{
    if (! isShowing())
        return;
    for (int row = 0; row < getNumRows(); ++row)
        if (auto* item = dynamic_cast<ListItemControl*> (getComponentForRowNumber (row)))
        {
            // Set before Update(), which asks the server about this data type.
            item->SetListDataType (dataType);
            item->Update (row);
        }
}

// Picks the row class for the data type. The caller owns the result; a null result means the list
// box gets no custom component for its rows.
ListItemControl* ListBoxControl::MakeRow()
{
    switch (dataType)
    {
        case DT_SONG:                        return new SongListItemControl (this, dataType);
        case DT_RACK:                        return new RackListItemControl (this, dataType);
        case DT_SIGNAL_CHAIN:                return nullptr;
        case DT_STREAM_PROCESSOR:            return new StreamProcessorListItemControl (this, dataType);
        case DT_INSTRUMENT_PLUGIN_CATEGORY:
        case DT_AUDIO_EFFECT_PLUGIN_CATEGORY:
        case DT_MIDI_EFFECT_PLUGIN_CATEGORY: return new SoundCategoryItemControl (this, dataType);
        case DT_SHARED_PLUGIN:               return new SharedStreamProcessorListItemControl (this, dataType);
        default:                             return new ListItemControl (this, dataType);
    }
}

// The list box hands over the old component, to be reused or deleted, and takes ownership of what
// is returned. A reused one may have stood for another row, so its number, type and contents are
// all set again.
juce::Component* ListBoxControl::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    auto* item = dynamic_cast<ListItemControl*> (existing);
    if (item != nullptr)
        item->SetSelected (isSelected);
    else
    {
        // Reached with null or with a component that is not a ListItemControl; deleting null does
        // nothing.
        delete existing;
        item = MakeRow();
        if (item == nullptr)
            return nullptr;
        // Presses on the row also reach the list's own press handling.
        item->addMouseListener (this, true);
    }
    item->SetRow (row);
    item->SetListDataType (dataType);
    // Sets the selection again from the server, which overrides the isSelected passed in.
    item->Update (row);
    // The list keeps this copy too: presses, menus and drags test it without asking the server.
    liveMode = CallServerDirect (DT_GLOBAL, DF_LIVE_MODE).GetBool();
    item->SetLive (liveMode);
    return item;
}

// Receives presses on the list and, as a mouse listener, those on its rows, so the position is
// first converted to the list's own coordinates.
void ListBoxControl::mouseDown (const juce::MouseEvent& event)
{
    if (dataType != DT_TRACK && dataType != DT_SIGNAL_CHAIN)
        CallServer (dataType, DF_FOCUS);
    if (liveMode || ! event.mods.isAnyMouseButtonDown() || ! clicksEnabled || event.mods.isCtrlDown())
        return;

    const auto at = event.getEventRelativeTo (this).getPosition();
    const int row = getRowContainingPosition (at.x, at.y);
    if (row >= 0)
    {
        auto* item = dynamic_cast<ListItemControl*> (getComponentForRowNumber (row));
        // An unused row is not selected here; listBoxItemClicked() decides what a click on it
        // does.
        if (item == nullptr || item->IsUsed())
        {
            selectRow (row);
            // selectRow() reports only a changed selection. If the row was already highlighted
            // here but the server has another one selected, this call brings the server into line.
            if (! Direct (DF_IS_SELECTED, row).GetBool())
                Call (DF_SELECT, row);
            updateContent();
        }
        // A press on a row ends here, as its menu comes from listBoxItemClicked(). What follows is
        // for a right click where there is no row.
        return;
    }

    if (! CallServerDirect (dataType, DF_DOES_PARENT_EXIST).GetBool() || ! IsRightClick (event))
        return;
    juce::PopupMenu menu;
    // No row is meant, so a paste chosen from this menu goes to the server with index -1.
    actionRow = -1;
    if (emptySlotMenu)
    {
        AddItemMenuItems (-1, menu);
        if (CallServerDirect (dataType, DF_CAN_PASTE).GetBool())
        {
            menu.addSeparator();
            menu.addItem (pasteItem, TRANS ("Paste"));
        }
    }
    // With emptySlotMenu off nothing has been added, and no empty popup is opened.
    if (menu.getNumItems() > 0)
        if (auto* popup = PopupWindow::GetShared())
            popup->ShowMenu (menu, this, this, 16);
}

void ListBoxControl::AddItemMenuItems (int row, juce::PopupMenu& menu)
{
    Direct (DF_CAN_EDIT, row);
    const bool used = Direct (DF_IS_SLOT_USED, row).GetBool();
    // Offered for an unused slot and for row -1, the space without a row.
    if (! (used && row >= 0))
        menu.addItem (soundBrowserItem, TRANS ("Sound Browser..."));
}

void ListBoxControl::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    CallServer (dataType, DF_FOCUS);
    const bool used = Direct (DF_IS_SLOT_USED, row).GetBool();
    // A used row is selected by a click. Rows of these two data types are selected even when
    // unused.
    if (used || dataType == DT_SIGNAL_CHAIN || dataType == DT_STREAM_PROCESSOR)
    {
        selectRow (row);
        Call (DF_SELECT, row);
        updateContent();
    }
    // A used row opens its menu on a right click only, an unused one on any click. Live mode,
    // disabled clicks and Ctrl suppress both.
    if (! liveMode && clicksEnabled && ! event.mods.isCtrlDown() && (IsRightClick (event) || ! used))
    {
        // Stored before the menu opens, because its result arrives in modalStateFinished() after
        // this method has returned.
        actionRow = row;
        const bool parent = CallServerDirect (dataType, DF_DOES_PARENT_EXIST).GetBool();
        juce::ignoreUnused (Direct (DF_CAN_EDIT, row));
        if (! used && parent && emptySlotMenu)
            ShowEmptySlotMenu();
        else
            ShowItemMenu (row);
    }
    // Tested outside the menu conditions, so a double click also works in live mode.
    if (IsDoubleClick (event, lastClick) && ! doubleClickDisabled)
        ItemDoubleClicked (row);
}

void ListBoxControl::ItemDoubleClicked (int row)
{
    if (doubleClickListener != nullptr)
        doubleClickListener->ListItemDoubleClicked (*this, row);
}

void ListBoxControl::modalStateFinished (int result)
{
    if (result == soundBrowserItem)
        LoadSoundIntoSlot (-1, {}, 0, false);
    else if (result == pasteItem)
    {
        // actionRow is the row the menu was opened for, or -1 when it was opened below the rows.
        Call (DF_PASTE, actionRow);
        updateContent();
    }
    else if (result == importItem)
        ImportHook (actionRow, importCode);
    // Called for every result, including those handled above, so a subclass can add items of its
    // own.
    MenuResultHook (actionRow, result);
}

bool ListBoxControl::LoadSoundIntoSlot (int row, const ServerValue& sound, int loadIndex, bool)
{
    // An index of 0 sends nothing and reports failure; otherwise the server's answer is returned.
    if (loadIndex == 0)
        return false;
    return CallServer (dataType, DF_LOAD, Int (row), sound, Int (loadIndex)).GetBool();
}

void ListBoxControl::selectedRowsChanged (int lastRowSelected)
{
    const int count = getNumRows();
    // Drops rows past the end, and a lost selection while rows remain. With 3 rows, -1 and 3 are
    // ignored; with none, -1 is passed on so that the server's selection is cleared too.
    if (lastRowSelected >= count || (lastRowSelected < 0 && count > 0))
        return;
    Call (DF_SELECT, lastRowSelected);
}

bool ListBoxControl::keyPressed (const juce::KeyPress& key)
{
    // The framework's navigation is off: only Return is taken.
    if (! key.isKeyCode (juce::KeyPress::returnKey))
        return false;
    if (isRowSelected (getLastRowSelected()))
        returnKeyPressed (getLastRowSelected());
    // Return counts as handled even with no row selected, so it does not travel on to the parents;
    // other keys do.
    return true;
}

juce::var ListBoxControl::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // An empty description tells the list box not to start a drag.
    if (dragDisabled || liveMode || rows.isEmpty())
        return {};
    const int first = rows[0];
    auto* item = dynamic_cast<ListItemControl*> (getComponentForRowNumber (first));
    if (item == nullptr || ! item->IsUsed())
        return {};
    // The tag on the first line and the row on the second, as itemDropped() reads them. Only the
    // first selected row is carried, and the tag must not contain a line break.
    return dragTag + "\n" + juce::String (first);
}

void ListBoxControl::itemDropped (const SourceDetails& details)
{
    const auto lines = juce::StringArray::fromLines (details.description.toString());
    // Not in the two-line form that getDragSourceDescription() writes.
    if (lines.size() < 2)
        return;
    if (details.sourceComponent.get() != this)
    {
        ForeignItemDropped (details);
        return;
    }
    const int from = lines[1].getIntValue();
    int to = getRowContainingPosition (details.localPosition.x, details.localPosition.y);
    if (! juce::isPositiveAndBelow (details.localPosition.x, getWidth()))
        to = -1;
    // A drop that hits no row has target -1 and is accepted only with dropPastEnd. The server is
    // given the -1 as it is.
    if (to >= 0 || dropPastEnd)
    {
        if (CallServer (dataType, DF_LIST_INDEX, Int (from), Int (to)).GetBool())
        {
            // After a drop past the end the moved object is taken to be the last row: in a list of
            // 5, row 4 is selected.
            if (to < 0)
                to = getNumRows() - 1;
            Call (DF_SELECT, to);
        }
    }
    updateContent();
    repaint();
}

void ListBoxControl::RenameItem (int row)
{
    actionRow = row;
    auto* dialog = new RenameDialog (Direct (DF_NAME, row).GetString(), "Rename", 0, 0, -1);
    dialog->SetDialogListener (this);
    // Remembered before the dialog is shown, since DialogFinished() recognises a dialog by
    // comparing it with this pointer. The row waits in actionRow, which menus and the delete
    // question share.
    renameDialog = dialog;
    ShowDialog (dialog);
}

// Only asks. The removal happens in DialogFinished(), once the question has been accepted.
void ListBoxControl::DeleteItem (int row)
{
    actionRow = row;
    auto* dialog = new ConfirmDeleteDialog (dataType, row);
    dialog->SetDialogListener (this);
    deleteDialog = dialog;
    ShowDialog (dialog);
}

void ListBoxControl::DialogFinished (CommonDialog* dialog, int result)
{
    if (dialog == renameDialog.getComponent())
    {
        // A result above 0 means the dialog was accepted. The cast holds because only RenameItem()
        // fills renameDialog.
        if (result > 0)
            CallServer (dataType, DF_NAME, Int (actionRow),
                        ServerValue::FromString (static_cast<RenameDialog*> (dialog)->GetNewName()));
        renameDialog = nullptr;
    }
    else if (dialog == deleteDialog.getComponent())
    {
        // Rows may have shifted while the question was open: only the object it named goes.
        if (result > 0 && static_cast<ConfirmDeleteDialog*> (dialog)->StillHoldsObject())
        {
            Call (DF_REMOVE, actionRow);
            updateContent();
        }
        deleteDialog = nullptr;
    }
}

void ListBoxControl::CutItem (int row)
{
    Call (DF_CUT, row);
    // The cut changes the number of rows, so the list has to count them again; a copy does not.
    updateContent();
}

void ListBoxControl::CopyItem (int row)
{
    Call (DF_COPY, row);
}

void ListBoxControl::PasteItem (int row)
{
    Call (DF_PASTE, row);
    updateContent();
}

void ListBoxControl::MoveItem (int from, int to)
{
    CallServer (dataType, DF_LIST_INDEX, Int (from), Int (to));
    // The selection follows the object to its new row.
    Call (DF_SELECT, to);
    updateContent();
}

// Sends another function than the DF_REMOVE used after the delete question, and asks nothing
// first. The rows are not counted again here.
void ListBoxControl::RemoveItemFromList (int row)
{
    Call (DF_REMOVE_FROM_LIST, row);
}
