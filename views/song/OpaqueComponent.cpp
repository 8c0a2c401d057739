/*
 * Tells JUCE it covers its whole area and keeps to that by filling it completely.
 */
#include "views/song/OpaqueComponent.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"

OpaqueComponent::OpaqueComponent()
{
    setOpaque (true);
    setInterceptsMouseClicks (false, true);
}

void OpaqueComponent::paint (juce::Graphics& g)
{
    g.fillAll (GetDrawingPalette().GetRoles().background);
}
