#pragma once

#include "home/lessons/LessonWindow.h"
#include "ui/BaseGuiControl.h"
#include "ui/ButtonFamily.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The lesson player over the whole main window content: everything but the step's target is
    dimmed, a light panel pulses over the target, and the lesson window shows the bubble. Clicks
    on the target reach the real control below; the bubble and the close button take theirs;
    every other click is swallowed. Created hidden by the content, which calls ShowHighlight
    when a control accepts a step and HideHighlight when the next step starts to be restored.
    It also answers for the window itself: a step on (DT_GLOBAL, DF_PROPERTIES) points at the
    content's centre. Message thread. */
class LessonView : public juce::Component,
                   public LessonStepCallback
{
public:
    LessonView();
    ~LessonView() override;

    /** Content bounds, target rectangle and target point, in the content's coordinates. */
    void ShowHighlight (juce::Rectangle<int> contentBounds, juce::Rectangle<int> target, juce::Point<int> point);
    /** The content's own bounds. */
    void ShowHighlight (juce::Rectangle<int> target, juce::Point<int> point);
    void HideHighlight();

    juce::Rectangle<int> GetHighlight() const noexcept { return targetArea; }
    LessonWindow& GetLessonWindow() noexcept { return window; }
    juce::ImageComponent& GetDimOverlay() noexcept { return overlay; }
    PulseControl* GetPulse() const noexcept { return pulse.get(); }

    bool hitTest (int x, int y) override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;

private:
    void UpdateDimOverlay (juce::Rectangle<int> hole);
    void PulseTarget (juce::Rectangle<int> target);

    juce::Rectangle<int> targetArea;
    juce::ImageComponent overlay;
    LessonWindow window;
    std::unique_ptr<PulseControl> pulse;
};
