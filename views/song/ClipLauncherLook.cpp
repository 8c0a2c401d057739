#include "views/song/ClipLauncherLook.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "ui/UiScheme.h"

const ClipLauncherLook& ClipLauncherLook::Get()
{
    JUCE_ASSERT_MESSAGE_THREAD
    static ClipLauncherLook look;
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
