/*
 * Builds, lays out and refreshes a floating panel of pattern controls. The constructor binds the
 * buttons and fixes the window's size from the drawing metrics; ContentResized and PaintContent
 * use the same metrics to place the rows and the lines between them. UpdateGui hands each
 * notification to the controls that follow the server, and when the selection, loop, end position
 * or song swing changes it also runs Refresh. Refresh reads the state afresh from the server, so
 * it can run at any time and is also what AboutToShow calls.
 */
#include "views/editors/MidiEditorMenuWindow.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WindowScheme.h"
#include "platform/Threading.h"
#include "views/editors/EditorSkin.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{


// Pattern notifications can carry either of two targets; the test in UpdateGui has to accept both.
bool IsPatternKind (int target) { return target == DT_PATTERN || target == DT_CLIP_PATTERN; }
} // namespace

MidiEditorMenuWindow::MidiEditorMenuWindow() : FloatingWindow ("FloaterWindow")
{
    TB_ASSERT_MESSAGE_THREAD;
    SetCloseMessage (DT_PATTERN, DF_SHOW_MENU);

    MakeLoopAndSnapButtons (shiftLeft, loop, shiftRight, snap);
    keyLock.SetToggleImages (GetEditorImage ("scale_lock_icon.svg"), GetEditorImage ("scale_lock_icon.svg"), 0);
    keyLock.setClickingTogglesState (true);
    keyLock.SetTarget (DT_PATTERN, DF_SCALE_LOCK_ACTIVE, -1);
    showAll.SetTarget (DT_PATTERN, DF_ZOOM_ALL, -1);
    loop.SetMidiLearnRelativeOnly();
    for (auto* b : { &keyLock, &showAll })
        b->SetSendsServerValue (true);

    MakeEditorLabel (gridLabel, "Grid Size");
    MakeEditorLabel (timeLabel, "Time Signature");
    MakeEditorLabel (snapLabel, "Snap");
    MakeEditorLabel (keyLockLabel, "Key Lock");
    MakeEditorLabel (swingLabel, "Swing");

    for (auto* c : std::initializer_list<juce::Component*> { &shiftLeft, &loop, &shiftRight, &gridLabel, &gridSize, &timeLabel,
                                                             &timeSignature, &snapLabel, &snap, &keyLockLabel, &keyLock,
                                                             &swingLabel, &swing, &showAll })
        addAndMakeVisible (c);

    const auto& m = GetDrawingMetrics();
    const int U = m.baseUnit, L = m.extraWideControlWidth, M = 10 * m.borderUnit, E = m.controlWidth, H = m.controlHeight;
    const int G = 2 * m.borderUnit, T = m.thirdControlHeight;
    // The wider of two needs: a label beside a control, or the loop row with its two shift
    // buttons, each with a margin M on both sides.
    width = juce::jmax (U + L + 2 * M, U + 2 * M + 2 * E);
    // Seven control rows: the loop row, five labelled rows and Show All Notes. The gaps that
    // ContentResized adds come to three T and three G, so a row or gap changed there must be
    // changed here too.
    height = 7 * H + 3 * (G + T) + 2 * M;
    setSize (width, height);
}

void MidiEditorMenuWindow::ContentResized()
{
    const auto& m = GetDrawingMetrics();
    const int U = m.baseUnit, L = m.extraWideControlWidth, M = 10 * m.borderUnit, E = m.controlWidth, H = m.controlHeight;
    const int G = 2 * m.borderUnit, T = m.thirdControlHeight;
    const int w = getWidth(), x1 = M, x2 = w - U - M;

    const int rowWidth = E + U + E, left = (w - rowWidth) / 2;
    shiftLeft.setBounds (left, M, E, H);
    loop.setBounds (left + E, M, U, H);
    shiftRight.setBounds (left + E + U, M, E, H);

    // Each row: its label at x1 and its control at x2, after the gap above it.
    const struct { juce::Label& label; juce::Component& control; int gap; } rows[] = {
        { gridLabel, gridSize, T }, { timeLabel, timeSignature, G }, { snapLabel, snap, T },
        { swingLabel, swing, G },   { keyLockLabel, keyLock, G },
    };
    int y = M + H;
    for (const auto& row : rows)
    {
        // The gap comes before the row, so the first one separates the grid row from the loop row.
        y += row.gap;
        row.label.setBounds (x1, y, L, H);
        // The grid box keeps its own width, so "1/16" and "0.37500" show whole; it ends where the buttons do.
        const int controlWidth = &row.control == &gridSize ? gridSize.getWidth() : U;
        row.control.setBounds (x2 + U - controlWidth, y, controlWidth, H);
        y += H;
    }
    y += T;
    showAll.setBounds ((w - L) / 2, y, L, H);
}

void MidiEditorMenuWindow::PaintContent (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const int M = 10 * m.borderUnit, T = m.thirdControlHeight;
    // Each line lies halfway down a T gap, which is why it hangs below the loop, time signature
    // and key lock rows: those are the ones ContentResized follows with T instead of G.
    g.setColour (GetDrawingPalette().GetRoles().outline);
    for (const auto* c : std::initializer_list<const juce::Component*> { &loop, &timeSignature, &keyLock })
        g.fillRect (M, c->getBottom() + T / 2, getWidth() - 2 * M, 1);
}

void MidiEditorMenuWindow::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int kind = GetCurrentPatternKind();
    timeSignature.SetDataType (kind);
    // The button reads the numbers on a selection; the window shows them at once.
    timeSignature.ServerValueChanged (ServerNotification (DT_PATTERN, DF_SELECT, {}, {}, {}));
    timeSignature.repaint();
    showAll.SetDataType (kind);
    keyLock.SetDataType (kind);
    swing.Refresh();
    swingLabel.setEnabled (swing.isEnabled());
    // Key lock can be used when scale lock is on for the song or for the pattern itself; with both
    // off, the button and its label are greyed.
    const bool lockable = CallServerDirect (DT_SONG, DF_SCALE_LOCK_ACTIVE).GetBool() || CallServerDirect (kind, DF_SCALE_LOCK_ACTIVE).GetBool();
    keyLockLabel.setEnabled (lockable);
    keyLock.setEnabled (lockable);
    gridSize.Refresh();
    // Shifting applies to a loop, so both shift buttons are disabled while the pattern does not
    // loop.
    const bool looping = CallServerDirect (DT_PATTERN, DF_LOOP).GetBool();
    shiftLeft.setEnabled (looping);
    shiftRight.setEnabled (looping);
}

void MidiEditorMenuWindow::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    snap.ServerValueChanged (n);
    gridSize.ServerValueChanged (n);
    keyLock.ServerValueChanged (n);
    swing.UpdateGui (n);
    timeSignature.ServerValueChanged (n);
    // Read after swing has handled the notification, so the label follows the button's new state
    // and not the old one.
    swingLabel.setEnabled (swing.isEnabled());
    if ((n.target == DT_SONG && n.function == DF_SWING_ACTIVE)
        || (IsPatternKind (n.target) && (n.function == DF_SELECT || n.function == DF_LOOP || n.function == DF_END_POSITION)))
        Refresh();
}
