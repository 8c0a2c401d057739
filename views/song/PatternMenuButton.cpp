/*
 * Draws the options icon on a round backing and hands a press to the timeline's context menu. The
 * timeline is not owned and may be null, in which case a press does nothing.
 */
#include "views/song/PatternMenuButton.h"

#include "server/DataTypes.h"
#include "ui/UiScheme.h"
#include "views/song/TimelineControl.h"
#include "views/song/TimelineStyle.h"

PatternMenuButton::PatternMenuButton (TimelineControl* owner)
    : timeline (owner)
{
    SetOwnerComponent (this);
    SetTarget (DT_PATTERN, DF_MENU, -1);
    const auto style = TimelineStyle::Current();
    setSize (style.selectorWidth, style.controlHeight);
}

void PatternMenuButton::paint (juce::Graphics& g)
{
    const auto style = TimelineStyle::Current();
    const auto image = GetSchemeImage ("options_icon.svg");
    // Without the icon the backing circle is left out too.
    if (! image.isValid())
        return;
    const int right = getWidth() - (style.doubleSpacing + style.spacing);
    const int bottom = getHeight() - (2 * style.doubleSpacing + style.spacing);
    const int x = right - image.getWidth(), y = bottom - image.getHeight();
    // One spacing wider than the icon on each side and centred on its height: a 16 pixel icon with
    // a spacing of 4 gets a circle of 24.
    const float diameter = (float) (image.getWidth() + 2 * style.spacing);
    g.setColour (style.hoverBase);
    g.fillEllipse ((float) (x - style.spacing), (float) y + (image.getHeight() - diameter) * 0.5f, diameter, diameter);
    g.drawImageAt (image, x, y);
}

void PatternMenuButton::mouseDown (const juce::MouseEvent&)
{
    if (timeline != nullptr)
        timeline->ShowContextMenu();
}
