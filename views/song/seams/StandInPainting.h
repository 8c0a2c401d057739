#pragma once

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What a stand-in shows until its class lands: a thin outline and its name, so that the song
    screen's pictures show where each piece sits. */
inline void PaintStandIn (juce::Graphics& g, const juce::Component& c)
{
    const auto& roles = GetDrawingPalette().GetRoles();
    g.setColour (roles.outline);
    g.drawRect (c.getLocalBounds(), 1);
    g.setColour (roles.text.withAlpha (0.5f));
    g.setFont (13.0f);
    g.drawText (c.getName(), c.getLocalBounds().reduced (4), juce::Justification::centred);
}
