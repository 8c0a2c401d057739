#pragma once

#include "home/lessons/LessonEditorToolBar.h"
#include "home/lessons/LessonStepInspector.h"
#include "home/lessons/LessonStepListBox.h"

/** The lesson editor's content: the step-count header, the step list and the inspector of the
    current step, each refreshed from the server. Message thread. */
class LessonEditorContent : public juce::Component
{
public:
    LessonEditorContent();

    void RefreshList();
    void RefreshInspector();
    void RefreshHeader();

    LessonEditorToolBar& GetToolBar() noexcept { return toolBar; }
    LessonStepListBox& GetList() noexcept { return list; }
    LessonStepInspector& GetInspector() noexcept { return inspector; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    LessonEditorToolBar toolBar;
    LessonStepListBox list;
    LessonStepInspector inspector;
};
