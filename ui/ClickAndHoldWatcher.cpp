/*
 * A one-shot timer tells a hold from a click: a plain press starts it, and release, leaving the
 * component or dragging too far stops it. If it runs out, the listener is called once.
 */
#include "ui/ClickAndHoldWatcher.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "ui/ClickTests.h"

#include <cmath>

ClickAndHoldWatcher::ClickAndHoldWatcher (Listener* l, juce::Component* component)
    : listener (l)
{
    if (component != nullptr)
        component->addMouseListener (this, false);
}

void ClickAndHoldWatcher::mouseDown (const juce::MouseEvent& e)
{
    if (IsRightClick (e) || e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        return;
    startTimer (holdMs);
}

void ClickAndHoldWatcher::mouseDrag (const juce::MouseEvent& e)
{
    const auto distance = (int) e.getMouseDownPosition().toFloat().getDistanceFrom (e.position);
    // The distance is cut to whole pixels, so with a dragThreshold of 5 a drift of 10.9 still
    // counts as holding and 11 cancels.
    if (distance > 2 * GetDrawingMetrics().dragThreshold)
        stopTimer();
}

void ClickAndHoldWatcher::mouseUp (const juce::MouseEvent&)   { stopTimer(); }
void ClickAndHoldWatcher::mouseExit (const juce::MouseEvent&) { stopTimer(); }

void ClickAndHoldWatcher::timerCallback()
{
    // Stopped first, since a juce::Timer repeats and would report the same hold again.
    stopTimer();
    if (listener != nullptr)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        listener->ClickAndHold();
    }
}
