#pragma once

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"

/** The song screen's colours by role, from the scheme's palette: one place, so that the frame,
    the transport and the markers agree. Message thread. */
namespace SongViewColours
{
/** The alpha of a panel filled in the accent or record colour. */
constexpr float panelAlpha = 0.35f;

inline juce::Colour Background() { return GetDrawingPalette().GetRoles().background; }
inline juce::Colour TransportBackground() { return GetDrawingPalette().GetRoles().deepBackground; }
inline juce::Colour Panel() { return GetDrawingPalette().GetRoles().fieldOutline; }
}
