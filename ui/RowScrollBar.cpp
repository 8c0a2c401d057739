/*
 * Turns arrow presses, clicks beside the thumb and thumb drags into a scroll position counted in
 * rows, and builds the arrow images that the horizontal scroll bar uses too. Each gesture hands
 * its target to SetPosition, which clamps it and leaves the listener call to handleAsyncUpdate.
 * GetThumbBounds serves painting and hit testing alike, so the two agree. Until SetRange gives a
 * total above zero there is no thumb, and presses on the track do nothing.
 */
#include "ui/RowScrollBar.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"

juce::Image MakeScrollBarArrowImage (ScrollArrow direction)
{
    const int side = juce::jmax (1, GetDrawingMetrics().scrollBarArrowSize);
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    const float s = (float) side, h = s * 0.5f;
    const juce::Point<float> top (h, 0.0f), bottom (h, s), left (0.0f, h), right (s, h);
    // Both arrays are indexed by ScrollArrow, so their order must stay up, down, left, right.
    const juce::Point<float> bases[] = { bottom, top, right, left }, tips[] = { top, bottom, left, right };
    DrawArrowHead (g, bases[(int) direction], tips[(int) direction], s, GetDrawingPalette().GetRoles().scrollArrow);
    return image;
}

RowScrollBar::RowScrollBar()
{
    const auto& m = GetDrawingMetrics();
    for (auto* button : { &upButton, &downButton })
    {
        MakeButtonTransparent (*button);
        button->addListener (this);
        // Hidden until resized finds rows to scroll.
        addChildComponent (button);
    }
    const auto up = MakeScrollBarArrowImage (ScrollArrow::up), down = MakeScrollBarArrowImage (ScrollArrow::down);
    upButton.SetImage (up, 0, juce::jmax (0, m.menuRowHeight - 2 * m.skinUnit - up.getHeight()));
    downButton.SetImage (down, 0, 2 * m.skinUnit);
}

RowScrollBar::~RowScrollBar()
{
    upButton.removeListener (this);
    downButton.removeListener (this);
}

void RowScrollBar::SetPosition (double p, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (std::abs (position - p) < 1e-16)
        return;
    // Handle the upper end first: with fewer rows than fit, the only position is 0.
    position = juce::jmax (0.0, juce::jmin (p, (double) total - visible));
    if (notify)
        triggerAsyncUpdate();
    else
        repaint();
}

void RowScrollBar::SetRange (double p, double v, int t, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (p > t)
        return;
    // A view reaching past the end is trimmed: position 8 with 5 visible of 10 leaves 2. This has
    // to precede SetPosition, whose upper limit is total minus visible, here 8.
    visible = p + v > t ? t - p : v;
    total = t;
    if (std::abs (position - p) >= 1e-16)
    {
        SetPosition (p, notify);
        return;
    }
    resized();
    if (notify)
        triggerAsyncUpdate();
    else
        repaint();
}

bool RowScrollBar::IsScrolledToEnd() const
{
    const double end = position + visible;
    return total < end || std::abs (total - end) < 1e-16;
}

void RowScrollBar::ScrollToEnd()
{
    SetPosition (juce::jmax (0.0, total - visible), true);
}

// With a track of 200 pixels, 50 rows and 10 visible, the thumb is 40 high, and position 25 puts
// it 100 below the up button. The one-row minimum can exceed the thumb's share, so near the end it
// is pushed back up against the down button.
juce::Rectangle<int> RowScrollBar::GetThumbBounds() const
{
    if (total <= 0 || visible <= 0.0)
        return {};
    const int rowHeight = GetDrawingMetrics().menuRowHeight;
    const int track = getHeight() - upButton.getHeight() - downButton.getHeight();
    const int thumbHeight = juce::jmax (rowHeight, juce::roundToInt (visible / total * track));
    int y = juce::roundToInt (track * position / total) + upButton.getBottom();
    if (y + thumbHeight > downButton.getY())
        y = downButton.getY() - thumbHeight;
    return { 0, y, getWidth(), thumbHeight };
}

void RowScrollBar::resized()
{
    const int rowHeight = GetDrawingMetrics().menuRowHeight;
    // A thumb needs more than one row's height between the buttons; otherwise the down button sits
    // directly below the up button and paint draws no thumb.
    thumbArea = rowHeight < getHeight() - 2 * rowHeight;
    upButton.setBounds (0, 0, getWidth(), rowHeight);
    downButton.setBounds (0, thumbArea ? getHeight() - rowHeight : rowHeight, getWidth(), rowHeight);
    const bool show = (int) visible < total || position > 0.0;
    upButton.setVisible (show);
    downButton.setVisible (show);
}

void RowScrollBar::paint (juce::Graphics& g)
{
    if (! thumbArea || total <= visible)
        return;
    const auto thumb = GetThumbBounds();
    const int arrow = GetDrawingMetrics().scrollBarArrowSize;
    const auto& r = GetDrawingPalette().GetRoles();
    DrawPanelInRect (g, { juce::roundToInt (thumb.getWidth() * 0.5 - arrow * 0.5) + thumb.getX(), thumb.getY(), arrow, thumb.getHeight() },
                     r.scrollThumb, r.scrollThumbOutline);
}

// The result may fall below zero; SetPosition brings it back to the first row.
double RowScrollBar::StepBack() const
{
    const double last = total - visible;
    return position > last ? std::floor (last) : position - step;
}

void RowScrollBar::mouseDown (const juce::MouseEvent& event)
{
    // Negative means no thumb drag: mouseDrag does nothing unless the press landed on the thumb
    // and stored a position here.
    referencePosition = -1.0;
    if (total <= visible)
        return;
    pressedThumb = GetThumbBounds();
    if (pressedThumb.contains (event.getPosition()))
    {
        referencePosition = position;
        return;
    }
    if (event.y < pressedThumb.getY())
        SetPosition (StepBack(), true);
    else if (event.y > pressedThumb.getBottom())
        SetPosition (position + step, true);
}

void RowScrollBar::mouseDrag (const juce::MouseEvent& event)
{
    if (referencePosition < 0.0)
        return;
    const int track = juce::jmax (1, getHeight() - upButton.getHeight() - downButton.getHeight());
    // Measured from the position at the press, so rounding does not build up: 40 pixels on a
    // 200-pixel track with 50 rows move 10 rows.
    SetPosition (referencePosition + total * (double) event.getDistanceFromDragStartY() / track, true);
}

void RowScrollBar::buttonClicked (juce::Button* button)
{
    referencePosition = position;
    SetPosition (button == &upButton ? StepBack() : position + step, true);
}

void RowScrollBar::handleAsyncUpdate()
{
    if (listener != nullptr)
        listener->ScrollBarMoved (position, position > referencePosition);
    repaint();
}
