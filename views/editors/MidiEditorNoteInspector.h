#pragma once

#include "ui/ButtonControl.h"
#include "ui/KnobFamily.h"
#include "views/song/AutomationCurveButton.h"

class MidiEditorControl;

/** The panel beside the piano roll that edits the selected notes: step and row buttons and the
    octave buttons add to the grid's pending move, shown at once and sent as one change a second
    after the last click; the other controls send their own values. Message thread. */
class MidiEditorNoteInspector : public juce::Component,
                                public KnobListener,
                                public juce::Button::Listener,
                                public juce::MultiTimer
{
public:
    enum TimerIds { commitTimer = 1 };
    static constexpr int commitDelayMs = 1000;

    explicit MidiEditorNoteInspector (MidiEditorControl& grid);
    ~MidiEditorNoteInspector() override;

    void SetDrumMode (bool on);
    bool GetDrumMode() const noexcept { return drumMode; }
    void UpdateEnabledState();
    void UpdateGui (const ServerNotification& notification);

    void buttonClicked (juce::Button* button) override;
    void KnobReleased (KnobControl* knob, const juce::MouseEvent&) override;
    void timerCallback (int timerId) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    ButtonControl& GetOctaveUp() noexcept { return octaveUp; }
    ButtonControl& GetOctaveDown() noexcept { return octaveDown; }
    ButtonControl& GetRowUp() noexcept { return rowUp; }
    ButtonControl& GetRowDown() noexcept { return rowDown; }
    ButtonControl& GetStepRight() noexcept { return stepRight; }
    ButtonControl& GetStepLeft() noexcept { return stepLeft; }
    ButtonControl& GetQuantize() noexcept { return quantize; }
    ButtonControl& GetSelectAll() noexcept { return selectAll; }
    KnobWithLabel& GetVelocity() noexcept { return velocity; }
    AutomationCurveButton& GetDrumAutomation() noexcept { return drumAutomation; }

private:
    std::vector<juce::Component*> Controls();

    MidiEditorControl& grid;
    bool drumMode = false;
    juce::uint32 lastClickTime = 0;
    ButtonControl octaveUp { "Oct+" }, octaveDown { "Oct-" }, rowUp, rowDown, stepRight, stepLeft;
    ButtonControl quantize { "Quantize" }, selectAll { "Select All" };
    EncoderWithLabel move { "Move" }, start { "Start" }, end { "End" };
    KnobWithLabel velocity { "Velocity" }, strength { "Strength" };
    AutomationCurveButton drumAutomation;
};
