/*
 * Lays items out in a grid, a one-column list or a single row, depending on whether height and
 * width, height alone or width alone was fixed. Relayout derives the item size and visible counts,
 * numbers the items, has LayoutItems place them and then measures the maximum offset. Scrolling
 * only places the items again, so that maximum is as fresh as the last Relayout.
 */
#include "ui/ScrollableContainer.h"

#include "platform/Threading.h"
#include "ui/ScrollableItem.h"

#include <algorithm>
#include <cmath>

ScrollableContainer::ScrollableContainer (bool owns) : ownsItems (owns) {}

ScrollableContainer::~ScrollableContainer()
{
    Clear();
}

// The nominal width is kept apart from itemWidth because stretching overwrites the latter; each
// Relayout starts from the nominal value, so roundings do not add up.
void ScrollableContainer::SetItemWidth (int width, bool stretch) noexcept
{
    itemWidth = nominalWidth = width;
    fixedWidth = width > 0;
    stretchToFill = stretch;
}

void ScrollableContainer::AddItem (juce::Component* item)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (item == nullptr)
        return;
    // The item needs its owner to know the scroll axis when it tells clicks from drags.
    if (auto* scrollable = dynamic_cast<ScrollableItem*> (item))
        scrollable->SetOwner (this);
    items.push_back (item);
    addChildComponent (item);
}

void ScrollableContainer::RemoveItem (juce::Component* item)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Only an item of this list: anything else belongs to someone who will delete it.
    const auto found = std::find (items.begin(), items.end(), item);
    if (found == items.end())
        return;
    items.erase (found);
    removeChildComponent (item);
    delete item;
    resized();
    // resized measured the new maximum with the old offset still applied. After a removal near the
    // end that offset can lie past the maximum, so it is pulled back and the items are placed
    // again.
    scrollOffset = juce::jmin (scrollOffset, maximumOffset);
    LayoutItems (scrollOffset);
}

void ScrollableContainer::Clear()
{
    for (auto* item : items)
    {
        removeChildComponent (item);
        if (ownsItems)
            delete item;
    }
    items.clear();
    scrollOffset = maximumOffset = 0;
    resized();
    repaint();
}

juce::Component* ScrollableContainer::GetItem (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) items.size()) ? items[(size_t) index] : nullptr;
}

int ScrollableContainer::GetNumRows() const noexcept
{
    if (fixedHeight && fixedWidth)
        return columnsVisible > 0.0 ? (int) std::round ((double) items.size() / columnsVisible + 0.499) : 0;
    if (fixedHeight)
        return (int) items.size();
    return fixedWidth ? 1 : 0;
}

bool ScrollableContainer::HasMoreItemsThanFit() const noexcept
{
    // Both counts are cut to whole cells, so a partly visible row does not count: 2.9 rows of one
    // column hold 2 items, and a third overflows.
    return (int) columnsVisible * (int) rowsVisible < (int) items.size();
}

void ScrollableContainer::resized() { Relayout(); }

void ScrollableContainer::Relayout()
{
    const int width = getWidth(), height = getHeight();
    if (width <= 0 || height <= 0)
        return;
    const auto stretch = [&] {
        // With width 460, nominal width 90 and gap 10, 4.6 rounds to 5 columns and each item
        // becomes 460 / 5 - 10 = 82 wide. A width that rounds to 0 columns leaves the item width
        // as it was.
        const int columns = juce::roundToInt ((double) width / (nominalWidth + columnGap));
        if (columns > 0)
        {
            itemWidth = width / columns - columnGap;
            return true;
        }
        return false;
    };
    if (fixedHeight && fixedWidth && width > 0)
    {
        if (stretchToFill && nominalWidth > 0 && stretch())
            itemHeight = (int) ((double) itemWidth / nominalWidth * nominalHeight);
        rowsVisible = (double) height / (rowGap + itemHeight);
        columnsVisible = (double) width / (columnGap + itemWidth);
    }
    else if (fixedHeight)
    {
        itemWidth = width;
        columnsVisible = 1.0;
        rowsVisible = (double) height / (rowGap + itemHeight);
    }
    else if (fixedWidth)
    {
        if (stretchToFill && nominalWidth > 0)
            stretch();
        itemHeight = height;
        rowsVisible = 1.0;
        columnsVisible = (double) width / (columnGap + itemWidth);
    }

    const int columns = juce::roundToInt (columnsVisible);
    if (columns > 0 && rowsVisible > 0.0 && columnsVisible > 0.0)
        for (size_t i = 0; i < items.size(); ++i)
            if (auto* scrollable = dynamic_cast<ScrollableItem*> (items[i]))
            {
                // With 5 columns, item 7 lands in column 2 of row 1, both counted from 0.
                scrollable->SetColumn ((int) i % columns);
                scrollable->SetRow ((int) i / columns);
            }

    // Must come before the maximum is measured, which reads the last item's new bounds. Those are
    // already shifted by the offset, so it is added back: a bottom of 650 at offset 100 in a
    // height of 400 gives 350.
    LayoutItems (scrollOffset);

    maximumOffset = 0;
    if (! items.empty())
    {
        const auto last = items.back()->getBounds();
        const int farEdge = vertical ? last.getBottom() + scrollOffset - height : last.getRight() + scrollOffset - width;
        maximumOffset = juce::jmax (0, farEdge);
    }
}

void ScrollableContainer::LayoutItems (int offset)
{
    if (itemWidth <= 0 || itemHeight <= 0)
        return;
    int x0 = columnGap / 2;
    if (GetNumRows() == 1 && centreSingleRow)
        x0 = (getWidth() - (itemWidth + columnGap) * (int) items.size()) / 2;
    for (size_t i = 0; i < items.size(); ++i)
    {
        auto* item = items[i];
        auto* scrollable = dynamic_cast<ScrollableItem*> (item);
        const int column = scrollable != nullptr ? scrollable->GetColumn() : 0;
        const int row = scrollable != nullptr ? scrollable->GetRow() : (int) i;
        int x = x0 + column * (columnGap + itemWidth), y = row * (rowGap + itemHeight);
        if (vertical)
            y -= offset;
        else
            x -= offset;
        // Only the rows in view are shown; the last item always takes its place, as the
        // maximum offset is measured from it.
        const bool outside = y + itemHeight < 0 || y > getHeight();
        if (outside)
        {
            item->setVisible (false);
            if (i + 1 == items.size())
                item->setBounds (x, y, itemWidth, itemHeight);
            continue;
        }
        item->setVisible (true);
        item->setBounds (x, y, itemWidth, itemHeight);
    }
}

void ScrollableContainer::SetScrollOffset (int offset)
{
    scrollOffset = juce::jmin (offset, maximumOffset);
    LayoutItems (scrollOffset);
}

bool ScrollableContainer::ScrollBy (int delta)
{
    scrollOffset += delta;
    bool moved = true;
    // Landing exactly on an end also returns false, even if the items moved. This branch comes
    // first, so a list that fits, with maximum 0, settles at 0.
    if (scrollOffset >= maximumOffset)
    {
        scrollOffset = maximumOffset;
        moved = false;
    }
    else if (scrollOffset <= 0)
    {
        scrollOffset = 0;
        moved = false;
    }
    LayoutItems (scrollOffset);
    return moved;
}
