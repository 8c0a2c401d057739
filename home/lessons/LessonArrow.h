#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The arrow from a lesson step's target to its bubble: a shaft and a head in the lesson
    outline colour. Direction 1 has its head at the left end, 2 at the right, 3 at the bottom,
    4 at the top. Takes no clicks. Message thread. */
class LessonArrow : public juce::Component
{
public:
    LessonArrow();

    void SetDirection (int newDirection);
    int GetDirection() const noexcept { return direction; }

    void paint (juce::Graphics& g) override;

private:
    int direction = 1;
};
