#pragma once

#include "ui/ButtonControl.h"

/** The strip at the song view's left edge that opens and closes the inspector column: it
    addresses the pattern inspector while a pattern editor is shown and the track inspector
    otherwise, and sends the negated flag on release, unless the pointer went far to the right
    (a drag out of the strip). Message thread. */
class ToggleInspectorButton : public ButtonControl
{
public:
    ToggleInspectorButton();

    /** Re-reads which inspector the strip addresses and whether it is open. */
    void UpdateState();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void ServerValueChanged (const ServerNotification& notification) override;
};
