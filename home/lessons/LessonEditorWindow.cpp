/*
 * Opens the lesson editor at the right edge of the primary display and turns server notifications
 * into the smallest refresh that fits them. Changes to the set of steps rebuild the list and
 * reload the inspector, while a new name or selection touches less.
 */
#include "home/lessons/LessonEditorWindow.h"

#include "app/ApplicationHelpers.h"
#include "app/SchemePalette.h"
#include "app/DrawingHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"

LessonEditorWindow::LessonEditorWindow()
    : juce::DocumentWindow (TRANS ("Lesson Editor"), GetDrawingPalette().GetRoles().deepBackground, 0, true)
{
    TB_ASSERT_MESSAGE_THREAD;
    setUsingNativeTitleBar (false);
    setTitleBarHeight (GetSystemTitleBarHeight());
    setResizable (true, true);
    // The window owns the content from the next line on and deletes it; the member is only a typed
    // pointer to it.
    content = new LessonEditorContent();
    setContentOwned (content, false);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto area = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1280, 800);
    // On the fallback area of 1280 by 800 this gives x 880, width 400 and height 720.
    setBounds (area.getX() + area.getWidth() - 400, area.getY() + GetSystemTitleBarHeight(), 400, juce::roundToInt (area.getHeight() * 0.9));
    setOpaque (true);
    addToDesktop();
    setVisible (true);
    toFront (false);
}

LessonEditorWindow::~LessonEditorWindow() = default;

void LessonEditorWindow::UpdateGui (const ServerNotification& n)
{
    const bool lesson = n.target == DT_LESSON || n.target == DT_LESSON_STEP;
    if ((n.target == DT_SONG && n.function == DF_LOAD)
        || (lesson && (n.function == DF_ADD || n.function == DF_REMOVE || n.function == DF_NEXT_ITEM)))
    {
        content->RefreshList();
        content->RefreshInspector();
    }
    else if (lesson && n.function == DF_NAME)
    {
        // A rename does not reload the inspector.
        content->RefreshList();
    }
    else if (lesson && n.function == DF_SELECT)
    {
        content->RefreshInspector();
        content->RefreshHeader();
    }
}
