#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the real AddTrackWindow until it lands.
class AddTrackWindow
{
public:
    void Prepare() {}
    void OpenAt (juce::Component&) {}
    void Close() {}
};
