#pragma once

#include "ui/ButtonControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

enum class ScrollArrow { up, down, left, right };
/** A square image of the scroll-bar arrow size holding one triangle pointing that way, its base
    as wide as the image. */
juce::Image MakeScrollBarArrowImage (ScrollArrow direction);

/** A vertical scroll bar that counts in rows: an up button, a thumb and a down button. It holds a
    position, a visible size and a total in rows and tells its one listener, always
    asynchronously, when the user moves it. Message thread. */
class RowScrollBar : public juce::Component,
                     public juce::AsyncUpdater,
                     public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void ScrollBarMoved (double position, bool forward) = 0;
    };

    RowScrollBar();
    ~RowScrollBar() override;

    void SetListener (Listener* newListener) noexcept { listener = newListener; }
    void SetRange (double position, double visible, int total, bool notify);
    void SetPosition (double position, bool notify);
    bool IsScrolledToEnd() const;
    void ScrollToEnd();
    void SetStep (double rows) noexcept { step = rows; }

    double GetPosition() const noexcept { return position; }
    double GetVisible() const noexcept { return visible; }
    int GetTotal() const noexcept { return total; }
    juce::Rectangle<int> GetThumbBounds() const;
    ButtonControl& GetUpButton() noexcept { return upButton; }
    ButtonControl& GetDownButton() noexcept { return downButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void buttonClicked (juce::Button* button) override;
    void handleAsyncUpdate() override;

private:
    double StepBack() const;

    ButtonControl upButton, downButton;
    Listener* listener = nullptr;
    double position = 0.0, visible = 0.0;
    int total = 0;
    double step = 1.0;
    double referencePosition = -1.0;
    juce::Rectangle<int> pressedThumb;
    bool thumbArea = false;
};
