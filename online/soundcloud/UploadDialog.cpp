/*
 * Leads the user from sign-in through the track's details and the upload to completion, as one
 * dialog whose visible panel follows the handler's state. Button clicks start work on the
 * SoundCloudHandler; its change messages come back to changeListenerCallback, which calls
 * UpdateState to pick the panel again. The dialog itself remembers only that an upload was started
 * and that it was recorded. The handler has to be stopped before the mixdown is deleted and before
 * the account is saved.
 */
#include "online/soundcloud/UploadDialog.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "online/client/ClientServer.h"
#include "online/soundcloud/SoundCloudSettingsFile.h"
#include "platform/SystemQueries.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
void SetUpLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    // A scale of 1 stops the label from squeezing its text horizontally to fit.
    label.setMinimumHorizontalScale (1.0f);
}
} // namespace

UploadDialog::UploadDialog (const juce::String& mixdownPath)
    : CommonDialog ("Mixdown to SoundCloud.com"), mixdown (mixdownPath), handler (std::make_unique<SoundCloudHandler>())
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("UploadDialog");
    SetHasTextInput (true);

    auto tree = SoundCloudSettingsFile::Load (SoundCloudSettingsFile::GetFile());
    // The handler gets the stored account first, because the fields below are filled from its
    // getters.
    if (tree.isValid())
        handler->ReadSettings (tree);
    handler->addChangeListener (this);

    // The result is remembered so that CloseDialog closes the touch keyboard only when this dialog
    // started it.
    if (CallServerDirect (DT_GLOBAL, DF_ONSCREEN_QWERTY_MODE).GetBool())
        touchKeyboardStarted = SystemQueries::StartTouchKeyboard();

    const auto right = juce::Justification::centredRight;
    SetUpLabel (loginLabel, "User/Email", right);
    SetUpLabel (passwordLabel, "Password", right);
    SetUpLabel (titleLabel, "Track Title", right);
    SetUpLabel (descriptionLabel, "Description", right);
    SetUpLabel (progressLabel, "Uploading...", juce::Justification::centred);
    SetUpLabel (completeLabel, "Upload Complete", juce::Justification::centred);
    SetUpLabel (percentLabel, "0%", juce::Justification::centred);
    percentLabel.setInterceptsMouseClicks (false, false);
    // The bar's own black, legible on its fill and on its empty part's edge.
    percentLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    passwordField.SetPasswordMode();
    for (auto* field : { &loginField, &passwordField, &titleField, &descriptionField })
        field->AddListener (this);
    if (handler->GetLogin().isNotEmpty())
        loginField.SetText (handler->GetLogin());
    if (handler->GetPassword().isNotEmpty())
        passwordField.SetText (handler->GetPassword());
    titleField.SetText (CallServerDirect (DT_SONG, DF_NAME).GetString());
    publicButton.setRadioGroupId (radioGroup);
    privateButton.setRadioGroupId (radioGroup);
    publicButton.setToggleState (true, juce::dontSendNotification);
    publicButton.addListener (this);
    privateButton.addListener (this);

    // addChildComponent leaves the components hidden; ShowPanel then makes visible just those of
    // the current panel.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &loginLabel, &loginField, &passwordLabel, &passwordField,
                                                                        &titleLabel, &titleField, &descriptionLabel, &descriptionField,
                                                                        &publicButton, &privateButton, &progressLabel, &progressBar,
                                                                        &percentLabel, &completeLabel })
        addChildComponent (c);

    const auto& m = GetDrawingMetrics();
    setSize (m.dialogWidth, 5 * m.menuRowHeight + 5 * m.dialogSpacing + 2 * m.menuRowHeight);
    ShowPanel (Panel::signIn);
}

UploadDialog::~UploadDialog()
{
    // The worker is joined first, so the account no longer changes while SaveSettings reads it.
    // The handler must outlive both the save and the listener's removal.
    handler->Stop();
    SaveSettings();
    handler->removeChangeListener (this);
    handler.reset();
}

// Builds the tree afresh, so the file holds only what WriteSettings puts there: the login, but not
// the password. The account comes from the handler, not from the fields, so text that was typed
// but never passed to StartLogin isn't saved.
void UploadDialog::SaveSettings()
{
    juce::ValueTree tree ("SC_user");
    handler->WriteSettings (tree);
    SoundCloudSettingsFile::Save (SoundCloudSettingsFile::GetFile(), tree);
}

// On the sign-in panel the first field still to be filled is chosen: the login when it is empty,
// else the password. The progress and complete panels take no text and give null.
juce::Component* UploadDialog::GetTextInput()
{
    switch (panel)
    {
        case Panel::signIn: return loginField.GetText().isEmpty() ? &loginField.GetEditor() : &passwordField.GetEditor();
        case Panel::upload: return &titleField.GetEditor();
        default: return nullptr;
    }
}

void UploadDialog::ShowPanel (Panel shown)
{
    panel = shown;
    for (auto* c : std::initializer_list<juce::Component*> { &loginLabel, &loginField, &passwordLabel, &passwordField })
        c->setVisible (shown == Panel::signIn);
    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &titleField, &descriptionLabel, &descriptionField,
                                                             &publicButton, &privateButton })
        c->setVisible (shown == Panel::upload);
    progressLabel.setVisible (shown == Panel::progress);
    progressBar.setVisible (shown == Panel::progress);
    percentLabel.setVisible (shown == Panel::progress);
    // The label has the same bounds as the progress bar, so it must lie in front to be seen.
    percentLabel.toFront (false);
    completeLabel.setVisible (shown == Panel::complete);
}

// Tests the states in order: not signed in, upload under way, upload done, and otherwise ready to
// upload. It runs on every change message and right after an upload starts, so it has to bear
// repetition; only the record of the upload needs a flag for that.
void UploadDialog::UpdateState()
{
    TB_ASSERT_MESSAGE_THREAD;
    auto& ok = GetOkButton();
    auto& cancel = GetCancelButton();
    const float progress = handler->GetProgress();
    if (! handler->IsSignedIn())
    {
        ShowPanel (Panel::signIn);
        ok.setButtonText ("Login");
        ok.setVisible (true);
    }
    else if (uploading && (progress < 1.0f || ! handler->IsDone()))
    {
        ShowPanel (Panel::progress);
        ok.setVisible (false);
        cancel.setVisible (true);
        // The cast truncates: 0.456 shows as 45%, and 0.999 as 99%, so 100% appears only when
        // progress has reached 1.
        const int percent = (int) (progress * 100.0f);
        progressBar.SetValue ((double) percent);
        progressBar.repaint();
        percentLabel.setText (juce::String (percent) + "%", juce::dontSendNotification);
        // Progress is full but the handler isn't done: the file has been sent, and the worker is
        // polling the track's state.
        if (progress >= 1.0f)
            progressLabel.setText ("SoundCloud is processing.\nThis could take a moment...", juce::dontSendNotification);
    }
    else if (uploading)
    {
        ShowPanel (Panel::complete);
        // Later change messages reach this branch again. The flag is set before the request is
        // queued, so the upload is recorded at most once.
        if (! uploadRecorded)
        {
            uploadRecorded = true;
            if (auto* client = ClientServer::GetInstance())
                client->QueueRequest (11, mixdown.getFullPathName(), titleField.GetText(), descriptionField.GetText(), {});
        }
        ok.setVisible (false);
        cancel.setButtonText ("Done");
        cancel.setVisible (true);
    }
    else
    {
        ShowPanel (Panel::upload);
        ok.setButtonText ("Upload");
        // An upload needs a title; textEditorTextChanged applies the same rule while the user
        // types.
        ok.setEnabled (titleField.GetText().isNotEmpty());
        ok.setVisible (true);
        cancel.setVisible (true);
    }
    resized();
}

void UploadDialog::StartLogin()
{
    handler->StartLogin (loginField.GetText(), passwordField.GetText());
}

// Handles OK itself, as sign-in or upload depending on IsSignedIn. The two radio buttons return
// early because their state is read only when the upload starts; every other button goes to
// CommonDialog.
void UploadDialog::buttonClicked (juce::Button* button)
{
    if (handler->isThreadRunning())
        GetOkButton().setEnabled (false);
    if (button == &GetOkButton())
    {
        if (handler->isThreadRunning())
            return;
        if (handler->IsSignedIn())
        {
            handler->StartUpload (mixdown, titleField.GetText(), descriptionField.GetText(), publicButton.getToggleState());
            // Set here rather than by a change message, so that the UpdateState call below shows
            // the progress panel at once.
            uploading = true;
            UpdateState();
        }
        else
            StartLogin();
        return;
    }
    if (button == &publicButton || button == &privateButton)
        return;
    CommonDialog::buttonClicked (button);
}

void UploadDialog::changeListenerCallback (juce::ChangeBroadcaster*)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The worker only records a failed sign-in; the message is shown here.
    const int failure = handler->TakeLoginFailure();
    if (! handler->isThreadRunning())
        GetOkButton().setEnabled (true);
    UpdateState();
    // Change messages arrive asynchronously, so one may come after the dialog has finished; no
    // error is opened then.
    if (failure >= 0 && ! IsFinished())
        ShowDialog (new OkDialog (failure == (int) SoundCloudHandler::LoginOutcome::noConnection ? "No Internet Connection Found"
                                                                                                  : "Invalid SoundCloud Login",
                                  {}));
}

// The sign-in fields need both texts. Edits to the title or the description look at the title
// alone, so an empty description is accepted.
void UploadDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &loginField.GetEditor() || &editor == &passwordField.GetEditor())
        GetOkButton().setEnabled (loginField.GetText().isNotEmpty() && passwordField.GetText().isNotEmpty());
    else
        GetOkButton().setEnabled (titleField.GetText().isNotEmpty());
}

void UploadDialog::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &passwordField.GetEditor() && ! handler->isThreadRunning())
        StartLogin();
}

void UploadDialog::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    CloseDialog (0);
}

// The IsFinished test makes a second call harmless. Stop joins the worker before the mixdown is
// deleted, because an upload may still be reading that file; the call therefore blocks until the
// current request has ended.
void UploadDialog::CloseDialog (int result)
{
    if (IsFinished())
        return;
    handler->Stop();
    if (touchKeyboardStarted)
        SystemQueries::CloseTouchKeyboard();
    if (mixdown.existsAsFile())
        mixdown.deleteFile();
    CommonDialog::CloseDialog (result);
}

// Places the components of all panels, hidden ones included. Login and title share row 0, and
// password and description share row 1, which works because the sign-in and upload panels are
// never visible together. With a width of 400 and a spacing of 10, width is 380, labels get 126
// and fields 244, so fields run from 146 to 390 and leave the same margin on the right.
void UploadDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int row = m.menuRowHeight, gap = m.dialogSpacing;
    const int left = m.dialogSpacing, top = m.menuRowHeight + m.textMargin + gap;
    const int width = getWidth() - 2 * left;
    const int labelWidth = width / 3, fieldWidth = width - labelWidth - gap;
    const auto place = [&] (juce::Label& label, juce::Component& field, int index) {
        const int y = top + index * (row + gap);
        label.setBounds (left, y, labelWidth, row);
        field.setBounds (left + labelWidth + gap, y, fieldWidth, row);
    };
    place (loginLabel, loginField, 0);
    place (passwordLabel, passwordField, 1);
    place (titleLabel, titleField, 0);
    place (descriptionLabel, descriptionField, 1);
    const int toggleY = top + 2 * (row + gap);
    publicButton.setBounds (left + labelWidth + gap, toggleY, fieldWidth / 2, row);
    privateButton.setBounds (publicButton.getRight(), toggleY, fieldWidth / 2, row);
    progressLabel.setBounds (left, top, width, 2 * row);
    progressBar.setBounds (left, top + 2 * row + gap, width, row);
    percentLabel.setBounds (progressBar.getBounds());
    completeLabel.setBounds (left, top, width, 2 * row);
}
