#pragma once

#include "ui/PatternNameControl.h"
#include "views/editors/MidiEditorMenuButton.h"
#include "views/song/AutomationCurveButton.h"
#include "views/song/MidiToolboxWindow.h"
#include "views/song/ToolboxMenuButton.h"

/** The piano roll's header: the menu button, the automation-curve button, the pattern's name and
    the edit-tool button with the window it opens. Message thread. */
class MidiEditorPatternInspector : public juce::Component
{
public:
    MidiEditorPatternInspector();

    void UpdateGui (const ServerNotification& notification);
    void resized() override;

    MidiEditorMenuButton& GetMenuButton() noexcept { return menuButton; }
    PatternNameControl& GetPatternName() noexcept { return patternName; }

private:
    MidiEditorMenuButton menuButton;
    AutomationCurveButton curveButton;
    PatternNameControl patternName;
    MidiToolboxWindow toolboxWindow;
    ToolboxMenuButton toolboxButton;
};
