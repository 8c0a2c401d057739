#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The inner grid of a ScrollableCollection: it places its items in rows and columns at a scroll
    offset, showing only those in view. It deletes its items on Clear only when it owns them; a
    removed item is deleted only when the container held it. Message thread. */
class ScrollableContainer : public juce::Component
{
public:
    explicit ScrollableContainer (bool ownsItems);
    ~ScrollableContainer() override;

    void AddItem (juce::Component* item);
    /** Removes and deletes the item when this container holds it; anything else is left alone. */
    void RemoveItem (juce::Component* item);
    void Clear();
    int GetNumItems() const noexcept { return (int) items.size(); }
    juce::Component* GetItem (int index) const noexcept;

    void SetItemHeight (int height) noexcept { itemHeight = nominalHeight = height; fixedHeight = height > 0; }
    void SetItemWidth (int width, bool stretch) noexcept;
    void SetColumnGap (int gap) noexcept { columnGap = gap; }
    void SetRowGap (int gap) noexcept { rowGap = gap; }
    void SetCentreSingleRow (bool centre) noexcept { centreSingleRow = centre; }
    void SetVertical (bool isVertical) noexcept { vertical = isVertical; }
    bool IsVertical() const noexcept { return vertical; }

    int GetItemHeight() const noexcept { return itemHeight; }
    int GetItemWidth() const noexcept { return itemWidth; }
    int GetRowGap() const noexcept { return rowGap; }
    int GetColumnGap() const noexcept { return columnGap; }
    double GetRowsVisible() const noexcept { return rowsVisible; }
    double GetColumnsVisible() const noexcept { return columnsVisible; }
    int GetNumRows() const noexcept;
    int GetScrollOffset() const noexcept { return scrollOffset; }
    int GetMaximumScrollOffset() const noexcept { return maximumOffset; }
    bool HasMoreItemsThanFit() const noexcept;

    /** The offset, limited to the maximum (not to 0), and the items placed. */
    void SetScrollOffset (int offset);
    /** False when an end was reached (the offset is then at it). */
    bool ScrollBy (int delta);
    void LayoutItems (int offset);
    /** Numbers the items into rows and columns for the current size and places them; the
        collection calls it when items changed while the size did not. */
    void Relayout();

    void resized() override;

private:
    std::vector<juce::Component*> items;
    double rowsVisible = 0.0, columnsVisible = 0.0;
    int itemHeight = 0, itemWidth = 0, nominalWidth = 0, nominalHeight = 0;
    bool fixedHeight = false, fixedWidth = false;
    int columnGap = 0, rowGap = 0;
    int maximumOffset = 0, scrollOffset = 0;
    bool vertical = true, ownsItems, stretchToFill = false, centreSingleRow = false;
};
