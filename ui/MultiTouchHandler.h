#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The gestures of the zoomable editors: scrolling with one pointer (a scroll click), zooming by
    a vertical Shift+Alt drag, two-finger pinch zoom and scrolling with two or more fingers. The
    editor forwards its presses, drags and releases with the data type whose viewport it shows;
    the handler reads that viewport and sends new values through the server. Each drag names its
    finger: the mouse forms take it from the event's source, and the finger forms take it
    explicitly, for callers (and tests) whose pointers the platform does not tell apart: JUCE on
    Linux makes one pen source only. Message thread. */
class MultiTouchHandler
{
public:
    enum class Gesture { none, scroll, zoomDrag, twoFingersDown, pinch, multiFingerScroll };

    MultiTouchHandler() = default;
    virtual ~MultiTouchHandler() = default;

    /** True when a gesture may follow: a scroll click, Shift+Alt, or a second or later finger. */
    bool TouchDown (const juce::MouseEvent& event, int dataType);
    /** True when the handler used the drag. The width is the editor's, in pixels. */
    bool TouchDragged (const juce::MouseEvent& event, int width);
    /** The drag of the given finger (0 the first down), whatever source the event names. */
    bool TouchDragged (const juce::MouseEvent& event, int finger, int width);
    /** Forgets the fingers; whether a gesture was set. The gesture stays until the next press. */
    bool TouchUp();

    /** Called after each scroll step; GetDragFinger names the finger that moved. */
    virtual void ScrollDragged (const juce::MouseEvent&) {}
    int GetDragFinger() const noexcept { return dragFinger; }

    Gesture GetGesture() const noexcept { return gesture; }
    int GetStartDistance() const noexcept { return startDistance; }
    /** The last zoom factor sent (1 before any). */
    double GetLastZoomFactor() const noexcept { return lastFactor; }
    /** The whole part of the distance between the first two fingers; -1 with fewer. */
    int Distance() const;

private:
    bool HoldsFinger (int finger) const noexcept;
    void Zoom (int centreX, double factor, int width);

    std::vector<juce::Point<int>> points;
    Gesture gesture = Gesture::none;
    int dataType = 0;
    double startAtPress = 0.0, endAtPress = 0.0;
    int startDistance = 0;
    int dragFinger = 0;
    double lastFactor = 1.0;
};
