/*
 * Shows the form that creates a user account, or updates it when there is a current user id, and
 * sends it through the client. The constructor builds the controls and fills them from the
 * UserInfo record; each edit then recolours its row and the send button. SendForm hands the client
 * a copy of the values, queues the request and shows a waiting box. The answer ends in
 * HandleAnswer on the message thread, which closes that box and fills the form from the record
 * again. The referral row is optional, so code that touches its field tests the pointer first.
 */
#include "online/account/EditUserAccountDialog.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"
#include "platform/SystemQueries.h"
#include "platform/Threading.h"
#include "ui/MainWindowContent.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <atomic>

namespace
{
// Set at the end of the constructor and cleared by the destructor, so GetOpenDialog gives null
// while no dialog exists.
std::atomic<EditUserAccountDialog*> openDialog { nullptr };
std::atomic<bool> openedThisRun { false };

// Empty unless SetBrowserLauncherForTest fills it; while it is empty, the share buttons open the
// default browser.
EditUserAccountDialog::BrowserLauncher& Launcher()
{
    static EditUserAccountDialog::BrowserLauncher launcher;
    return launcher;
}

constexpr int answerMessage = 72;
constexpr int buttonTextColourId = 666;
// The year box counts down: index 0 is 2010 and index 110 is 1900. Code that turns an index into a
// year, or back, subtracts it from firstYear.
constexpr int firstYear = 2010, yearCount = 111;

const auto& Roles() { return GetDrawingPalette().GetRoles(); }
// The greyed state: dim enough to tell from the accent, light enough to read on the panel.
juce::Colour ControlColour() { return Roles().lightGrey.darker (0.8f); }
juce::Colour AccentColour() { return Roles().accent; }

juce::String Words (const char* text) { return TRANS (text); }

bool LooksLikeEmail (const juce::String& text) { return juce::URL::isProbablyAnEmailAddress (text); }

// The month runs from 1 to 12 and must be checked by the caller, since it indexes the table
// directly. Leap years follow the Gregorian rule: February has 29 days in 2000 and 2008, but 28 in
// 1900.
int DaysInMonth (int month, int year)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

void SetUpFieldLabel (juce::Label& label, const juce::String& text, float height)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setMinimumHorizontalScale (1.0f);
    label.setColour (juce::Label::textColourId, Roles().text);
}
} // namespace

//==================================================================================================
void EditUserAccountDialog::Badge::SetLit (bool lit)
{
    if (lit != isLit)
    {
        isLit = lit;
        repaint();
    }
}

void EditUserAccountDialog::Badge::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    // The coin is the largest centred square that fits, so it stays round whatever bounds the
    // layout gives it.
    const auto coin = area.withSizeKeepingCentre (side, side);
    g.setColour (isLit ? AccentColour() : ControlColour());
    g.fillEllipse (coin);
    g.setColour (Roles().background);
    g.setFont (juce::Font (side * 0.7f, juce::Font::bold));
    g.drawText ("$", coin, juce::Justification::centred, false);
}

//==================================================================================================
EditUserAccountDialog::EditUserAccountDialog() : CommonDialog (" ")
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("EditUserAccountDialog");
    // The base dialog's own buttons stay hidden because sendButton does their work and leaves the
    // dialog open after sending.
    GetOkButton().setVisible (false);
    GetCancelButton().setVisible (false);
    openedThisRun = true;

    const auto& m = GetDrawingMetrics();
    // Read once for the whole set-up. FillFromRecord asks again after an answer, because creating
    // an account can change the mode while the dialog is open.
    const bool update = IsUpdateMode();
    const float labelHeight = (float) m.labelHeight * 0.8f, titleHeight = (float) m.menuRowHeight * 0.75f;
    auto& user = UserInfo::GetInstance();

    titleLabel.setFont (juce::Font (titleHeight, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);

    SetUpFieldLabel (rowLabels[emailRow], update ? Words ("Email address") + ":" : Words ("Email address") + " (" + Words ("required") + "):", labelHeight);
    SetUpFieldLabel (rowLabels[firstNameRow], Words ("First name") + ":", labelHeight);
    SetUpFieldLabel (rowLabels[lastNameRow], Words ("Last name") + ":", labelHeight);
    SetUpFieldLabel (rowLabels[birthdayRow], Words ("Birthday") + ":", labelHeight);
    SetUpFieldLabel (rowLabels[genderRow], Words ("Gender") + ":", labelHeight);
    SetUpFieldLabel (rowLabels[genreRow], Words ("Genre") + ":", labelHeight);
    SetUpFieldLabel (rowLabels[skillRow], Words ("Skill level") + ":", labelHeight);
    SetUpFieldLabel (earnLabel, Words ("Earn reward credits") + ":", labelHeight);

    emailField.SetText (user.GetEmail());
    emailField.SetOutlineColour (update || ! LooksLikeEmail (user.GetEmail()) ? ControlColour() : AccentColour());
    // The address can be typed only while there is no current user id; with one it is shown greyed
    // for information.
    emailField.setEnabled (! update);
    emailField.SetTextColour (update ? Roles().lightGrey : Roles().text);
    for (auto* field : { &emailField, &firstNameField, &lastNameField })
        field->AddListener (this);

    for (auto* box : { &monthBox, &dayBox, &yearBox, &genderBox, &genreBox, &skillBox })
    {
        box->SetShowArrows (false);
        box->AddListener (this);
        box->SetBackgroundColour (ControlColour());
    }
    for (auto* month : { "January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                         "November", "December" })
        monthBox.AddItem (month);
    // The day box offers 31 days whatever the month; IsValidBirthday sorts out dates such as 31
    // April.
    for (int d = 1; d <= 31; ++d)
        dayBox.AddItem (juce::String (d));
    for (int i = 0; i < yearCount; ++i)
        yearBox.AddItem (juce::String (firstYear - i));
    genderBox.AddItem ("Female");
    genderBox.AddItem ("Male");
    for (auto& item : GenreItems())
        genreBox.AddItem (item);
    for (auto& item : SkillLevelItems())
        skillBox.AddItem (item);

    auto* client = ClientServer::GetInstance();
    // Without a client, or when it does not offer referrals, the field and share buttons stay null
    // and the row takes no space in the layout.
    if (client != nullptr && client->GetShowReferral())
    {
        SetUpFieldLabel (rowLabels[referralRow], (update ? Words ("Referral link") : Words ("Referral code")) + ":", labelHeight);
        // Beside the share buttons the label has little room: it narrows rather than wraps.
        rowLabels[referralRow].setMinimumHorizontalScale (0.5f);
        referralField = std::make_unique<TextEditorControl>();
        referralField->SetOutlineColour (ControlColour());
        if (update)
        {
            referralField->SetText (user.GetReferralLink());
            referralField->SetReadOnly (true, true);
            referralField->setEnabled (false);
            // Listening to nested children too is needed because a click lands on the editor
            // inside the control; mouseDown then copies the link.
            referralField->addMouseListener (this, true);
        }
        else
            referralField->AddListener (this);
        addAndMakeVisible (*referralField);
        questionLabel.setText ("?", juce::dontSendNotification);
        questionLabel.setFont (juce::Font (titleHeight, juce::Font::bold));
        questionLabel.setJustificationType (juce::Justification::centredRight);
        questionLabel.setColour (juce::Label::textColourId, ControlColour());
        questionLabel.addMouseListener (this, false);
        // Added hidden: FillFromRecord shows the question mark and the share buttons once there is
        // a positive user id.
        addChildComponent (questionLabel);
        const char* shareTexts[] = { "f", "t", "g+", "@" };
        for (size_t i = 0; i < shareButtons.size(); ++i)
        {
            shareButtons[i] = std::make_unique<ButtonControl> (shareTexts[i]);
            shareButtons[i]->addListener (this);
            addChildComponent (*shareButtons[i]);
        }
    }

    // The e-mail row is left out here and in the layout, as it carries no badge or reward.
    for (int row = firstNameRow; row < rowCount; ++row)
    {
        if (row == referralRow && referralField == nullptr)
            continue;
        // Clicks on a badge pass through to the dialog beneath it.
        badges[(size_t) row].setInterceptsMouseClicks (false, false);
        auto& reward = rewardLabels[(size_t) row];
        reward.setText ("$1.00", juce::dontSendNotification);
        reward.setFont (juce::Font (titleHeight));
        reward.setJustificationType (juce::Justification::centredLeft);
        addChildComponent (badges[(size_t) row]);
        addChildComponent (reward);
        SetRowLit ((Row) row, false);
    }
    // The record has no claimed flag for the referral among those FillFromRecord applies, so this
    // badge is shown once here and its visibility is not touched again.
    if (referralField != nullptr)
    {
        badges[referralRow].setVisible (true);
        rewardLabels[referralRow].setVisible (true);
    }

    sendButton.setButtonText (update ? "Update Account" : "Create Account");
    sendButton.addListener (this);
    // The button starts disabled. In create mode a plausible e-mail address enables it, in update
    // mode a value that differs from the record.
    sendButton.setEnabled (false);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &rowLabels[emailRow], &emailField, &rowLabels[firstNameRow],
                                                                        &firstNameField, &rowLabels[lastNameRow], &lastNameField,
                                                                        &rowLabels[birthdayRow], &monthBox, &dayBox, &yearBox,
                                                                        &rowLabels[genderRow], &genderBox, &rowLabels[genreRow],
                                                                        &genreBox, &rowLabels[skillRow], &skillBox, &sendButton })
        addAndMakeVisible (c);
    if (referralField != nullptr)
        addAndMakeVisible (rowLabels[referralRow]);
    addChildComponent (earnLabel);

    // Keyboard order: e-mail, referral, then the profile and the button.
    int order = 1;
    emailField.setExplicitFocusOrder (order++);
    if (referralField != nullptr)
        referralField->setExplicitFocusOrder (order++);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &firstNameField, &lastNameField, &monthBox, &dayBox, &yearBox,
                                                                        &genderBox, &genreBox, &skillBox, &sendButton })
        c->setExplicitFocusOrder (order++);

    // The fill must come before setSize: it decides whether the question mark shows, and
    // LayoutContent derives the referral label's width from that.
    FillFromRecord (true);

    // The main window's content bounds the size (the desktop's area before one exists).
    juce::Rectangle<int> mainArea (0, 0, 1280, 800);
    if (auto* content = GetMainWindowContent())
        if (auto* parent = content->GetFloatingWindowParent(); parent != nullptr && ! parent->getLocalBounds().isEmpty())
            mainArea = parent->getLocalBounds();
    const int r = m.menuRowHeight, g = m.smallGap;
    // The wish is 1.75 dialog widths, so a dialogWidth of 400 gives 700 pixels, but the main area
    // less a margin on both sides caps it.
    const int width = juce::jmin (juce::roundToInt (2.5 * m.dialogWidth * 0.7), mainArea.getWidth() - 2 * m.dialogMargin);
    const int rows = m.dialogMargin + juce::roundToInt (titleHeight) + 3 * g + 8 * r + 3 * g + r + (referralField != nullptr ? r : 0)
                     + m.dialogMargin;
    // The height is the sum of the rows, cut to 95 percent of the main area: at most 760 pixels in
    // the default area of 800.
    setSize (width, juce::jmin (juce::roundToInt (0.95 * mainArea.getHeight()), rows));

    // Registered last, when every control exists, because an answer refills the whole form.
    ClientTargets::SetListener (ClientTargets::Window::accountDialog, this);
    openDialog = this;
}

// The listener and the account source are taken back so that the client keeps nothing that belongs
// to a closed dialog. The exchange clears openDialog only if it still names this object, so the
// entry of a dialog opened later survives.
EditUserAccountDialog::~EditUserAccountDialog()
{
    CloseStatusBox();
    ClientTargets::SetListener (ClientTargets::Window::accountDialog, nullptr);
    ClientTargets::SetAccountSource (nullptr);
    EditUserAccountDialog* self = this;
    openDialog.compare_exchange_strong (self, nullptr);
}

EditUserAccountDialog* EditUserAccountDialog::GetOpenDialog() noexcept { return openDialog.load(); }
bool EditUserAccountDialog::WasOpenedThisRun() noexcept { return openedThisRun.load(); }
void EditUserAccountDialog::SetBrowserLauncherForTest (BrowserLauncher launcher) { Launcher() = std::move (launcher); }

// Any id other than 0 counts as an existing account here, whereas the share controls and copying
// the link ask for an id above 0.
bool EditUserAccountDialog::IsUpdateMode() { return GetCurrentUserId() != 0; }

const juce::StringArray& EditUserAccountDialog::GenreItems()
{
    static const juce::StringArray items { "Alternative", "Asian Pop (J-Pop, K-pop)", "Blues", "Classical", "Country", "Dance",
                                           "Easy Listening", "EDM", "European (Folk / Pop)", "Hip Hop / Rap", "Indie Pop",
                                           "Inspirational (incl. Gospel)", "Jazz", "Latin Music", "New Age", "Opera",
                                           "Pop (Popular music)", "R&B / Soul", "Reggae", "Rock", "Singer / Songwriter (inc. Folk)",
                                           "World Music / Beats" };
    return items;
}

const juce::StringArray& EditUserAccountDialog::SkillLevelItems()
{
    static const juce::StringArray items { "I have no clue", "Just getting started", "Making some songs", "Full on production",
                                           "Releasing tracks and albums" };
    return items;
}

// Takes box indices from 0, where a negative index means nothing is chosen. The month is checked
// first because DaysInMonth uses it as a table index. Month 1, day 28, year 0 is 29 February 2010
// and fails, since 29 is more than 28; with year index 2 (2008) it passes.
bool EditUserAccountDialog::IsValidBirthday (int monthIndex, int dayIndex, int yearIndex)
{
    if (monthIndex < 0 || monthIndex > 11 || dayIndex < 0 || yearIndex < 0 || yearIndex >= yearCount)
        return false;
    return dayIndex + 1 <= DaysInMonth (monthIndex + 1, firstYear - yearIndex);
}

// Gives year, month and day with zero padding, so indices 1, 8 and 10 become "2000-02-09". An
// incomplete or impossible date gives an empty string, which callers treat as no birthday.
juce::String EditUserAccountDialog::FormatBirthday (int monthIndex, int dayIndex, int yearIndex)
{
    if (! IsValidBirthday (monthIndex, dayIndex, yearIndex))
        return {};
    return juce::String::formatted ("%d-%02d-%02d", firstYear - yearIndex, monthIndex + 1, dayIndex + 1);
}

// Spaces are removed everywhere, even inside the address, whereas the names below lose them only
// at the ends.
juce::String EditUserAccountDialog::GetEmailText() const { return emailField.GetText().removeCharacters (" "); }
juce::String EditUserAccountDialog::GetFirstNameText() const { return firstNameField.GetText().trim(); }
juce::String EditUserAccountDialog::GetLastNameText() const { return lastNameField.GetText().trim(); }
juce::String EditUserAccountDialog::GetBirthdayText() const
{
    return FormatBirthday (monthBox.GetSelectedIndex(), dayBox.GetSelectedIndex(), yearBox.GetSelectedIndex());
}
// Returns fixed English words chosen by index, not the text shown in the box, so the value sent
// does not depend on the display language.
juce::String EditUserAccountDialog::GetGenderText() const
{
    const int index = genderBox.GetSelectedIndex();
    return index == 0 ? "Female" : index == 1 ? "Male" : "";
}
juce::String EditUserAccountDialog::GetGenreText() const { return genreBox.GetSelectedIndex() >= 0 ? genreBox.GetSelectedText() : juce::String(); }
juce::String EditUserAccountDialog::GetSkillLevelText() const { return skillBox.GetSelectedIndex() >= 0 ? skillBox.GetSelectedText() : juce::String(); }
juce::String EditUserAccountDialog::GetReferralText() const { return referralField != nullptr ? referralField->GetText().trim() : juce::String(); }

// Collects plain values through the getters, so the result is already trimmed and does not refer
// to the controls.
ClientTargets::AccountValues EditUserAccountDialog::GetFormValues() const
{
    ClientTargets::AccountValues v;
    v.email = GetEmailText();
    v.firstName = GetFirstNameText();
    v.lastName = GetLastNameText();
    v.birthday = GetBirthdayText();
    v.gender = GetGenderText();
    v.genre = GetGenreText();
    v.skillLevel = GetSkillLevelText();
    v.referral = GetReferralText();
    return v;
}

void EditUserAccountDialog::SetRowLit (Row row, bool lit)
{
    badges[(size_t) row].SetLit (lit);
    rewardLabels[(size_t) row].setColour (juce::Label::textColourId, lit ? AccentColour() : ControlColour());
}

// Runs with initial set from the constructor, and without it after each answer. The second kind
// treats the form as freshly loaded: highlights and lit rows go out, the labels change to their
// update wording and the send button waits for a new edit.
void EditUserAccountDialog::FillFromRecord (bool initial)
{
    auto& user = UserInfo::GetInstance();
    const auto p = user.GetProfile();
    const bool update = IsUpdateMode();

    titleLabel.setText (! update ? "Create a user account and receive free reward credits."
                                 : user.HasUnclaimedProfileRewards() ? "Update your user account and receive free reward credits."
                                                                     : "Update your user account.",
                        juce::dontSendNotification);

    firstNameField.SetText (p.firstName);
    lastNameField.SetText (p.lastName);
    // The outline and the badge follow different rules: a filled name gets the accent outline only
    // in create mode, but its badge lights in either mode, and only on the first fill.
    for (auto [field, value, row] : { std::tuple { &firstNameField, p.firstName, firstNameRow }, std::tuple { &lastNameField, p.lastName, lastNameRow } })
    {
        field->SetOutlineColour (! update && value.isNotEmpty() ? AccentColour() : ControlColour());
        SetRowLit (row, initial && value.isNotEmpty());
    }

    // Each part of the birthday is set on its own and only when in range, so an unknown part
    // leaves its box alone. Year 1990 selects index 20 (2010 - 1990).
    const int month = user.GetBirthMonth(), day = user.GetBirthDay(), year = user.GetBirthYear();
    if (month > 0 && month <= 12)
        monthBox.SetSelectedIndex (month - 1, false);
    if (day > 0 && day <= 31)
        dayBox.SetSelectedIndex (day - 1, false);
    if (year > 0 && firstYear - year >= 0 && firstYear - year < yearCount)
        yearBox.SetSelectedIndex (firstYear - year, false);
    if (p.gender.equalsIgnoreCase ("Female"))
        genderBox.SetSelectedIndex (0, false);
    else if (p.gender.equalsIgnoreCase ("Male"))
        genderBox.SetSelectedIndex (1, false);
    for (auto [box, value] : { std::pair { &genreBox, p.genre }, std::pair { &skillBox, p.skillLevel } })
    {
        // The stored value is translated before the comparison so that it can match an item shown
        // in the user's language. Without a match the box keeps its selection.
        const auto translated = TRANS (value);
        for (int i = 0; i < box->GetNumItems(); ++i)
            if (box->GetItemText (i).equalsIgnoreCase (translated))
            {
                box->SetSelectedIndex (i, false);
                break;
            }
    }
    for (auto* box : { &monthBox, &dayBox, &yearBox, &genderBox, &genreBox, &skillBox })
        box->SetBackgroundColour (ControlColour());
    if (! initial)
        for (auto row : { birthdayRow, genderRow, genreRow, skillRow })
            SetRowLit (row, false);

    // The order must match the rows from firstNameRow to skillRow, since a flag is found by row -
    // firstNameRow. A set flag hides that row's badge and amount; inserting a row between them
    // needs a flag here as well.
    const bool flags[] = { p.rewardFirstName, p.rewardLastName, p.rewardBirthday, p.rewardGender, p.rewardGenre, p.rewardSkillLevel };
    for (int row = firstNameRow; row <= skillRow; ++row)
    {
        badges[(size_t) row].setVisible (! flags[row - firstNameRow]);
        rewardLabels[(size_t) row].setVisible (! flags[row - firstNameRow]);
    }
    earnLabel.setVisible (user.HasUnclaimedProfileRewards());

    if (! initial)
    {
        // Asked afresh because the answer may have brought the first user id. If so, the address
        // is locked and the referral field changes from a code to type in to a link to copy.
        const bool hasUser = GetCurrentUserId() != 0;
        rowLabels[emailRow].setText (Words ("Email address") + ":", juce::dontSendNotification);
        emailField.SetOutlineColour (ControlColour());
        emailField.setEnabled (! hasUser);
        emailField.SetTextColour (hasUser ? Roles().lightGrey : Roles().text);
        if (referralField != nullptr)
        {
            rowLabels[referralRow].setText (Words ("Referral link") + ":", juce::dontSendNotification);
            referralField->SetOutlineColour (ControlColour());
            if (hasUser)
            {
                referralField->SetText (user.GetReferralLink());
                referralField->SetReadOnly (true, true);
                referralField->setEnabled (false);
                // The listener may already be attached, from the constructor or an earlier answer;
                // removing it first keeps it to one registration.
                referralField->removeMouseListener (this);
                referralField->addMouseListener (this, true);
            }
        }
        sendButton.setButtonText ("Update account");
        sendButton.setColour (buttonTextColourId, ControlColour());
        sendButton.setEnabled (false);
    }
    const bool shareVisible = GetCurrentUserId() > 0;
    questionLabel.setVisible (referralField != nullptr && shareVisible);
    for (auto& button : shareButtons)
        if (button != nullptr)
            button->setVisible (shareVisible);
    // Showing the share controls changes the room left for the referral label, so the layout must
    // run again. On the first fill the constructor's setSize does this.
    if (! initial)
        resized();
    repaint();
}

// The three boxes are judged as one date and share one colour. The row lights for any valid date,
// but in update mode the boxes take the accent only when the date differs from the record, so
// choosing the stored date again turns them grey.
void EditUserAccountDialog::UpdateBirthdayLook()
{
    const bool valid = IsValidBirthday (monthBox.GetSelectedIndex(), dayBox.GetSelectedIndex(), yearBox.GetSelectedIndex());
    auto background = ControlColour();
    if (valid)
    {
        const auto text = GetBirthdayText();
        if (! IsUpdateMode() || (text.isNotEmpty() && text != UserInfo::GetInstance().GetBirthday()))
            background = AccentColour();
    }
    for (auto* box : { &monthBox, &dayBox, &yearBox })
        box->SetBackgroundColour (background);
    SetRowLit (birthdayRow, valid);
}

// Runs after a choice in the box, so the row lights without a further test. The box's own colour
// says something else: in update mode it marks a choice that differs from the record.
void EditUserAccountDialog::UpdateChoiceLook (DropDownListBox& box, Row row, const juce::String& recordValue)
{
    const auto text = box.GetSelectedIndex() >= 0 ? box.GetSelectedText() : juce::String();
    const bool changed = ! IsUpdateMode() || (text.isNotEmpty() && text != recordValue);
    box.SetBackgroundColour (changed ? AccentColour() : ControlColour());
    SetRowLit (row, true);
}

// In update mode this both colours and enables the button. In create mode it sets the colour only:
// a first name alone gives the accent, but the button stays disabled until textEditorTextChanged
// finds a plausible address.
void EditUserAccountDialog::UpdateButtonState()
{
    const auto p = UserInfo::GetInstance().GetProfile();
    // An empty choice does not count as a change, since it only means that nothing was picked. The
    // names are compared directly instead, so clearing a stored first name does count.
    const auto differs = [] (const juce::String& text, const juce::String& stored) { return text.isNotEmpty() && text != stored; };
    bool lit;
    if (IsUpdateMode())
    {
        lit = GetFirstNameText() != p.firstName || GetLastNameText() != p.lastName || differs (GetGenderText(), p.gender)
              || differs (GetGenreText(), p.genre) || differs (GetSkillLevelText(), p.skillLevel) || differs (GetBirthdayText(), p.birthday);
        sendButton.setEnabled (lit);
    }
    else
        lit = GetFirstNameText().isNotEmpty() || GetLastNameText().isNotEmpty() || genderBox.GetSelectedIndex() >= 0
              || genreBox.GetSelectedIndex() >= 0 || skillBox.GetSelectedIndex() >= 0 || LooksLikeEmail (GetEmailText())
              || GetBirthdayText().isNotEmpty();
    sendButton.setColour (buttonTextColourId, lit ? AccentColour() : ControlColour());
    sendButton.repaint();
}

void EditUserAccountDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    const bool update = IsUpdateMode();
    const auto p = UserInfo::GetInstance().GetProfile();
    // The listener gets the inner JUCE editor, not the control around it, so the sender is
    // recognised by comparing with each control's GetEditor.
    if (&editor == &emailField.GetEditor())
    {
        const bool looks = LooksLikeEmail (GetEmailText());
        sendButton.setEnabled (looks);
        if (! update)
            emailField.SetOutlineColour (looks ? AccentColour() : ControlColour());
    }
    else if (&editor == &firstNameField.GetEditor() || &editor == &lastNameField.GetEditor())
    {
        const bool first = &editor == &firstNameField.GetEditor();
        auto& field = first ? firstNameField : lastNameField;
        const auto t = field.GetText().trim();
        // In update mode the outline marks a difference from the record, in create mode any text
        // at all. The badge below goes by text alone in both modes.
        const bool accent = update ? t != (first ? p.firstName : p.lastName) : t.isNotEmpty();
        field.SetOutlineColour (accent ? AccentColour() : ControlColour());
        SetRowLit (first ? firstNameRow : lastNameRow, t.isNotEmpty());
    }
    else if (referralField != nullptr && &editor == &referralField->GetEditor())
    {
        const bool filled = GetReferralText().isNotEmpty();
        // In update mode the field shows the user's own link, which is no input, so it keeps the
        // neutral outline and leaves the badge alone.
        if (! update)
        {
            referralField->SetOutlineColour (filled ? AccentColour() : ControlColour());
            SetRowLit (referralRow, filled);
        }
        else
            referralField->SetOutlineColour (ControlColour());
    }
    // Comes after the branches so that in update mode its comparison with the record has the last
    // word on whether the button is enabled.
    UpdateButtonState();
}

// The last branch serves the month, day and year boxes together, because one of them alone cannot
// be judged.
void EditUserAccountDialog::DropDownSelectionChanged (DropDownListBox* box)
{
    const auto p = UserInfo::GetInstance().GetProfile();
    if (box == &genderBox)
        UpdateChoiceLook (genderBox, genderRow, p.gender);
    else if (box == &genreBox)
        UpdateChoiceLook (genreBox, genreRow, p.genre);
    else if (box == &skillBox)
        UpdateChoiceLook (skillBox, skillRow, p.skillLevel);
    else
        UpdateBirthdayLook();
    UpdateButtonState();
}

void EditUserAccountDialog::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    CloseDialog (0);
}

void EditUserAccountDialog::buttonClicked (juce::Button* button)
{
    if (button == &sendButton)
    {
        SendForm();
        return;
    }
    for (size_t i = 0; i < shareButtons.size(); ++i)
        if (shareButtons[i] != nullptr && button == shareButtons[i].get())
        {
            // A button and its address share an index, so GetShareAddresses must keep the order in
            // which the constructor lists the button texts.
            const auto address = GetShareAddresses()[i];
            if (Launcher())
                Launcher() (address);
            else
                juce::URL (address).launchInDefaultBrowser();
            return;
        }
    CommonDialog::buttonClicked (button);
}

// The colon is escaped for all four targets. The mail body also escapes the slash, question mark
// and equals sign, because the link there sits inside a mailto query with characters of its own.
std::array<juce::String, 4> EditUserAccountDialog::GetShareAddresses() const
{
    const auto link = UserInfo::GetInstance().GetReferralLink().replace (":", "%3A");
    const auto mailLink = link.replace ("/", "%2F").replace ("?", "%3F").replace ("=", "%3D");
    return { "https://www.facebook.com/sharer/sharer.php?u=" + link, "https://twitter.com/home?status=" + link,
             "https://plus.google.com/share?url=" + link, "mailto:?body=" + mailLink + "&subject=Tinderbolt%20Music%20App" };
}

// Disables the button first so that a second click cannot queue the form twice. Without a client,
// or when the request cannot be queued, it calls HandleAnswer with 0 itself, so the form is
// refilled and no waiting box is left open.
void EditUserAccountDialog::SendForm()
{
    TB_ASSERT_MESSAGE_THREAD;
    sendButton.setEnabled (false);
    auto* client = ClientServer::GetInstance();
    if (client == nullptr)
    {
        HandleAnswer (0);
        return;
    }
    auto* box = new AccountStatusDialog ("Please wait...", IsUpdateMode() ? "Updating account" : "Creating account");
    // The user cannot close the box while the request is pending; CloseStatusBox dismisses it when
    // the answer comes or the dialog goes.
    box->SetClosable (false);
    statusBox = box;
    ShowDialog (box);

    // The client reads this copy of the form, never the dialog.
    const auto values = GetFormValues();
    // Must be set before the request is queued, or the client could start on it without the form's
    // values. The lambda owns its copy, so later edits do not alter what is sent.
    ClientTargets::SetAccountSource ([values] { return values; });
    if (! client->QueueRequest (31))
        HandleAnswer (0);
}

// Brings answers in through the message queue, which puts HandleAnswer on the message thread as
// its assertion demands. Messages with another id are ignored.
void EditUserAccountDialog::handleMessage (const juce::Message& message)
{
    if (auto* custom = dynamic_cast<const CustomMessage*> (&message))
        if (custom->id == answerMessage)
            HandleAnswer (custom->value);
}

void EditUserAccountDialog::HandleAnswer (int value)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Only the value 1 counts as an earned reward: it queues the follow-up request, opens the
    // store's rewards page and makes CloseDialog show the notice. Every value then closes the
    // waiting box and refills the form.
    if (value == 1)
    {
        if (auto* client = ClientServer::GetInstance())
            client->QueueRequest (20, "1");
        PostMainWindowMessage (MessageId::OpenStorePage, 0, "Rewards");
        rewardEarned = true;
    }
    CloseStatusBox();
    FillFromRecord (false);
}

// The pointer gives null once the box is deleted, so a box that has already gone is skipped. A
// repeated call does nothing, which lets the answer, CloseDialog and the destructor all call it.
void EditUserAccountDialog::CloseStatusBox()
{
    if (auto* box = statusBox.getComponent())
        box->Dismiss();
    statusBox = nullptr;
}

void EditUserAccountDialog::CloseDialog (int result)
{
    // More than one route can ask to close, so a dialog that has already finished ignores the call
    // and the reward notice appears once.
    if (IsFinished())
        return;
    if (result == 0 && CallServerDirect (DT_GLOBAL, DF_ONSCREEN_QWERTY_MODE).GetBool())
        SystemQueries::CloseTouchKeyboard();
    CloseStatusBox();
    CommonDialog::CloseDialog (result);
    // The notice waits until this dialog has closed, so the two are not stacked. As rewardEarned
    // is a member, the base close has to leave the object alive up to this test.
    if (rewardEarned)
        ShowDialog (new OkDialog ("Reward credits can be used for any item in the Rewards section of the store.", "You earned reward credit!"));
}

void EditUserAccountDialog::CopyReferralLink()
{
    if (referralField == nullptr)
        return;
    referralField->SelectAll();
    referralField->CopySelection();
}

void EditUserAccountDialog::mouseDown (const juce::MouseEvent& event)
{
    // The event may come from the field itself or from the editor inside it, hence the test for
    // both. A click copies the link only with a positive user id; before that the field holds a
    // code the user is typing.
    if (referralField != nullptr && GetCurrentUserId() > 0
        && (event.eventComponent == referralField.get() || referralField->isParentOf (event.eventComponent)))
    {
        CopyReferralLink();
        return;
    }
    // As a mouse listener, the dialog also receives presses made on the question mark and the
    // referral field. Only presses on the dialog itself go to the base class.
    if (event.eventComponent == this)
        CommonDialog::mouseDown (event);
}

void EditUserAccountDialog::mouseUp (const juce::MouseEvent& event)
{
    // Acts on release, and only for the question mark; the link is already on the clipboard when
    // the explanation opens.
    if (event.eventComponent == &questionLabel && GetCurrentUserId() > 0)
    {
        CopyReferralLink();
        ShowDialog (new OkDialog ("Copy and share your referral link to earn $1 reward credit for each new user who signs up using your referral!",
                                  "Referral Link"));
    }
}

// Works on a grid of sixths of the width. At 720 pixels s is 120 and e is 30: labels start at 30
// and are 240 wide, controls run from 270 to 630, and the badge and amount follow to their right.
// The y variable moves down one row height at a time.
void EditUserAccountDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int W = getWidth(), s = W / 6, e = s / 4;
    const int r = m.menuRowHeight, g = m.smallGap, p = m.smallGap / 2;
    const int badgeSize = r - 4 * p;
    titleLabel.setBounds (m.dialogMargin, m.dialogMargin, W - 2 * m.dialogMargin, juce::roundToInt (titleLabel.getFont().getHeight()) + p);
    int y = titleLabel.getBottom() + 3 * g;

    // Uses the current y, so it must be called before y moves to the next row.
    const auto placeBadge = [&] (Row row, int x) {
        badges[(size_t) row].setBounds (x + 2 * p, y + (r - badgeSize) / 2, badgeSize, badgeSize);
        rewardLabels[(size_t) row].setBounds (badges[(size_t) row].getRight() + p, y, s / 2 + s / 4, r);
    };
    const auto normal = [&] (Row row, juce::Component& control) {
        rowLabels[(size_t) row].setBounds (e, y, 2 * s, r);
        control.setBounds (e + 2 * s, y, 3 * s, r);
        if (row != emailRow)
            placeBadge (row, control.getRight());
        y += r;
    };
    normal (emailRow, emailField);
    if (referralField != nullptr)
    {
        // The share buttons take the label's room only while they show.
        const int labelWidth = questionLabel.isVisible() ? 2 * s - 5 * r - 3 * p : 2 * s;
        rowLabels[referralRow].setBounds (e, y, labelWidth, r);
        questionLabel.setBounds (e + 2 * s - r, y, r, r);
        referralField->setBounds (e + 2 * s, y, 3 * s, r);
        // The share buttons run leftwards from the question mark, last one first, which keeps
        // their order on screen. With the question mark at 240, r 30 and p 4 they land at 206,
        // 172, 138 and 104.
        int x = questionLabel.getX() - p - r;
        for (int i = (int) shareButtons.size() - 1; i >= 0; --i, x -= p + r)
            shareButtons[(size_t) i]->setBounds (x, y, r, r);
        placeBadge (referralRow, referralField->getRight());
        y += r;
    }
    normal (firstNameRow, firstNameField);
    normal (lastNameRow, lastNameField);
    rowLabels[birthdayRow].setBounds (e, y, 2 * s, r);
    const int third = 3 * s / 3;
    monthBox.setBounds (e + 2 * s, y, third, r);
    dayBox.setBounds (monthBox.getRight(), y, third, r);
    yearBox.setBounds (dayBox.getRight(), y, third, r);
    placeBadge (birthdayRow, yearBox.getRight());
    y += r;
    normal (genderRow, genderBox);
    normal (genreRow, genreBox);
    normal (skillRow, skillBox);
    // The last row hangs from the skill badge, whose bounds are set even while it is hidden, so
    // the send button stays put when rewards are claimed.
    y = badges[skillRow].getBottom() + 3 * g;
    earnLabel.setBounds (e, y, 2 * s, r);
    sendButton.setBounds (earnLabel.getRight(), y, 7 * s / 4, r);
}
