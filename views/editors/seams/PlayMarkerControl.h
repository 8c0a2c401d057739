#pragma once

// Stands in for the song view's play marker until the real class lands.

#include <juce_gui_basics/juce_gui_basics.h>

class PlayMarkerControl : public juce::Component
{
public:
    PlayMarkerControl() { setInterceptsMouseClicks (false, false); }
    void SetMode (int newMode) { mode = newMode; }
    void PlayMarkerChanged (double) {}

private:
    int mode = 0;
};
