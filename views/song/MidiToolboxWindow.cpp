/*
 * Builds a three by three grid of note editing buttons, keeps their look in step with the server
 * and turns a click into at most one command. The constructor names the notifications to hear;
 * UpdateContent then reads every mode and the selection afresh, so no copy of them is kept here.
 * ToolClicked sends the command and closes the window.
 */
#include "views/song/MidiToolboxWindow.h"

#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"

namespace
{
bool IsAnyNoteSelected()
{
    // The note's own selection read answers for the current note only, so the pattern's is
    // asked: cut, copy and delete act on every selected note.
    return CallServerDirect (GetCurrentPatternKind(), DF_ANY_CHILDREN_SELECTED).GetBool();
}
/** The note editors' tools are one setting for every pattern kind, whichever editor shows. */
bool PatternMode (int mode)
{
    return CallServerDirect (DT_PATTERN, mode).GetBool();
}
} // namespace

MidiToolboxWindow::MidiToolboxWindow()
    : ToolboxWindow (DT_PATTERN),
      select (AddButton ("Select", DT_PATTERN, DF_SELECT_MODE, 0, 0)),
      multi (AddButton ("Multi", DT_PATTERN, DF_MULTI_SELECT_MODE, 1, 0)),
      paint (AddButton ("Paint", DT_PATTERN, DF_PAINT_MODE, 2, 0)),
      scroll (AddButton ("Scroll", DT_PATTERN, DF_SCROLL_MODE, 0, 1)),
      split (AddButton ("Split", DT_PATTERN, DF_SPLIT_MODE, 1, 1)),
      remove (AddButton ("Delete", DT_NOTE, DF_REMOVE, 2, 1)),
      cut (AddButton ("Cut", DT_NOTE, DF_CUT, 0, 2)),
      copy (AddButton ("Copy", DT_NOTE, DF_COPY, 1, 2)),
      paste (AddButton ("Paste", DT_NOTE, DF_PASTE_MODE, 2, 2))
{
    // Edits and selection changes decide which buttons are enabled, mode changes decide which are
    // lit, so both groups are listed.
    ListenTo ({ DT_PATTERN, DT_NOTE, DT_CLIP_PATTERN },
              { DF_ADD, DF_REMOVE, DF_CUT, DF_COPY, DF_PASTE, DF_SELECT, DF_SHOW_PATTERN_EDITOR, DF_SPLIT, DF_SHOW_TRACKS,
                DF_SELECT_MODE, DF_MULTI_SELECT_MODE, DF_PAINT_MODE, DF_SCROLL_MODE, DF_PASTE_MODE, DF_SPLIT_MODE });
    // A starting look only: UpdateContent replaces it with the server's mode.
    select.SetHighlighted (true);
    // Must cover the grid positions given to AddButton above, which run from 0 to 2 both ways.
    const auto size = GetWindowSize (3, 3);
    setSize (size.x, size.y);
}

void MidiToolboxWindow::UpdateContent()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool selected = IsAnyNoteSelected();
    const auto mods = juce::ModifierKeys::currentModifiers;
    select.SetHighlighted (PatternMode (DF_SELECT_MODE));
    multi.SetHighlighted (PatternMode (DF_MULTI_SELECT_MODE));
    paint.SetHighlighted (IsPaintKeyDown());
    // Holding Alt lights Scroll even while the server's scroll mode is off.
    scroll.SetHighlighted (mods.isAltDown() || PatternMode (DF_SCROLL_MODE));
    paste.SetHighlighted (PatternMode (DF_PASTE_MODE));
    for (auto* command : { &cut, &copy, &remove })
        command->SetEnabled (selected);
    // Paste needs no selected note, so it is kept out of the loop above and asks the server
    // instead.
    paste.SetEnabled (CallServerDirect (DT_NOTE, DF_CAN_PASTE).GetBool());
}

void MidiToolboxWindow::ToolClicked (ToolboxButton& button)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Read again at the click: if the selection has gone since the last UpdateContent, cut, copy
    // and delete send nothing.
    const bool selected = IsAnyNoteSelected();
    // Tools send true, so pressing an active tool leaves it on. Paste is the exception: pressed
    // while paste mode is on, it asks for select mode.
    if (&button == &select || &button == &multi || &button == &split || &button == &scroll || &button == &paint)
        CallServer (DT_PATTERN, button.GetFunction(), ServerValue::FromBool (true));
    else if (&button == &paste)
        CallServer (GetCurrentPatternKind(), PatternMode (DF_PASTE_MODE) ? DF_SELECT_MODE : DF_PASTE_MODE,
                    ServerValue::FromBool (true));
    else if (selected && (&button == &cut || &button == &copy || &button == &remove))
        CallServer (DT_NOTE, button.GetFunction());
    Hide();
}
