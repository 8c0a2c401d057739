#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ModalDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CommonDialog;
class PluginRowListener;

/** The rows of one kind of sound of the library, read through the server: a left click
    selects the row in the list and in the server, a right click opens the row's menu (rename,
    categories, delete, lesson steps), a Ctrl press neither selects nor opens anything, and
    while Ctrl is held a selected row drags its kind and file name onto a category or to
    another place in this list. Message thread. */
class PluginListBox : public juce::ListBox,
                      public juce::ListBoxModel,
                      public juce::DragAndDropTarget,
                      public ModalDialogListener,
                      public BaseGuiControl
{
public:
    enum MenuItem
    {
        renameItem = 1,
        deleteItem = 3,
        removeFromCategoryItem = 20,
        firstCategoryItem = 30000,
        lessonStepFirstItem = 1898,
        lessonStepAllItem = 1899
    };
    static constexpr int maxCategoryItems = 50;

    explicit PluginListBox (PluginRowListener* listener);
    ~PluginListBox() override;

    void SetDataTypes (int listDataType, int categoryDataType);
    void SetProcessorKind (int dataType) noexcept { processorKind = dataType; }
    int GetProcessorKind() const noexcept { return processorKind; }
    int GetCommandRow() const noexcept { return commandRow; }
    /** Updates the rows; a kept row (the auditioned one) is selected again once the library's
        results hold it, without telling the server, which chose it already. */
    void UpdateKeepingRow (int row);

    /** The kind line of a drag description for a list data type, or empty. */
    static juce::String GetDragKind (int listDataType);
    /** The row's file as drags carry it: its plug-in's file, else its own, else (a built-in
        sound has none) its name. */
    juce::String GetRowFile (int row) const;

    /** The row's menu as the server answers for it now. */
    juce::PopupMenu BuildMenu (int row) const;
    void ShowMenu (int row);
    void modalStateFinished (int result) override;
    void ShowRenameDialog (int row);
    void ShowDeleteDialog (int row);
    void RemoveFromCategory (int row);
    void DialogFinished (CommonDialog* dialog, int result) override;

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDropped (const SourceDetails& details) override;

private:
    void Refresh();

    PluginRowListener* listener;
    int listDataType = 0, categoryDataType = 0, processorKind = 0, commandRow = -1;
    bool restoring = false;
    // The open dialogs (the main window's content owns them) and the row and file each was
    // opened for: rows may shift while a question is open.
    juce::Component::SafePointer<CommonDialog> renameDialog, deleteDialog;
    int dialogRow = -1;
    juce::String dialogFile, menuFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListBox)
};
