/*
 * Sets the share button up once, at construction, then builds a fresh share menu each time
 * ShowMenu runs and draws a panel under the inherited button.
 */
#include "app/ShareMenuButton.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "ui/UiScheme.h"

ShareMenuButton::ShareMenuButton() : MainMenuButton (noMenu)
{
    setName ("ShareMenuButton");
    SetTarget (DT_SONG, DF_MIXDOWN, -1);
    SetImage (GetSchemeImage ("share_icon.svg"), 0, 0);
    // The option is read only here; this class does not follow a later change.
    setVisible (! GetOptions().kiosk_mode.load());
}

void ShareMenuButton::ShowMenu()
{
    PresentMenu (BuildShareMenu(), false);
}

void ShareMenuButton::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    DrawPanelInRect (g, getLocalBounds().reduced (m.border), GetDrawingPalette().GetRoles().button, juce::Colours::transparentBlack);
    ButtonControl::paint (g);
}
