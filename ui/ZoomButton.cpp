/*
 * Gives the button its scheme size, bold font and transparent look, and sets data type, zoom
 * function and picture together when the owner picks a direction.
 */
#include "ui/ZoomButton.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/UiScheme.h"

ZoomButton::ZoomButton() : ButtonControl ("+")
{
    const auto& m = GetDrawingMetrics();
    setSize (m.baseSize, m.buttonHeight);
    SetFont (juce::Font (GetDefaultFontName(), m.fontHeights[3], juce::Font::bold));
    MakeButtonTransparent (*this);
}

void ZoomButton::SetDirection (int newDataType, int newFunction, const char* image)
{
    SetTarget (newDataType, newFunction, -1);
    SetSendsServerValue (true);
    // Clears the "+" from the constructor, which would otherwise remain as text beside the
    // picture.
    setButtonText ({});
    SetImage (GetSchemeImage (image), 0, 0);
}

void ZoomButton::SetZoomIn (int newDataType) { SetDirection (newDataType, DF_ZOOM_IN, "plus_icon.svg"); }
void ZoomButton::SetZoomOut (int newDataType) { SetDirection (newDataType, DF_ZOOM_OUT, "minus_icon.svg"); }
