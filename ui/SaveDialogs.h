#pragma once

#include "ui/CommonDialog.h"
#include "ui/FileDialogs.h"
#include "ui/TextEditorControl.h"

/** The main window's continue-after-save flag: the main menu sets it before it opens "Save
    Song" as the first step of an action; the save dialog's Cancel clears it. Message thread. */
void SetContinueAfterSave (bool pending) noexcept;
bool GetContinueAfterSave() noexcept;

/** Asks for a plain name and saves a song, a song template or a drum kit into its library
    folder through the server, guarding against illegal names and overwriting. Message thread. */
class SaveDialog : public CommonDialog,
                   public juce::TextEditor::Listener,
                   public ModalDialogListener
{
public:
    SaveDialog (const juce::String& title, const juce::String& prompt, const juce::File& folder, const juce::String& extension,
                bool isTemplate, int kind);

    /** The typed name, trimmed. */
    juce::String GetName() const { return nameField.GetText().trim(); }
    TextEditorControl& GetNameField() noexcept { return nameField; }
    juce::String GetPrompt() const { return promptLabel.getText(); }
    int GetKind() const noexcept { return kind; }
    /** Where the save lands, and where the song's file is looked for first. */
    juce::File GetSaveFile() const;
    juce::File GetExistingSongFile() const;

    void CloseDialog (int result) override;
    void LayoutContent() override;
    void visibilityChanged() override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void DialogFinished (CommonDialog* dialog, int result) override;

protected:
    juce::Component* GetTextInput() override { return &nameField.GetEditor(); }

private:
    void Save();

    juce::File folder;
    juce::String extension;
    int kind;
    bool isTemplate;
    juce::Label promptLabel;
    TextEditorControl nameField;
    juce::Component::SafePointer<CommonDialog> overwritePrompt;
};

/** Opens the save dialog of the kind: songs and drum kits name a file in their folder, the
    plug-in presets and the exports of tracks, patterns and processors choose one in the file
    browser. Nothing but a warning opens while recording; other kinds open nothing. Returns the
    dialog shown, or null. */
CommonDialog* ShowSaveDialog (const juce::String& extension, const juce::String& description, const juce::String& title,
                              const juce::File& folder, int kind, const juce::String& defaultName, int ignored, bool isTemplate);
/** The main menu's "Save Song". */
CommonDialog* SaveSong();
/** A load dialog for the kind (several audio files at once for DT_AUDIO_FILE_SOUND), shown. */
BigLoadFileDialog* ShowLoadFileDialog (const juce::String& wildcard, const juce::String& description, const juce::String& title,
                                       const juce::File& folder, int kind, ModalDialogListener* listener = nullptr, int soundSlot = -1,
                                       bool addDrumSoundFirst = false);

/** The export dialogs of the selected track, pattern and processor slot. */
CommonDialog* ShowExportTrackDialog();
CommonDialog* ShowExportPatternDialog();
CommonDialog* ShowExportProcessorDialog (int slotIndex);
