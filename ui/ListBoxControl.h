#pragma once

#include "server/ServerValue.h"
#include "ui/BaseGuiControl.h"
#include "ui/ClickTests.h"
#include "ui/ModalDialogListener.h"
#include "ui/CommonDialog.h"
#include "ui/VUMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CommonDialog;
class ListBoxControl;

/** Told the row of a double-click on a list. Message thread. */
class ListDoubleClickListener
{
public:
    virtual void ListItemDoubleClicked (ListBoxControl& list, int row) = 0;
    virtual ~ListDoubleClickListener() = default;
};

/** One visible row of a ListBoxControl: it polls its state from the server (Update) and draws
    it; the row kinds add knobs, colours and their own painting. Presses go to the framework's
    row, which selects and reports clicks. Message thread. */
class ListItemControl : public juce::Component,
                        public BaseGuiControl
{
public:
    ListItemControl (ListBoxControl* ownerList, int dataType);
    ~ListItemControl() override;

    virtual void Update (int row);
    virtual void SetText (const juce::String& text);
    virtual void SetSelected (bool selected);
    virtual void SetUsed (bool used);
    virtual void SetRow (int row);
    virtual void SetLive (bool live);
    /** The list's data type, which the row's reads address. */
    void SetListDataType (int type) noexcept { listDataType = type; }
    int GetListDataType() const noexcept { return listDataType; }

    /** Applies the compact or the full layout on a change and shows the label only when used. */
    void ShowAsUsed (bool used);
    void SetEnabledLook (bool enabled);
    void SetAlwaysCompact (bool compact) noexcept { alwaysCompact = compact; }

    int GetRow() const noexcept { return row; }
    bool IsUsed() const noexcept { return used; }
    bool IsShownAsUsed() const noexcept { return shownAsUsed; }
    bool IsSelected() const noexcept { return selected; }
    bool IsLive() const noexcept { return live; }
    bool HasEnabledLook() const noexcept { return enabledLook; }
    juce::Colour GetRowColour() const noexcept { return rowColour; }
    juce::Label& GetLabel() noexcept { return label; }
    VUMeter& GetInputMeter() noexcept { return inputMeter; }
    VUMeter& GetOutputMeter() noexcept { return outputMeter; }
    VUMeter& GetMidiMeter() noexcept { return midiMeter; }
    ListBoxControl* GetOwnerList() const noexcept { return ownerList; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

protected:
    /** The width the meters are laid out against: the row's, or a kind's own. */
    virtual int GetLayoutWidth() const { return getWidth(); }
    void ApplyLayout();
    /** The kind's colour for its text and fills; a used row's label draws in it. */
    void SetRowColour (juce::Colour colour);

    ServerValue Direct (int function, int forRow) const;

    ListBoxControl* ownerList;
    int listDataType;
    int row = -1;
    bool shownAsUsed = false;
    int layoutWidth = 0, layoutHeight = 0;
    juce::Label label { "item name" };
    VUMeter inputMeter, outputMeter, midiMeter;
    bool showInputMeter = false, showOutputMeter = false, showMidiMeter = false;
    bool selected = false, alwaysCompact = false, used = true, live = false, enabledLook = true;
    juce::Colour rowColour, emptySlotColour;

private:
    void ApplyLabelColour();
};

/** The list view of one child list of the song model, holding no model data: the rows, their
    names, the selection and every edit go through the server with the list's data type and the
    row index. Rows re-read themselves every 40 ms instead of listening. Message thread. */
class ListBoxControl : public juce::ListBox,
                       public juce::ListBoxModel,
                       public juce::DragAndDropTarget,
                       public juce::Timer,
                       public ModalDialogListener,
                       public MenuResultCallback
{
public:
    static constexpr int refreshPeriodMs = 40;
    static constexpr int soundBrowserItem = 1775, pasteItem = 1781, importItem = 1819, importCode = 38;

    ListBoxControl();
    ~ListBoxControl() override;

    // Configuration by the owner view.
    void SetDataType (int type) noexcept { dataType = type; }
    int GetDataType() const noexcept { return dataType; }
    void SetDragTag (const juce::String& tag) { dragTag = tag; }
    const juce::String& GetDragTag() const noexcept { return dragTag; }
    void SetClicksEnabled (bool enabled) noexcept { clicksEnabled = enabled; }
    void DisableEmptySlotMenu() noexcept { emptySlotMenu = false; }
    bool HasEmptySlotMenu() const noexcept { return emptySlotMenu; }
    void SetDoubleClickDisabled (bool disabled) noexcept { doubleClickDisabled = disabled; }
    void SetDragDisabled (bool disabled) noexcept { dragDisabled = disabled; }
    void SetDropPastEnd (bool allowed) noexcept { dropPastEnd = allowed; }
    void SetDoubleClickListener (ListDoubleClickListener* listener) noexcept { doubleClickListener = listener; }
    bool IsLiveMode() const noexcept { return liveMode; }
    int GetActionRow() const noexcept { return actionRow; }
    CommonDialog* GetRenameDialog() const noexcept { return renameDialog.getComponent(); }
    CommonDialog* GetDeleteDialog() const noexcept { return deleteDialog.getComponent(); }

    // The list's own operations; the owner view calls the editing ones.
    virtual void AddItemMenuItems (int row, juce::PopupMenu& menu);
    virtual void ForeignItemDropped (const SourceDetails&) {}
    virtual void ShowItemMenu (int) {}
    virtual void ShowEmptySlotMenu() {}
    /** Only a non-zero load index loads; true when the server accepted. */
    virtual bool LoadSoundIntoSlot (int row, const ServerValue& sound, int loadIndex, bool flag);
    virtual void RenameItem (int row);
    virtual void DeleteItem (int row);
    virtual void CutItem (int row);
    virtual void CopyItem (int row);
    virtual void PasteItem (int row);
    virtual void ImportHook (int, int) {}
    virtual void MoveItem (int from, int to);
    virtual void RemoveItemFromList (int row);
    virtual void ItemDoubleClicked (int row);
    virtual void MenuResultHook (int, int) {}
    virtual juce::String GetListTypeName() const { return {}; }

    /** One pass of the 40 ms refresh. */
    void RefreshRows();

    // As its own model.
    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
    void returnKeyPressed (int) override {}

    // As its own drop target.
    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDropped (const SourceDetails& details) override;

    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void timerCallback() override { RefreshRows(); }
    void DialogFinished (CommonDialog* dialog, int result) override;
    void modalStateFinished (int result) override;

protected:
    /** A row component for the list's data type, or null (signal chains have none). */
    virtual ListItemControl* MakeRow();
    ServerValue Call (int function, int row);
    ServerValue Direct (int function, int row);

    bool liveMode = false;

private:
    bool clicksEnabled = true, emptySlotMenu = true, doubleClickDisabled = false, dragDisabled = false;
    int dataType = 0;
    juce::String dragTag;
    bool dropPastEnd = true;
    ListDoubleClickListener* doubleClickListener = nullptr;
    // The dialog machinery owns the dialogs; these only find them again.
    juce::Component::SafePointer<CommonDialog> renameDialog, deleteDialog;
    int actionRow = -1;
    LastClickRecord lastClick;
};

/** The list rows' colours and sizes, by role, from the window scheme. */
struct ListRowStyle
{
    juce::Colour rowText, secondaryText, selectedOutline, outline, categoryOutline, activeItem, defaultRow,
        emptySlot, connector;
    int rowHeight, edgeMargin, itemGap, addButtonSize, dragThreshold, knobSize, chainKnobPosition;
    float listTextHeight;
};
ListRowStyle GetListRowStyle();
