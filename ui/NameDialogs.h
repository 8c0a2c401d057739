#pragma once

#include "server/ServerValue.h"
#include "ui/CommonDialog.h"
#include "ui/TextEditorControl.h"

#include <functional>

/** The base of the dialogs that ask for a name: one text field, Ok enabled only while the
    trimmed text is not empty, Return confirming (a blank name is refused, the dialog stays
    open), Escape cancelling, the whole text selected and focused when it shows. Message
    thread. */
class NameEntryDialog : public CommonDialog,
                        public juce::TextEditor::Listener
{
public:
    NameEntryDialog (const juce::String& title, const juce::String& initialName);

    /** The text without leading and trailing white space. */
    juce::String GetNewName() const { return nameEditor.GetText().trim(); }
    TextEditorControl& GetNameEditor() noexcept { return nameEditor; }

    void visibilityChanged() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

protected:
    juce::Component* GetTextInput() override { return &nameEditor.GetEditor(); }

    TextEditorControl nameEditor;
};

/** Asks for a new name of a model object. With a server address (kind other than 0) a
    confirmed name goes to (kind, function, index, name) before the listener hears; with kind 0
    the listener reads GetNewName. Message thread. */
class RenameDialog : public NameEntryDialog
{
public:
    RenameDialog (const juce::String& initialName, const juce::String& title, int dataKind, int function, int index);

    void CloseDialog (int result) override;
    void LayoutContent() override;

private:
    int dataKind, function, index;
};

/** Asks for a new category's name and adds it to the kind's list, leaving the selection where
    it was. Message thread. */
class NewCategoryDialog : public NameEntryDialog
{
public:
    NewCategoryDialog (const juce::String& title, int dataKind);

    void CloseDialog (int result) override;
    void LayoutContent() override;

private:
    int dataKind;
};

/** Asks before the object at (kind, index) is deleted, naming that object. It remembers what
    identifies the object (its DF_UID, or its name where the kind has none), so that whoever
    deletes on a confirmation can check the index still holds it: rows may shift while the
    question is open. Message thread. */
class ConfirmDeleteDialog : public OkCancelDialog
{
public:
    ConfirmDeleteDialog (int dataKind, int index);

    int GetDataKind() const noexcept { return dataKind; }
    int GetIndex() const noexcept { return index; }
    const juce::String& GetObjectName() const noexcept { return objectName; }
    /** Whether (kind, index) still holds the object the question named. */
    bool StillHoldsObject() const;

private:
    static juce::String ReadIdentity (int dataKind, int index);

    int dataKind, index;
    juce::String objectName, identity;
};

/** Asks before the program quits; showing it ends MIDI learn mode. Message thread. */
class ExitDialog : public OkCancelDialog
{
public:
    ExitDialog();

    /** Whether the store's download manager is downloading. The store is not built yet: it
        sets this answer when it is; without it the answer is false. */
    static void SetStoreDownloadingQuery (std::function<bool()> query);
};

/** Offers a newer version. */
class NewBuildDialog : public OkCancelDialog
{
public:
    NewBuildDialog();
};

/** In plug-in safe mode, asks whether a plug-in may load: 1 Yes, 0 No, 2 Load All. */
class SafemodeConfirmationDialog : public OkCancelDialog
{
public:
    explicit SafemodeConfirmationDialog (const juce::String& message);

    ButtonControl& GetLoadAllButton() noexcept { return loadAllButton; }
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;

private:
    ButtonControl loadAllButton;
};
