/*
 * Settles a clash between a received song and one already in the Songs folder. The user picks
 * rename or overwrite, and each toggle or text change runs UpdateButtons, which decides whether OK
 * and Open may act. Both buttons go through Apply, which has ReceivedSong put the archive in
 * place, and Open also loads the result. Closing with 0 deletes the archive instead, so the result
 * passed to CloseDialog matters.
 */
#include "online/transfer/TransferSongNameConflictDialog.h"

#include "app/OptionsData.h"
#include "online/transfer/ReceivedSong.h"
#include "online/transfer/TransferDialogLook.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
constexpr int radioGroup = 171;

juce::File LibrarySongs()
{
    // Backslashes become forward slashes, so a stored "C:\Music\Songs" is read as
    // "C:/Music/Songs".
    return juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::Songs).replaceCharacter ('\\', '/'));
}
} // namespace

TransferSongNameConflictDialog::TransferSongNameConflictDialog (std::unique_ptr<SongNameConflict> conflict, juce::File songsFolder)
    : CommonDialog ("Transfer Song Name Conflict"),
      songName (conflict->songName),
      archive (conflict->archivePath),
      songs (songsFolder != juce::File() ? songsFolder : LibrarySongs()),
      renameToggle (TRANS ("Rename incoming song:")),
      overwriteToggle (TRANS ("Overwrite existing song")),
      openButton (TRANS ("Open"))
{
    // The initialisers above read conflict, so it must not be null. Nothing needs the record once
    // its name and path are in members.
    conflict.reset();
    TransferDialogLook::StyleLabel (message, juce::Justification::centredLeft);
    message.setText (TRANS ("The incoming song") + " \"" + songName + "\" " + TRANS ("already exists."), juce::dontSendNotification);
    addAndMakeVisible (message);
    for (auto* toggle : { &renameToggle, &overwriteToggle })
    {
        // The shared id makes the toggles exclude each other. Neither starts on, so OK and Open
        // stay disabled until a choice is made.
        toggle->setRadioGroupId (radioGroup);
        toggle->setColour (juce::ToggleButton::textColourId, TransferDialogLook::TextColour());
        toggle->addListener (this);
        addAndMakeVisible (toggle);
    }
    SetHasTextInput (true);
    nameEditor.SetText (songName);
    nameEditor.AddListener (this);
    nameEditor.setEnabled (false);
    addAndMakeVisible (nameEditor);
    openButton.addListener (this);
    openButton.setEnabled (false);
    addAndMakeVisible (openButton);
    GetOkButton().setEnabled (false);
    GetCancelButton().setVisible (false);

    const auto m = TransferDialogLook::Metrics();
    const int d = TransferDialogLook::DoubleSpacing(), h = TransferDialogLook::ControlHeight();
    setSize (m.dialogWidth * 5 / 4, 6 * h + 8 * d);
}

void TransferSongNameConflictDialog::LayoutContent()
{
    const auto m = TransferDialogLook::Metrics();
    const int d = TransferDialogLook::DoubleSpacing(), h = TransferDialogLook::ControlHeight(), w = getWidth();
    const auto ok = GetOkButton().getBounds();
    // Same size as OK and one gap to its left: with OK at x 300, 80 wide, and d at 10, Open starts
    // at 210 and ends at 290.
    openButton.setBounds (ok.translated (-ok.getWidth() - d, 0));
    message.setBounds (m.dialogMargin, h + 2 * d, w - 2 * m.dialogMargin, h);
    renameToggle.setBounds (6 * d, message.getBottom(), w - 12 * d, h);
    nameEditor.setBounds (10 * d, renameToggle.getBottom() + d, w - 20 * d, h);
    overwriteToggle.setBounds (6 * d, nameEditor.getBottom() + d, w - 12 * d, h);
}

void TransferSongNameConflictDialog::UpdateButtons()
{
    // With neither toggle on the answer stays false. Overwriting needs no name and is allowed at
    // once, while a new name is checked against the songs folder each time.
    bool ok = false;
    if (overwriteToggle.getToggleState())
        ok = true;
    else if (renameToggle.getToggleState())
        ok = ReceivedSong::IsUsableNewName (nameEditor.GetText(), songs);
    GetOkButton().setEnabled (ok);
    openButton.setEnabled (ok);
}

void TransferSongNameConflictDialog::buttonClicked (juce::Button* button)
{
    if (button == &renameToggle || button == &overwriteToggle)
    {
        const bool renaming = renameToggle.getToggleState();
        nameEditor.setEnabled (renaming);
        if (renaming && button == &renameToggle)
        {
            nameEditor.SelectAll();
            // Keyboard focus can only go to a component on screen, so a toggle changed while the
            // dialog is hidden skips this.
            if (nameEditor.isShowing())
                nameEditor.GetEditor().grabKeyboardFocus();
        }
        UpdateButtons();
        return;
    }
    if (button == &GetOkButton() || button == &openButton)
    {
        if (! GetOkButton().isEnabled())
            return;
        const auto name = Apply();
        // Apply gives an empty name on failure, and then nothing is loaded. Closing with 1 below
        // keeps CloseDialog from deleting the archive itself.
        if (button == &openButton && name.isNotEmpty())
            CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (ReceivedSong::SongFile (songs, name).getFullPathName()));
        CloseDialog (1);
        return;
    }
    CommonDialog::buttonClicked (button);
}

juce::String TransferSongNameConflictDialog::Apply()
{
    ArchiveUnpacker::Limits limits;
    if (overwriteToggle.getToggleState())
        return ReceivedSong::Overwrite (archive, songs, songName, limits) ? songName : juce::String();
    const auto newName = nameEditor.GetText().trim();
    return ReceivedSong::Rename (archive, songs, songName, newName, limits) ? newName : juce::String();
}

void TransferSongNameConflictDialog::CloseDialog (int result)
{
    // Asked before the base class closes the dialog, so that closing one already finished doesn't
    // touch the archive.
    if (! IsFinished() && result == 0 && archive.existsAsFile())
        archive.deleteFile();
    CommonDialog::CloseDialog (result);
}

void TransferSongNameConflictDialog::textEditorTextChanged (juce::TextEditor&)
{
    UpdateButtons();
}

void TransferSongNameConflictDialog::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return only refreshes the buttons here; it doesn't apply the choice.
    UpdateButtons();
}

void TransferSongNameConflictDialog::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    CloseDialog (0);
}
