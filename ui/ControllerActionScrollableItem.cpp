/*
 * Draws one row for a controller action, with its description and two buttons, and carries out
 * what the buttons ask. The row knows its action by index: the constructor fetches the description
 * from the server with it, delete sends it back in a remove call, and properties uses it to find
 * the model object that the dialog edits.
 */
#include "ui/ControllerActionScrollableItem.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/ControllerMap.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ControllerPropertiesDialog.h"
#include "ui/CommonDialog.h"
#include "ui/UiScheme.h"

ControllerActionScrollableItem::ControllerActionScrollableItem (int actionIndex) : index (actionIndex)
{
    label.setText (CallServerDirect (DT_CONTROLLER_ACTION, DF_DESCRIPTION, ServerValue::FromInt (index)).GetString(),
                   juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    label.setFont (juce::Font (GetDrawingMetrics().listFontHeight));
    // The label covers most of the row, so it lets the mouse through and the row itself gets the
    // enter and exit events.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    propertiesButton.SetImage (GetSchemeImage ("options_icon.svg"), 0, 0);
    deleteButton.SetImage (GetSchemeImage ("delete_icon.svg"), 0, 0);
    propertiesButton.setName ("properties");
    deleteButton.setName ("delete");
    for (auto* button : { &propertiesButton, &deleteButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }
}

void ControllerActionScrollableItem::paint (juce::Graphics& g)
{
    const auto row = GetDrawingPalette().GetRoles().menuBackground;
    const auto fill = hovered ? row.contrasting (0.05f) : row;
    DrawPanelInRect (g, getLocalBounds(), fill, fill);
}

void ControllerActionScrollableItem::resized()
{
    const auto& m = GetDrawingMetrics();
    auto area = getLocalBounds().reduced (m.itemInset);
    // Square buttons are cut from the right and the label takes the rest. At 300 by 30 with an
    // inset of 3, delete spans 273 to 297, properties 246 to 270 and the label 3 to 243.
    const int side = area.getHeight();
    deleteButton.setBounds (area.removeFromRight (side));
    area.removeFromRight (m.itemInset);
    propertiesButton.setBounds (area.removeFromRight (side));
    area.removeFromRight (m.itemInset);
    label.setBounds (area);
}

void ControllerActionScrollableItem::mouseEnter (const juce::MouseEvent& event)
{
    // A touch has no hover, so it must not switch the highlight on.
    if (event.source.isMouse())
    {
        hovered = true;
        repaint();
    }
}

void ControllerActionScrollableItem::mouseExit (const juce::MouseEvent& event)
{
    // Moving onto one of the row's buttons also counts as leaving the row; the bounds test keeps
    // the highlight in that case.
    if (event.source.isMouse() && ! getLocalBounds().contains (event.getEventRelativeTo (this).getPosition()))
    {
        hovered = false;
        repaint();
    }
}

void ControllerActionScrollableItem::buttonClicked (juce::Button* button)
{
    if (button == &deleteButton)
    {
        CallServer (DT_CONTROLLER_ACTION, DF_REMOVE, ServerValue::FromInt (index));
        return;
    }
    if (button != &propertiesButton)
        return;

    // The dialog keeps the action alive, so the lookup's pointer need not outlive the lock.
    ControllerAction::Ptr action;
    {
        // The lock covers only the lookup and is released before the dialog is built. With no
        // song, or no action at this index, the pointer stays null and no dialog opens.
        const ScopedServerLock sl;
        if (auto* song = GetSong (-1))
            action = song->GetControllerMap().GetAction (index);
    }
    if (action != nullptr)
        ShowDialog (new ControllerPropertiesDialog (action));
}
