/*
 * Shows a list of texts and closes with the index of the row picked. Each row is given its index
 * and this dialog; Choose passes the index to the base class, while a close by another route
 * reports dismissed.
 */
#include "ui/ScrollableListDialog.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "ui/ScrollableListItem.h"

ScrollableListDialog::ScrollableListDialog (const juce::String& title, int width, int height, const juce::StringArray& texts)
    : CommonDialog (title)
{
    for (auto* button : { &GetOkButton(), &GetCancelButton() })
    {
        button->setVisible (false);
        button->clearShortcuts();
    }
    const auto list = GetDrawingPalette().GetRoles().menuBackground;
    collection.SetItemHeight (GetDrawingMetrics().menuRowHeight);
    collection.SetFillColour (list);
    collection.SetFrameColour (list);
    for (int i = 0; i < texts.size(); ++i)
        collection.AddItem (new ScrollableListItem (texts[i], i, this), true);
    addAndMakeVisible (collection);
    setSize (width, height);
    LayoutContent();
}

void ScrollableListDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int u = m.skinUnit;
    // With a skin unit of 4, a row height of 30 and a dialog height of 400, the list runs from 42
    // to 396, leaving one unit below it.
    collection.setBounds (u, 3 * u + m.menuRowHeight, getWidth() - 2 * u, getHeight() - 4 * u - m.menuRowHeight);
}

void ScrollableListDialog::Choose (int index)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Set before closing, so that a CloseDialog call from then on keeps its result.
    choosing = true;
    CommonDialog::CloseDialog (index);
}

void ScrollableListDialog::CloseDialog (int result)
{
    // Without this swap, a plain result of 0 would look like a pick of the first row.
    CommonDialog::CloseDialog (choosing ? result : dismissed);
}
