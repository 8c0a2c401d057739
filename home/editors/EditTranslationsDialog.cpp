#include "home/editors/EditTranslationsDialog.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "home/editors/DeleteTranslationDialog.h"
#include "home/editors/EditorHelpers.h"
#include "home/editors/ExitTranslationDialog.h"
#include "home/languages/TranslationTables.h"
#include "platform/Threading.h"
#include "ui/UiScheme.h"

namespace
{
constexpr const char* translationButtonTexts[] = { "Save to DB", "Import Text", "Export Displayed", "Export All", "Import .locale",
                                        "Create .locale", "Show All", "Show Missing", "Show Changed", "Add New" };
using W = ClientTargets::Window;
} // namespace

EditTranslationsDialog::EditTranslationsDialog()
    : CommonDialog ("Edit Translations")
{
    TB_ASSERT_MESSAGE_THREAD;
    HideDialogButtons (*this);
    const auto bold = GetSchemeFont (2).boldened();
    const auto textColour = GetDrawingPalette().GetRoles().text;
    for (auto* label : { &selectLabel, &searchLabel, &addNewLabel, &summary })
    {
        label->setFont (bold);
        label->setColour (juce::Label::textColourId, textColour);
        addAndMakeVisible (*label);
    }
    selectLabel.setText (TRANS ("Select a language:"), juce::dontSendNotification);
    selectLabel.setJustificationType (juce::Justification::centredRight);
    searchLabel.setText (TRANS ("Search:"), juce::dontSendNotification);
    searchLabel.setJustificationType (juce::Justification::centredRight);
    addNewLabel.setText (TRANS ("Add new:"), juce::dontSendNotification);
    addNewLabel.setVisible (false);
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

    const auto plain = GetSchemeFont (2);
    for (int b = 0; b < buttonCount; ++b)
    {
        auto& button = buttons[(size_t) b];
        button = std::make_unique<ButtonControl>();
        PrepareEditorButton (*button, TRANS (translationButtonTexts[b]), *this);
        button->SetFont (plain);
        button->setEnabled (false);
        addAndMakeVisible (*button);
    }
    buttons[addNew]->setVisible (false);
    for (auto& field : newFields)
    {
        field = std::make_unique<TextEditorControl>();
        addChildComponent (*field);
    }
    newFields[0]->AddListener (this);

    list.SetItemHeight (juce::jmax (GetDrawingMetrics().rowHeight, ScaledSize (34)));
    list.SetUseScrollBar (true);
    addAndMakeVisible (list);

    SizeToMainWindow (*this, 0.95, 0.95);

    ClientTargets::SetEditor (W::translationEditor, this);
    ClientTargets::SetListener (W::translationEditor, this);
    registered = true;
    PostCustomMessage (this, 50, 0, "Retrieving Languages");
    QueueEditorRequest (*this, 24, {}, {}, 53);
}

EditTranslationsDialog::~EditTranslationsDialog()
{
    Unregister();
    list.Clear();   // the items go before the rows they point to
}

void EditTranslationsDialog::Unregister()
{
    if (! std::exchange (registered, false))
        return;
    ClientTargets::SetListener (W::translationEditor, nullptr);
    ClientTargets::SetEditor (W::translationEditor, nullptr);
}

//==================================================================================================
// The client's thread.

void EditTranslationsDialog::ReadLanguageList (const juce::XmlElement& reply)
{
    auto parsed = ReadLanguageTable (&reply);
    const std::lock_guard<std::mutex> l (lock);
    pendingLanguages = std::move (parsed);
}

void EditTranslationsDialog::ReadTable (const juce::XmlElement& reply)
{
    auto parsed = ReadTranslationTable (&reply);
    const std::lock_guard<std::mutex> l (lock);
    pendingRows = std::move (parsed);
}

std::optional<ClientTargets::TranslationRow> EditTranslationsDialog::GetTranslationRow (int index)
{
    const std::lock_guard<std::mutex> l (lock);
    if (index < 0 || index != sentIndex)
        return {};
    return sentRow;
}

void EditTranslationsDialog::SetTranslationRowId (int index, int id)
{
    const std::lock_guard<std::mutex> l (lock);
    if (index == sentIndex)
        acceptedId = id;
}

//==================================================================================================

void EditTranslationsDialog::handleMessage (const juce::Message& message)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr)
        return;
    switch (custom->id)
    {
        case 50:
            statusBox.Open (custom->text, custom->value == 1, [safe = SafePointer<EditTranslationsDialog> (this)] {
                if (safe != nullptr)
                    safe->SetStop();
            });
            break;
        case 53:
        case 66:
            statusBox.Close();
            break;
        case 65:
            FillChooser();
            PostCustomMessage (this, 53, 0, {});
            break;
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

void EditTranslationsDialog::FillChooser()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        if (pendingLanguages)
            languages = std::move (*std::exchange (pendingLanguages, std::nullopt));
    }
    FillTranslationChooser (chooser, languages);
}

void EditTranslationsDialog::comboBoxChanged (juce::ComboBox* box)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (box != &chooser)
        return;
    const int index = chooser.getSelectedId() - 1;
    if (index < 0 || index >= (int) languages.size())
        return;
    chosenLanguage = index;
    languageName = languages[(size_t) index].language;
    region = languages[(size_t) index].region;
    searchField.SetText ({});
    searchText.clear();
    PostCustomMessage (this, 50, 0, "Retrieving Translations");
    QueueEditorRequest (*this, 26, languages[(size_t) index].code, {}, 53);
}

void EditTranslationsDialog::TableArrived()
{
    std::optional<std::vector<TranslationRow>> arrived;
    {
        const std::lock_guard<std::mutex> l (lock);
        arrived = std::exchange (pendingRows, std::nullopt);
    }
    if (! arrived)
        return;
    if (const int index = chooser.getSelectedId() - 1; index >= 0 && index < (int) languages.size())
    {
        fontName = ChooseTranslationFont (languages[(size_t) index]);
        newFields[1]->GetEditor().setFont (juce::Font (fontName, GetSchemeFont (2).getHeight(), juce::Font::plain));
    }
    // The old items go with the old rows, in one step.
    list.Clear();
    list.SetScrollOffset (0);
    rows.clear();
    missingCount = 0;
    for (auto& row : *arrived)
    {
        rows.push_back (std::make_unique<TranslationRow> (std::move (row)));
        list.AddItem (new TranslationItem (*rows.back(), *this), false);
        if (rows.back()->IsMissing())
            ++missingCount;
    }
    list.UpdateLayout();
    const juce::String headingTexts[] = { TRANS ("ID"), TRANS ("English"), languageName, TRANS ("Notes") };
    for (size_t i = 0; i < headings.size(); ++i)
        headings[i].setText (headingTexts[i], juce::dontSendNotification);
    changedCount = 0;
    SetButtonsEnabled ({ showMissing, showAll, showChanged, importText, importLocale, exportAll, exportDisplayed, createLocale },
                       true);
    buttons[save]->setEnabled (false);
    addNewLabel.setVisible (true);
    for (auto& field : newFields)
        field->setVisible (true);
    buttons[addNew]->setVisible (true);
    UpdateSummary();
    LayoutContent();
    statusBox.Close();
}

void EditTranslationsDialog::SetButtonsEnabled (std::initializer_list<ButtonId> ids, bool enabled)
{
    for (auto id : ids)
        buttons[(size_t) id]->setEnabled (enabled);
}

void EditTranslationsDialog::RebuildList (const juce::String& text, Filter filter)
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
            shown = row->englishSaved.containsIgnoreCase (text) || row->english.containsIgnoreCase (text)
                    || row->translationSaved.containsIgnoreCase (text) || row->translation.containsIgnoreCase (text)
                    || row->notesSaved.containsIgnoreCase (text) || row->notes.containsIgnoreCase (text);
        if (shown)
            list.AddItem (new TranslationItem (*row, *this), false);
        else
            row->item = nullptr;
    }
    list.UpdateLayout();
    buttons[exportDisplayed]->setEnabled (list.GetNumItems() > 0);
    UpdateSummary();
}

void EditTranslationsDialog::UpdateSummary()
{
    summary.setText (juce::String ((int) rows.size()) + " total translations, " + juce::String (missingCount) + " missing, "
                         + juce::String (changedCount) + " changed, " + juce::String (list.GetNumItems()) + " displayed",
                     juce::dontSendNotification);
}

void EditTranslationsDialog::AddChange()
{
    if (changedCount++ == 0)
    {
        buttons[save]->setEnabled (true);
        chooser.setEnabled (false);   // no switch of language over unsaved changes
    }
    UpdateSummary();
}

void EditTranslationsDialog::RemoveChange()
{
    if (changedCount-- == 1)
    {
        buttons[save]->setEnabled (false);
        chooser.setEnabled (true);
    }
    UpdateSummary();
}

void EditTranslationsDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (&editor == &searchField.GetEditor())
    {
        // A single character would match nearly every row.
        if (editor.getText().length() != 1)
            RebuildList (editor.getText(), Filter::none);
    }
    else if (&editor == &newFields[0]->GetEditor())
        buttons[addNew]->setEnabled (editor.getText().isNotEmpty());
}

void EditTranslationsDialog::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    CommonDialog::buttonClicked (button);
    if (button == buttons[showAll].get())
        RebuildList ({}, Filter::all);
    else if (button == buttons[showMissing].get())
        RebuildList ({}, Filter::missing);
    else if (button == buttons[showChanged].get())
        RebuildList ({}, Filter::changed);
    else if (button == buttons[addNew].get())
        AddNewRow();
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

void EditTranslationsDialog::AddNewRow()
{
    auto row = std::make_unique<TranslationRow>();
    row->english = row->englishSaved = newFields[0]->GetText();
    row->translation = row->translationSaved = newFields[1]->GetText();
    row->notes = row->notesSaved = newFields[2]->GetText();
    rows.push_back (std::move (row));
    list.AddItem (new TranslationItem (*rows.back(), *this), true);
    list.ScrollItemIntoView (list.GetNumItems() - 1, 200);
    for (auto& field : newFields)
        field->SetText ({});
    buttons[addNew]->setEnabled (false);
    AddChange();
}

int EditTranslationsDialog::FindNextChangedRow (int from)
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

void EditTranslationsDialog::QueueSave()
{
    const auto& row = *rows[(size_t) saveCursor];
    {
        const std::lock_guard<std::mutex> l (lock);
        sentIndex = saveCursor;
        sentRow = { row.id, row.english, row.translation, row.notes };
        acceptedId = 0;
    }
    QueueEditorRequest (*this, 27, juce::String (saveCursor), languages[(size_t) chosenLanguage].code, 69, 0);
}

void EditTranslationsDialog::SaveAnswered (int value)
{
    int newId = 0;
    {
        const std::lock_guard<std::mutex> l (lock);
        newId = acceptedId;
        sentIndex = -1;
    }
    if (value == 1 && saveCursor >= 0 && saveCursor < (int) rows.size())
    {
        auto& row = *rows[(size_t) saveCursor];
        const bool wasChanged = row.IsChanged();
        if (newId > 0)
            row.id = newId;
        if (auto* item = row.item)
        {
            row.englishSaved = row.english;
            row.translationSaved = row.translation;
            row.notesSaved = row.notes;
            item->SetId (row.id);
            item->SetEnglish (row.englishSaved);
            item->SetTranslation (row.translationSaved);
            item->SetNotes (row.notesSaved);
            // A row that stayed new (no id came back) keeps counting as changed.
        }
        else
        {
            row.englishSaved = row.english;
            row.translationSaved = row.translation;
            row.notesSaved = row.notes;
            if (wasChanged && ! row.IsChanged())
                RemoveChange();
        }
    }
    if ((value == 1 || value == 2) && ! stop)
    {
        saveCursor = FindNextChangedRow (saveCursor + 1);
        if (saveCursor >= 0)
        {
            QueueSave();
            return;
        }
    }
    statusBox.Close();
}

void EditTranslationsDialog::ShowDeleteTranslationDialog (TranslationItem& item)
{
    TB_ASSERT_MESSAGE_THREAD;
    rowToDelete = &item;
    auto* dialog = new DeleteTranslationDialog();
    dialog->SetDialogListener (this);
    deleteDialog = dialog;
    ShowDialog (dialog);
}

void EditTranslationsDialog::DeleteConfirmed()
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        if (row.item == nullptr || row.item != rowToDelete)
            continue;
        if (row.id > 0)
            QueueEditorRequest (*this, 28, juce::String (row.id), {}, 69, 0);
        if (rowToDelete->AnyChanged())
            RemoveChange();
        // A row added since the last count was never counted: the count stays at zero or above.
        if (row.IsMissing() && missingCount > 0)
            --missingCount;
        list.RemoveItem (rowToDelete);
        rows.erase (rows.begin() + (std::ptrdiff_t) i);
        list.UpdateLayout();
        UpdateSummary();
        return;
    }
}

void EditTranslationsDialog::DialogFinished (CommonDialog* dialog, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (dialog == deleteDialog.getComponent())
    {
        if (result == 1)
            DeleteConfirmed();
        rowToDelete = nullptr;
        deleteDialog = nullptr;
    }
    else if (dialog == exitDialog.getComponent())
    {
        exitDialog = nullptr;
        if (result == 1)
        {
            exitConfirmed = true;
            CloseDialog (0);
        }
    }
}

void EditTranslationsDialog::CloseDialog (int result)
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

void EditTranslationsDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    auto px = [] (double v) { return ScaledSize (v); };
    const int inset = GetDialogInset();
    const int margin = inset + px (20), gap = px (5), high = px (30);
    int y = inset + m.menuRowHeight + m.rowHeight;

    selectLabel.setBounds (margin, y, px (150), high);
    chooser.setBounds (selectLabel.getRight(), y, px (200), high);
    int x = chooser.getRight() + px (20);
    for (auto id : { save, importText, exportDisplayed, exportAll, importLocale, createLocale })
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
    const int bottomRow = summaryTop - gap - high;
    list.setBounds (margin, y, getWidth() - 2 * margin, bottomRow - gap - y);
    // The headings stand over the items' columns, which leave room for the scroll bar.
    const int itemWidth = list.GetNumItems() > 0 ? list.GetItem (0)->getWidth() : list.getWidth() - m.scrollBarWidth;
    const int unit = px (30), column = (itemWidth - 2 * unit - 5 * gap - px (50)) / 3 - unit;
    headings[0].setBounds (margin, y - px (20), px (50), px (20));
    int hx = margin + gap + px (50) + gap + unit + gap;
    for (size_t i = 1; i < headings.size(); ++i)
    {
        headings[i].setBounds (hx, y - px (20), column, px (20));
        hx += column + unit + gap;
    }

    addNewLabel.setBounds (margin, bottomRow, px (80), high);
    x = addNewLabel.getRight() + gap;
    for (auto& field : newFields)
    {
        field->setBounds (x, bottomRow, px (300), high);
        x += px (300) + gap;
    }
    buttons[addNew]->setBounds (x, bottomRow, px (100), high);
    summary.setBounds (margin, summaryTop, list.getWidth(), px (20));
}
