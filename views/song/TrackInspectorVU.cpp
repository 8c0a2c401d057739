/*
 * Shows the output level of a track in stereo and renders the lit and unlit bar images itself,
 * with only the top corners rounded. The images are rendered again only when the bounds differ
 * from renderedBounds.
 */
#include "views/song/TrackInspectorVU.h"

#include "app/DrawingHelpers.h"
#include "app/PatternDrawing.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"

TrackInspectorVU::TrackInspectorVU()
{
    setInterceptsMouseClicks (false, false);
    SetStereo (true);
    SetBackgroundColour (GetDrawingPalette().GetRoles().meterBackground);
    SetTarget (DT_TRACK, DF_AUDIO_OUTPUT_VU, -1);
    StartMetering();
}

void TrackInspectorVU::resized()
{
    if (getWidth() < 1 || getHeight() < 1)
        return;
    // Handing the images over lays the meter out again, which lands here once more.
    if (getLocalBounds() == renderedBounds)
    {
        VUMeter::resized();
        return;
    }
    // Stored before SetImages, so that the nested resized call finds equal bounds and stops at the
    // branch above; stored later, each call would render and hand over images again without end.
    renderedBounds = getLocalBounds();
    const auto& roles = GetDrawingPalette().GetRoles();
    const float c = GetDrawingMetrics().cornerSize;
    juce::Image unlit, lit;
    RenderMeterImages (getLocalBounds(), unlit, lit, MakeCornerRadii (c, c, 0.0f, 0.0f), true, roles.meterGradientTop,
                       roles.meterGradientBottom);
    SetImages (lit, unlit);
}
