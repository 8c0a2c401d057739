/*
 * Draws a see-through black cover with the freeze icon in its centre and turns a press anywhere on
 * it into an unfreeze dialog for the track last set.
 */
#include "views/song/FrozenInputBlocker.h"

#include "app/DrawingHelpers.h"
#include "platform/Threading.h"
#include "ui/CommonDialog.h"
#include "ui/SmallDialogs.h"
#include "ui/UiScheme.h"

namespace
{
const juce::Colour coverColour = juce::Colours::black.withAlpha (0.7f);
} // namespace

FrozenInputBlocker::FrozenInputBlocker() : image (GetSchemeImage ("freeze_icon.svg"))
{
}

void FrozenInputBlocker::mouseDown (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    ShowDialog (new UnfreezeDialog (track));
}

void FrozenInputBlocker::paint (juce::Graphics& g)
{
    DrawPanelInRect (g, getLocalBounds(), coverColour, coverColour);
    if (image.isValid())
    {
        // Full opacity keeps the cover's 0.7 alpha from carrying over to the icon.
        g.setOpacity (1.0f);
        g.drawImageAt (image, (getWidth() - image.getWidth()) / 2, (getHeight() - image.getHeight()) / 2);
    }
}
