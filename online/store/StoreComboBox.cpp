/*
 * Marks keyboard focus by outline colour: focusGained sets the focus colour, except after a mouse
 * click, when it opens the list, and focusLost restores the normal one.
 */
#include "online/store/StoreComboBox.h"

#include "online/store/StoreLook.h"

StoreComboBox::StoreComboBox()
{
    setWantsKeyboardFocus (true);
    setColour (outlineColourId, StoreLook::ControlOutline());
}

void StoreComboBox::focusGained (FocusChangeType cause)
{
    if (cause == focusChangedByMouseClick)
    {
        showPopup();
        return;
    }
    setColour (outlineColourId, StoreLook::Focus());
    repaint();
}

void StoreComboBox::focusLost (FocusChangeType)
{
    setColour (outlineColourId, StoreLook::ControlOutline());
    repaint();
}
