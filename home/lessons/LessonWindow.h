#pragma once

#include "home/lessons/LessonArrow.h"
#include "home/lessons/LessonBubble.h"
#include "ui/CommonDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The lesson player's layer above the dimmed content: the bubble of the current step, placed
    beside its target on the step's side and kept inside the window, the arrow between them and
    the close button. Only the bubble and the close button take clicks. Message thread. */
class LessonWindow : public juce::Component
{
public:
    LessonWindow();
    ~LessonWindow() override;

    /** Fills the bubble from the current step and places it for the target rectangle and point
        (view coordinates); fades out when there is no current step. */
    void Place (juce::Rectangle<int> target, juce::Point<int> point);
    void FadeOut();

    LessonBubble& GetBubble() noexcept { return bubble; }
    LessonArrow& GetArrow() noexcept { return arrow; }
    CloseDialogButton& GetCloseButton() noexcept { return closeButton; }

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    juce::Rectangle<int> targetArea;
    juce::Point<int> targetPoint;
    LessonBubble bubble;
    LessonArrow arrow;
    CloseDialogButton closeButton;
};

/** The animation time of every lesson fade: the option, limited to 0..1000 ms. */
int GetLessonFadeTime();
/** Fades the component in (or out, then hides it) over the lesson fade time; at once for 0. */
void FadeLessonComponent (juce::Component& component, bool in);
