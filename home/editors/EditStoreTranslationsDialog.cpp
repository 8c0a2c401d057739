#include "home/editors/EditStoreTranslationsDialog.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "home/editors/EditorHelpers.h"
#include "home/editors/ExitTranslationDialog.h"
#include "home/languages/TranslationTables.h"
#include "platform/Threading.h"
#include "ui/UiScheme.h"

namespace
{
constexpr const char* storeButtonTexts[] = { "Save to DB", "Import Text", "Export Displayed", "Export All", "Show All", "Show Missing",
                                        "Show Changed" };
constexpr const char* storeHeadingTexts[] = { "ID", "Package Name", "English Name", "English Description", "Translated Name",
                                         "Translated Description" };
using W = ClientTargets::Window;
} // namespace

EditStoreTranslationsDialog::EditStoreTranslationsDialog()
    : CommonDialog ("Edit Store Translations")
{
    TB_ASSERT_MESSAGE_THREAD;
    HideDialogButtons (*this);
    const auto bold = GetSchemeFont (2).boldened();
    const auto textColour = GetDrawingPalette().GetRoles().text;
    for (auto* label : { &selectLabel, &searchLabel, &summary })
    {
        label->setFont (bold);
        label->setColour (juce::Label::textColourId, textColour);
        addAndMakeVisible (*label);
    }
    selectLabel.setText (TRANS ("Select a language:"), juce::dontSendNotification);
    selectLabel.setJustificationType (juce::Justification::centredRight);
    searchLabel.setText (TRANS ("Search:"), juce::dontSendNotification);
    searchLabel.setJustificationType (juce::Justification::centredRight);
    for (size_t i = 0; i < headings.size(); ++i)
    {
        headings[i].setFont (bold.withStyle (juce::Font::bold | juce::Font::underlined));
        headings[i].setColour (juce::Label::textColourId, textColour);
        headings[i].setJustificationType (i == 0 ? juce::Justification::centredRight : juce::Justification::centredLeft);
        addAndMakeVisible (headings[i]);
    }
    chooser.setEnabled (false);
    chooser.addListener (this);
    addAndMakeVisible (chooser);
    searchField.AddListener (this);
    addAndMakeVisible (searchField);
    for (int b = 0; b < buttonCount; ++b)
    {
        auto& button = buttons[(size_t) b];
        button = std::make_unique<ButtonControl>();
        PrepareEditorButton (*button, TRANS (storeButtonTexts[b]), *this);
        button->SetFont (GetSchemeFont (2));
        button->setEnabled (false);
        addAndMakeVisible (*button);
    }
    list.SetItemHeight (juce::jmax (GetDrawingMetrics().rowHeight, ScaledSize (34)));
    list.SetUseScrollBar (true);
    addAndMakeVisible (list);

    SizeToMainWindow (*this, 0.95, 0.95);
    ClientTargets::SetEditor (W::storeTranslationEditor, this);
    ClientTargets::SetListener (W::storeTranslationEditor, this);
    registered = true;
    PostCustomMessage (this, 50, 0, "Retrieving Languages");
    QueueEditorRequest (*this, 24, {}, {}, 53);
}

EditStoreTranslationsDialog::~EditStoreTranslationsDialog()
{
    Unregister();
    list.Clear();
}

void EditStoreTranslationsDialog::Unregister()
{
    if (! std::exchange (registered, false))
        return;
    ClientTargets::SetListener (W::storeTranslationEditor, nullptr);
    ClientTargets::SetEditor (W::storeTranslationEditor, nullptr);
}

void EditStoreTranslationsDialog::ReadLanguageList (const juce::XmlElement& reply)
{
    auto parsed = ReadLanguageTable (&reply);
    const std::lock_guard<std::mutex> l (lock);
    pendingLanguages = std::move (parsed);
}

void EditStoreTranslationsDialog::ReadTable (const juce::XmlElement& reply)
{
    auto parsed = ReadStoreTranslationTable (&reply);
    const std::lock_guard<std::mutex> l (lock);
    pendingRows = std::move (parsed);
}

std::optional<ClientTargets::StoreTranslationRow> EditStoreTranslationsDialog::FindStoreTranslationRow (int packageId)
{
    const std::lock_guard<std::mutex> l (lock);
    if (sentRow && sentRow->packageId == packageId)
        return sentRow;
    return {};
}

void EditStoreTranslationsDialog::handleMessage (const juce::Message& message)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr)
        return;
    switch (custom->id)
    {
        case 50:
            statusBox.Open (custom->text, custom->value == 1, [safe = SafePointer<EditStoreTranslationsDialog> (this)] {
                if (safe != nullptr)
                    safe->SetStop();
            });
            break;
        case 53:
        case 66:
            statusBox.Close();
            break;
        case 65:
        {
            {
                const std::lock_guard<std::mutex> l (lock);
                if (pendingLanguages)
                    languages = std::move (*std::exchange (pendingLanguages, std::nullopt));
            }
            FillTranslationChooser (chooser, languages);
            PostCustomMessage (this, 53, 0, {});
            break;
        }
        case 67:
            TableArrived();
            break;
        case 69:
            SaveAnswered (custom->value);
            break;
        default:
            break;
    }
}

void EditStoreTranslationsDialog::comboBoxChanged (juce::ComboBox* box)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int index = chooser.getSelectedId() - 1;
    if (box != &chooser || index < 0 || index >= (int) languages.size())
        return;
    chosenLanguage = index;
    languageName = languages[(size_t) index].language;
    searchField.SetText ({});
    searchText.clear();
    PostCustomMessage (this, 50, 0, "Retrieving Translations");
    QueueEditorRequest (*this, 29, languages[(size_t) index].code, {}, 53);
}

void EditStoreTranslationsDialog::TableArrived()
{
    std::optional<std::vector<StoreTranslationRow>> arrived;
    {
        const std::lock_guard<std::mutex> l (lock);
        arrived = std::exchange (pendingRows, std::nullopt);
    }
    if (! arrived)
        return;
    if (const int index = chooser.getSelectedId() - 1; index >= 0 && index < (int) languages.size())
        fontName = ChooseTranslationFont (languages[(size_t) index]);
    list.Clear();
    list.SetScrollOffset (0);
    rows.clear();
    missingCount = 0;
    for (auto& row : *arrived)
    {
        rows.push_back (std::make_unique<StoreTranslationRow> (std::move (row)));
        list.AddItem (new StoreTranslationItem (*rows.back(), *this), false);
        if (rows.back()->IsMissing())
            ++missingCount;
    }
    list.UpdateLayout();
    for (size_t i = 0; i < headings.size(); ++i)
        headings[i].setText (TRANS (storeHeadingTexts[i]), juce::dontSendNotification);
    changedCount = 0;
    for (auto id : { showMissing, showAll, showChanged, importText, exportAll, exportDisplayed })
        buttons[(size_t) id]->setEnabled (true);
    buttons[save]->setEnabled (false);
    UpdateSummary();
    LayoutContent();
    statusBox.Close();
}

void EditStoreTranslationsDialog::RebuildList (const juce::String& text, Filter filter)
{
    TB_ASSERT_MESSAGE_THREAD;
    searchText = text;
    if (! searchField.GetText().equalsIgnoreCase (text))
        searchField.SetText (text);
    list.Clear();
    list.SetScrollOffset (0);
    missingCount = 0;
    for (auto& row : rows)
    {
        if (row->IsMissing())
            ++missingCount;
        bool shown = true;
        if (filter == Filter::missing)
            shown = row->IsMissing();
        else if (filter == Filter::changed)
            shown = row->IsChanged();
        else if (filter == Filter::none && text.isNotEmpty())
        {
            // The package name is not searched.
            shown = false;
            for (auto* t : { &row->englishNameSaved, &row->englishName, &row->englishDescriptionSaved, &row->englishDescription,
                             &row->translatedNameSaved, &row->translatedName, &row->translatedDescriptionSaved,
                             &row->translatedDescription })
                shown = shown || t->containsIgnoreCase (text);
        }
        if (shown)
            list.AddItem (new StoreTranslationItem (*row, *this), false);
        else
            row->item = nullptr;
    }
    list.UpdateLayout();
    buttons[exportDisplayed]->setEnabled (list.GetNumItems() > 0);
    UpdateSummary();
}

void EditStoreTranslationsDialog::UpdateSummary()
{
    summary.setText (juce::String ((int) rows.size()) + " total translations, " + juce::String (missingCount) + " missing, "
                         + juce::String (changedCount) + " changed, " + juce::String (list.GetNumItems()) + " displayed",
                     juce::dontSendNotification);
}

void EditStoreTranslationsDialog::AddStoreChange()
{
    if (changedCount++ == 0)
    {
        buttons[save]->setEnabled (true);
        chooser.setEnabled (false);
    }
    UpdateSummary();
}

void EditStoreTranslationsDialog::RemoveStoreChange()
{
    if (changedCount-- == 1)
    {
        buttons[save]->setEnabled (false);
        chooser.setEnabled (true);
    }
    UpdateSummary();
}

void EditStoreTranslationsDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &searchField.GetEditor() && editor.getText().length() != 1)
        RebuildList (editor.getText(), Filter::none);
}

void EditStoreTranslationsDialog::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    CommonDialog::buttonClicked (button);
    if (button == buttons[showAll].get())
        RebuildList ({}, Filter::all);
    else if (button == buttons[showMissing].get())
        RebuildList ({}, Filter::missing);
    else if (button == buttons[showChanged].get())
        RebuildList ({}, Filter::changed);
    else if (button == buttons[save].get())
    {
        stop = false;
        saveCursor = FindNextChangedRow (0);
        if (saveCursor < 0)
            return;
        PostCustomMessage (this, 50, 0, "Saving changes...");
        QueueSave();
    }
}

int EditStoreTranslationsDialog::FindNextChangedRow (int from)
{
    for (int i = juce::jmax (0, from); i < (int) rows.size(); ++i)
        if (rows[(size_t) i]->IsChanged())
        {
            if (auto* item = rows[(size_t) i]->item)
                for (int k = 0; k < list.GetNumItems(); ++k)
                    if (list.GetItem (k) == item)
                        list.ScrollItemIntoView (k, 200);
            return i;
        }
    return -1;
}

void EditStoreTranslationsDialog::QueueSave()
{
    const auto& row = *rows[(size_t) saveCursor];
    {
        const std::lock_guard<std::mutex> l (lock);
        sentRow = ClientTargets::StoreTranslationRow { row.packageId, row.enabled, row.englishName, row.englishDescription,
                                                       row.translatedName, row.translatedDescription };
    }
    QueueEditorRequest (*this, 30, juce::String (row.packageId), languages[(size_t) chosenLanguage].code, 69, 0);
}

void EditStoreTranslationsDialog::SaveAnswered (int value)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        sentRow.reset();
    }
    // Only an accepted step goes on: any other answer, 2 included, ends the walk.
    if (value != 1 || saveCursor < 0 || saveCursor >= (int) rows.size())
    {
        statusBox.Close();
        return;
    }
    auto& row = *rows[(size_t) saveCursor];
    const bool wasChanged = row.IsChanged();
    row.englishNameSaved = row.englishName;
    row.englishDescriptionSaved = row.englishDescription;
    row.translatedNameSaved = row.translatedName;
    row.translatedDescriptionSaved = row.translatedDescription;
    row.enabledSaved = row.enabled;
    if (auto* item = row.item)
    {
        item->SetEnglishName (row.englishNameSaved);
        item->SetEnglishDescription (row.englishDescriptionSaved);
        item->SetTranslatedName (row.translatedNameSaved);
        item->SetTranslatedDescription (row.translatedDescriptionSaved);
        item->SetEnabled (row.enabledSaved);
    }
    else if (wasChanged)
        RemoveStoreChange();
    if (! stop && (saveCursor = FindNextChangedRow (saveCursor + 1)) >= 0)
        QueueSave();
    else
        statusBox.Close();
}

void EditStoreTranslationsDialog::DialogFinished (CommonDialog* dialog, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (dialog != exitDialog.getComponent())
        return;
    exitDialog = nullptr;
    if (result == 1)
    {
        exitConfirmed = true;
        CloseDialog (0);
    }
}

void EditStoreTranslationsDialog::CloseDialog (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (result == 0 && changedCount > 0 && ! exitConfirmed)
    {
        if (exitDialog == nullptr)
        {
            auto* dialog = new ExitTranslationDialog();
            dialog->SetDialogListener (this);
            exitDialog = dialog;
            ShowDialog (dialog);
        }
        return;
    }
    if (result == 0)
        Unregister();
    statusBox.Close();
    CommonDialog::CloseDialog (result);
}

void EditStoreTranslationsDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    auto px = [] (double v) { return ScaledSize (v); };
    const int inset = GetDialogInset();
    const int margin = inset + px (20), gap = px (5), high = px (30);
    int y = inset + m.menuRowHeight + m.rowHeight;
    selectLabel.setBounds (margin, y, px (150), high);
    chooser.setBounds (selectLabel.getRight(), y, px (200), high);
    int x = chooser.getRight() + px (20);
    for (auto id : { save, importText, exportDisplayed, exportAll })
    {
        buttons[(size_t) id]->setBounds (x, y, px (125), high);
        x += px (125) + gap;
    }
    y += high + gap;
    searchLabel.setBounds (margin, y, px (150), high);
    searchField.setBounds (searchLabel.getRight(), y, px (200), high);
    x = searchField.getRight() + px (20);
    for (auto id : { showAll, showMissing, showChanged })
    {
        buttons[(size_t) id]->setBounds (x, y, px (125), high);
        x += px (125) + gap;
    }
    y += high + px (40);
    const int summaryTop = getHeight() - inset - px (20) - px (20);
    list.setBounds (margin, y, getWidth() - 2 * margin, summaryTop - px (30) - y);
    summary.setBounds (margin, summaryTop, list.getWidth(), px (20));

    const int itemWidth = list.GetNumItems() > 0 ? list.GetItem (0)->getWidth() : list.getWidth() - m.scrollBarWidth;
    const int e = (itemWidth - px (30) - px (50)) / 7;
    headings[0].setBounds (margin, y - px (20), px (50), px (20));
    int hx = margin + px (50) + px (30);
    const int spans[] = { 0, 1, 1, 2, 1, 2 };
    for (size_t i = 1; i < headings.size(); ++i)
    {
        headings[i].setBounds (hx, y - px (20), spans[i] * e, px (20));
        hx += spans[i] * e;
    }
}
