#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginRowListener;

/** The rows of one kind of sound of the library, read through the server: a left click
    selects the row in the list and in the server, a Ctrl press neither selects nor opens
    anything, and while Ctrl is held a selected row drags its kind and file name. Message thread. */
class PluginListBox : public juce::ListBox,
                      public juce::ListBoxModel
{
public:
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

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

private:
    PluginRowListener* listener;
    int listDataType = 0, categoryDataType = 0, processorKind = 0, commandRow = -1;
    bool restoring = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListBox)
};
