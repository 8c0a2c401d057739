#pragma once

#include "ui/ButtonControl.h"
#include "ui/FolderContentsList.h"
#include "ui/FolderListView.h"
#include "ui/ModalDialogListener.h"
#include "ui/TextEditorControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

class BigFileBrowserDialog;

/** The filter of the choose-a-folder mode: every folder, no file. */
class DirectoriesOnlyFilter : public juce::FileFilter
{
public:
    DirectoriesOnlyFilter() : juce::FileFilter ({}) {}
    bool isFileSuitable (const juce::File&) const override { return false; }
    bool isDirectorySuitable (const juce::File&) const override { return true; }
};

/** The large, touch-friendly file browser the file dialogs are built on: a path box with the
    file-system roots, Documents and Desktop, a go-up button, the current folder's list and, in
    save mode, a name box. Folders are scanned on the "FileBrowserBig" thread; everything else
    runs on the message thread. */
class FileBrowserBigComponent : public juce::Component,
                                public juce::ChangeBroadcaster,
                                public juce::FileBrowserListener,
                                public juce::TextEditor::Listener,
                                public juce::Button::Listener,
                                public juce::ComboBox::Listener
{
public:
    /** Mode bits. */
    enum Flags { openMode = 1, chooseMode = 2, saveMode = 4, multipleSelection = 16 };

    FileBrowserBigComponent (int flags, const juce::File& initialFile, const juce::FileFilter* filter, bool readOnlyName,
                             const juce::String& initialName);
    ~FileBrowserBigComponent() override;

    void AddListener (juce::FileBrowserListener* listener);
    void RemoveListener (juce::FileBrowserListener* listener);

    int GetNumSelectedFiles() const;
    juce::File GetSelectedFile (int index) const;
    /** The current folder's child named by the name box (a relative path is allowed). */
    juce::File GetNamedFile() const;
    bool CurrentFileIsValid() const;

    const juce::File& GetRoot() const noexcept { return currentRoot; }
    void SetRoot (const juce::File& folder);
    virtual void GoUp();
    /** "Save", "Open", "Choose" or empty: the confirm button's text of the dialogs. */
    virtual juce::String GetActionVerb() const;

    struct Roots
    {
        juce::StringArray names, paths;
        juce::Array<int> separatorsBefore;
    };
    virtual Roots GetRoots() const;

    int GetFlags() const noexcept { return flags; }
    TextEditorControl& GetNameBox() noexcept { return *nameBox; }
    juce::ComboBox& GetPathBox() noexcept { return *pathBox; }
    juce::Label& GetFileLabel() noexcept { return *fileLabel; }
    ButtonControl& GetGoUpButton() noexcept { return *goUpButton; }
    FolderListView& GetFileList() noexcept { return *fileList; }
    FolderContentsList& GetContentsList() noexcept { return *contentsList; }
    juce::TimeSliceThread& GetThread() noexcept { return *thread; }

    void resized() override;

    void selectionChanged() override;
    void fileClicked (const juce::File& file, const juce::MouseEvent& event) override;
    void fileDoubleClicked (const juce::File& file) override;
    void browserRootChanged (const juce::File&) override {}
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

private:
    void NotifySelectionChanged();
    /** False when a listener deleted the browser. */
    bool CallListeners (const std::function<void (juce::FileBrowserListener&)>& call);
    /** The root's full path as the path box shows it ("/" for an empty path). */
    static juce::String ShownPath (const juce::File& folder);

    // Made first, stopped last: the contents list scans on it.
    std::unique_ptr<juce::TimeSliceThread> thread;
    std::unique_ptr<FolderContentsList> contentsList;
    std::unique_ptr<DirectoriesOnlyFilter> directoriesOnlyFilter;
    int flags;
    juce::File currentRoot;
    std::set<juce::FileBrowserListener*> listeners;
    std::unique_ptr<FolderListView> fileList;
    std::unique_ptr<juce::ComboBox> pathBox;
    std::unique_ptr<juce::Label> fileLabel;
    std::unique_ptr<ButtonControl> goUpButton;
    std::unique_ptr<TextEditorControl> nameBox;
    Roots roots;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileBrowserBigComponent)
    JUCE_DECLARE_NON_COPYABLE (FileBrowserBigComponent)
};

/** A read-only folder field with "Clear": a press on the field opens a folder chooser, whose
    confirmed choice becomes the path. The owner reads the path when its own dialog is
    confirmed. Message thread. */
class FileDirectoryControl : public juce::Component,
                             public juce::Button::Listener,
                             public juce::MessageListener,
                             public ModalDialogListener
{
public:
    /** The message a press on the field posts to the control. */
    static constexpr int openChooserMessage = 13;

    FileDirectoryControl();
    ~FileDirectoryControl() override;

    void SetPath (const juce::String& path);
    juce::String GetPath() const { return pathField->GetText(); }
    void OpenChooser();

    TextEditorControl& GetPathField() noexcept { return *pathField; }
    ButtonControl& GetClearButton() noexcept { return *clearButton; }
    BigFileBrowserDialog* GetChooser() const noexcept;

    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void buttonClicked (juce::Button* button) override;
    void handleMessage (const juce::Message& message) override;
    void DialogFinished (CommonDialog* dialog, int result) override;

private:
    std::unique_ptr<TextEditorControl> pathField;
    std::unique_ptr<ButtonControl> clearButton, dirButton;
    bool chooserOpening = false;
    juce::Component::SafePointer<BigFileBrowserDialog> chooser;
};
