/*
 * Draws one row of the pick-one list and turns a click on it into the dialog's answer. The base
 * class follows the press and the drag, and the row reports its index only after the base has
 * handled the release.
 */
#include "ui/ScrollableListItem.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "ui/ScrollableListDialog.h"

ScrollableListItem::ScrollableListItem (const juce::String& itemText, int itemIndex, ScrollableListDialog* owner)
    : text (itemText), index (itemIndex), dialog (owner)
{
}

void ScrollableListItem::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& r = GetDrawingPalette().GetRoles();
    const auto list = r.menuBackground;
    DrawPanelInRect (g, getLocalBounds(), hovered ? list.brighter (0.05f) : list, list);
    g.setFont (juce::Font (GetDefaultFontName(), m.listFontHeight, juce::Font::bold));
    g.setColour (r.text);
    const int x = (int) (10.0 * GetInterfaceScale());
    g.drawText (text, x, 0, getWidth() - x, getHeight(), juce::Justification::centredLeft, true);
}

void ScrollableListItem::mouseEnter (const juce::MouseEvent& event)
{
    // A touch has no hover, so only a mouse changes the highlight.
    if (event.source.isMouse())
    {
        hovered = true;
        repaint();
    }
}

void ScrollableListItem::mouseExit (const juce::MouseEvent& event)
{
    if (event.source.isMouse())
    {
        hovered = false;
        repaint();
    }
}

void ScrollableListItem::mouseUp (const juce::MouseEvent& event)
{
    ScrollableItem::mouseUp (event);
    // A release that ends a scroll must not pick a row, and a row without a dialog ignores clicks.
    if (! WasDragged() && dialog != nullptr)
        dialog->Choose (index);
}
