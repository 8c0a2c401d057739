/*
 * Edits the selected notes through buttons and knobs. A click on one of the six move buttons
 * becomes a beat or row offset that goes to the grid at once through NudgeSelection, and a timer
 * restarted by each click later calls CommitPendingNudge. Quantize, Select All and the knobs are
 * bound straight to server functions, and releasing a note knob sends a commit of its own.
 * UpdateGui passes notifications to the controls and greys them when no note is selected.
 */
#include "views/editors/MidiEditorNoteInspector.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WindowScheme.h"
#include "model/PatternData.h"
#include "platform/Threading.h"
#include "views/editors/EditorSkin.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiClock.h"
#include "views/editors/MidiEditorControl.h"


MidiEditorNoteInspector::MidiEditorNoteInspector (MidiEditorControl& g)
    : grid (g), drumAutomation (DT_DRUM_SOUND_AUTOMATION_CURVE)
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("MidiEditorNoteInspector");
    rowUp.SetImage (GetEditorImage ("up_arrow_icon.svg"), 0, 0);
    rowDown.SetImage (GetEditorImage ("down_arrow_icon.svg"), 0, 0);
    stepRight.SetImage (GetEditorImage ("right_arrow_icon.svg"), 0, 0);
    stepLeft.SetImage (GetEditorImage ("left_arrow_icon.svg"), 0, 0);

    // The six move buttons have sending turned off and report to buttonClicked, since their clicks
    // are summed in the grid first. Quantize and Select All send for themselves and get no
    // listener.
    const struct { ButtonControl* button; int function; bool sends; } buttons[] = {
        { &octaveUp, DF_TRANSPOSE_OCTAVE_UP, false }, { &octaveDown, DF_TRANSPOSE_OCTAVE_DOWN, false },
        { &rowUp, DF_TRANSPOSE_SEMITONE_UP, false },  { &rowDown, DF_TRANSPOSE_SEMITONE_DOWN, false },
        { &stepRight, DF_POSITION_PUSH, false },      { &stepLeft, DF_POSITION_PULL, false },
        { &quantize, DF_QUANTIZE, true },             { &selectAll, DF_SELECT_ALL, true },
    };
    for (const auto& b : buttons)
    {
        b.button->SetTarget (DT_NOTE, b.function, -1);
        b.button->SetSendsServerValue (b.sends);
        b.button->SetMidiLearnRelativeOnly();
        if (! b.sends)
            b.button->addListener (this);
    }

    const struct { KnobControl* knob; int target, function; } knobs[] = {
        { &move, DT_NOTE, DF_POSITION_NUDGE }, { &start, DT_NOTE, DF_START_POSITION_NUDGE },
        { &end, DT_NOTE, DF_END_POSITION_NUDGE }, { &velocity, DT_NOTE, DF_VELOCITY },
        { &strength, DT_SONG, DF_QUANTIZE_STRENGTH },
    };
    for (const auto& k : knobs)
    {
        k.knob->SetTarget (k.target, k.function, -1);
        k.knob->SetMidiLearnRelativeOnly();
        // Strength is a song setting, so its release must not send the note commit that
        // KnobReleased sends for the other four.
        if (k.knob != &strength)
            k.knob->AddKnobListener (this);
    }

    for (auto* c : Controls())
        addAndMakeVisible (c);
    // Added hidden; SetDrumMode decides when it shows.
    addChildComponent (drumAutomation);
}

MidiEditorNoteInspector::~MidiEditorNoteInspector()
{
    TB_ASSERT_MESSAGE_THREAD;
    stopTimer (commitTimer);
    for (auto* b : { &octaveUp, &octaveDown, &rowUp, &rowDown, &stepRight, &stepLeft })
        b->removeListener (this);
    for (auto* k : std::initializer_list<KnobControl*> { &move, &start, &end, &velocity })
        k->RemoveKnobListener (this);
}

// Lists the controls that the constructor shows and UpdateEnabledState greys. The drum automation
// button is left out because its visibility depends on drum mode and it is not tied to a note
// selection.
std::vector<juce::Component*> MidiEditorNoteInspector::Controls()
{
    return { &octaveUp, &octaveDown, &rowUp, &rowDown, &stepRight, &stepLeft, &quantize, &selectAll,
             &move, &start, &end, &velocity, &strength };
}

// Besides swapping the octave buttons for the automation button, the mode reverses the row
// buttons' direction in buttonClicked.
void MidiEditorNoteInspector::SetDrumMode (bool on)
{
    TB_ASSERT_MESSAGE_THREAD;
    drumMode = on;
    octaveUp.setVisible (! on);
    octaveDown.setVisible (! on);
    drumAutomation.setVisible (on);
}

// A negative answer from the server means that no note is selected. Select All stays enabled then,
// because it is a way to get a selection.
void MidiEditorNoteInspector::UpdateEnabledState()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool selected = CallServerDirect (DT_NOTE, DF_SELECT).GetInt() >= 0;
    for (auto* c : Controls())
        if (c != &selectAll)
            c->setEnabled (selected);
}

void MidiEditorNoteInspector::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    for (auto* b : { &octaveUp, &octaveDown, &rowUp, &rowDown, &stepRight, &stepLeft, &quantize, &selectAll })
        b->ServerValueChanged (n);
    for (auto* k : std::initializer_list<KnobControl*> { &move, &start, &end, &velocity, &strength })
        k->ServerValueChanged (n);
    drumAutomation.UpdateGui (n);

    if (n.target == DT_NOTE && (n.function == DF_SELECT || n.function == DF_ACTIVE))
    {
        move.repaint();
        start.repaint();
        end.repaint();
        UpdateEnabledState();
    }
    else if ((n.target == DT_NOTE && n.function == DF_REMOVE) || (n.target == DT_GLOBAL && n.function == DF_UNDO)
             || ((n.target == DT_PATTERN_AUTOMATION_CURVE || n.target == DT_RACK_AUTOMATION_CURVE)
                 && n.function == DF_SHOW_CURVE_EDITOR))
        UpdateEnabledState();
}

// Works out one offset in beats or rows. In drum mode the row numbers run the other way on screen,
// so up gives -1 and down gives 1. A button that is none of the six leaves before the grid or the
// timer is touched.
void MidiEditorNoteInspector::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    double beats = 0.0;
    int rows = 0;
    if (button == &stepRight || button == &stepLeft)
    {
        // One step is the pattern's current grid size: with a grid of 0.25, right moves by 0.25
        // beats and left by -0.25.
        const double gridSize = CallServerDirect (DT_PATTERN, DF_GRID_SIZE).GetDouble();
        beats = button == &stepRight ? gridSize : -gridSize;
    }
    else if (button == &rowUp)
        rows = drumMode ? -1 : 1;
    else if (button == &rowDown)
        rows = drumMode ? 1 : -1;
    else if (button == &octaveUp || button == &octaveDown)
    {
        // An octave is counted in rows of the scale: if the scale has 7 notes, Oct+ moves 7 rows
        // and Oct- moves -7. Without a pattern the offset stays 0.
        if (auto pattern = PatternData::Ptr (GetPattern (-1)))
            rows = button == &octaveUp ? pattern->GetScaleNoteCount() : -pattern->GetScaleNoteCount();
    }
    else
        return;
    grid.NudgeSelection (beats, rows);
    lastClickTime = GetUiMilliseconds();
    // Starting a running timer restarts its interval, so clicks at 0, 400 and 800 ms lead to one
    // commit at about 1800 ms.
    startTimer (commitTimer, commitDelayMs);
}

void MidiEditorNoteInspector::timerCallback (int timerId)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The elapsed time is checked again against the last click. The timer repeats until stopped,
    // so a callback that comes too early can simply return and a later one commits.
    if (timerId != commitTimer || ElapsedSince (lastClickTime, GetUiMilliseconds()) < (juce::uint32) commitDelayMs)
        return;
    stopTimer (commitTimer);
    // The grid sends the whole sum, or nothing when its own timer or a press was first.
    grid.CommitPendingNudge();
}

// Called for move, start, end and velocity alike: the release marks the end of the gesture, so the
// whole turn is committed once.
void MidiEditorNoteInspector::KnobReleased (KnobControl*, const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (DT_NOTE, DF_COMMIT_CHANGE);
}

void MidiEditorNoteInspector::paint (juce::Graphics& g)
{
    const int b = GetDrawingMetrics().borderUnit;
    DrawPanelInRect (g, getLocalBounds().reduced (b), GetDrawingPalette().GetRoles().menuBackground, juce::Colours::transparentBlack);
}

void MidiEditorNoteInspector::resized()
{
    const auto& m = GetDrawingMetrics();
    const int U = m.baseUnit, B = m.borderUnit, G = 2 * B, H = m.controlHeight, C = m.marginSize, A = m.spacingSize;
    // Knob size is held by both the row height and the column width. With H 20, A 4 and U 60 the
    // limits are 36 and 37, so Q is 36.
    const int Q = juce::jmin (2 * H - A, (int) std::lround (0.62 * U));
    const int w = getWidth(), h = getHeight();

    // The four arrows form a cross: up and down are centred over the seam between left and right.
    rowUp.setBounds (U / 2 + C, C, U, H);
    stepLeft.setBounds (C, rowUp.getBottom(), U, H);
    stepRight.setBounds (stepLeft.getRight(), rowUp.getBottom(), U, H);
    rowDown.setBounds (rowUp.getX(), stepRight.getBottom(), U, H);

    const int right = w - 2 * B - U;
    octaveUp.setBounds (right, C, U, H);
    octaveDown.setBounds (right, octaveUp.getBottom(), U, H);
    selectAll.setBounds (right, octaveDown.getBottom(), U, H);

    // t is half a knob's height, so centring a knob at u + t puts its top exactly at u, just below
    // the arrows.
    const int t = (A + Q) / 2, u = rowDown.getBottom() + C;
    const int knobW = U, knobH = Q + A;
    move.setBounds (juce::Rectangle<int> (knobW, knobH).withCentre ({ stepLeft.getX() + U / 2, u + t }));
    velocity.setBounds (juce::Rectangle<int> (knobW, knobH).withCentre ({ stepRight.getX() + U / 2, u + t }));
    quantize.setBounds (octaveUp.getX(), u, U, U);
    // Centre of the second knob row, which leaves a gap G below the first.
    const int v = move.getBottom() + G + t;
    start.setBounds (juce::Rectangle<int> (knobW, knobH).withCentre ({ stepLeft.getX() + U / 2, v }));
    end.setBounds (juce::Rectangle<int> (knobW, knobH).withCentre ({ stepRight.getX() + U / 2, v }));
    strength.setBounds (juce::Rectangle<int> (knobW, knobH).withCentre ({ octaveUp.getX() + U / 2, v }));
    drumAutomation.setBounds (B, h - H - B, w - 2 * B, H);
}
