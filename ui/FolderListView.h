#pragma once

#include "ui/FolderContentsList.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The file browser's rows for a FolderContentsList: an icon, the name and, for a file, its size
    and date, drawn by the look-and-feel. A press selects the row (with the modifier keys) and
    tells the listeners of the click, a double click or Return tells them of it, and a change of
    folder clears the selection. Its calls keep the names of the framework's list it replaces.
    Message thread. */
class FolderListView : public juce::ListBox,
                       private juce::ListBoxModel,
                       private juce::ChangeListener
{
public:
    explicit FolderListView (FolderContentsList& list);
    ~FolderListView() override;

    void addListener (juce::FileBrowserListener* listener) { listeners.add (listener); }
    void removeListener (juce::FileBrowserListener* listener) { listeners.remove (listener); }

    int getNumSelectedFiles() const { return getNumSelectedRows(); }
    juce::File getSelectedFile (int index = 0) const { return contents.getFile (getSelectedRow (index)); }
    void deselectAllFiles() { deselectAllRows(); }
    void scrollToTop() { getVerticalScrollBar().setCurrentRangeStart (0); }

private:
    class Row;

    int getNumRows() override { return contents.getNumFiles(); }
    juce::String getNameForRow (int row) override { return contents.getFile (row).getFileName(); }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
    void selectedRowsChanged (int) override;
    void returnKeyPressed (int row) override { SendDoubleClick (contents.getFile (row)); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void SendClick (const juce::File& file, const juce::MouseEvent& event);
    void SendDoubleClick (const juce::File& file);

    FolderContentsList& contents;
    juce::File lastDirectory;
    juce::ListenerList<juce::FileBrowserListener> listeners;

    JUCE_DECLARE_NON_COPYABLE (FolderListView)
};
