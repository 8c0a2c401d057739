/*
 * Turns drags, the wheel, keys and the row scroll bar into pixel offsets of the inner container,
 * and keeps the bar in step with it. Drags, wheel and keys meet in ScrollBy, which records the
 * last delta as the velocity; a release converts that to pixels per timer tick, and timerCallback
 * scrolls on until the speed is low or an end is reached. ScrollItemIntoView runs on the same
 * timer, with a target item to look out for.
 */
#include "ui/ScrollableCollection.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "ui/UiClock.h"

#include <cmath>

ScrollableCollection::ScrollableCollection (bool ownsItems) : container (ownsItems)
{
    SetOwnerComponent (this);
    addAndMakeVisible (container);
    // Presses on the items scroll the list too.
    container.addMouseListener (this, true);
    addChildComponent (scrollBar);
    scrollBar.SetListener (this);
    setWantsKeyboardFocus (true);
}

ScrollableCollection::~ScrollableCollection()
{
    stopTimer();
    container.removeMouseListener (this);
    scrollBar.SetListener (nullptr);
}

// With relayout false the item stays unnumbered until the next layout, so a batch of additions can
// end in a single UpdateLayout.
void ScrollableCollection::AddItem (juce::Component* item, bool relayout)
{
    TB_ASSERT_MESSAGE_THREAD;
    container.AddItem (item);
    if (relayout)
        UpdateLayout();
}

void ScrollableCollection::RemoveItem (juce::Component* item)
{
    TB_ASSERT_MESSAGE_THREAD;
    container.RemoveItem (item);
    UpdateLayout();
}

void ScrollableCollection::Clear()
{
    TB_ASSERT_MESSAGE_THREAD;
    container.Clear();
    // UpdateScrollBar returns early when the maximum offset is 0, so the bar has to be emptied
    // here.
    scrollBar.SetRange (0.0, 0.0, 0, true);
    StopKinetic();
    resized();
    repaint();
}

void ScrollableCollection::SetUseScrollBar (bool use)
{
    useScrollBar = use;
    scrollBar.setVisible (use);
    resized();
}

void ScrollableCollection::UpdateLayout()
{
    UpdateScrollBar();
    resized();
}

void ScrollableCollection::SetScrollOffset (int pixels)
{
    container.SetScrollOffset (pixels);
    UpdateScrollBar();
}

bool ScrollableCollection::ScrollBy (int delta)
{
    // Kept for mouseUp, which derives the fling speed from the last drag step.
    velocity = delta;
    const bool moved = container.ScrollBy (delta);
    UpdateScrollBar();
    return moved;
}

void ScrollableCollection::StopKinetic()
{
    stopTimer();
    kinetic = false;
    velocity = 0;
}

int ScrollableCollection::ScrollBarWidth() const
{
    return GetDrawingMetrics().baseSize;
}

void ScrollableCollection::resized()
{
    const int width = getWidth(), height = getHeight();
    const auto before = container.getBounds();
    // Sized first without room for the bar: the container recounts its rows and columns, and an
    // auto-hidden bar takes its width only if the items overflow even then.
    container.setSize (juce::jmax (0, width - 2 * border), juce::jmax (0, height - 2 * border));
    const bool fits = ! container.HasMoreItemsThanFit();
    int contentWidth = width;
    if (useScrollBar && (! autoHideScrollBar || ! fits))
        contentWidth -= ScrollBarWidth();
    if (useScrollBar)
        scrollBar.setBounds (contentWidth, 0, ScrollBarWidth(), height);

    const juce::Rectangle<int> area (border, border, contentWidth - 2 * border, height - 2 * border);
    if (container.IsVertical())
    {
        container.setBounds (area);
        // Asked again because the narrower width can change the columns, or the height of
        // stretched items.
        const bool fitsNow = ! container.HasMoreItemsThanFit();
        scrollBar.setVisible (! fitsNow);
        if (centreWhenFits && fitsNow)
        {
            // t is the height of all rows: with an inner height of 400 and four rows of 50 it is
            // 200, so the container starts 400 / 2 - 200 / 2 = 100 pixels below the border.
            const int t = (container.GetRowGap() + container.GetItemHeight()) * container.GetNumRows();
            container.setBounds (border, border + (height - 2 * border) / 2 - t / 2, contentWidth - 2 * border, t);
        }
    }
    else
        container.setBounds (area);
    // Bounds that did not change give the container no resize, yet rows added or removed since
    // must still be numbered and placed.
    if (container.getBounds() == before)
        container.Relayout();
    UpdateScrollBar();
}

void ScrollableCollection::paint (juce::Graphics& g)
{
    const int u = GetDrawingMetrics().skinUnit;
    const auto area = container.IsVertical() ? juce::Rectangle<int> (0, 2 * u, getWidth(), getHeight() - 4 * u)
                                             : juce::Rectangle<int> (2 * u, 0, getWidth() - 4 * u, getHeight());
    DrawPanelInRect (g, area, fillColour, frameColour);
}

void ScrollableCollection::UpdateScrollBar()
{
    const int rowHeight = container.GetRowGap() + container.GetItemHeight();
    if (! useScrollBar || container.GetItemHeight() <= 0 || container.GetMaximumScrollOffset() <= 0 || rowHeight <= 0)
        return;
    // The bar counts in rows: an offset of 150 with 60-pixel rows is position 2.5. ScrollBarMoved
    // multiplies by the same row height to get back to pixels.
    scrollBar.SetRange ((double) container.GetScrollOffset() / rowHeight, container.GetRowsVisible(), container.GetNumRows(), false);
}

void ScrollableCollection::ScrollBarMoved (double position, bool)
{
    if (container.IsVertical())
        SetScrollOffset (juce::roundToInt (position * (container.GetRowGap() + container.GetItemHeight())));
}

int ScrollableCollection::AlongAxis (const juce::MouseEvent& event) const
{
    // Screen coordinates, because events also arrive from the items, whose own coordinates move
    // with the list.
    const auto screen = event.getScreenPosition();
    return container.IsVertical() ? screen.y : screen.x;
}

void ScrollableCollection::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (container.HasMoreItemsThanFit())
    {
        // A press catches a running fling.
        stopTimer();
        kinetic = false;
        dragging = true;
        velocity = 0;
        lastDragPosition = AlongAxis (event);
        lastDragTime = GetUiMilliseconds();
    }
    OnMouseDown (event);
}

void ScrollableCollection::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;
    const int position = AlongAxis (event);
    // Moving the pointer up or left gives a positive delta, towards the end of the list. A delta
    // of 0 returns before the clock is read, so the interval runs from the last real movement.
    const int delta = lastDragPosition - position;
    if (delta == 0)
        return;
    const auto now = GetUiMilliseconds();
    lastDragInterval = (double) ElapsedSince (lastDragTime, now);
    lastDragTime = now;
    lastDragPosition = position;
    ScrollBy (delta);
}

void ScrollableCollection::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    if (velocity != 0 && lastDragInterval > 0.0)
    {
        kinetic = true;
        // Converts the last step to pixels per tick: 12 pixels in 16 ms become 12 / 16 * 40 = 30.
        velocity = (int) (velocity / lastDragInterval * tickMs);
        startTimer (tickMs);
    }
}

void ScrollableCollection::timerCallback()
{
    // keyPressed clears the flag but leaves the timer running; the next tick stops it here.
    if (! kinetic)
    {
        stopTimer();
        return;
    }
    // Without a target the speed falls by a tenth per tick, rounded towards zero: 30, 27, 24, 21.
    // While an item is sought it stays constant, so the scroll does not die out on the way.
    if (targetItem < 0)
        velocity = velocity * 9 / 10;
    if (std::abs (velocity) <= 4.0 * GetInterfaceScale() || ! ScrollBy (velocity))
    {
        StopKinetic();
        return;
    }
    if (auto* item = GetItem (targetItem))
    {
        const auto inside = container.getBounds();
        const auto at = item->getBounds() + container.getPosition();
        const bool visible = container.IsVertical() ? at.getY() >= inside.getY() && at.getBottom() <= inside.getBottom()
                                                    : at.getX() >= inside.getX() && at.getRight() <= inside.getRight();
        // The item is wholly in view: dropping the target lets the decay above begin, and the
        // quartered speed makes the stop short, 80 going on as 20.
        if (visible)
        {
            targetItem = -1;
            velocity /= 4;
        }
    }
}

void ScrollableCollection::ScrollItemIntoView (int index, int speed)
{
    TB_ASSERT_MESSAGE_THREAD;
    targetItem = -1;
    auto* item = GetItem (index);
    if (item == nullptr)
        return;
    const auto at = item->getBounds() + container.getPosition();
    const auto inside = container.getBounds();
    // An item before the view needs a negative speed, one already inside needs no scroll. The
    // speed passed in must be above the stop threshold of timerCallback, or the first tick ends
    // the run.
    if (at.getX() < inside.getX() || at.getY() < inside.getY())
        speed = -speed;
    else if (inside.getRight() >= at.getRight() && inside.getBottom() >= at.getBottom())
        return;
    targetItem = index;
    velocity = speed;
    kinetic = true;
    startTimer (tickMs);
}

void ScrollableCollection::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    stopTimer();
    dragging = false;
    const double scale = GetInterfaceScale();
    if (container.IsVertical())
        ScrollBy ((int) (-(container.GetItemHeight() + container.GetRowGap()) * scale * wheel.deltaY));
    else
        ScrollBy ((int) (-(container.GetItemWidth() + container.GetColumnGap()) * scale * wheel.deltaX));
}

bool ScrollableCollection::keyPressed (const juce::KeyPress& key)
{
    const bool vertical = container.IsVertical();
    const auto text = key.getTextDescription();
    const int row = container.GetItemHeight() + container.GetRowGap();
    const int column = container.GetColumnGap() + container.GetItemWidth();
    const int page = vertical ? container.getHeight() : container.getWidth();
    int step = 0;
    if (text == "cursor down" && vertical) step = row;
    else if (text == "cursor up" && vertical) step = -row;
    else if (text == "cursor right" && ! vertical) step = column;
    else if (text == "cursor left" && ! vertical) step = -column;
    else if (text == "page down") step = page;
    else if (text == "page up") step = -page;
    else if (text == "home") step = -container.GetMaximumScrollOffset();
    else if (text == "end") step = container.GetMaximumScrollOffset();
    else
        return false;
    kinetic = false;
    lastDragTime = 0;
    ScrollBy ((int) (step * GetInterfaceScale()));
    return true;
}
