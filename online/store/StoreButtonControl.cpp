/*
 * Extends ButtonControl with a painted arrow, a click by the Return key and a colour that follows
 * the keyboard focus. The focus handlers set the colour and repaint, and the base class paints
 * first so that the arrow lies on top.
 */
#include "online/store/StoreButtonControl.h"

#include "online/store/StoreLook.h"

StoreButtonControl::StoreButtonControl()
{
    setWantsKeyboardFocus (true);
    SetButtonColour (StoreLook::ControlOutline());
}

void StoreButtonControl::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    ButtonControl::paintButton (g, highlighted, down);
    // A small downward arrow, a quarter of the height on each side.
    const float side = (float) getHeight() / 4.0f;
    // At a height of 40 the side is 10 and its box starts at y 15, so the arrow runs from 17.5
    // down to 23.5.
    const float x = (float) getWidth() - 3.0f * (float) StoreLook::Margin() - side;
    const float y = ((float) getHeight() - side) / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (x, y + side * 0.25f, x + side, y + side * 0.25f, x + side / 2.0f, y + side * 0.85f);
    g.setColour (StoreLook::Text());
    g.fillPath (arrow);
}

bool StoreButtonControl::keyPressed (const juce::KeyPress& key)
{
    // Returning false for other keys, or while disabled, lets the key travel on to the parent
    // component.
    if (key.getKeyCode() == juce::KeyPress::returnKey && isEnabled())
    {
        triggerClick();
        return true;
    }
    return false;
}

void StoreButtonControl::focusGained (FocusChangeType cause)
{
    ButtonControl::focusGained (cause);
    // Focus taken by a mouse click keeps the normal outline; focus by Tab or set from code shows
    // the colour.
    if (cause != focusChangedByMouseClick)
    {
        SetButtonColour (StoreLook::Focus());
        repaint();
    }
}

void StoreButtonControl::focusLost (FocusChangeType cause)
{
    ButtonControl::focusLost (cause);
    SetButtonColour (StoreLook::ControlOutline());
    repaint();
}
