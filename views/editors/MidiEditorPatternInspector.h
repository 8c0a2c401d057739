#pragma once

#include "ui/PatternNameControl.h"
#include "views/editors/MidiEditorMenuButton.h"
#include "views/song/AutomationCurveButton.h"
#include "views/song/MidiToolboxWindow.h"
#include "views/song/ToolboxMenuButton.h"

/** The piano roll's header: the menu button, the automation-curve button, the pattern's name and
    the edit-tool button with the window it opens. Message thread. */
class MidiEditorPatternInspector : public juce::Component,
                                   private juce::ComponentListener
{
public:
    MidiEditorPatternInspector();
    ~MidiEditorPatternInspector() override;

    void UpdateGui (const ServerNotification& notification);
    void resized() override;

    MidiEditorMenuButton& GetMenuButton() noexcept { return menuButton; }
    PatternNameControl& GetPatternName() noexcept { return patternName; }

private:
    // The name sizes itself to the pattern's name: the tool button then moves along.
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    MidiEditorMenuButton menuButton;
    AutomationCurveButton curveButton;
    PatternNameControl patternName;
    MidiToolboxWindow toolboxWindow;
    ToolboxMenuButton toolboxButton;
};
