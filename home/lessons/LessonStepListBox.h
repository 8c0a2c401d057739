#pragma once

#include "ui/MenuResult.h"
#include "ui/ScrollableCollection.h"

/** The lesson editor's list of steps, one row per step of the current song's lesson. Its right
    click offers "Add Splash Step", a step on the window itself appended at the end. Message
    thread. */
class LessonStepListBox : public ScrollableCollection
{
public:
    static constexpr int addSplashStepId = 1898;

    LessonStepListBox();

    void Rebuild();
    void ShowAddMenu();
    int GetNumRows() const noexcept { return rows; }

    void OnMouseDown (const juce::MouseEvent& event) override;

    /** What choosing an item of the list's menu does. */
    void MenuItemChosen (int result);

private:
    struct AddMenuResult : MenuResultCallback
    {
        explicit AddMenuResult (LessonStepListBox& l) : list (l) {}
        void modalStateFinished (int result) override { list.MenuItemChosen (result); }
        LessonStepListBox& list;
    } addMenuResult { *this };

    int rows = 0;
};
