#pragma once

#include "online/account/seams/AccountStatusDialog.h"
#include "online/client/ClientTargets.h"
#include "ui/CommonDialog.h"
#include "ui/DropDownListBox.h"
#include "ui/TextEditorControl.h"

#include <array>
#include <functional>
#include <memory>

/** The account form of the web service: create mode while the user id is 0, update mode
    after. E-mail, first and last name, birthday, gender, genre and skill level, each of the six
    profile rows with a "$1.00" reward badge while its reward is unclaimed; an optional referral
    row; one button that sends the form (request 31). The press hands a copy of the form's
    values to the client, which reads only that copy; the answer (message 72) closes the status
    box and reloads the form from the user record. An earned reward opens the store on its
    rewards page at once and is announced when the dialog closes. Message thread. */
class EditUserAccountDialog : public CommonDialog,
                              public juce::TextEditor::Listener,
                              public juce::MessageListener,
                              public DropDownListBoxListener
{
public:
    EditUserAccountDialog();
    ~EditUserAccountDialog() override;

    /** The open dialog, or null. */
    static EditUserAccountDialog* GetOpenDialog() noexcept;
    /** Whether a dialog was made in this run (the offer after the session start comes once). */
    static bool WasOpenedThisRun() noexcept;

    /** The form's values as the press sends them. */
    juce::String GetEmailText() const;
    juce::String GetFirstNameText() const;
    juce::String GetLastNameText() const;
    juce::String GetBirthdayText() const;
    juce::String GetGenderText() const;
    juce::String GetGenreText() const;
    juce::String GetSkillLevelText() const;
    juce::String GetReferralText() const;
    ClientTargets::AccountValues GetFormValues() const;

    /** Year index 0 is 2010, 110 is 1900; the date must exist. */
    static bool IsValidBirthday (int monthIndex, int dayIndex, int yearIndex);
    /** "%d-%02d-%02d", or empty for a date that does not exist. */
    static juce::String FormatBirthday (int monthIndex, int dayIndex, int yearIndex);

    void UpdateButtonState();

    void CloseDialog (int result) override;
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void handleMessage (const juce::Message& message) override;
    void DropDownSelectionChanged (DropDownListBox* box) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Opens the share addresses; tests record them instead. */
    using BrowserLauncher = std::function<void (const juce::String& address)>;
    static void SetBrowserLauncherForTest (BrowserLauncher launcher);
    /** The share addresses for the current referral link: Facebook, Twitter, Google+, e-mail. */
    std::array<juce::String, 4> GetShareAddresses() const;

    enum Row { emailRow, firstNameRow, lastNameRow, birthdayRow, genderRow, genreRow, skillRow, referralRow, rowCount };

    /** The badge of a row: the coin drawn in the accent colour when earned by the text, else
        greyed. */
    class Badge : public juce::Component
    {
    public:
        void SetLit (bool lit);
        bool IsLit() const noexcept { return isLit; }
        void paint (juce::Graphics& g) override;

    private:
        bool isLit = false;
    };

    juce::Label& GetTitleLabel() noexcept { return titleLabel; }
    juce::Label& GetRowLabel (Row row) noexcept { return rowLabels[(size_t) row]; }
    Badge& GetBadge (Row row) noexcept { return badges[(size_t) row]; }
    juce::Label& GetRewardLabel (Row row) noexcept { return rewardLabels[(size_t) row]; }
    TextEditorControl& GetEmailField() noexcept { return emailField; }
    TextEditorControl& GetFirstNameField() noexcept { return firstNameField; }
    TextEditorControl& GetLastNameField() noexcept { return lastNameField; }
    TextEditorControl* GetReferralField() noexcept { return referralField.get(); }
    DropDownListBox& GetMonthBox() noexcept { return monthBox; }
    DropDownListBox& GetDayBox() noexcept { return dayBox; }
    DropDownListBox& GetYearBox() noexcept { return yearBox; }
    DropDownListBox& GetGenderBox() noexcept { return genderBox; }
    DropDownListBox& GetGenreBox() noexcept { return genreBox; }
    DropDownListBox& GetSkillBox() noexcept { return skillBox; }
    ButtonControl& GetSendButton() noexcept { return sendButton; }
    /** Facebook, Twitter, Google+, e-mail; null without the referral row. */
    ButtonControl* GetShareButton (int index) noexcept { return shareButtons[(size_t) index].get(); }
    juce::Label& GetEarnLabel() noexcept { return earnLabel; }
    juce::Label& GetQuestionLabel() noexcept { return questionLabel; }
    CommonDialog* GetStatusBox() const noexcept { return statusBox.getComponent(); }
    bool IsRewardEarned() const noexcept { return rewardEarned; }

    static const juce::StringArray& GenreItems();
    static const juce::StringArray& SkillLevelItems();

private:
    static bool IsUpdateMode();
    void FillFromRecord (bool initial);
    void HandleAnswer (int value);
    void CloseStatusBox();
    void SetRowLit (Row row, bool lit);
    void UpdateBirthdayLook();
    void UpdateChoiceLook (DropDownListBox& box, Row row, const juce::String& recordValue);
    void CopyReferralLink();
    void SendForm();

    juce::Label titleLabel, earnLabel, questionLabel;
    std::array<juce::Label, rowCount> rowLabels;
    std::array<Badge, rowCount> badges;
    std::array<juce::Label, rowCount> rewardLabels;
    TextEditorControl emailField, firstNameField, lastNameField;
    std::unique_ptr<TextEditorControl> referralField;
    DropDownListBox monthBox, dayBox, yearBox, genderBox, genreBox, skillBox;
    std::array<std::unique_ptr<ButtonControl>, 4> shareButtons;
    ButtonControl sendButton;
    juce::Component::SafePointer<AccountStatusDialog> statusBox;
    bool rewardEarned = false;

    JUCE_DECLARE_NON_COPYABLE (EditUserAccountDialog)
};
