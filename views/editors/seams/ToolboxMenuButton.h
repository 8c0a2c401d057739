#pragma once

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the edit-tool window button until its own class lands; it records its notifications.
class ToolboxMenuButton : public juce::Component
{
public:
    ToolboxMenuButton() { setName ("ToolboxMenuButton"); }
    ToolboxMenuButton (int dataType, juce::Component* toolWindow) : type (dataType), window (toolWindow) {}
    void UpdateGui (const ServerNotification& notification) { received.add (notification.target); }
    void SetWindow (juce::Component* toolWindow) { window = toolWindow; }
    void paint (juce::Graphics& g) override
    {
        if (getName().isEmpty())
            return;
        // Where the button sits, with its name.
        const auto& roles = GetDrawingPalette().GetRoles();
        g.setColour (roles.outline);
        g.drawRect (getLocalBounds(), 1);
        g.setColour (roles.text.withAlpha (0.5f));
        g.setFont (13.0f);
        g.drawText (getName(), getLocalBounds().reduced (4), juce::Justification::centred);
    }

    int type = 0;
    juce::Component* window = nullptr;
    juce::Array<int> received;
};
