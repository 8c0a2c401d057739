/*
 * Shows the name of a received song and, when Open is clicked, loads it from the Songs folder and
 * closes with 1; other buttons keep the base dialog's behaviour.
 */
#include "online/transfer/TransferSongReceivedDialog.h"

#include "app/OptionsData.h"
#include "online/transfer/ReceivedSong.h"
#include "online/transfer/TransferDialogLook.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

TransferSongReceivedDialog::TransferSongReceivedDialog (const juce::String& name)
    : CommonDialog ("Transfer Song Received"), songName (name), openButton (TRANS ("Open"))
{
    TransferDialogLook::StyleLabel (label, juce::Justification::centred);
    label.setText (TRANS ("You just received this song:") + "\n\n\"" + songName + "\"", juce::dontSendNotification);
    addAndMakeVisible (label);
    openButton.addListener (this);
    addAndMakeVisible (openButton);
    GetCancelButton().setVisible (false);
    const auto m = TransferDialogLook::Metrics();
    const int d = TransferDialogLook::DoubleSpacing(), h = TransferDialogLook::ControlHeight();
    setSize (m.dialogWidth * 5 / 4, 5 * h + 5 * d);
}

void TransferSongReceivedDialog::LayoutContent()
{
    const auto m = TransferDialogLook::Metrics();
    const int d = TransferDialogLook::DoubleSpacing(), h = TransferDialogLook::ControlHeight();
    const auto ok = GetOkButton().getBounds();
    openButton.setBounds (ok.translated (-ok.getWidth() - d, 0));
    // Three rows high for the three lines of text set in the constructor: the sentence, a blank
    // line and the quoted name. With h at 20 and d at 10 it covers y 40 to 100 of the 150 high
    // dialog.
    label.setBounds (m.dialogMargin, h + 2 * d, getWidth() - 2 * m.dialogMargin, 3 * h);
}

void TransferSongReceivedDialog::buttonClicked (juce::Button* button)
{
    if (button == &openButton)
    {
        // The folder is read at the click rather than at construction, so a library path changed
        // while the dialog is open is the one used.
        const juce::File songs (GetOptions().GetLibraryFolderPath (LibraryFolder::Songs).replaceCharacter ('\\', '/'));
        CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (ReceivedSong::SongFile (songs, songName).getFullPathName()));
        CloseDialog (1);
        return;
    }
    CommonDialog::buttonClicked (button);
}
