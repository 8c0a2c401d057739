#pragma once

// Stands in for the MIDI edit-tool window until the real class lands.

#include <juce_gui_basics/juce_gui_basics.h>

class MidiToolboxWindow : public juce::Component
{
};
