#pragma once

#include "online/account/StoreCredit.h"
#include "ui/ScrollableItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One row of the credit dialog: amount, remaining, type, pending use, obtained and expires of a
    credit (a reward credit, or the cash totals). It keeps the credit it was given alive, so a
    rebuild of the user's credits leaves the row valid. Message thread. */
class StoreCreditItem : public ScrollableItem
{
public:
    explicit StoreCreditItem (std::shared_ptr<StoreCredit> credit);

    juce::Label& GetLabel (int index) noexcept { return labels[(size_t) index]; }
    static constexpr int numLabels = 6;
    enum Column { amount, remaining, type, pending, obtained, expires };

    /** "$%.2f" of the amount. */
    static juce::String Dollars (double amount);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    /** The six column widths of a row (or the dialog's headings) of this inner width. */
    static std::array<int, numLabels> ColumnWidths (int innerWidth);

private:
    std::shared_ptr<StoreCredit> credit;
    std::array<juce::Label, numLabels> labels;
    bool hover = false;
};
