/*
 * Stacks the step-count header, the step list and the step inspector, and passes refreshes on to
 * them. Each refresh also updates the count, since the header has no refresh of its own.
 */
#include "home/lessons/LessonEditorContent.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "home/lessons/LessonMetrics.h"

LessonEditorContent::LessonEditorContent()
{
    setName ("LessonEditorContent");
    setOpaque (true);
    addAndMakeVisible (toolBar);
    addAndMakeVisible (list);
    addAndMakeVisible (inspector);
    RefreshList();
    RefreshInspector();
}

void LessonEditorContent::RefreshList()
{
    toolBar.UpdateStepCount();
    list.Rebuild();
}

void LessonEditorContent::RefreshInspector()
{
    toolBar.UpdateStepCount();
    inspector.LoadStep();
}

void LessonEditorContent::RefreshHeader()
{
    toolBar.UpdateStepCount();
    // The rows stay as they are and are only drawn again, which is cheaper than Rebuild.
    list.repaint();
}

void LessonEditorContent::resized()
{
    const auto m = LessonMetrics::Current();
    const int w = getWidth(), h = getHeight();
    toolBar.setBounds (0, 0, w, m.buttonHeight);
    const int ih = LessonStepInspector::GetPreferredHeight();
    inspector.setBounds (0, h - ih, w, ih);
    // The list takes the height left over, never below 0 in a low window. With a spacing of 3 it
    // is inset by 6 on both sides.
    list.setBounds (2 * m.spacing, toolBar.getBottom(), w - 4 * m.spacing, juce::jmax (0, inspector.getY() - toolBar.getBottom()));
}

void LessonEditorContent::paint (juce::Graphics& g)
{
    g.fillAll (GetDrawingPalette().GetRoles().deepBackground);
}
