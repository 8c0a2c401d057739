/*
 * Lays out the timeline's tools as a grid of buttons and keeps them in step with the server.
 * UpdateContent reads the current modes and selection back into the buttons, while ToolClicked
 * turns a click into a pattern command or a change of tool. The buttons hold no tool state of
 * their own.
 */
#include "views/song/TimelineToolboxWindow.h"

#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"

// The last two numbers of each button are its column and row, so Breakup at 2, 2 is third in the
// third row. They must stay inside the 3 by 4 grid that sizes the window below.
TimelineToolboxWindow::TimelineToolboxWindow()
    : ToolboxWindow (DT_SONG),
      select (AddButton ("Select", DT_SONG, DF_SELECT_MODE, 0, 0)),
      multi (AddButton ("Multi", DT_SONG, DF_MULTI_SELECT_MODE, 1, 0)),
      remove (AddButton ("Delete", DT_PATTERN, DF_REMOVE, 2, 0)),
      cut (AddButton ("Cut", DT_PATTERN, DF_CUT, 0, 1)),
      copy (AddButton ("Copy", DT_PATTERN, DF_COPY, 1, 1)),
      paste (AddButton ("Paste", DT_PATTERN, DF_PASTE, 2, 1)),
      duplicate (AddButton ("Duplicate", DT_PATTERN, DF_DUPLICATE, 0, 2)),
      split (AddButton ("Split", DT_SONG, DF_SPLIT_MODE, 1, 2)),
      breakup (AddButton ("Breakup", DT_PATTERN, DF_SPLIT_MODE, 2, 2)),
      scroll (AddButton ("Scroll", DT_SONG, DF_SCROLL_MODE, 0, 3))
{
    ListenTo ({ DT_SONG, DT_PATTERN, DT_NOTE, DT_CLIP_PATTERN },
              { DF_ADD, DF_REMOVE, DF_CUT, DF_COPY, DF_PASTE, DF_SELECT, DF_SHOW_PATTERN_EDITOR, DF_SPLIT, DF_SHOW_TRACKS,
                DF_SELECT_MODE, DF_MULTI_SELECT_MODE, DF_SCROLL_MODE, DF_PASTE_MODE, DF_SPLIT_MODE });
    // Shows the select tool as active before UpdateContent has run for the first time.
    select.SetHighlighted (true);
    const auto size = GetWindowSize (3, 4);
    setSize (size.x, size.y);
}

void TimelineToolboxWindow::UpdateContent()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool selected = CallServerDirect (DT_SONG, DF_ANY_CHILDREN_SELECTED).GetBool();
    select.SetHighlighted (IsSelectModeActive());
    multi.SetHighlighted (IsMultiSelectKeyDown());
    scroll.SetHighlighted (IsScrollKeyDown());
    paste.SetHighlighted (IsPasteModeActive());
    split.SetHighlighted (IsSplitModeActive());
    select.SetEnabled (true);
    multi.SetEnabled (true);
    split.SetEnabled (true);
    // These five act on selected patterns and are greyed out without any. Paste depends on the
    // clipboard instead.
    for (auto* command : { &cut, &copy, &remove, &breakup, &duplicate })
        command->SetEnabled (selected);
    paste.SetEnabled (CallServerDirect (DT_PATTERN, DF_CAN_PASTE).GetBool());
}

void TimelineToolboxWindow::ToolClicked (ToolboxButton& button)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The selection is asked for again at the click, as it may have changed since the buttons were
    // last updated.
    if (CallServerDirect (DT_SONG, DF_ANY_CHILDREN_SELECTED).GetBool())
    {
        // Tool buttons give 0 here, so they send no command and go on to the chain below.
        const int command = &button == &cut ? DF_CUT : &button == &copy ? DF_COPY : &button == &breakup ? DF_SPLIT
                          : &button == &remove ? DF_REMOVE : &button == &duplicate ? DF_DUPLICATE : 0;
        if (command != 0)
            CallServer (DT_PATTERN, command);
    }

    if (&button == &split)
        SendTool (DT_SONG, DF_SPLIT_MODE, true);
    else if (&button == &paste)
        SendTool (DT_SONG, DF_PASTE_MODE, true);
    else if (&button == &multi)
        SendTool (DT_SONG, DF_MULTI_SELECT_MODE, true);
    else if (&button == &select)
        SendTool (DT_SONG, DF_SELECT_MODE, false);
    else if (&button == &scroll)
        SendTool (DT_SONG, DF_SCROLL_MODE, false);
}
