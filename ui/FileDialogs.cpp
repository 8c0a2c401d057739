/*
 * Runs the program's modal file choosers, from folder navigation to handing the chosen path to the
 * server. A click, double click or Ok leads to Confirm, which enters a folder, refuses a name,
 * asks before overwriting, or ends in the virtual CloseDialog with 1. The load and save dialogs
 * override CloseDialog to send their server request first and then let the base stop the preview
 * and close. The chosen path is shared state: Confirm must have set it before CloseDialog (1) runs
 * or SavedFile is asked. The folder of the last audio import is kept for the whole run of the
 * program.
 */
#include "ui/FileDialogs.h"

#include "app/ApplicationHelpers.h"
#include "app/DrawingHelpers.h"
#include "app/FileHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/MainWindowContent.h"

namespace
{
// A function-local static is constructed on first use, so no other static object can reach it too
// early. It starts as an empty File.
juce::File& LastAudioImport()
{
    static juce::File folder;
    return folder;
}

// Only the size of this area is used, to scale a new dialog. The parent of the floating windows is
// preferred, then the primary display without its task bars, then a fixed size, so the result is
// never empty for lack of a window or a display.
juce::Rectangle<int> ContentArea()
{
    if (auto* content = GetMainWindowContent())
        if (auto* parent = content->GetFloatingWindowParent())
            return parent->getLocalBounds();
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return { 0, 0, 800, 600 };
}

// hasFileExtension ignores case, so "Kick.WAV" matches as well as "kick.wav".
bool IsAudioPreviewFile (const juce::File& file)
{
    for (const char* extension : { ".wav", ".mp3", ".aif", ".aiff" })
        if (file.hasFileExtension (extension))
            return true;
    return false;
}

void StopPreview()
{
    CallServer (DT_AUDIO_FILE_SOUND, DF_AUDITION, {}, ServerValue::FromString (juce::String()), {});
}

// Takes the title first, while OkDialog takes the message first; keep the swap when changing
// either.
void ShowWarning (const juce::String& title, const juce::String& message)
{
    ShowDialog (new OkDialog (message, title));
}
}

juce::File GetLastAudioImportFolder()
{
    return LastAudioImport();
}

void SetLastAudioImportFolder (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    LastAudioImport() = folder;
}

// createLegalFileName drops the forbidden characters, so a name that contains one no longer equals
// its result: "a:b" becomes "ab" and is refused. Pass a bare name, since the slashes of a path
// count as forbidden too.
bool IsLegalFileName (const juce::String& name)
{
    return name.length() <= 128 && juce::File::createLegalFileName (name) == name;
}

// The lead is a translation key, so callers pass it untranslated; the name is inserted as it is.
juce::String IllegalNameMessage (const juce::String& lead, const juce::String& name)
{
    return TRANS (lead) + " \"" + name + "\" " + TRANS ("has illegal characters in it. Pick another name without ") + "\""
           + " # @ , ; : < > * ^ | ? \\ /";
}

//==================================================================================================
BigFileBrowserDialog::BigFileBrowserDialog (const juce::String& title, int modeBits, const juce::File& startLocation,
                                            const juce::String& pattern, const juce::String& description, const juce::String& defaultName,
                                            bool acceptFolders)
    : CommonDialog (title), patternOrExtension (pattern), mode (modeBits), acceptFolder (acceptFolders)
{
    // The pattern is a suffix here: ".wav" gives the file wildcard "*.wav". The second "*" lets
    // every folder through, so navigation is never filtered.
    filter = std::make_unique<juce::WildcardFileFilter> ("*" + patternOrExtension, "*", description);
    // The name box can be edited only in save mode; in the other modes it is read-only.
    browser = std::make_unique<FileBrowserBigComponent> (mode, startLocation, filter.get(),
                                                        (mode & FileBrowserBigComponent::saveMode) == 0, defaultName);
    addAndMakeVisible (browser.get());
    browser->AddListener (this);
    browser->GetNameBox().addMouseListener (this, true);
    browser->GetNameBox().AddListener (this);
    SetHasTextInput ((mode & FileBrowserBigComponent::saveMode) != 0);
    if (const auto verb = browser->GetActionVerb(); verb.isNotEmpty())
        GetOkButton().setButtonText (verb);
    UpdateOkButton();

    const auto area = ContentArea();
    // In an area of 800 by 600 at scale 1 the width is the smaller of 700 and 720, so 700, and the
    // height is 540. In a narrower area the 90 percent limit wins.
    setSize (juce::jmin (juce::roundToInt (700.0 * GetInterfaceScale()), juce::roundToInt (0.9 * area.getWidth())),
             juce::roundToInt (0.9 * area.getHeight()));
}

BigFileBrowserDialog::~BigFileBrowserDialog()
{
    // The browser is still alive here, as members are destroyed after this body; its callbacks
    // must be gone before the dialog is.
    browser->RemoveListener (this);
    browser->GetNameBox().removeMouseListener (this);
    browser->GetNameBox().GetEditor().removeListener (this);
}

juce::Component* BigFileBrowserDialog::GetTextInput()
{
    // Null outside save mode, where there is no name to type.
    return HasTextInput() ? &browser->GetNameBox().GetEditor() : nullptr;
}

void BigFileBrowserDialog::UpdateOkButton()
{
    GetOkButton().setEnabled (browser->CurrentFileIsValid());
}

// The browser fills the space between the title row and one menu row above the Ok button. The
// height is held at zero or more, so a very low dialog does not produce negative bounds.
void BigFileBrowserDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int top = m.menuRowHeight + m.textMargin + margin;
    const int bottom = GetOkButton().getY() - m.menuRowHeight;
    browser->setBounds (m.dialogSpacing, top, getWidth() - 2 * m.dialogSpacing, juce::jmax (0, bottom - top));
}

void BigFileBrowserDialog::buttonClicked (juce::Button* button)
{
    // Ok goes through Confirm, because it may enter a folder or ask a question and so must not
    // close the dialog by itself.
    if (button == &GetOkButton())
        Confirm();
    else
        CommonDialog::buttonClicked (button);
}

void BigFileBrowserDialog::selectionChanged()
{
    UpdateOkButton();
}

void BigFileBrowserDialog::textEditorTextChanged (juce::TextEditor&)
{
    UpdateOkButton();
}

void BigFileBrowserDialog::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    CloseDialog (0);
}

void BigFileBrowserDialog::fileDoubleClicked (const juce::File&)
{
    // Refreshed first, so that the test below judges the file now named and not an earlier state
    // of the button.
    UpdateOkButton();
    if (GetOkButton().isEnabled())
        Confirm();
}

void BigFileBrowserDialog::fileClicked (const juce::File& file, const juce::MouseEvent&)
{
    ShowTouchKeyboard();
    resized();
    if (auditionOnClick && ! patternOrExtension.equalsIgnoreCase ("*.wav") && IsAudioPreviewFile (file))
        CallServer (DT_AUDIO_FILE_SOUND, DF_AUDITION, {}, ServerValue::FromString (file.getFullPathName()), {});
}

// The name box is emptied because its text is resolved against the current folder: "Drums" left in
// the box after entering Drums would mean Drums/Drums.
void BigFileBrowserDialog::EnterFolder (const juce::File& folder)
{
    browser->SetRoot (folder);
    browser->GetNameBox().SetText ({});
    UpdateOkButton();
}

// Reached from Ok and from a double click. Every path that does not call CloseDialog leaves the
// dialog open for another try.
void BigFileBrowserDialog::Confirm()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // While the overwrite prompt is open only its answer counts.
    if (IsFinished() || overwritePrompt != nullptr)
        return;
    const auto current = GetCurrentFile();
    // Stored before the checks because the extension is appended to it and SavedFile reads it.
    chosenPath = current.getFullPathName();

    if ((mode & FileBrowserBigComponent::saveMode) != 0)
    {
        // A folder is entered: a save never offers to overwrite one.
        if (current.isDirectory())
        {
            EnterFolder (current);
            return;
        }
        // With the extension ".wav", "Beat.WAV" stays as it is, while "Beat" becomes "Beat.wav"
        // and "Beat.v2" becomes "Beat.v2.wav".
        if (! current.getFileExtension().equalsIgnoreCase (patternOrExtension))
            chosenPath += patternOrExtension;

        // The name is judged before anything is offered to be overwritten.
        const auto name = juce::File (chosenPath).getFileNameWithoutExtension();
        if (! IsLegalFileName (name))
        {
            ShowWarning (TRANS ("Invalid Filename"), IllegalNameMessage ("The file", name));
            return;
        }
        // Asks about the file that will really be replaced, which can differ from the chosen path.
        if (SavedFile().exists())
        {
            auto* prompt = new OkCancelDialog (TRANS ("Do you want to overwrite") + " \"" + name + "\"?", TRANS ("File already exists"));
            prompt->SetOkText (TRANS ("Save"));
            prompt->SetDialogListener (this);
            // Remembered before the prompt is shown, since DialogFinished accepts an answer only
            // from this dialog.
            overwritePrompt = prompt;
            ShowDialog (prompt);
            return;
        }
        CloseDialog (1);
        return;
    }

    if (current.isDirectory() && ! acceptFolder)
    {
        EnterFolder (current);
        return;
    }
    CloseDialog (1);
}

void BigFileBrowserDialog::DialogFinished (CommonDialog* dialog, int result)
{
    // Ignores the end of any other dialog, and of a prompt that no longer exists.
    if (dialog == nullptr || dialog != overwritePrompt.getComponent())
        return;
    // Cleared for either answer; otherwise Confirm would go on returning early and Ok would do
    // nothing.
    overwritePrompt = nullptr;
    if (result <= 0)
        return;
    // The old file stays until its writer replaces it: a save that writes nothing keeps it. A
    // file the user may not write cannot be replaced.
    if (SavedFile().hasWriteAccess())
        CloseDialog (1);
    else
        ShowWarning (TRANS ("Warning"), TRANS ("File already in use, cannot overwrite. Pick another filename."));
}

// Works from chosenPath, so it is valid only once Confirm has added the extension. Confirm and
// DialogFinished both use it, so the file asked about is the one tested for write access.
juce::File BigFileBrowserDialog::SavedFile() const
{
    // A document kept in a folder of its own name is saved there: that is the file replaced.
    if (IsFolderDocumentExtension (patternOrExtension))
        return juce::File (PlanDocumentSaveFile (chosenPath, patternOrExtension));
    return juce::File (chosenPath);
}

void BigFileBrowserDialog::CloseDialog (int result)
{
    // A second close does nothing. The overrides repeat this test because their server calls come
    // before this one.
    if (IsFinished())
        return;
    StopPreview();
    CommonDialog::CloseDialog (result);
}

//==================================================================================================
BigLoadFileDialog::BigLoadFileDialog (int kind, const juce::String& title, int modeBits, const juce::File& startLocation,
                                      const juce::String& pattern, const juce::String& description, int slot, bool addDrumSound,
                                      bool acceptFolders)
    : BigFileBrowserDialog (title, modeBits, startLocation, pattern, description, {}, acceptFolders),
      dataKind (kind), soundSlot (slot), addDrumSoundFirst (addDrumSound)
{
}

// Loading happens before the base class closes the dialog, while the browser's selection can still
// be read. A cancel, with result 0, goes straight to the base.
void BigLoadFileDialog::CloseDialog (int result)
{
    if (IsFinished())
        return;
    if (result > 0)
    {
        const auto path = ServerValue::FromString (GetFileName());
        switch (dataKind)
        {
            case DT_AUDIO_FILE_SOUND:
                SetLastAudioImportFolder (GetCurrentFile().getParentDirectory());
                LoadAudioFiles();
                break;
            case DT_DRUM_AUDIO_FILE_SOUND:
                SetLastAudioImportFolder (GetCurrentFile().getParentDirectory());
                // The new drum sound has to exist before the file is loaded, so the order of these
                // two calls matters.
                if (addDrumSoundFirst)
                    CallServer (DT_DRUM_SOUND, DF_ADD);
                CallServer (DT_DRUM_AUDIO_FILE_SOUND, DF_LOAD, path, {}, ServerValue::FromInt (soundSlot));
                break;
            default:
                // When the server does not accept the path as the dialog's own kind, the same path
                // is tried once more as a song.
                if (! CallServer (dataKind, DF_LOAD, path).GetBool())
                    CallServer (DT_SONG, DF_LOAD, path);
                break;
        }
    }
    BigFileBrowserDialog::CloseDialog (result);
}

// Spreads several files over pattern slots in the clip view, or over tracks otherwise. The first
// file goes to the current selection in both cases.
void BigLoadFileDialog::LoadAudioFiles()
{
    juce::Array<juce::File> files;
    for (int i = 0; i < GetNumSelectedFiles(); ++i)
        files.add (GetSelectedFile (i));
    // A name typed without a list selection is the one file.
    if (files.isEmpty() && GetCurrentFile().existsAsFile())
        files.add (GetCurrentFile());
    // Nothing selected and no existing file named: the dialog still closes, but nothing is loaded.
    if (files.isEmpty())
        return;

    const auto load = [] (const juce::File& file) {
        CallServer (DT_AUDIO_FILE_SOUND, DF_LOAD, ServerValue::FromString (file.getFullPathName()));
    };

    if (CallServerDirect (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool())
    {
        load (files[0]);
        // Further files fill the slots after the selected one and stop at the first used slot, so
        // no existing pattern is replaced. With slot 2 selected, slot 5 used and four files, the
        // second and third go to slots 3 and 4 and the fourth is not loaded.
        int slot = CallServerDirect (DT_PATTERN, DF_SELECT).GetInt() + 1;
        for (int i = 1; i < files.size(); ++i, ++slot)
        {
            if (CallServerDirect (DT_PATTERN, DF_IS_SLOT_USED, ServerValue::FromInt (slot)).GetBool())
                break;
            CallServer (DT_PATTERN, DF_SELECT, {}, ServerValue::FromInt (slot));
            load (files[i]);
        }
        return;
    }

    for (int i = 0; i < files.size(); ++i)
    {
        if (i > 0)
        {
            // A new audio track, selected, for each further file; without one the rest stay out.
            const int before = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt();
            CallServer (DT_TRACK, DF_ADD, ServerValue::FromString (juce::String()), ServerValue::FromInt (3));
            // The track count tells whether the add worked. Without this test the file would be
            // loaded into the previous file's track.
            if (CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt() <= before)
            {
                juce::StringArray left;
                for (int j = i; j < files.size(); ++j)
                    left.add (files[j].getFileName());
                ShowWarning (TRANS ("Warning"), TRANS ("No track could be added for") + " " + left.joinIntoString (", "));
                return;
            }
        }
        load (files[i]);
        // The track takes the file's name; for the first file that renames the track already
        // selected.
        CallServer (DT_TRACK, DF_NAME, {}, ServerValue::FromString (files[i].getFileNameWithoutExtension()));
    }
}

//==================================================================================================
BigSaveFileDialog::BigSaveFileDialog (int kind, const juce::String& title, const juce::File& startLocation, const juce::String& extension,
                                      const juce::String& description, const juce::String& defaultName)
    : BigFileBrowserDialog (title, FileBrowserBigComponent::saveMode, startLocation, extension, description, defaultName, true),
      dataKind (kind)
{
}

// The server gets the chosen path itself, not the result of SavedFile, which serves only the
// overwrite check.
void BigSaveFileDialog::CloseDialog (int result)
{
    if (IsFinished())
        return;
    if (result > 0)
        CallServer (dataKind, DF_SAVE, {}, ServerValue::FromString (GetFileName()));
    BigFileBrowserDialog::CloseDialog (result);
}

//==================================================================================================
MixdownSongDialog::MixdownSongDialog (const juce::String& title, int modeBits, const juce::File& startLocation,
                                      const juce::String& extension, const juce::String& description, const juce::String& defaultName)
    : BigFileBrowserDialog (title, modeBits, startLocation, extension, description, defaultName, true)
{
    auditionOnClick = false;
    entireSongToggle = std::make_unique<ToggleButtonControl> (TRANS ("Entire Song"));
    loopRegionToggle = std::make_unique<ToggleButtonControl> (TRANS ("Loop Region"));
    for (auto* toggle : { entireSongToggle.get(), loopRegionToggle.get() })
    {
        // A shared group id makes the two toggles exclude each other among the children of one
        // parent.
        toggle->setRadioGroupId (166);
        addAndMakeVisible (toggle);
    }
    entireSongToggle->setToggleState (true, juce::dontSendNotification);
    // In the clip view there is no choice: both toggles are hidden and the loop region is set, so
    // IsEntireSong returns false. Setting it also clears the other toggle through the group.
    if (CallServerDirect (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool())
    {
        entireSongToggle->setVisible (false);
        loopRegionToggle->setVisible (false);
        loopRegionToggle->setToggleState (true, juce::dontSendNotification);
    }
    else if (CallServerDirect (DT_SONG, DF_LOOP).GetBool())
        loopRegionToggle->setToggleState (true, juce::dontSendNotification);
    // The base constructor's setSize could reach only the base LayoutContent, so the toggles get
    // their places here.
    resized();
}

void MixdownSongDialog::LayoutContent()
{
    BigFileBrowserDialog::LayoutContent();
    if (entireSongToggle == nullptr)
        return;
    const auto& m = GetDrawingMetrics();
    const int wide = m.wideButtonWidth;
    const int width = juce::roundToInt (1.25 * wide);
    // The toggles share the bottom row. With a wide button of 80 each is 100 wide and the second
    // starts 160 after the first, which leaves a gap of 60.
    const int top = getHeight() - m.menuRowHeight - m.dialogSpacing;
    entireSongToggle->setBounds (m.dialogSpacing, top, width, m.menuRowHeight);
    loopRegionToggle->setBounds (m.dialogSpacing + 2 * wide, top, width, m.menuRowHeight);
}
