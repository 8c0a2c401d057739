/*
 * Edits one store row in place and tells the owner when the row as a whole starts or stops
 * differing from its saved values. Typing, the undo buttons and the text setters end in SetText,
 * the toggle in SetEnabled. Both write the row first, then compare it with the saved value and
 * update one flag. The owner hears of the first flag raised and the last one cleared, so it can
 * count rows rather than cells.
 */
#include "home/editors/StoreTranslationItem.h"

#include "home/editors/EditorHelpers.h"
#include "platform/Threading.h"
#include "ui/UiScheme.h"

StoreTranslationItem::StoreTranslationItem (StoreTranslationRow& r, StoreTranslationItemOwner& o)
    : row (r), owner (o)
{
    TB_ASSERT_MESSAGE_THREAD;
    row.item = this;
    enabledChanged = row.enabled != row.enabledSaved;

    for (auto* label : { &idLabel, &packageLabel })
    {
        label->setFont (GetSchemeFont (1));
        label->setInterceptsMouseClicks (false, false);
        label->setColour (juce::Label::textColourId, GetCellColour (false));
        addAndMakeVisible (*label);
    }
    idLabel.setJustificationType (juce::Justification::centredRight);
    idLabel.setText (juce::String (row.packageId), juce::dontSendNotification);
    idLabel.setColour (juce::Label::textColourId, GetCellColour (enabledChanged));
    packageLabel.setText (row.packageName, juce::dontSendNotification);

    toggle.setToggleState (row.enabled, juce::dontSendNotification);
    toggle.addListener (this);
    addAndMakeVisible (toggle);

    for (int c = 0; c < columnCount; ++c)
    {
        auto& label = labels[(size_t) c];
        // A row that arrives with unsaved edits starts out flagged. The owner is not told, because
        // nothing changes here.
        changed[(size_t) c] = Edited ((Column) c) != Saved ((Column) c);
        label.setFont (ColumnFont ((Column) c));
        label.setJustificationType (juce::Justification::centredLeft);
        // Clicks fall through to the row, whose mouseUp picks the cell.
        label.setInterceptsMouseClicks (false, false);
        label.setText (Edited ((Column) c), juce::dontSendNotification);
        AddCell (label, c == englishDescription || c == translatedDescription);   // descriptions take line breaks
        ShowColour ((Column) c);
        addAndMakeVisible (label);
        PrepareEditorButton (undoButtons[(size_t) c], "U", *this);
        addChildComponent (undoButtons[(size_t) c]);
        undoButtons[(size_t) c].setVisible (changed[(size_t) c]);
    }
}

StoreTranslationItem::~StoreTranslationItem()
{
    // Another item may have taken over the row since; its link has to stay.
    if (row.item == this)
        row.item = nullptr;
}

bool StoreTranslationItem::AnyChanged() const noexcept
{
    return enabledChanged || changed[0] || changed[1] || changed[2] || changed[3];
}

juce::String& StoreTranslationItem::Edited (Column c) const
{
    // The order must match Column, whose value is the index. Saved keeps the same order.
    juce::String* texts[] = { &row.englishName, &row.englishDescription, &row.translatedName, &row.translatedDescription };
    return *texts[c];
}

juce::String& StoreTranslationItem::Saved (Column c) const
{
    juce::String* texts[] = { &row.englishNameSaved, &row.englishDescriptionSaved, &row.translatedNameSaved,
                              &row.translatedDescriptionSaved };
    return *texts[c];
}

juce::Font StoreTranslationItem::ColumnFont (Column c) const
{
    const auto regular = GetSchemeFont (2);
    const auto name = owner.GetStoreTranslationFontName();
    // Relies on the enum order: the English columns come before translatedName and keep the scheme
    // font, as the translated ones do when the owner names no font.
    if (c < translatedName || name.isEmpty())
        return regular;
    return juce::Font (name, regular.getHeight(), juce::Font::plain);
}

void StoreTranslationItem::ShowColour (Column c)
{
    ShowCellColour (labels[(size_t) c], GetCell (c), changed[(size_t) c]);
}

void StoreTranslationItem::SetText (Column c, const juce::String& text)
{
    TB_ASSERT_MESSAGE_THREAD;
    Edited (c) = text;
    labels[(size_t) c].setText (text, juce::dontSendNotification);
    const bool differs = Edited (c) != Saved (c);
    auto& flag = changed[(size_t) c];
    if (differs != flag)
    {
        // Read before the flag moves, to tell the row's first change from a further one. With the
        // name already changed, an edit of the description finds wasChanged true and adds nothing;
        // undoing just one of the two leaves AnyChanged true and removes nothing.
        const bool wasChanged = AnyChanged();
        flag = differs;
        ShowColour (c);
        undoButtons[(size_t) c].setVisible (differs);
        if (differs && ! wasChanged)
            owner.AddStoreChange();
        else if (! differs && ! AnyChanged())
            owner.RemoveStoreChange();
    }
    repaint();
}

void StoreTranslationItem::SetEnabled (bool state)
{
    TB_ASSERT_MESSAGE_THREAD;
    row.enabled = state;
    toggle.setToggleState (state, juce::dontSendNotification);
    const bool differs = row.enabled != row.enabledSaved;
    // The toggle shares the row's count with the texts: switching it in a row whose name is
    // already changed calls neither owner method.
    if (differs != enabledChanged)
    {
        const bool wasChanged = AnyChanged();
        enabledChanged = differs;
        idLabel.setColour (juce::Label::textColourId, GetCellColour (differs));
        if (differs && ! wasChanged)
            owner.AddStoreChange();
        else if (! differs && ! AnyChanged())
            owner.RemoveStoreChange();
        repaint();
    }
}

void StoreTranslationItem::OpenEditor (Column c)
{
    if (GetCell (c) != nullptr)
        return;
    OpenCell (c, Edited (c));
    // Coloured again after opening, since the editor passed on by ShowColour did not exist before.
    ShowColour (c);
}

void StoreTranslationItem::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button == &toggle)
    {
        SetEnabled (toggle.getToggleState());
        return;
    }
    for (int c = 0; c < columnCount; ++c)
        if (button == &undoButtons[(size_t) c])
        {
            if (auto* editor = GetCell (c))
            {
                // False suppresses the change callback, so the text is applied once, by SetText
                // below. That call also works with no editor open, and hides the undo button.
                editor->setText (Saved ((Column) c), false);
                editor->setFont (ColumnFont ((Column) c));
            }
            SetText ((Column) c, Saved ((Column) c));
        }
}

void StoreTranslationItem::resized()
{
    const int unit = ScaledSize (30), top = getHeight() / 2 - ScaledSize (15);
    idLabel.setBounds (0, top, ScaledSize (50), unit);
    toggle.setBounds (idLabel.getRight(), top, unit, unit);
    // Seven shares: one for the package name, then 1, 2, 1 and 2 for the cells, each cell giving
    // up one unit to its undo button. Unscaled, a width of 780 gives (780 - 30 - 50) / 7 = 100, so
    // a name label is 70 wide and a description label 170.
    const int e = (getWidth() - unit - ScaledSize (50)) / 7;
    packageLabel.setBounds (toggle.getRight(), top, e, unit);
    int x = packageLabel.getRight();
    const int spans[] = { 1, 2, 1, 2 };
    for (int c = 0; c < columnCount; ++c)
    {
        labels[(size_t) c].setBounds (x, top, spans[c] * e - unit, unit);
        undoButtons[(size_t) c].setBounds (labels[(size_t) c].getRight(), top, unit, unit);
        x = undoButtons[(size_t) c].getRight();
    }
    LayoutCells();
}
