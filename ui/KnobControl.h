#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ClickTests.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KnobControl;

/** Told of a knob's gestures: the press, each value change and the release. */
class KnobListener
{
public:
    virtual void KnobPressed (KnobControl*, const juce::MouseEvent&) {}
    virtual void KnobValueChanged (KnobControl*, const juce::MouseEvent&) {}
    virtual void KnobReleased (KnobControl*, const juce::MouseEvent&) {}
    virtual ~KnobListener() = default;
};

/** The program's rotary knob: it keeps its own value and range, turns drags into value steps
    (100 px per unit by default, a fifth with Alt, the reset value with Ctrl), draws a ring with a
    value arc, and bound to a server address polls the value every 50 ms while showing and sends
    the value it is dragged to. An endless knob (an encoder) wraps and sends steps instead.
    Message thread. */
class KnobControl : public juce::Slider,
                    public BaseGuiControl,
                    public juce::Timer
{
public:
    static constexpr int pollPeriodMs = 50;

    KnobControl();
    ~KnobControl() override;

    virtual void SendValue (double value);
    virtual void SetDragSpeed (float speed);
    virtual float GetDragRangeScale() const { return (float) dragRange / 100.0f; }
    // A plain knob has no label; the labelled knobs and sliders give these their meaning.
    virtual void SetLabelHeight (int) {}
    virtual int GetLabelHeight() const { return 0; }
    virtual void SetLabelText (const juce::String&) {}
    virtual juce::String GetLabelText() const { return {}; }
    virtual void SetKnobColour (juce::Colour colour);
    virtual void RefreshSkinColours();

    void SetValue (double newValue);
    void SetValueAndReset (double newValue);
    double GetValue() const noexcept { return knobValue; }
    double GetResetValue() const noexcept { return resetValue; }
    void SetMinimum (double value);
    void SetMaximum (double value);
    double GetKnobMinimum() const noexcept { return knobMinimum; }
    double GetKnobMaximum() const noexcept { return knobMaximum; }
    void SetServerControlled() noexcept { serverControlled = true; }
    void SetDoubleClickMode (bool resets) noexcept { doubleClickResets = resets; }
    void SetBipolar() noexcept { bipolar = true; }
    void SetEndless() noexcept { endless = true; }
    void SetSendOnRelease() noexcept { sendOnRelease = true; }
    void SetDragAxis (int axis) noexcept { dragAxis = axis; }
    void SetFillFromEnd (bool fromEnd);
    void AddKnobListener (KnobListener* listener);
    void RemoveKnobListener (KnobListener* listener);
    void ResetToDefault();
    int GetDragRange() const noexcept { return dragRange; }
    juce::Rectangle<int> GetDrawingBox() const noexcept { return drawingBox; }
    float GetStep() const noexcept { return step; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void ServerValueChanged (const ServerNotification& notification) override;
    void SetParameterTarget (int parameterIndex) override;

protected:
    template <typename Call>
    void TellListeners (Call call)
    {
        for (auto* listener : std::vector<KnobListener*> (listeners))
            call (*listener);
    }
    /** The proportion of the ring the value fills. */
    double GetProportion() const;
    void UpdateSliderRange();

    bool doubleClickResets = false, bipolar = false, endless = false;
    juce::Rectangle<int> drawingBox { 0, 1, 0, 0 };
    int dragAxis = 2;
    float step = 0.0f;
    double knobValue = 0.5, dragValue = 0.5;
    float resetValue = 0.5f;
    int lastX = 0, lastY = 0;
    int dragRange = 100;
    double knobMaximum = 1.0, knobMinimum = 0.0;
    bool serverControlled = false;
    juce::Colour trackColour, bodyColour, valueColour, limitColour;
    int margin = 0;
    bool fillFromEnd = false, sendOnRelease = false;
    float gapAngle = 60.0f;
    std::vector<KnobListener*> listeners;
    bool customColour = false;
    LastClickRecord lastClick;
};
