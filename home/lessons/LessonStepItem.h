#pragma once

#include "ui/ClickTests.h"
#include "ui/ScrollableItem.h"

/** One row of the lesson editor's step list: "n : name". A click makes its step current
    without playing it; a double click plays it. Message thread. */
class LessonStepItem : public ScrollableItem
{
public:
    LessonStepItem (int rowIndex, const juce::String& text);

    int GetIndex() const noexcept { return index; }
    const juce::String& GetText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    int index;
    juce::String text;
    LastClickRecord clicks;
};
