/*
 * Puts the filter control, a member the viewport must not delete, into a vertical scroller.
 */
#include "views/editors/SoundFilterViewport.h"

SoundFilterViewport::SoundFilterViewport (PluginRowListener* listener) : control (listener)
{
    control.setBounds (0, 0, 100, 100);
    control.setVisible (true);
    setViewedComponent (&control, false);
    setScrollBarsShown (true, false);
}
