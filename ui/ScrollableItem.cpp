/*
 * Tells a click from a scroll at release, by the net distance from the press along the owner's
 * scroll axis; without an owner, each release is a click.
 */
#include "ui/ScrollableItem.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "ui/ScrollableContainer.h"

#include <cmath>

void ScrollableItem::mouseUp (const juce::MouseEvent& event)
{
    dragged = false;
    if (owner != nullptr)
    {
        const int distance = owner->IsVertical() ? event.getDistanceFromDragStartY() : event.getDistanceFromDragStartX();
        dragged = std::abs (distance) > GetDrawingMetrics().dragThreshold;
    }
}
