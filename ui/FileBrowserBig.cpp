/*
 * Lets the user walk through folders and name a file or folder, and wraps the same browser as a
 * read-only path field with a chooser dialog. Every folder change, from the path box, the up
 * button, a double click or a typed path, ends in SetRoot, which keeps the list, path box and up
 * button in step. The result is always currentRoot joined with the name box's text, even in modes
 * where that box is hidden. List and text events update the name and then reach the listeners
 * through CallListeners, after which the browser may no longer exist.
 */
#include "ui/FileBrowserBig.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "ui/FileDialogs.h"
#include "ui/UiScheme.h"

FileBrowserBigComponent::FileBrowserBigComponent (int modeFlags, const juce::File& initialFile, const juce::FileFilter* filter,
                                                  bool readOnlyName, const juce::String& initialName)
    : flags (modeFlags)
{
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();

    thread = std::make_unique<juce::TimeSliceThread> ("FileBrowserBig");
    // Only choosing alone replaces the caller's filter with one for directories; combined with
    // openMode, the caller's filter stays because files can be picked too.
    if (flags == chooseMode)
    {
        directoriesOnlyFilter = std::make_unique<DirectoriesOnlyFilter>();
        filter = directoriesOnlyFilter.get();
    }
    contentsList = std::make_unique<FolderContentsList> (filter, *thread);

    fileList = std::make_unique<FolderListView> (*contentsList);
    fileList->setRowHeight (m.menuRowHeight);
    fileList->setOutlineThickness (1);
    fileList->setMultipleSelectionEnabled ((flags & multipleSelection) != 0);
    fileList->setColour (juce::ListBox::backgroundColourId, roles.fieldBackground);
    fileList->setColour (juce::ListBox::textColourId, roles.text);
    fileList->addListener (this);
    addAndMakeVisible (fileList.get());

    pathBox = std::make_unique<juce::ComboBox> ("path");
    pathBox->setEditableText (true);
    pathBox->setColour (juce::ComboBox::textColourId, roles.textField.contrasting (1.0f));
    roots = GetRoots();
    for (int i = 0; i < roots.names.size(); ++i)
    {
        if (roots.separatorsBefore.contains (i))
            pathBox->addSeparator();
        // Item ids are the root's index plus one, since a combo box reserves id 0 for no
        // selection. comboBoxChanged subtracts the one again.
        pathBox->addItem (roots.names[i], i + 1);
    }
    // Folders that SetRoot adds later come after this separator.
    pathBox->addSeparator();
    pathBox->addListener (this);
    addAndMakeVisible (pathBox.get());

    fileLabel = std::make_unique<juce::Label> ("File Label", flags == chooseMode ? TRANS ("Directory:") : TRANS ("File:"));
    fileLabel->setFont (GetSchemeFont (3));
    fileLabel->setColour (juce::Label::textColourId, roles.text);
    addChildComponent (fileLabel.get());

    goUpButton = std::make_unique<ButtonControl>();
    goUpButton->stopTimer();
    goUpButton->SetImage (GetSchemeImage ("go_up_icon.svg"), 0, 0);
    goUpButton->setTooltip (TRANS ("go up to parent directory"));
    goUpButton->addListener (this);
    addAndMakeVisible (goUpButton.get());

    thread->startThread (juce::Thread::Priority::low);

    nameBox = std::make_unique<TextEditorControl>();
    nameBox->SetReadOnly (readOnlyName);
    if ((flags & saveMode) != 0)
        nameBox->SetEmptyText (TRANS ("Enter Filename"));
    nameBox->AddListener (this);
    addChildComponent (nameBox.get());
    // The name box exists in every mode, because GetNamedFile reads it, but it is visible only
    // when saving.
    const bool shown = (flags & saveMode) != 0;
    nameBox->setVisible (shown);
    fileLabel->setVisible (shown);

    // This comes last because SetRoot uses the list, path box, name box and up button. A start
    // that is not an existing folder is split: its parent becomes the root and its last part the
    // name, so a file yet to be saved works as well. A given initialName then overrides that name.
    juce::File start = initialFile;
    if (start == juce::File())
        start = juce::File::getCurrentWorkingDirectory();
    if (start.isDirectory())
        SetRoot (start);
    else
    {
        SetRoot (start.getParentDirectory());
        nameBox->SetText (start.getFileName());
    }
    if (initialName.isNotEmpty())
        nameBox->SetText (initialName);
}

FileBrowserBigComponent::~FileBrowserBigComponent()
{
    // The view was built on the contents list and that list on the thread, so they are taken down
    // in the reverse order, the thread last. It gets up to ten seconds to finish.
    fileList.reset();
    contentsList.reset();
    thread->stopThread (10000);
    thread.reset();
}

void FileBrowserBigComponent::AddListener (juce::FileBrowserListener* listener)
{
    if (listener != nullptr)
        listeners.insert (listener);
}

void FileBrowserBigComponent::RemoveListener (juce::FileBrowserListener* listener)
{
    listeners.erase (listener);
}

int FileBrowserBigComponent::GetNumSelectedFiles() const
{
    return fileList->getNumSelectedFiles();
}

juce::File FileBrowserBigComponent::GetSelectedFile (int index) const
{
    return fileList->getSelectedFile (index);
}

juce::File FileBrowserBigComponent::GetNamedFile() const
{
    // An empty name gives currentRoot itself, which is how choosing a directory can accept the
    // folder being shown. An absolute path in the name box replaces the root instead of being
    // appended.
    return currentRoot.getChildFile (nameBox->GetText());
}

bool FileBrowserBigComponent::CurrentFileIsValid() const
{
    // When saving, the file need not exist; the other modes require something on disk of the right
    // kind.
    const auto file = GetNamedFile();
    if ((flags & saveMode) != 0)
        return file.getFullPathName().isNotEmpty();
    // Open and choose together take a file or a folder.
    if ((flags & openMode) != 0 && file.existsAsFile())
        return true;
    return (flags & chooseMode) != 0 && file.isDirectory();
}

juce::String FileBrowserBigComponent::ShownPath (const juce::File& folder)
{
    // A default-constructed File has an empty path, which is shown as the file system's root.
    const auto path = folder.getFullPathName();
    return path.isEmpty() ? juce::String ("/") : path;
}

void FileBrowserBigComponent::SetRoot (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (folder != currentRoot)
    {
        // Only a real change of folder scrolls to the top and, when choosing, clears the name,
        // which belonged to the old folder. The rest of the method runs even for the same folder.
        fileList->scrollToTop();
        if ((flags & chooseMode) != 0)
            nameBox->SetText ({});

        // The roots are compared by path because their items show names such as "Documents";
        // visited folders are compared by their item text, which is the path. This keeps a folder
        // from being listed twice.
        const auto shown = ShownPath (folder);
        bool known = false;
        for (const auto& path : roots.paths)
            known = known || juce::File (path) == juce::File (shown);
        for (int i = 0; i < pathBox->getNumItems() && ! known; ++i)
            known = juce::File (pathBox->getItemText (i)) == juce::File (shown);
        // The id must lie beyond those of the roots, so that comboBoxChanged reads the item's text
        // as a path. With 3 roots the first added folder gets id 5, index 4, which is not below 3.
        if (! known)
            pathBox->addItem (shown, pathBox->getNumItems() + 2);
    }

    currentRoot = folder;
    contentsList->setDirectory (folder);
    // The asynchronous notification comes back through comboBoxChanged, which calls SetRoot again
    // with the same folder. That ends there, as setting an unchanged text sends no further change.
    pathBox->setText (ShownPath (folder), juce::sendNotificationAsync);
    const auto parent = currentRoot.getParentDirectory();
    // The top folder is its own parent, so the button is disabled there.
    goUpButton->setEnabled (parent.isDirectory() && parent != currentRoot);
}

void FileBrowserBigComponent::GoUp()
{
    SetRoot (currentRoot.getParentDirectory());
}

juce::String FileBrowserBigComponent::GetActionVerb() const
{
    // The order decides for combined flags: open with choose reads "Open".
    if ((flags & saveMode) != 0)
        return TRANS ("Save");
    if ((flags & openMode) != 0)
        return TRANS ("Open");
    if ((flags & chooseMode) != 0)
        return TRANS ("Choose");
    return {};
}

FileBrowserBigComponent::Roots FileBrowserBigComponent::GetRoots() const
{
    // Names and paths must stay parallel, one of each per root, because an index taken from the
    // names is used to look up the path.
    Roots found;
    juce::Array<juce::File> drives;
    juce::File::findFileSystemRoots (drives);
    for (const auto& drive : drives)
    {
        const auto path = drive.getFullPathName();
        found.paths.add (path);
        if (drive.isOnHardDisk())
        {
            auto label = drive.getVolumeLabel();
            if (label.isEmpty())
                label = TRANS ("Hard Drive");
            found.names.add (path + " [" + label + "]");
        }
        else if (drive.isOnCDRomDrive())
            found.names.add (path + " [" + TRANS ("CD/DVD drive") + "]");
        else
            found.names.add (path);
    }
    // The size at this point is the index "Documents" is about to get, so the separator falls
    // between the drives and the special folders.
    found.separatorsBefore.add (found.names.size());
    found.names.add (TRANS ("Documents"));
    found.paths.add (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName());
    found.names.add (TRANS ("Desktop"));
    found.paths.add (juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName());
    return found;
}

void FileBrowserBigComponent::resized()
{
    const auto& m = GetDrawingMetrics();
    const int unit = m.skinUnit;
    int y = 0;
    // Only save mode has the label and name rows; otherwise the path box starts at the top.
    if ((flags & saveMode) != 0)
    {
        fileLabel->setBounds (0, 0, getWidth(), m.labelHeight);
        nameBox->setBounds (0, fileLabel->getBottom(), getWidth(), m.menuRowHeight);
        y = nameBox->getBottom() + 2 * unit;
    }
    // The width leaves room for the gap and the button, which then ends at the right edge: with
    // width 400, unit 4 and base size 50, the path box is 342 wide and the button runs from 350 to
    // 400.
    pathBox->setBounds (0, y, getWidth() - 2 * unit - m.baseSize, m.menuRowHeight);
    goUpButton->setBounds (pathBox->getRight() + 2 * unit, y, m.baseSize, m.menuRowHeight);
    const int listTop = pathBox->getBottom() + 2 * unit;
    fileList->setBounds (unit, listTop, getWidth() - 2 * unit, juce::jmax (0, getHeight() - 2 * unit - listTop));
}

bool FileBrowserBigComponent::CallListeners (const std::function<void (juce::FileBrowserListener&)>& call)
{
    // Last first; a listener may remove itself or delete the browser.
    const std::vector<juce::FileBrowserListener*> told (listeners.rbegin(), listeners.rend());
    juce::WeakReference<FileBrowserBigComponent> alive (this);
    for (auto* listener : told)
    {
        if (alive == nullptr)
            return false;
        if (listeners.count (listener) != 0)
            call (*listener);
    }
    return alive != nullptr;
}

void FileBrowserBigComponent::NotifySelectionChanged()
{
    CallListeners ([] (juce::FileBrowserListener& l) { l.selectionChanged(); });
}

void FileBrowserBigComponent::selectionChanged()
{
    // With nothing suitable selected the typed name stays as it is, but the listeners are told all
    // the same. Folders become the name only when choosing is allowed.
    const auto file = fileList->getSelectedFile (0);
    if (file != juce::File() && (((flags & chooseMode) != 0 && file.isDirectory()) || file.existsAsFile()))
        nameBox->SetText (file.getRelativePathFrom (currentRoot));
    NotifySelectionChanged();
}

void FileBrowserBigComponent::fileClicked (const juce::File& file, const juce::MouseEvent& event)
{
    // Listeners hear of the click before the name box changes, and the selection is handled only
    // if the browser survived them.
    if (CallListeners ([&] (juce::FileBrowserListener& l) { l.fileClicked (file, event); }))
        selectionChanged();
}

void FileBrowserBigComponent::fileDoubleClicked (const juce::File& file)
{
    // A folder is entered here without telling the listeners; only something that is not a folder
    // reaches them. Return in the name box takes this path too.
    if (file.isDirectory())
    {
        SetRoot (file);
        nameBox->SetText ({});
        return;
    }
    CallListeners ([&] (juce::FileBrowserListener& l) { l.fileDoubleClicked (file); });
}

void FileBrowserBigComponent::textEditorTextChanged (juce::TextEditor&)
{
    NotifySelectionChanged();
}

void FileBrowserBigComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    const auto text = nameBox->GetText();
    // Linux's separator takes the place of the backslash the name box cannot hold.
    if (text.containsChar (juce::File::getSeparatorChar()))
    {
        // The target is worked out before SetRoot, which changes the root it depends on. With root
        // /home/a and the text "music/x.wav", an existing music folder becomes the root and
        // "x.wav" stays in the box. This Return only navigates; another one is needed to pass the
        // file on. If the parent does not exist either, nothing changes.
        const auto named = GetNamedFile();
        if (named.isDirectory())
        {
            SetRoot (named);
            nameBox->SetText ({}, true);
        }
        else if (named.getParentDirectory().isDirectory())
        {
            SetRoot (named.getParentDirectory());
            nameBox->SetText (named.getFileName(), true);
        }
        return;
    }
    fileDoubleClicked (GetNamedFile());
}

void FileBrowserBigComponent::buttonClicked (juce::Button* button)
{
    if (button == goUpButton.get())
        GoUp();
}

void FileBrowserBigComponent::comboBoxChanged (juce::ComboBox*)
{
    // Runs for picked items, for typed text and for SetRoot's own update. Unquoting lets a path
    // pasted in quotes work.
    const auto text = pathBox->getText().trim().unquoted();
    if (text.isEmpty())
        return;
    // Typed text matching no item has id 0, giving index -1, and so falls through to being read as
    // a path.
    const int index = pathBox->getSelectedId() - 1;
    if (juce::isPositiveAndBelow (index, roots.paths.size()) && roots.paths[index].isNotEmpty())
    {
        SetRoot (juce::File (roots.paths[index]));
        return;
    }
    if (! juce::File::isAbsolutePath (text))
        return;
    juce::File folder (text);
    // Climbs to the nearest existing folder: /home/a/gone/x.wav ends at /home/a if gone does not
    // exist. A folder equal to its own parent means the top was reached, which stops the loop.
    while (! folder.isDirectory())
    {
        const auto parent = folder.getParentDirectory();
        if (parent == folder)
            return;
        folder = parent;
    }
    SetRoot (folder);
}

//==================================================================================================
FileDirectoryControl::FileDirectoryControl()
{
    pathField = std::make_unique<TextEditorControl>();
    pathField->SetReadOnly (true);
    // Listening to nested children as well is needed because a click may land on a component
    // inside the field.
    pathField->addMouseListener (this, true);
    addAndMakeVisible (pathField.get());

    clearButton = std::make_unique<ButtonControl> (TRANS ("Clear"));
    clearButton->stopTimer();
    clearButton->addListener (this);
    addAndMakeVisible (clearButton.get());
    dirButton = std::make_unique<ButtonControl> (TRANS ("Dir"));
    dirButton->stopTimer();
    dirButton->addListener (this);
    addChildComponent (dirButton.get());
}

FileDirectoryControl::~FileDirectoryControl()
{
    // The dialog can outlive this control, so it must not keep calling it as its listener.
    if (auto* open = chooser.getComponent())
        open->SetDialogListener (nullptr);
}

BigFileBrowserDialog* FileDirectoryControl::GetChooser() const noexcept
{
    return chooser.getComponent();
}

void FileDirectoryControl::SetPath (const juce::String& path)
{
    pathField->SetText (path);
}

void FileDirectoryControl::resized()
{
    const auto& m = GetDrawingMetrics();
    pathField->setBounds (0, 0, getWidth() - 2 * m.itemInset - m.baseSize, getHeight());
    clearButton->setBounds (pathField->getRight() + m.itemInset, 0, m.baseSize, m.menuRowHeight);
    // Both buttons share one place; the directory button starts hidden.
    dirButton->setBounds (clearButton->getBounds());
}

void FileDirectoryControl::mouseDown (const juce::MouseEvent& event)
{
    // Clicks on the control's own area arrive here too and are ignored. Posting a message lets the
    // mouse event finish before the dialog opens.
    if (event.eventComponent == pathField.get() || pathField->isParentOf (event.eventComponent))
        PostCustomMessage (this, openChooserMessage, 0, {});
}

void FileDirectoryControl::buttonClicked (juce::Button* button)
{
    if (button == clearButton.get())
        pathField->SetText ({});
    else if (button == dirButton.get())
        OpenChooser();
}

void FileDirectoryControl::handleMessage (const juce::Message& message)
{
    if (auto* custom = dynamic_cast<const CustomMessage*> (&message); custom != nullptr && custom->id == openChooserMessage)
        OpenChooser();
}

void FileDirectoryControl::OpenChooser()
{
    // Several clicks can queue several messages; while a chooser is opening or open, the later
    // ones do nothing.
    if (chooserOpening || chooser != nullptr)
        return;
    const juce::ScopedValueSetter<bool> opening (chooserOpening, true);
    // An empty field starts at the home folder, where the other system starts at its first drive.
    const auto shown = GetPath();
    const auto start = shown.isEmpty() ? juce::File::getSpecialLocation (juce::File::userHomeDirectory) : juce::File (shown);
    auto* dialog = new BigFileBrowserDialog (TRANS ("Select a directory"), FileBrowserBigComponent::chooseMode, start, {}, {}, {}, true);
    dialog->SetDialogListener (this);
    // Stored before showing, so that a DialogFinished arriving during ShowDialog clears the
    // pointer and is not overwritten afterwards.
    chooser = dialog;
    ShowDialog (dialog);
}

void FileDirectoryControl::DialogFinished (CommonDialog* dialog, int result)
{
    // Only a positive result changes the path. The pointer is cleared for any result, or the field
    // could not open a chooser again while the finished dialog still existed.
    if (auto* browser = dynamic_cast<BigFileBrowserDialog*> (dialog); browser != nullptr && result > 0)
        pathField->SetText (browser->GetFileName());
    chooser = nullptr;
}
