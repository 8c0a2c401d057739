/*
 * Turns presses, drags and releases into scrolling or zooming of one server viewport. A press
 * picks the gesture and records the viewport's start and end; drags pass that recorded range on,
 * so a step is measured from the press and not from the step before. Two fingers stay undecided
 * until their drags show a pinch or a scroll. A release clears the fingers, and the gesture stays
 * set until the next press.
 */
#include "ui/MultiTouchHandler.h"

#include "app/SchemeMetrics.h"
#include "app/ServerGridHelpers.h"
#include "platform/Log.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"

#include <cmath>

bool MultiTouchHandler::TouchDown (const juce::MouseEvent& event, int type)
{
    TB_ASSERT_MESSAGE_THREAD;
    gesture = Gesture::none;
    dataType = type;
    const auto& mods = event.mods;
    if (IsScrollClick (event))
        gesture = Gesture::scroll;
    else if (mods.isShiftDown() && mods.isAltDown() && ! mods.isCtrlDown())
        gesture = Gesture::zoomDrag;
    else
    {
        // The position in this list is the finger number, so drags must number fingers in the
        // order they went down.
        points.push_back (event.getPosition());
        if (points.size() == 1)
            return false;
        if (points.size() == 2)
        {
            startDistance = Distance();
            gesture = Gesture::twoFingersDown;
        }
        else
            gesture = Gesture::multiFingerScroll;
    }
    startAtPress = CallServerDirect (dataType, DF_VIEWPORT_START).GetDouble();
    endAtPress = CallServerDirect (dataType, DF_VIEWPORT_END).GetDouble();
    return true;
}

bool MultiTouchHandler::TouchDragged (const juce::MouseEvent& event, int width)
{
    return TouchDragged (event, event.source.getIndex(), width);
}

bool MultiTouchHandler::TouchDragged (const juce::MouseEvent& event, int finger, int width)
{
    TB_ASSERT_MESSAGE_THREAD;
    dragFinger = finger;
    const auto& metrics = GetDrawingMetrics();
    const int threshold = metrics.dragThreshold;
    const double zoomLength = juce::jmax (1, metrics.zoomDragLength);
    switch (gesture)
    {
        case Gesture::scroll:
        case Gesture::multiFingerScroll:
            // Only the first finger moves the view.
            DragViewportBy (dataType, finger, event.getDistanceFromDragStartX(), width, startAtPress);
            ScrollDragged (event);
            return true;

        case Gesture::zoomDrag:
            Zoom (event.x, 1.0 - (double) event.getDistanceFromDragStartY() / zoomLength, width);
            return true;

        case Gesture::twoFingersDown:
        {
            // A finger that has not moved past the threshold decides nothing.
            if (! HoldsFinger (finger)
                || points[(size_t) finger].toFloat().getDistanceFrom (event.position) <= (float) threshold)
                return false;
            // The next threshold test starts from here, while startDistance stays, so a slow
            // spread still adds up to a pinch.
            points[(size_t) finger] = event.getPosition();
            if (finger == 1 && std::abs (Distance() - startDistance) > 2 * threshold)
            {
                // Measuring again from here lets the pinch begin near factor 1 instead of jumping
                // by the distance that decided it.
                startDistance = Distance();
                gesture = Gesture::pinch;
            }
            else if (std::abs (event.getDistanceFromDragStartX()) > 2 * threshold)
                gesture = Gesture::multiFingerScroll;
            return false;
        }

        case Gesture::pinch:
        {
            if (! HoldsFinger (finger))
                return false;
            points[(size_t) finger] = event.getPosition();
            const int d = Distance();
            const double delta = (double) (startDistance - d);
            // With zoomLength 200 and a start distance of 100, spreading to 150 gives 0.75 and
            // closing to 60 gives 1.2. The floor keeps a very wide spread from reaching zero or a
            // negative factor.
            const double factor = juce::jmax (0.05, delta / zoomLength + 1.0);
            LogLine (juce::String::formatted ("Zoom delta %2.4f scale_factor %2.4f", delta, factor));
            Zoom (points[0].x + (points[1].x - points[0].x) / 2, factor, width);
            return true;
        }

        case Gesture::none:
        default:
            return false;
    }
}

// TouchUp empties the list but leaves the gesture, so a late drag can still arrive as a pinch;
// this test stops it before the list is indexed. Two fingers are required because the pinch reads
// both.
bool MultiTouchHandler::HoldsFinger (int finger) const noexcept
{
    return points.size() >= 2 && juce::isPositiveAndBelow (finger, (int) points.size());
}

void MultiTouchHandler::Zoom (int centreX, double factor, int width)
{
    lastFactor = factor;
    ZoomViewportAt (dataType, centreX, factor, width, startAtPress, endAtPress);
}

bool MultiTouchHandler::TouchUp()
{
    TB_ASSERT_MESSAGE_THREAD;
    startDistance = 0;
    points.clear();
    return gesture != Gesture::none;
}

int MultiTouchHandler::Distance() const
{
    if (points.size() < 2)
        return -1;
    return (int) points[0].toDouble().getDistanceFrom (points[1].toDouble());
}
