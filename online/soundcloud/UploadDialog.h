#pragma once

#include "online/soundcloud/SoundCloudHandler.h"
#include "online/updater/UpdateDownloadProgress.h"
#include "ui/CommonDialog.h"
#include "ui/TextEditorControl.h"

#include <memory>

/** Puts the rendered mixdown on SoundCloud: sign-in, title and description with public or
    private, the upload's progress (sending, then SoundCloud processing) and its completion,
    which the web service records once (request 11). The network work runs on the dialog's
    SoundCloudHandler; a failed sign-in is shown here, on the message thread. The account
    typed in is kept in "SCUser" (login) and the Secret Service (password) when the dialog
    goes; closing deletes the mixdown. Message thread. */
class UploadDialog : public CommonDialog,
                     public juce::TextEditor::Listener
{
public:
    explicit UploadDialog (const juce::String& mixdownPath);
    ~UploadDialog() override;

    enum class Panel { signIn, upload, progress, complete };
    Panel GetPanel() const noexcept { return panel; }

    void CloseDialog (int result) override;
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

    /** Shows the panel that the handler's state calls for. */
    void UpdateState();

    SoundCloudHandler& GetHandler() noexcept { return *handler; }
    TextEditorControl& GetLoginField() noexcept { return loginField; }
    TextEditorControl& GetPasswordField() noexcept { return passwordField; }
    TextEditorControl& GetTitleField() noexcept { return titleField; }
    TextEditorControl& GetDescriptionField() noexcept { return descriptionField; }
    juce::ToggleButton& GetPublicButton() noexcept { return publicButton; }
    juce::ToggleButton& GetPrivateButton() noexcept { return privateButton; }
    juce::Label& GetProgressLabel() noexcept { return progressLabel; }
    UpdateDownloadProgress& GetProgressBar() noexcept { return progressBar; }
    juce::Label& GetPercentLabel() noexcept { return percentLabel; }

    static constexpr int radioGroup = 169;

protected:
    juce::Component* GetTextInput() override;

private:
    void StartLogin();
    void ShowPanel (Panel shown);
    void SaveSettings();

    juce::File mixdown;
    std::unique_ptr<SoundCloudHandler> handler;
    bool uploading = false, uploadRecorded = false, touchKeyboardStarted = false;
    Panel panel = Panel::signIn;

    juce::Label loginLabel, passwordLabel, titleLabel, descriptionLabel, progressLabel, completeLabel, percentLabel;
    TextEditorControl loginField, passwordField, titleField, descriptionField;
    juce::ToggleButton publicButton { "Public" }, privateButton { "Private" };
    UpdateDownloadProgress progressBar;

    JUCE_DECLARE_NON_COPYABLE (UploadDialog)
};
