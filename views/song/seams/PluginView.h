#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the instrument and effect panel until its own class lands.
class PluginView : public juce::Component
{
public:
    PluginView() { setName ("PluginView"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    void ShowFor (int dataType) { juce::ignoreUnused (dataType); setVisible (true); }
    void Hide() { setVisible (false); }
};
