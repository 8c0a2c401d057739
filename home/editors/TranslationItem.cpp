/*
 * Edits one translation row in place and reports to the owner when the row first differs from its
 * saved texts and when it matches them again. Typing, undo and the setters meet in SetText, which
 * writes the row, the label, the flag, the colour and the undo button together. A row with id 0 is
 * new and takes a shorter path: it stays flagged and SetText makes no owner call for it.
 */
#include "home/editors/TranslationItem.h"

#include "app/DrawingHelpers.h"
#include "home/editors/EditorHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "ui/UiScheme.h"

namespace
{
int Scaled (double v) { return ScaledSize (v); }
} // namespace

TranslationItem::TranslationItem (TranslationRow& r, TranslationItemOwner& o)
    : row (r), owner (o)
{
    TB_ASSERT_MESSAGE_THREAD;
    row.item = this;
    const bool isNew = row.id == 0;
    // A new row counts as changed in its three columns even where both texts are equal.
    changed = { isNew || row.english != row.englishSaved, isNew || row.translation != row.translationSaved,
                isNew || row.notes != row.notesSaved };

    idLabel.setFont (GetSchemeFont (1));
    idLabel.setJustificationType (juce::Justification::centredRight);
    idLabel.setColour (juce::Label::textColourId, GetCellColour (false));
    idLabel.setInterceptsMouseClicks (false, false);
    SetId (row.id);
    addAndMakeVisible (idLabel);

    PrepareEditorButton (deleteButton, "X", *this);
    addAndMakeVisible (deleteButton);

    for (int c = 0; c < columnCount; ++c)
    {
        auto& label = labels[(size_t) c];
        label.setFont (ColumnFont ((Column) c));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setInterceptsMouseClicks (false, false);
        label.setText (Edited ((Column) c), juce::dontSendNotification);
        AddCell (label, false);
        ShowColour ((Column) c);
        addAndMakeVisible (label);
        PrepareEditorButton (undoButtons[(size_t) c], "U", *this);
        addChildComponent (undoButtons[(size_t) c]);
        // Undo needs a stored row to go back to, so a new row shows no undo button although its
        // flags are set.
        undoButtons[(size_t) c].setVisible (row.id > 0 && changed[(size_t) c]);
    }
}

TranslationItem::~TranslationItem()
{
    // Leaves the link alone if another item has taken the row over.
    if (row.item == this)
        row.item = nullptr;
}

juce::String& TranslationItem::Edited (Column c) const
{
    return c == english ? row.english : c == translation ? row.translation : row.notes;
}

juce::String& TranslationItem::Saved (Column c) const
{
    return c == english ? row.englishSaved : c == translation ? row.translationSaved : row.notesSaved;
}

juce::Font TranslationItem::ColumnFont (Column c) const
{
    const auto regular = GetSchemeFont (2);
    // The owner's font is for the translation column; English and notes keep the scheme font.
    if (c != translation)
        return regular;
    const auto name = owner.GetTranslationFontName();
    return name.isEmpty() ? regular : juce::Font (name, regular.getHeight(), juce::Font::plain);
}

void TranslationItem::ShowColour (Column c)
{
    ShowCellColour (labels[(size_t) c], GetCell (c), changed[(size_t) c]);
}

void TranslationItem::SetId (int id)
{
    // An id of 0 reads "new", 17 reads "17". Just the label changes here; row.id is left as it is.
    idLabel.setText (id < 1 ? juce::String ("new") : juce::String (id), juce::dontSendNotification);
}

void TranslationItem::SetText (Column c, const juce::String& text)
{
    TB_ASSERT_MESSAGE_THREAD;
    Edited (c) = text;
    labels[(size_t) c].setText (text, juce::dontSendNotification);
    if (row.id == 0)
    {
        // The saved text follows the edited one, and the return skips the comparison, which would
        // otherwise find them equal and clear the flag.
        Saved (c) = text;   // a new row stays changed as new
        return;
    }
    const bool differs = Edited (c) != Saved (c);
    auto& flag = changed[(size_t) c];
    if (differs && ! flag)
    {
        // Asked before the flag is raised. If English is already changed, a first edit of the
        // notes finds AnyChanged true, so the row is not reported twice.
        const bool wasUnchanged = ! AnyChanged();
        flag = true;
        ShowColour (c);
        if (wasUnchanged)
            owner.AddChange();
        undoButtons[(size_t) c].setVisible (true);
    }
    else if (! differs && flag)
    {
        flag = false;
        ShowColour (c);
        // Asked after the flag is cleared, so the row is taken back when its last changed column
        // matches again.
        if (! AnyChanged())
            owner.RemoveChange();
        undoButtons[(size_t) c].setVisible (false);
    }
    repaint();
}

void TranslationItem::OpenEditor (Column c)
{
    if (GetCell (c) != nullptr)
        return;
    OpenCell (c, Edited (c));
    ShowColour (c);
}

void TranslationItem::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button == &deleteButton)
    {
        owner.ShowDeleteTranslationDialog (*this);
        return;
    }
    for (int c = 0; c < columnCount; ++c)
        if (button == &undoButtons[(size_t) c])
        {
            if (auto* editor = GetCell (c))
            {
                // False keeps the editor from reporting the new text; SetText below applies it,
                // whether or not an editor is open.
                editor->setText (Saved ((Column) c), false);
                editor->setFont (ColumnFont ((Column) c));
            }
            SetText ((Column) c, Saved ((Column) c));
        }
}

void TranslationItem::resized()
{
    const int h = getHeight(), unit = Scaled (30), gap = Scaled (5);
    const int top = h / 2 - Scaled (15);
    idLabel.setBounds (gap, top, Scaled (50), unit);
    deleteButton.setBounds (idLabel.getRight() + gap, top, unit, unit);
    // Each third holds a label and its undo button. Unscaled, a width of 735 gives (735 - 60 - 25
    // - 50) / 3 - 30 = 170. The columns then start at 95, 300 and 505, and the last button ends at
    // 705.
    const int column = (getWidth() - 2 * unit - 5 * gap - Scaled (50)) / 3 - unit;
    int x = deleteButton.getRight() + gap;
    for (int c = 0; c < columnCount; ++c)
    {
        labels[(size_t) c].setBounds (x, top, column, unit);
        undoButtons[(size_t) c].setBounds (labels[(size_t) c].getRight(), top, unit, unit);
        x = undoButtons[(size_t) c].getRight() + gap;
    }
    // Last, because open editors copy the bounds the labels were just given.
    LayoutCells();
}
