/*
 * Turns one credit into a row of six labels, with their texts taken once at construction. Later
 * changes to the credit do not reach the labels, so showing them takes a new row. The width is
 * divided by ColumnWidths, which needs no instance, so headings can be placed with the same split.
 * Hovering changes only the panel painted behind the labels.
 */
#include "online/store/StoreCreditItem.h"

#include "app/DrawingHelpers.h"
#include "online/store/CartOrder.h"
#include "online/store/CartTotals.h"
#include "online/store/StoreLook.h"

juce::String StoreCreditItem::Dollars (double amount) { return "$" + CartOrder::FormatCents (CartTotals::ToCents (amount)); }

StoreCreditItem::StoreCreditItem (std::shared_ptr<StoreCredit> c) : credit (std::move (c))
{
    const auto pendingUse = credit->GetPendingCreditUse();
    // The order must follow the Column enum, because the loop below picks out the pending column
    // by its index.
    const juce::String texts[numLabels] = { Dollars (credit->creditAmount),
                                            Dollars (credit->creditRemaining),
                                            credit->IsCash() ? "cash" : "reward",
                                            pendingUse > 0.0 ? "pending " + Dollars (pendingUse) : juce::String(),
                                            credit->GetDateObtainedText(),
                                            credit->IsCash() ? juce::String ("never") : credit->GetDateExpiresText() };
    for (int i = 0; i < numLabels; ++i)
    {
        auto& label = labels[(size_t) i];
        label.setText (texts[i], juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setFont (StoreLook::MakeFont (StoreLook::MediumFontHeight(), false));
        label.setColour (juce::Label::textColourId, i == pending ? StoreLook::Attention() : StoreLook::Text());
        // Labels let the mouse through, so the row itself gets the enter and exit events even over
        // text.
        label.setInterceptsMouseClicks (false, false);
        addChildComponent (label);
        label.setVisible (i != pending || pendingUse > 0.0);
    }
}

std::array<int, StoreCreditItem::numLabels> StoreCreditItem::ColumnWidths (int innerWidth)
{
    // The weights 1, 1, 0.75, 1.25, 1 and 1 add up to 6, so the columns fill the row: 600 pixels
    // give 100, 100, 75, 125, 100 and 100.
    const double unit = innerWidth / 6.0;
    return { juce::roundToInt (unit), juce::roundToInt (unit), juce::roundToInt (unit * 0.75),
             juce::roundToInt (unit * 1.25), juce::roundToInt (unit), juce::roundToInt (unit) };
}

void StoreCreditItem::resized()
{
    const int m = StoreLook::Margin();
    int x = m;
    const auto widths = ColumnWidths (getWidth() - 2 * m);
    for (int i = 0; i < numLabels; ++i)
    {
        labels[(size_t) i].setBounds (x, 0, widths[(size_t) i], getHeight());
        x += widths[(size_t) i];
    }
}

void StoreCreditItem::paint (juce::Graphics& g)
{
    auto colour = juce::Colour (0, 19, 35);
    if (hover)
        colour = colour.brighter (0.05f);
    DrawPanelInRect (g, getLocalBounds().reduced (1), colour, colour);
}

void StoreCreditItem::mouseEnter (const juce::MouseEvent& event)
{
    // A touch leaves no pointer resting on the row, so it does not light it.
    if (! event.source.isTouch())
    {
        hover = true;
        repaint();
    }
}

void StoreCreditItem::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}
