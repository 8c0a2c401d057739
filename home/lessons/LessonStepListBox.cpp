/*
 * Fills the list with one row per lesson step read from the server and, through a popup menu, asks
 * the server to add a step.
 */
#include "home/lessons/LessonStepListBox.h"

#include "home/lessons/LessonMetrics.h"
#include "home/lessons/LessonStepItem.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/PopupWindow.h"

LessonStepListBox::LessonStepListBox() : ScrollableCollection (true)
{
    setName ("LessonStepListBox");
    SetItemHeight (LessonMetrics::Current().buttonHeight);
}

void LessonStepListBox::Rebuild()
{
    Clear();
    rows = CallServerDirect (DT_LESSON_STEP, DF_LIST_SIZE).GetInt();
    for (int i = 0; i < rows; ++i)
    {
        // The server counts steps from 0 and the label from 1, so step 0 is shown as "1 : name".
        const auto name = CallServerDirect (DT_LESSON_STEP, DF_NAME, ServerValue::FromInt (i)).GetString();
        AddItem (new LessonStepItem (i, juce::String (i + 1) + " : " + name), true);
    }
}

void LessonStepListBox::OnMouseDown (const juce::MouseEvent& event)
{
    if (IsRightClick (event))
        ShowAddMenu();
}

void LessonStepListBox::ShowAddMenu()
{
    juce::PopupMenu menu;
    menu.addItem (addSplashStepId, TRANS ("Add Splash Step"));
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, &addMenuResult, this, 0);
}

// A dismissed JUCE menu gives 0, which matches no item here, so nothing is added.
void LessonStepListBox::MenuItemChosen (int result)
{
    if (result == addSplashStepId)
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (DT_GLOBAL), ServerValue::FromInt (DF_PROPERTIES));
}
