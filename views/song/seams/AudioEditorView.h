#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the audio pattern editor until its own class lands.
class AudioEditorView : public juce::Component
{
public:
    AudioEditorView() { setName ("AudioEditorView"); }
    void UpdateGui (const ServerNotification&) {}
    void SetPatternIndex (int index) { if (index >= 0) setVisible (true); }
};
