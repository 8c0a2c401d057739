/*
 * Edits one language of the service's list at a time. The constructor registers the dialog and
 * requests the list; ReadLanguageList parks the reply under the lock, and message 65 takes it over
 * and fills the chooser. A choice there fills the fields through ShowLanguage, and edits re-check
 * the form to enable the button. A click stores the record under the lock for GetEditedLanguage
 * and then queues the request, in that order.
 */
#include "home/editors/EditLanguagesDialog.h"

#include "app/CustomMessage.h"
#include "platform/Threading.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "home/editors/EditorHelpers.h"
#include "home/languages/TranslationTables.h"
#include "ui/UiScheme.h"

namespace
{
// In the order of the Field enum; the text for field f goes to labels[f + 1].
constexpr const char* fieldLabels[] = { "2-Letter Language Code:", "Language Name:", "Region:", "Language Image URL:",
                                        "Windows Font:", "Windows 7 Font:", "Windows 8 Font:", "Windows 8.1 Font:",
                                        "Windows 10 Font:", "Android Font:", "OSX Font:", "iOS Font:" };

// Gives the member behind a Field value, so that ShowLanguage and ReadForm share one mapping. The
// slots follow the enum's order, and field has to lie between 0 and fieldCount - 1, as it is not
// checked.
juce::String* FieldOf (LanguageInfo& info, int field)
{
    juce::String* slots[] = { &info.code, &info.language, &info.region, &info.imageUrl, &info.windowsFont, &info.windows7Font,
                              &info.windows8Font, &info.windows81Font, &info.windows10Font, &info.androidFont,
                              &info.osxFont, &info.iosFont };
    return slots[field];
}

// The values are matched by position. Nearly all are strings, so two swapped ones would still
// compile and send a value under the wrong name.
ClientTargets::LanguageRecord ToRecord (const LanguageInfo& l)
{
    return { l.code, l.language, l.region, l.imageUrl, l.naturalNumberOrder, l.windowsFont, l.windows7Font,
             l.windows8Font, l.windows81Font, l.windows10Font, l.androidFont, l.osxFont, l.iosFont };
}

// Item ids cannot be 0, which a ComboBox uses for "nothing selected"; IsFormValid relies on that.
constexpr int yesId = 2, noId = 1;
} // namespace

EditLanguagesDialog::EditLanguagesDialog()
    : CommonDialog ("Edit Languages")
{
    TB_ASSERT_MESSAGE_THREAD;
    HideDialogButtons (*this);

    const auto font = GetSchemeFont (2);
    const auto textColour = GetDrawingPalette().GetRoles().text;
    for (size_t i = 0; i < labels.size(); ++i)
    {
        auto& label = labels[i];
        // Label 0 belongs to the chooser, 1 to 12 to the fields and 13, the last, to the number
        // order.
        const juce::String text = i == 0 ? "Select a language:" : i == labels.size() - 1 ? "Natural Number Order:" : fieldLabels[i - 1];
        label.setText (TRANS (text), juce::dontSendNotification);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, textColour);
        label.setJustificationType (i == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight);
        addAndMakeVisible (label);
    }

    // Stays disabled until FillChooser has a list to offer.
    chooser.setEnabled (false);
    chooser.addListener (this);
    addAndMakeVisible (chooser);

    for (auto& field : fields)
    {
        field = std::make_unique<TextEditorControl>();
        field->AddListener (this);
        addAndMakeVisible (*field);
    }
    fields[code]->LimitToTwoCharacters ("abcdefghijklmnopqrstuvwxyz");
    fields[imageUrl]->GetEditor().setFont (font);

    numberOrder.addItem (TRANS ("No"), noId);
    numberOrder.addItem (TRANS ("Yes"), yesId);
    numberOrder.addListener (this);
    addAndMakeVisible (numberOrder);

    PrepareEditorButton (updateButton, TRANS ("Update/Add"), *this);
    updateButton.setEnabled (false);
    addAndMakeVisible (updateButton);

    SizeToMainWindow (*this, 0.75, 0.95);

    // Comes last, because from here on the client's thread may call ReadLanguageList.
    RegisterAndRequestLanguages (registration, *this, *this);
}

EditLanguagesDialog::~EditLanguagesDialog()
{
    // The client's thread must not reach the dialog any more once its members are destroyed.
    registration.Unregister();
}

void EditLanguagesDialog::CloseDialog (int result)
{
    if (result == 0)
        registration.Unregister();
    statusBox.Close();
    CommonDialog::CloseDialog (result);
}

void EditLanguagesDialog::ReadLanguageList (const juce::XmlElement& reply)
{
    // Parsed before the lock is taken, so the message thread never waits for the parsing. A newer
    // list replaces one not yet taken over.
    auto list = ReadLanguageTable (&reply);
    const std::lock_guard<std::mutex> l (lock);
    pendingLanguages = std::move (list);
}

std::optional<ClientTargets::LanguageRecord> EditLanguagesDialog::GetEditedLanguage()
{
    const std::lock_guard<std::mutex> l (lock);
    // Returns a copy, so the client's thread can go on using it while the message thread stores
    // another record.
    return sentRecord;
}

void EditLanguagesDialog::handleMessage (const juce::Message& message)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr)
        return;
    switch (custom->id)
    {
        case 50:
            statusBox.Open (custom->text, custom->value == 1);
            break;
        // 53 is what this dialog posts to itself after a new list; 66 is the number buttonClicked
        // hands over with its request.
        case 53:
        case 66:
            statusBox.Close();
            break;
        case 65:
        {
            {
                const std::lock_guard<std::mutex> l (lock);
                // The exchange empties pendingLanguages, since moving from an optional alone
                // leaves it engaged. Without a pending list the languages stay and the chooser is
                // just filled again.
                if (pendingLanguages)
                    languages = std::move (*std::exchange (pendingLanguages, std::nullopt));
            }
            FillChooser();
            PostCustomMessage (this, 53, 0, {});
            break;
        }
        default:
            break;
    }
}

void EditLanguagesDialog::FillChooser()
{
    // Asynchronous, so comboBoxChanged runs after this method, when the items and languages match
    // again.
    chooser.clear (juce::sendNotificationAsync);
    int match = -1;
    for (size_t i = 0; i < languages.size(); ++i)
    {
        // Ids are the index plus 1. With three languages they are 1 to 3, and "Add Language" gets
        // id 4 and index 3, which equals languages.size(); the other methods recognise adding by
        // that index.
        chooser.addItem (languages[i].language, (int) i + 1);
        if (pendingCode.isNotEmpty() && languages[i].code == pendingCode)
            match = (int) i;
    }
    chooser.addItem (TRANS ("Add Language"), (int) languages.size() + 1);
    if (match >= 0)
        chooser.setSelectedId (match + 1, juce::sendNotificationAsync);
    // The language just sent is selected again once only; a later list does not bring the choice
    // back to it.
    pendingCode.clear();
    chooser.setEnabled (true);
}

void EditLanguagesDialog::comboBoxChanged (juce::ComboBox* box)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (box == &chooser)
    {
        // -1 when nothing is selected, as after the chooser was cleared.
        selectedIndex = chooser.getSelectedItemIndex();
        ShowLanguage (selectedIndex);
    }
    else if (box == &numberOrder)
        updateButton.setEnabled (IsFormValid (false));
}

// Handles three cases: an index below n shows that language, n itself opens an empty form for a
// new one, and anything else, such as -1, empties the form and disables the button.
void EditLanguagesDialog::ShowLanguage (int index)
{
    const int n = (int) languages.size();
    if (index >= 0 && index < n)
    {
        // A copy, because FieldOf gives out writable pointers and the listed languages must not
        // change here.
        auto record = languages[(size_t) index];
        for (int f = 0; f < fieldCount; ++f)
            fields[(size_t) f]->SetText (*FieldOf (record, f));
        // The code identifies an existing language, so only a new one may have it typed in.
        fields[code]->setEnabled (false);
        numberOrder.setSelectedId (record.naturalNumberOrder ? yesId : noId, juce::dontSendNotification);
        updateButton.setButtonText (TRANS ("Update ") + record.language);
        updateButton.setEnabled (true);
        return;
    }
    for (auto& field : fields)
        field->SetText ({});
    fields[code]->setEnabled (true);
    numberOrder.setSelectedId (0, juce::dontSendNotification);
    updateButton.setButtonText (index == n ? TRANS ("Add Language") : TRANS ("Update/Add"));
    // Enabled here without looking at the form; buttonClicked makes the check before anything is
    // sent.
    updateButton.setEnabled (index == n);
}

void EditLanguagesDialog::textEditorTextChanged (juce::TextEditor&)
{
    TB_ASSERT_MESSAGE_THREAD;
    UpdateButtonState();
}

void EditLanguagesDialog::UpdateButtonState()
{
    // Checks without moving the focus, which would otherwise jump away from the field being typed
    // in.
    updateButton.setEnabled (IsFormValid (false));
    const bool addingNew = selectedIndex == (int) languages.size();
    updateButton.setButtonText ((addingNew ? TRANS ("Add ") : TRANS ("Update ")) + fields[name]->GetText());
}

// Checks from top to bottom and stops at the first failure: a code of exactly two characters, then
// every other text not empty, the fonts included, then a chosen number order.
bool EditLanguagesDialog::IsFormValid (bool moveFocus)
{
    auto fail = [moveFocus] (juce::Component& c) {
        if (moveFocus)
            c.grabKeyboardFocus();
        return false;
    };
    if (fields[code]->GetText().length() != 2)
        return fail (fields[code]->GetEditor());
    for (int f = name; f < fieldCount; ++f)
        if (fields[(size_t) f]->GetText().isEmpty())
            return fail (fields[(size_t) f]->GetEditor());
    if (numberOrder.getSelectedId() == 0)
        return fail (numberOrder);
    return true;
}

LanguageInfo EditLanguagesDialog::ReadForm() const
{
    LanguageInfo record;
    for (int f = 0; f < fieldCount; ++f)
        *FieldOf (record, f) = fields[(size_t) f]->GetText();
    // "No" and no choice both read as false, so the form has to pass IsFormValid first.
    record.naturalNumberOrder = numberOrder.getSelectedId() == yesId;
    return record;
}

void EditLanguagesDialog::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    CommonDialog::buttonClicked (button);
    if (button != &updateButton || ! IsFormValid (true))
        return;
    const int n = (int) languages.size();
    adding = selectedIndex == n;
    // Only the record sent changes: the listed languages stay as the service sent them until
    // its new list arrives, so a refusal shows no language the service never accepted.
    editRecord = ReadForm();
    // Takes the code from the list instead of the field, so an update keeps the code of the
    // language selected.
    if (! adding && selectedIndex >= 0 && selectedIndex < n)
        editRecord.code = languages[(size_t) selectedIndex].code;
    {
        // Stored before the request is queued, since the client's thread may ask for the record as
        // soon as it handles the request.
        const std::lock_guard<std::mutex> l (lock);
        sentRecord = ToRecord (editRecord);
    }
    // Lets FillChooser find this language again when the new list arrives, even at another
    // position.
    pendingCode = editRecord.code;
    PostCustomMessage (this, 50, 0, (adding ? TRANS ("Adding ") : TRANS ("Updating ")) + editRecord.language);
    // With three languages, updating the second sends "1" and "0", and adding one sends "3" and
    // "1".
    QueueEditorRequest (*this, 25, juce::String (selectedIndex), adding ? "1" : "0", 66);
}

void EditLanguagesDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const double s = m.scale;
    auto px = [s] (double v) { return juce::roundToInt (v * s); };
    const int inset = GetDialogInset();
    const int left = inset + px (20);
    const int fieldX = left + px (200);
    const int rowHeight = px (35), gap = px (4);
    int y = inset + m.menuRowHeight + px (20);

    labels[0].setBounds (left, y, px (200), rowHeight);
    chooser.setBounds (fieldX, y, px (300), rowHeight);
    y += rowHeight + px (20);

    // Unscaled widths in the order of the Field enum.
    const int widths[] = { 60, 300, 300, 600, 200, 200, 200, 200, 200, 200, 200, 200 };
    for (int f = 0; f < fieldCount; ++f)
    {
        labels[(size_t) f + 1].setBounds (left, y, px (200), rowHeight);
        fields[(size_t) f]->setBounds (fieldX, y, px (widths[f]), rowHeight);
        y += rowHeight + gap;
        if (f == imageUrl)
        {
            // The number order follows the image address, before the fonts.
            labels.back().setBounds (left, y, px (200), rowHeight);
            numberOrder.setBounds (fieldX, y, px (80), rowHeight);
            y += rowHeight + gap;
        }
    }
    // Takes back the gap added after the last row, so the button stands exactly 20 scaled units
    // below it.
    updateButton.setBounds (fieldX, y - gap + px (20), px (300), rowHeight);
}
