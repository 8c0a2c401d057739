/*
 * Opens the dialogs that save, load and export, and carries out the saves that ask only for a
 * name. ShowSaveDialog turns away requests made while recording, then picks a name dialog or the
 * file browser by kind; the export functions work out extension and folder and go through it. In
 * SaveDialog a positive result, such as the Return key's, makes CloseDialog check the name and the
 * target before Save sends the path to the server. For an existing song a question opens instead,
 * and DialogFinished completes the save on a yes.
 */
#include "ui/SaveDialogs.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
// Kept outside the dialogs because it is set before one exists. A path that gives up the save has
// to clear it, or the waiting action would still count as pending.
bool continueAfterSave = false;

// Only the lead is translated, not the name. The trailing space lets the caller append the rest of
// the sentence directly.
juce::String Quoted (const juce::String& lead, const juce::String& name)
{
    return TRANS (lead) + " \"" + name + "\" ";
}

juce::File LibraryFolderOf (LibraryFolder which)
{
    return juce::File (GetOptions().GetLibraryFolderPath (which));
}

CommonDialog* Shown (CommonDialog* dialog)
{
    ShowDialog (dialog);
    return dialog;
}
}

void SetContinueAfterSave (bool pending) noexcept
{
    continueAfterSave = pending;
}

bool GetContinueAfterSave() noexcept
{
    return continueAfterSave;
}

//==================================================================================================
SaveDialog::SaveDialog (const juce::String& title, const juce::String& prompt, const juce::File& saveFolder, const juce::String& ext,
                        bool asTemplate, int saveKind)
    : CommonDialog (title), folder (saveFolder), extension (ext), kind (saveKind), isTemplate (asTemplate)
{
    const auto& m = GetDrawingMetrics();
    SetHasTextInput (true);
    nameField.AddListener (this);
    nameField.LimitNameInput();
    addAndMakeVisible (nameField);
    promptLabel.setText (prompt, juce::dontSendNotification);
    addChildComponent (promptLabel);
    GetOkButton().setButtonText (TRANS ("Save"));
    // The name starts empty, so the button waits for textEditorTextChanged to see one.
    GetOkButton().setEnabled (false);
    setSize (m.dialogWidth, 3 * m.buttonHeight + 2 * m.dialogMargin + m.dialogGap + m.smallGap);
}

// A song named Demo gives Demo.song directly in the folder. Save sends this path for each kind,
// while the overwrite check for songs looks for Demo/Demo.song through GetExistingSongFile.
juce::File SaveDialog::GetSaveFile() const
{
    return folder.getChildFile (GetName() + extension);
}

juce::File SaveDialog::GetExistingSongFile() const
{
    // A song lives in a folder of its own name.
    return folder.getChildFile (GetName()).getChildFile (GetName() + extension);
}

void SaveDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    nameField.setBounds (margin, m.buttonHeight + m.smallGap + margin, getWidth() - 2 * margin, m.buttonHeight);
}

void SaveDialog::visibilityChanged()
{
    if (isShowing())
    {
        nameField.SetText (nameField.GetText(), false, true);
        // JUCE gives keyboard focus only to a component on screen, so this waits for the dialog to
        // show instead of running in the constructor.
        nameField.GetEditor().grabKeyboardFocus();
    }
}

void SaveDialog::textEditorTextChanged (juce::TextEditor&)
{
    // GetName trims, so a name of spaces alone keeps the button disabled.
    GetOkButton().setEnabled (GetName().isNotEmpty());
}

void SaveDialog::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (GetName().isNotEmpty())
        CloseDialog (1);
}

void SaveDialog::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    CloseDialog (0);
}

// Results below 1 cancel, others try to save. A refused name or an open question returns without
// calling the base class, so the dialog stays up and the name can be changed. Cancelling is
// handled before the question is looked at, so it works while one is open.
void SaveDialog::CloseDialog (int result)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (IsFinished())
        return;
    if (result < 1)
    {
        SetContinueAfterSave (false);
        CommonDialog::CloseDialog (result);
        return;
    }
    // While a question is open only its answer counts.
    if (overwritePrompt != nullptr)
        return;
    const auto name = GetName();
    if (name.isEmpty())
        return;
    if (! IsLegalFileName (name))
    {
        ShowDialog (new OkDialog (IllegalNameMessage ("The name", name), TRANS ("Invalid Name")));
        return;
    }
    if (kind == DT_SONG && GetExistingSongFile().exists())
    {
        // Templates and drum kits are refused rather than overwritten; only a plain song gets the
        // question below.
        if (isTemplate)
        {
            ShowDialog (new OkDialog (Quoted ("The template", name) + TRANS ("already exists.") + "\n\n" + TRANS ("Please choose a different name."),
                                      TRANS ("Template already exists")));
            return;
        }
        auto* prompt = new OkCancelDialog (Quoted ("The song", name) + TRANS ("already exists.") + "\n\n" + TRANS ("Do you want to overwrite it?"),
                                           TRANS ("Song already exists"));
        prompt->SetOkText (TRANS ("Yes"));
        prompt->SetCancelText (TRANS ("No"));
        // Listener and pointer are set before the question shows, because DialogFinished
        // recognises the answer by comparing the sender with overwritePrompt.
        prompt->SetDialogListener (this);
        overwritePrompt = prompt;
        ShowDialog (prompt);
        return;
    }
    if (kind == DT_DRUM_KIT && GetSaveFile().exists())
    {
        ShowDialog (new OkDialog (Quoted ("The drum kit", name) + TRANS ("already exists.") + "\n\n" + TRANS ("Please choose a different name."),
                                  TRANS ("Drum kit already exists")));
        return;
    }
    Save();
    CommonDialog::CloseDialog (result);
}

// The template flag goes out before the save, and also when it is false, so each song save states
// whether it is a template.
void SaveDialog::Save()
{
    if (kind == DT_SONG)
        CallServer (DT_SONG, DF_READ_ONLY, {}, ServerValue::FromBool (isTemplate));
    CallServer (kind, DF_SAVE, {}, ServerValue::FromString (GetSaveFile().getFullPathName()));
}

// A no only forgets the question and leaves the name open for editing. On a yes the base class
// closes the dialog, because this class's own CloseDialog would find the same file and ask again.
// The dialog may have been cancelled while the question was open, hence the IsFinished check.
void SaveDialog::DialogFinished (CommonDialog* dialog, int result)
{
    if (dialog == nullptr || dialog != overwritePrompt.getComponent())
        return;
    overwritePrompt = nullptr;
    if (result > 0 && ! IsFinished())
    {
        Save();
        CommonDialog::CloseDialog (1);
    }
}

//==================================================================================================
CommonDialog* ShowSaveDialog (const juce::String& extension, const juce::String& description, const juce::String& title,
                              const juce::File& folder, int kind, const juce::String& defaultName, int, bool isTemplate)
{
    // The warning is returned like any other dialog, so a non-null result does not prove that a
    // save dialog opened.
    if (CallServer (DT_SONG, DF_RECORD).GetBool())
    {
        // No save follows, so neither does what waited for it.
        SetContinueAfterSave (false);
        return Shown (new OkDialog (TRANS ("Cannot save while recording"), TRANS ("Warning")));
    }

    switch (kind)
    {
        case DT_SONG:
            return Shown (new SaveDialog (title, description, folder, extension, isTemplate, DT_SONG));
        // Drum kits use their own title and prompt instead of the caller's and, like songs, take
        // no default name.
        case DT_DRUM_KIT:
            return Shown (new SaveDialog (TRANS ("Save Drum Kit"), TRANS ("Enter the drum kit's name:"), folder, extension, false, DT_DRUM_KIT));
        // Presets and the exports choose their file in the browser; the server writes it.
        case DT_FXP:
        case DT_FXB:
        case DT_TRACK:
        case DT_PATTERN:
        case DT_STREAM_PROCESSOR:
            return Shown (new BigSaveFileDialog (kind, title, folder, extension, description, defaultName));
        default:
            return nullptr;
    }
}

CommonDialog* SaveSong()
{
    return ShowSaveDialog (".song", TRANS ("Enter the song's name:"), TRANS ("Save Song"), LibraryFolderOf (LibraryFolder::Songs), DT_SONG,
                           {}, 0, false);
}

BigLoadFileDialog* ShowLoadFileDialog (const juce::String& wildcard, const juce::String& description, const juce::String& title,
                                       const juce::File& folder, int kind, ModalDialogListener* listener, int soundSlot,
                                       bool addDrumSoundFirst)
{
    const int mode = kind == DT_AUDIO_FILE_SOUND ? 19 : 3;
    auto* dialog = new BigLoadFileDialog (kind, title, mode, folder, wildcard, description, soundSlot, addDrumSoundFirst, false);
    // Attached before the dialog is shown, so the listener is in place whenever a result comes.
    if (listener != nullptr)
        dialog->SetDialogListener (listener);
    ShowDialog (dialog);
    return dialog;
}

CommonDialog* ShowExportTrackDialog()
{
    const auto name = CallServerDirect (DT_TRACK, DF_NAME).GetString();
    const int type = CallServerDirect (DT_TRACK, DF_TYPE).GetInt();
    const auto folder = LibraryFolderOf (LibraryFolder::Tracks);
    // The value 1 is tested first, so type 3 exports as .track; a type with neither bit opens
    // nothing.
    if ((type & 1) != 0)
        return ShowSaveDialog (".track", TRANS ("Track Files"), TRANS ("Export Track"), folder, DT_TRACK, name, 0, false);
    if ((type & 2) != 0)
        return ShowSaveDialog (".audiotrack", TRANS ("Audio Track Files"), TRANS ("Export Track"), folder, DT_TRACK, name, 0, false);
    return nullptr;
}

CommonDialog* ShowExportPatternDialog()
{
    const auto name = CallServerDirect (DT_PATTERN, DF_NAME).GetString();
    const int type = CallServerDirect (DT_PATTERN, DF_TYPE).GetInt();
    // Whole values are compared here but a bit below: types 1 and 4 export as MIDI, 2, 3 and 6 as
    // audio, while 0 and 5 open nothing.
    if (type == 1 || type == 4)
        return ShowSaveDialog (".midipattern", TRANS ("MIDI Pattern Files"), TRANS ("Export MIDI Pattern"),
                               LibraryFolderOf (LibraryFolder::MIDIPatterns), DT_PATTERN, name, 0, false);
    if ((type & 2) != 0)
        return ShowSaveDialog (".audiopattern", TRANS ("Audio Pattern Files"), TRANS ("Export Audio Pattern"),
                               LibraryFolderOf (LibraryFolder::AudioPatterns), DT_PATTERN, name, 0, false);
    return nullptr;
}

// The slot's place relative to the generator picks extension and folder: with the generator in
// slot 2, slots 0 and 1 are MIDI effects, 2 or a negative slot is the generator, and 3 upwards are
// audio effects. The slot itself is not sent to the server, so it has no influence on the
// suggested name.
CommonDialog* ShowExportProcessorDialog (int slotIndex)
{
    const auto name = CallServerDirect (DT_STREAM_PROCESSOR, DF_NAME).GetString();
    const int generator = CallServerDirect (DT_STREAM_PROCESSOR, DF_GENERATOR_INDEX).GetInt();
    if (slotIndex < 0 || slotIndex == generator)
        return ShowSaveDialog (".generator", TRANS ("Generator Files"), TRANS ("Export Generator"), LibraryFolderOf (LibraryFolder::Generators),
                               DT_STREAM_PROCESSOR, name, 0, false);
    if (slotIndex < generator)
        return ShowSaveDialog (".midifx", TRANS ("Midi Effect Files"), TRANS ("Export Midi Effect"), LibraryFolderOf (LibraryFolder::MidiEffects),
                               DT_STREAM_PROCESSOR, name, 0, false);
    return ShowSaveDialog (".audiofx", TRANS ("Audio Effect Files"), TRANS ("Export Audio Effect"), LibraryFolderOf (LibraryFolder::AudioEffects),
                           DT_STREAM_PROCESSOR, name, 0, false);
}
