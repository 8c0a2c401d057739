#pragma once

#include "online/transfer/SongNameConflict.h"
#include "ui/ButtonControl.h"
#include "ui/CommonDialog.h"
#include "ui/TextEditorControl.h"

#include <memory>

/** Asks what to do with a received song whose name the Songs folder already holds: take a new
    name, or replace the old song (which goes to the trash once the new one has unpacked).
    Cancel deletes the received archive. Message thread. */
class TransferSongNameConflictDialog : public CommonDialog,
                                       public juce::TextEditor::Listener
{
public:
    /** Takes the record. songsFolder empty: the library's Songs folder. */
    explicit TransferSongNameConflictDialog (std::unique_ptr<SongNameConflict> conflict, juce::File songsFolder = {});

    void CloseDialog (int result) override;
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    juce::ToggleButton& GetRenameToggle() noexcept { return renameToggle; }
    juce::ToggleButton& GetOverwriteToggle() noexcept { return overwriteToggle; }
    TextEditorControl& GetNameEditor() noexcept { return nameEditor; }
    ButtonControl& GetOpenButton() noexcept { return openButton; }

protected:
    juce::Component* GetTextInput() override { return &nameEditor.GetEditor(); }

private:
    void UpdateButtons();
    /** Puts the song in place; the name it ended under, empty on failure. */
    juce::String Apply();

    const juce::String songName;
    const juce::File archive, songs;
    juce::Label message;
    juce::ToggleButton renameToggle, overwriteToggle;
    TextEditorControl nameEditor;
    ButtonControl openButton;
};
