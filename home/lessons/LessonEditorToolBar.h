#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The lesson editor's header: "current / count Steps" of the current song's lesson. Message
    thread. */
class LessonEditorToolBar : public juce::Component
{
public:
    LessonEditorToolBar();

    void UpdateStepCount();
    const juce::Label& GetLabel() const noexcept { return label; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::Label label;
};
