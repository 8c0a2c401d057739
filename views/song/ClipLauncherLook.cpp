/*
 * Maps the scheme's palette roles onto the launcher's colours and draws the panels and outlines
 * that use them. Get refills one shared object from the current palette, and the drawing helpers
 * read their amounts through it or from the scheme's metrics.
 */
#include "views/song/ClipLauncherLook.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "ui/UiScheme.h"

const ClipLauncherLook& ClipLauncherLook::Get()
{
    JUCE_ASSERT_MESSAGE_THREAD
    static ClipLauncherLook look;
    // Refilled on each call, so a changed scheme shows at the next paint; a reference kept from an
    // earlier call sees the new values too.
    const auto& roles = GetDrawingPalette().GetRoles();
    look.selection = roles.accent;
    look.frozen = roles.icon.withAlpha (0.6f);
    look.gridRow = roles.buttonOff;
    look.gridLine = roles.gridLine;
    look.selectedTrack = roles.highlight;
    look.refused = juce::Colours::red;
    look.separator = roles.outline;
    look.titleContrast = 0.15f;
    look.oddRowContrast = 0.04f;
    return look;
}

juce::MouseCursor ClipLauncherLook::PasteCursor()
{
    const auto image = GetSchemeImage ("paste_icon.svg");
    if (! image.isValid())
        return juce::MouseCursor::NormalCursor;
    return juce::MouseCursor (image, image.getWidth() / 2, 0);
}

void ClipLauncherLook::DrawTitledPanel (juce::Graphics& g, juce::Rectangle<int> inner, int titleHeight, juce::Colour fill)
{
    const float r = GetDrawingMetrics().cornerSize;
    auto title = MakePanelStyle (inner.getX(), inner.getY(), inner.getWidth(), titleHeight, fill.contrasting (Get().titleContrast), {});
    title.cornerRadii = MakeCornerRadii (r, r, 0.0f, 0.0f);
    DrawPanel (g, title);
    // With an inner height of 60 and a title of 16, the body starts 16 lower and is 44 high.
    auto body = MakePanelStyle (inner.getX(), inner.getY() + titleHeight, inner.getWidth(), inner.getHeight() - titleHeight, fill, {});
    body.cornerRadii = MakeCornerRadii (0.0f, 0.0f, r, r);
    DrawPanel (g, body);
}

void ClipLauncherLook::DrawOutline (juce::Graphics& g, juce::Rectangle<int> inner, juce::Colour colour)
{
    // The transparent fill leaves the panel underneath visible.
    auto frame = MakePanelStyle (inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), juce::Colours::transparentBlack, colour);
    frame.lineThickness = 2.0f * GetDrawingMetrics().outlineThickness;
    DrawPanel (g, frame);
}
