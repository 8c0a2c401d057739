/*
 * Shows the folder's entries as list box rows and passes presses, double clicks and selection
 * changes on to the browser listeners. A change message from the contents makes the list box ask
 * refreshComponentForRow for its visible rows again. That method reuses a Row where it can and
 * hands it fresh data, and the Row repaints only if something differs. Mouse events travel the
 * other way, from the Row through its owner to the listeners.
 */
#include "ui/FolderListView.h"

#include "ui/CustomLookAndFeel.h"

class FolderListView::Row : public juce::Component
{
public:
    explicit Row (FolderListView& o) : owner (o) {}

    void Update (const juce::File& folder, const FolderContentsList::FileInfo* info, int newIndex, bool nowSelected)
    {
        // Rows are recycled while scrolling, so one component can stand for another index later;
        // mouseDown selects by the index stored here.
        if (newIndex != index || nowSelected != selected)
        {
            index = newIndex;
            selected = nowSelected;
            repaint();
        }
        juce::File newFile;
        juce::String newSize, newTime;
        // Null info, for a row past the end, leaves the three values empty and so clears what the
        // row showed before.
        if (info != nullptr)
        {
            newFile = folder.getChildFile (info->filename);
            newSize = juce::File::descriptionOfSizeInBytes (info->fileSize);
            // Gives text such as 05 Mar '24 14:30.
            newTime = info->modificationTime.formatted ("%d %b '%y %H:%M");
        }
        if (newFile != file || newSize != size || newTime != time)
        {
            file = newFile;
            size = newSize;
            time = newTime;
            isDirectory = info != nullptr && info->isDirectory;
            repaint();
        }
    }

    void paint (juce::Graphics& g) override
    {
        // Linux gives no file icons: each row shows the folder or document image.
        CustomLookAndFeel::DrawFileRow (g, getLookAndFeel(), getWidth(), getHeight(), file.getFileName(), nullptr, size, time,
                                        isDirectory, selected);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        // Selection comes first, so listeners told of the click already find the row selected.
        // Passing true makes a plain press on one of several selected rows drop the others at
        // once.
        owner.selectRowsBasedOnModifierKeys (index, event.mods, true);
        owner.SendClick (file, event);
    }

    void mouseDoubleClick (const juce::MouseEvent&) override { owner.SendDoubleClick (file); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }

private:
    FolderListView& owner;
    juce::File file;
    juce::String size, time;
    int index = 0;
    bool selected = false, isDirectory = false;
};

// The base gets a null model because contents is not bound yet while the base is built; setModel
// follows in the body, when getNumRows can use it.
FolderListView::FolderListView (FolderContentsList& list) : juce::ListBox ({}, nullptr), contents (list), lastDirectory (list.getDirectory())
{
    setTitle ("Files");
    setModel (this);
    contents.addChangeListener (this);
}

FolderListView::~FolderListView()
{
    // The contents list must outlive this view, since it is still used here.
    contents.removeChangeListener (this);
}

juce::Component* FolderListView::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    // The list box gives up the existing component: it must be returned or deleted. Deleting null
    // is harmless.
    auto* rowComponent = dynamic_cast<Row*> (existing);
    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new Row (*this);
    }
    FolderContentsList::FileInfo info;
    rowComponent->Update (contents.getDirectory(), contents.getFileInfo (row, info) ? &info : nullptr, row, isSelected);
    return rowComponent;
}

void FolderListView::selectedRowsChanged (int)
{
    // A listener may delete this view during the call; the checker then ends the loop before the
    // view is touched again.
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [] (juce::FileBrowserListener& l) { l.selectionChanged(); });
}

void FolderListView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateContent();
    // Messages also come after each slice of the same folder, so the selection is cleared only
    // when the folder itself differs.
    if (lastDirectory != contents.getDirectory())
    {
        lastDirectory = contents.getDirectory();
        deselectAllRows();
    }
}

void FolderListView::SendClick (const juce::File& file, const juce::MouseEvent& event)
{
    // If the folder has gone since it was read, its rows may still be on show, and a click on them
    // is not passed on.
    if (! contents.getDirectory().exists())
        return;
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [&] (juce::FileBrowserListener& l) { l.fileClicked (file, event); });
}

void FolderListView::SendDoubleClick (const juce::File& file)
{
    if (! contents.getDirectory().exists())
        return;
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [&] (juce::FileBrowserListener& l) { l.fileDoubleClicked (file); });
}
