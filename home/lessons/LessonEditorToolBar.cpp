/*
 * Shows where the current song's lesson stands, asking the server for the count and the current
 * index each time it is told to update and keeping neither.
 */
#include "home/lessons/LessonEditorToolBar.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "home/lessons/LessonMetrics.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

LessonEditorToolBar::LessonEditorToolBar()
{
    setName ("LessonEditorToolBar");
    label.setName ("Lesson");
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, LessonMetrics::Current().text);
    addAndMakeVisible (label);
}

void LessonEditorToolBar::UpdateStepCount()
{
    // The index counts from 0 and the text from 1: index 0 of 5 reads "1 / 5 Steps". A negative
    // index means no current step and gives "5 Steps".
    const int count = CallServerDirect (DT_LESSON_STEP, DF_LIST_SIZE).GetInt();
    const int current = CallServerDirect (DT_LESSON_STEP, DF_SELECT).GetInt();
    juce::String text;
    if (current < 0)
        text << count << " ";
    else
        text << (current + 1) << " / " << count << " ";
    label.setText (text + TRANS ("Steps"), juce::dontSendNotification);
}

void LessonEditorToolBar::resized()
{
    const auto m = LessonMetrics::Current();
    label.setBounds (2 * m.spacing, 0, m.wideButtonWidth, m.buttonHeight);
}

void LessonEditorToolBar::paint (juce::Graphics& g)
{
    g.fillAll (GetDrawingPalette().GetRoles().tab);
}
