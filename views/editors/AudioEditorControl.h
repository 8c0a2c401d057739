#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/MultiTouchHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AutomationCurveEditor;
class BeatDetectEditor;
class PatternData;
class PlayMarkerControl;

/** The waveform area of the audio pattern editor: one audio pattern's peaks over its viewport,
    its loop band, grid, automation curves, lasso and paste marker. A press sets the paste
    marker and starts the lasso; everything goes through the command server, so the control
    holds no pattern across a message-loop turn. Message thread. */
class AudioEditorControl : public juce::Component,
                           public MultiTouchHandler,
                           public BaseGuiControl
{
public:
    /** The menu id of "Detect Beats". */
    static constexpr int detectBeatsItem = 1888;

    AudioEditorControl();
    ~AudioEditorControl() override;

    void SetPatternIndex (int index);
    int GetPatternIndex() const noexcept { return patternIndex; }
    bool IsPressed() const noexcept { return pressed != 0; }

    /** Sends the zoom's grid size when the pattern adapts its grid and the size changed. */
    void UpdateAdaptiveGrid();

    void ServerValueChanged (const ServerNotification& notification) override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    AutomationCurveEditor& GetAutomationEditor() noexcept { return *automationEditor; }
    BeatDetectEditor& GetBeatDetectEditor() noexcept { return *beatEditor; }
    /** How many times the control asked to be repainted by a notification. */
    int GetNotificationRepaints() const noexcept { return notificationRepaints; }

private:
    double BeatOfX (int x) const;
    void RepaintFromNotification();

    int patternIndex = -1;
    int pressed = 0;
    int notificationRepaints = 0;
    std::unique_ptr<AutomationCurveEditor> automationEditor;
    std::unique_ptr<BeatDetectEditor> beatEditor;
    std::unique_ptr<PlayMarkerControl> playMarker;

    JUCE_DECLARE_NON_COPYABLE (AudioEditorControl)
};
