#pragma once

#include "ui/PatternNameControl.h"
#include "views/editors/AudioEditorMenuButton.h"
#include "views/song/AutomationCurveButton.h"

/** The audio editor's header: the menu button, the automation-curve button and the pattern's
    name. Message thread. */
class AudioEditorPatternInspector : public juce::Component
{
public:
    AudioEditorPatternInspector();

    void UpdateGui (const ServerNotification& notification);
    void Refresh();
    void resized() override;

    AudioEditorMenuButton& GetMenuButton() noexcept { return menuButton; }
    AutomationCurveButton& GetCurveButton() noexcept { return curveButton; }
    PatternNameControl& GetPatternName() noexcept { return patternName; }

private:
    AudioEditorMenuButton menuButton;
    AutomationCurveButton curveButton;
    PatternNameControl patternName;
};
