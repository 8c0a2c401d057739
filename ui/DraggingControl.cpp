/*
 * Moves a snapshot by the difference between successive mouse positions, so StartDrag has to come
 * before the first move. The positions are relative to the component that sends the events, which
 * must therefore stay still during the drag.
 */
#include "ui/DraggingControl.h"

#include "ui/ClickTests.h"
#include "ui/UiScheme.h"

DraggingControl::DraggingControl (const juce::Image& snapshot) : image (snapshot)
{
    setInterceptsMouseClicks (false, false);
    setSize (image.getWidth(), image.getHeight());
}

void DraggingControl::StartDrag (const juce::MouseEvent& event)
{
    lastX = event.x;
    lastY = event.y;
}

void DraggingControl::DragTo (const juce::MouseEvent& event)
{
    copyModifier = IsShiftCtrlClick (event);
    setTopLeftPosition (getPosition() + juce::Point<int> (event.x - lastX, event.y - lastY));
    lastX = event.x;
    lastY = event.y;
}

void DraggingControl::MoveVertically (int y)
{
    // Only the change in y counts: at a top of 100 with lastY = 20, a y of 35 moves it to 115.
    setTopLeftPosition (getX(), getY() + y - lastY);
    lastX = getX();
    lastY = y;
}

void DraggingControl::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    g.setOpacity (0.75f);
    g.drawImageAt (image, 0, 0);
}

void DraggingControl::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // The copy cursor's corner shows whether the drop copies.
    if (modifiers.isCtrlDown() != copyModifier)
    {
        const auto cursor = GetSchemeImage ("copy_cursor.png");
        repaint (0, 0, cursor.getWidth(), cursor.getHeight());
    }
}
