/*
 * Builds the dialogs that ask for a name, a confirmation or a choice. The naming dialogs share one
 * base that keeps Ok in step with the text, and they override CloseDialog to send a confirmed name
 * to the server before the base class closes. A result of 0 cancels and a higher one confirms;
 * both overrides skip the write once IsFinished holds. The delete question deletes nothing itself,
 * but records what it asked about so the caller can check it afterwards.
 */
#include "ui/NameDialogs.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/ServerTextHelpers.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
bool IsBlank (const juce::String& text)
{
    return text.trim().isEmpty();
}

/** The dialog's height for a message set after construction: a menu item height for every line
    past the first, as the base sizes its own message. */
void FitMessage (OkCancelDialog& dialog, const juce::String& message)
{
    const auto& m = GetDrawingMetrics();
    // Measured in the label's own font, at the dialog width less both margins on either side.
    const int lines = LayoutDialogText (message, dialog.GetMessageLabel().getFont(),
                                        m.dialogWidth - 2 * (m.textMargin + m.dialogMargin));
    // One line keeps the standard height; three lines add two row heights.
    dialog.setSize (m.dialogWidth, m.dialogHeight + (lines - 1) * m.menuRowHeight);
}

// One query serves all exit dialogs. It starts empty, which the exit dialog takes as no download
// running.
std::function<bool()>& StoreDownloadingQuery()
{
    static std::function<bool()> query;
    return query;
}
}

//==================================================================================================
NameEntryDialog::NameEntryDialog (const juce::String& title, const juce::String& initialName) : CommonDialog (title)
{
    SetHasTextInput (true);
    nameEditor.AddListener (this);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.SetText (initialName);
    addAndMakeVisible (nameEditor);
    GetOkButton().setButtonText (TRANS ("Ok"));
    // Set directly, without relying on the editor to report its first text, so a dialog opened
    // with an empty name starts with Ok disabled.
    GetOkButton().setEnabled (! IsBlank (initialName));
}

void NameEntryDialog::visibilityChanged()
{
    if (isVisible())
    {
        // Must come before the focus grab, because the editor selects its text at the moment it
        // gains focus.
        nameEditor.GetEditor().setSelectAllWhenFocused (true);
        // A component can be visible while a parent is hidden or not yet on the desktop, and JUCE
        // expects a component to be showing before it grabs the focus.
        if (nameEditor.isShowing())
            nameEditor.GetEditor().grabKeyboardFocus();
    }
}

void NameEntryDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    GetOkButton().setEnabled (! IsBlank (editor.getText()));
}

void NameEntryDialog::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // A blank name is refused as the disabled Ok is: the dialog stays open.
    if (GetOkButton().isEnabled())
        CloseDialog (1);
}

void NameEntryDialog::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    CloseDialog (0);
}

//==================================================================================================
RenameDialog::RenameDialog (const juce::String& initialName, const juce::String& title, int kind, int newFunction,
                            int newIndex)
    : NameEntryDialog (title, initialName), dataKind (kind), function (newFunction), index (newIndex)
{
    const auto& m = GetDrawingMetrics();
    // With a row of 20, a text margin of 4 and a spacing of 8 the height is 84. LayoutContent puts
    // the field from 32 to 52, which leaves 32 above and below it.
    setSize (m.dialogWidth, 3 * m.menuRowHeight + 2 * m.textMargin + 2 * m.dialogSpacing);
}

void RenameDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    nameEditor.setBounds (m.dialogSpacing, m.menuRowHeight + m.textMargin + m.dialogSpacing,
                          getWidth() - 2 * m.dialogSpacing, m.menuRowHeight);
}

void RenameDialog::CloseDialog (int result)
{
    if (! IsFinished() && result > 0 && dataKind != 0)
        CallServer (dataKind, function, ServerValue::FromInt (index), ServerValue::FromString (GetNewName()));
    CommonDialog::CloseDialog (result);
}

//==================================================================================================
NewCategoryDialog::NewCategoryDialog (const juce::String& title, int kind) : NameEntryDialog (title, {}), dataKind (kind)
{
    const auto& m = GetDrawingMetrics();
    setSize (m.dialogWidth, m.dialogHeight);
}

void NewCategoryDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    // The same inset serves both sides and the vertical offset: margins of 10 and 4 with a row of
    // 20 put the field at x 14, y 34, and make it 28 narrower than the dialog.
    const int left = m.dialogMargin + m.textMargin;
    nameEditor.setBounds (left, left + m.menuRowHeight, getWidth() - 2 * left, m.menuRowHeight);
}

void NewCategoryDialog::CloseDialog (int result)
{
    if (! IsFinished() && result > 0)
    {
        // Adding selects the new category; the user's selection is put back.
        const int selected = CallServerDirect (dataKind, DF_SELECT).GetInt();
        CallServer (dataKind, DF_ADD, ServerValue::FromInt (-1), ServerValue::FromString (GetNewName()));
        CallServer (dataKind, DF_SELECT, ServerValue::FromInt (selected));
    }
    CommonDialog::CloseDialog (result);
}

//==================================================================================================
ConfirmDeleteDialog::ConfirmDeleteDialog (int kind, int newIndex)
    : OkCancelDialog ({}, {}), dataKind (kind), index (newIndex)
{
    const auto kindName = GetDataTypeDisplayName (dataKind, index).toLowerCase();
    // The row the prompt was opened for, not the selection, which may be another object.
    objectName = CallServerDirect (dataKind, DF_NAME, ServerValue::FromInt (index)).GetString();
    identity = ReadIdentity (dataKind, index);

    juce::String message = TRANS ("Are you sure you want to delete your") + " " + objectName;
    // An object "Lead" with the display name "Song" ends the question with "your Lead song?";
    // without a display name it ends with "your Lead?".
    message << (kindName.isEmpty() ? juce::String ("?") : " " + kindName + "?");
    GetMessageLabel().setText (message, juce::dontSendNotification);
    // Keeps the label from squeezing long text horizontally, which would not match the line count
    // FitMessage uses for the height.
    GetMessageLabel().setMinimumHorizontalScale (1.0f);
    FitMessage (*this, message);
    SetOkText (TRANS ("Delete"));
}

// The prefixes keep the two sources apart: a uid "7" and a name "7" give different identities. An
// empty uid counts as none and falls back to the name.
juce::String ConfirmDeleteDialog::ReadIdentity (int kind, int at)
{
    const auto uid = CallServerDirect (kind, DF_UID, ServerValue::FromInt (at));
    if (! uid.IsEmpty() && uid.GetString().isNotEmpty())
        return "uid:" + uid.GetString();
    return "name:" + CallServerDirect (kind, DF_NAME, ServerValue::FromInt (at)).GetString();
}

// Reads the index again on each call. If row 2 was deleted and another object moved up into it,
// the identities differ and the answer is false.
bool ConfirmDeleteDialog::StillHoldsObject() const
{
    return ReadIdentity (dataKind, index) == identity;
}

//==================================================================================================
void ExitDialog::SetStoreDownloadingQuery (std::function<bool()> query)
{
    StoreDownloadingQuery() = std::move (query);
}

ExitDialog::ExitDialog() : OkCancelDialog (TRANS ("Do you really want to exit?"), {})
{
    // The query is tested before it is called, since calling an empty std::function throws.
    if (auto& downloading = StoreDownloadingQuery(); downloading && downloading())
    {
        const auto message = TRANS ("You are currently downloading store content.\n\nDo you really want to exit?");
        GetMessageLabel().setText (message, juce::dontSendNotification);
        // The base was built with the shorter question, so the height has to be worked out again
        // for this text.
        FitMessage (*this, message);
    }
    SetOkText (TRANS ("Exit"));
    // Learning ends as soon as the dialog is constructed; cancelling the exit does not turn it
    // back on.
    CallServer (DT_GLOBAL, DF_LEARN, {}, ServerValue::FromBool (false));
    // The server answers DF_LEARN with nothing; the interface's learn mode lives in the
    // controller map, which this call leaves.
    CallServer (DT_CONTROLLER_ACTION, DF_LEARN_UI, {}, ServerValue::FromBool (false));
}

//==================================================================================================
NewBuildDialog::NewBuildDialog() : OkCancelDialog (TRANS ("There is a new version of Tinderbolt available."), {})
{
    SetOkText (TRANS ("Update Now"));
    SetCancelText (TRANS ("Update Later"));
}

//==================================================================================================
SafemodeConfirmationDialog::SafemodeConfirmationDialog (const juce::String& message)
    : OkCancelDialog (message, "SAFEMODE Plugin Load Confirmation"), loadAllButton (TRANS ("Load All"))
{
    SetOkText (TRANS ("Yes"));
    SetCancelText (TRANS ("No"));
    loadAllButton.stopTimer();
    loadAllButton.SetTarget (0, DF_CLOSE, -1);
    loadAllButton.ClearBorderColours();
    loadAllButton.addListener (this);
    addAndMakeVisible (loadAllButton);
    // While the base constructor runs, virtual calls do not reach this class's LayoutContent, so
    // the third button needs this further layout once it exists.
    resized();
}

void SafemodeConfirmationDialog::LayoutContent()
{
    // The base layout has to run first, because the third button copies its size from Ok.
    OkCancelDialog::LayoutContent();
    const auto& m = GetDrawingMetrics();
    loadAllButton.setBounds (margin + m.textMargin, getHeight() - m.textMargin - m.menuRowHeight,
                             GetOkButton().getWidth(), GetOkButton().getHeight());
}

void SafemodeConfirmationDialog::buttonClicked (juce::Button* button)
{
    // Result 2 sets this answer apart from a plain Yes. The other buttons must be passed on, since
    // this override replaces the base's handling.
    if (button == &loadAllButton)
        CloseDialog (2);
    else
        OkCancelDialog::buttonClicked (button);
}
