/*
 * Paints an outlined name and keeps the layout flags that its owner sets and reads back. Setting a
 * flag triggers no repaint or layout here.
 */
#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the on-screen keyboard and drum pads until their own class lands.
class OnscreenMidiInputControl : public juce::Component
{
public:
    OnscreenMidiInputControl() { setName ("OnscreenMidiInputControl"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    // Sets the same flag that IsFullHeight reports.
    void ShowFullHeightButton (bool on) { fullHeight = on; }
    void ShowResizeBar (bool on) { resizeBar = on; }
    double GetHeightRatio() const noexcept { return heightRatio; }
    bool IsFullHeight() const noexcept { return fullHeight; }
    bool IsResizeBarShown() const noexcept { return resizeBar; }

private:
    // Nothing here changes this, so GetHeightRatio returns 0.35.
    double heightRatio = 0.35;
    bool fullHeight = false, resizeBar = true;
};
