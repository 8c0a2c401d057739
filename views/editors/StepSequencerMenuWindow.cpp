#include "views/editors/StepSequencerMenuWindow.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/editors/EditorSkin.h"

namespace
{
bool IsStepMenuPatternKind (int target) { return target == DT_PATTERN || target == DT_CLIP_PATTERN; }

/** The panel's spacing: the scheme's border unit, and ten of them inside the edge. */
int MenuGap() { return GetDrawingMetrics().borderUnit; }
int MenuInner() { return 10 * MenuGap(); }
/** The boxes' width: wide enough for "1/16" and "8 Bars" beside the arrow. */
int ControlWidth() { return GetDrawingMetrics().wideControlWidth; }
} // namespace

StepSequencerMenuWindow::StepSequencerMenuWindow() : FloatingWindow ("FloaterWindow")
{
    TB_ASSERT_MESSAGE_THREAD;
    SetCloseMessage (DT_PATTERN, DF_SHOW_MENU);

    MakeEditorLabel (gridLabel, TRANS ("Grid Size"));
    MakeEditorLabel (sizeLabel, TRANS ("Pattern Size"));
    MakeEditorLabel (timeLabel, TRANS ("Time Signature"));
    MakeEditorLabel (snapLabel, TRANS ("Snap"));
    MakeEditorLabel (swingLabel, TRANS ("Swing"));

    gridSize.SetTransparentBackground();
    gridSize.SetOwnerWindow (this);
    patternSize.SetOwnerWindow (this);
    MakeSnapButton (snap);
    snap.setColour (juce::TextButton::buttonOnColourId, GetDrawingPalette().GetRoles().accent);

    // Both clears are sent by the window: the pattern's clear names the selected pattern with an
    // empty index (an index of -1 names none), the row's clear looks the selected sound up.
    clearAll.SetTarget (DT_PATTERN, DF_REMOVE_ALL, -1);
    clearRow.SetTarget (DT_NOTE, DF_REMOVE_RANGE, -1);
    for (auto* b : { &clearAll, &clearRow })
    {
        b->addListener (this);
        b->SetMidiLearnRelativeOnly();
    }

    for (auto* c : std::initializer_list<juce::Component*> { &gridLabel, &gridSize, &sizeLabel, &patternSize, &timeLabel,
                                                             &timeSignature, &snapLabel, &snap, &swingLabel, &swing, &clearAll,
                                                             &clearRow })
        addAndMakeVisible (c);

    const auto& m = GetDrawingMetrics();
    const int P = MenuInner(), g = MenuGap(), R = m.rowHeight;
    width = m.extraWideControlWidth + 2 * P + ControlWidth();
    height = 2 * P + 7 * R + 16 * g;
    setSize (width, height);
}

StepSequencerMenuWindow::~StepSequencerMenuWindow()
{
    clearAll.removeListener (this);
    clearRow.removeListener (this);
}

void StepSequencerMenuWindow::LayOutContent()
{
    const auto& m = GetDrawingMetrics();
    const int P = MenuInner(), g = MenuGap(), R = m.rowHeight, L = m.extraWideControlWidth, E = ControlWidth();
    const int w = getWidth(), controlX = w - E - P;

    // Each row: its label at P and its control at the right, after the gap above it.
    const struct { juce::Label& label; juce::Component& control; int gap; } rows[] = {
        { gridLabel, gridSize, 0 },       { sizeLabel, patternSize, 2 * g }, { timeLabel, timeSignature, 2 * g },
        { snapLabel, snap, 4 * g },       { swingLabel, swing, 2 * g },
    };
    int y = P - R;
    for (const auto& row : rows)
    {
        y += R + row.gap;
        row.label.setBounds (P, y, L, R);
        row.control.setBounds (controlX, y, E, R);
    }
    y += R + 4 * g;
    clearAll.setBounds (w / 2 - L / 2, y, L, R);
    clearRow.setBounds (w / 2 - L / 2, y + 2 * g + R, L, R);
}

void StepSequencerMenuWindow::paintOverChildren (juce::Graphics& g)
{
    const int P = MenuInner(), gap = MenuGap();
    g.setColour (GetDrawingPalette().GetRoles().outline);
    for (const auto* c : std::initializer_list<const juce::Component*> { &timeSignature, &swing })
        g.fillRect (P, c->getBottom() + 2 * gap, getWidth() - 2 * P, 1);
}

void StepSequencerMenuWindow::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int kind = GetCurrentPatternKind();
    timeSignature.SetDataType (kind);
    // The button reads the numbers on a selection; the window shows them at once.
    timeSignature.ServerValueChanged (ServerNotification (DT_PATTERN, DF_SELECT, {}, {}, {}));
    timeSignature.repaint();
    swing.Refresh();
    swingLabel.setEnabled (swing.isEnabled());
    gridSize.Refresh();
    patternSize.Refresh();
    // The step grid always works in sixteenths: its grid and snap do not apply.
    const bool steps = CallServerDirect (DT_PATTERN, DF_SHOW_STEP_SEQUENCER).GetBool();
    for (auto* c : std::initializer_list<juce::Component*> { &gridSize, &gridLabel, &snap, &snapLabel })
        c->setEnabled (! steps);
}

void StepSequencerMenuWindow::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    snap.ServerValueChanged (n);
    gridSize.ServerValueChanged (n);
    patternSize.ServerValueChanged (n);
    swing.UpdateGui (n);
    timeSignature.ServerValueChanged (n);
    if ((n.target == DT_SONG && n.function == DF_SWING_ACTIVE)
        || (IsStepMenuPatternKind (n.target) && (n.function == DF_SELECT || n.function == DF_LOOP || n.function == DF_END_POSITION)))
        Refresh();
}

void StepSequencerMenuWindow::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button == &clearAll)
    {
        CallServer (DT_PATTERN, DF_REMOVE_ALL, {}, ServerValue::FromBool (true));
        return;
    }
    if (button != &clearRow)
        return;
    // Without a drum sampler no sound is selected (-1): there is no row to clear.
    const auto sel = CallServerDirect (DT_DRUM_SOUND, DF_SELECT);
    if (sel.IsEmpty() || sel.GetInt() < 0)
        return;
    CallServer (DT_NOTE, DF_REMOVE_RANGE, ServerValue::FromInt (36 + sel.GetInt()), ServerValue::FromDouble (0.0));
}
