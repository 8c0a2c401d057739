/*
 * Keeps the clip tool buttons matched to the server's state and turns clicks into commands.
 * UpdateContent reads the selection, the paste state and the active modes afresh each time, so the
 * window holds no copy that could go stale. It also derives the window's width from whether paste
 * is possible. ToolClicked sends edit commands straight to the server and mode changes through
 * SendTool.
 */
#include "views/song/ClipViewToolboxWindow.h"

#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"

ClipViewToolboxWindow::ClipViewToolboxWindow()
    : ToolboxWindow (DT_SONG),
      select (AddButton ("Select", DT_SONG, DF_SELECT_MODE, 0, 0)),
      remove (AddButton ("Delete", DT_CLIP_PATTERN, DF_REMOVE, 1, 0)),
      cut (AddButton ("Cut", DT_CLIP_PATTERN, DF_CUT, 0, 1)),
      copy (AddButton ("Copy", DT_CLIP_PATTERN, DF_COPY, 1, 1)),
      paste (AddButton ("Paste", DT_CLIP_PATTERN, DF_PASTE_MODE, 2, 1)),
      multi (AddButton ("Multi", DT_SONG, DF_MULTI_SELECT_MODE, 0, 0, false))
{
    ListenTo ({ DT_SONG, DT_PATTERN, DT_NOTE, DT_CLIP_PATTERN },
              { DF_ADD, DF_REMOVE, DF_CUT, DF_COPY, DF_PASTE, DF_SELECT, DF_SHOW_PATTERN_EDITOR, DF_SPLIT, DF_SHOW_TRACKS,
                DF_SELECT_MODE, DF_MULTI_SELECT_MODE, DF_PASTE_MODE });
    select.SetHighlighted (true);
    multi.SetEnabled (false);
    paste.setVisible (false);
    // Two columns are enough at first because the paste button, in the third, starts hidden.
    const auto size = GetWindowSize (2, 2);
    setSize (size.x, size.y);
}

int ClipViewToolboxWindow::SelectedClip() const
{
    return CallServerDirect (DT_CLIP_PATTERN, DF_SELECT).GetInt();
}

void ClipViewToolboxWindow::UpdateContent()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int clip = SelectedClip();
    // The slot is looked up only for an index of 0 or more. A selected but unused slot leaves cut,
    // copy and delete disabled.
    const bool hasClip = clip >= 0 && CallServerDirect (DT_CLIP_PATTERN, DF_IS_SLOT_USED, ServerValue::FromInt (clip)).GetBool();
    const bool canPaste = CallServerDirect (DT_CLIP_PATTERN, DF_CAN_PASTE).GetBool();
    select.SetHighlighted (IsSelectModeActive());
    select.SetEnabled (true);
    multi.SetEnabled (false);
    for (auto* command : { &cut, &copy, &remove })
        command->SetEnabled (hasClip);
    paste.setVisible (canPaste);
    paste.SetHighlighted (IsPasteModeActive());

    // The window keeps its right edge when it grows or shrinks while open.
    const int newWidth = GetWindowSize (canPaste ? 3 : 2, 2).x;
    if (newWidth == getWidth())
        return;
    // With a right edge at 500, growing from 100 to 150 moves the left edge from 400 to 350. A
    // hidden window only changes size.
    if (isVisible())
        setBounds (getRight() - newWidth, getY(), newWidth, getHeight());
    else
        setSize (newWidth, getHeight());
}

void ClipViewToolboxWindow::ToolClicked (ToolboxButton& button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (SelectedClip() >= 0)
    {
        // 0 marks a button that does not act on a clip; such a click sends nothing here and is
        // handled by the chain below.
        const int command = &button == &cut ? DF_CUT : &button == &copy ? DF_COPY : &button == &remove ? DF_REMOVE : 0;
        if (command != 0)
            CallServer (DT_CLIP_PATTERN, command);
    }

    if (&button == &paste)
        SendTool (DT_SONG, DF_PASTE_MODE, true);
    else if (&button == &multi)
        SendTool (DT_SONG, DF_MULTI_SELECT_MODE, true);
    else if (&button == &select)
        SendTool (DT_SONG, DF_SELECT_MODE, false);
}
