/*
 * Paints one step row and turns its clicks into server calls; the row keeps no selected flag, so
 * paint asks the server which step is current and mouseDown repaints the whole parent to redraw
 * both the old and the new row.
 */
#include "home/lessons/LessonStepItem.h"

#include "home/lessons/LessonMetrics.h"
#include "home/lessons/LessonStepListBox.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

LessonStepItem::LessonStepItem (int rowIndex, const juce::String& itemText) : index (rowIndex), text (itemText)
{
    setName ("LessonStepItem");
}

void LessonStepItem::paint (juce::Graphics& g)
{
    const auto m = LessonMetrics::Current();
    const int current = CallServerDirect (DT_LESSON_STEP, DF_SELECT).GetInt();
    auto colour = m.text;
    if (current == index)
    {
        g.fillAll (m.nextButton);
        colour = m.nextButton.contrasting (1.0f);
    }
    g.setColour (colour);
    g.setFont (m.textFont);
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
}

void LessonStepItem::mouseDown (const juce::MouseEvent& event)
{
    // A right click returns from here, so opening the menu leaves the current step as it was.
    if (IsRightClick (event))
    {
        if (auto* list = findParentComponentOfClass<LessonStepListBox>())
            list->ShowAddMenu();
        return;
    }
    CallServer (DT_LESSON_STEP, DF_SELECT, ServerValue::FromInt (index));
    if (auto* list = getParentComponent())
        list->repaint();
    if (IsDoubleClick (event, clicks))
        CallServer (DT_LESSON_STEP, DF_PLAY, ServerValue::FromInt (index));
}
