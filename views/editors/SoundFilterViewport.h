/*
 * Wraps the two-grid sound filter in a scrolling viewport and passes the visibility and rebuild
 * calls straight on to it; other calls go through GetControl.
 */
#pragma once

#include "views/editors/SoundFilterControl.h"

/** Scrolls the sound filter vertically. Message thread. */
class SoundFilterViewport : public juce::Viewport
{
public:
    explicit SoundFilterViewport (PluginRowListener* listener);

    void SetGenresVisible (bool visible) { control.SetGenresVisible (visible); }
    void Rebuild() { control.Rebuild(); }
    SoundFilterControl& GetControl() noexcept { return control; }

private:
    SoundFilterControl control;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundFilterViewport)
};
