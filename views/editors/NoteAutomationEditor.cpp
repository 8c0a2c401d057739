/*
 * Shows velocity or pan as a bar for each visible note on the selected drum sound's row, and lets
 * the mouse change it. UpdateRow finds the row, and drawing and hit testing both map beats to
 * pixels through GetBeatRange. A press selects the note under it and sends its value at once; a
 * drag only collects values in painted, which paint shows in place of the stored ones, and the
 * release sends them. Entries in painted are keyed by the note's index in the row, so they are
 * dropped whenever the row or its notes change.
 */
#include "views/editors/NoteAutomationEditor.h"

#include "app/DrawingHelpers.h"
#include "app/NumericHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"

#include <cmath>
#include <vector>

namespace
{
constexpr float columnContrast = 0.05f;

ServerValue LaneInt (int v) { return ServerValue::FromInt (v); }

bool IsLanePatternKind (int t) { return t == DT_PATTERN || t == DT_CLIP_PATTERN; }
} // namespace

NoteAutomationEditor::NoteAutomationEditor()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("NoteAutomationEditor");
    SetOwnerComponent (this);
    SetFunction (DF_VELOCITY);
}

NoteAutomationEditor::~NoteAutomationEditor() = default;

void NoteAutomationEditor::SetFunction (int newFunction)
{
    TB_ASSERT_MESSAGE_THREAD;
    SetTarget (DT_NOTE, newFunction, -1);
    // Any other function leaves panMode as it was, so the lane keeps its last shape and shows
    // neutral values.
    if (newFunction == DF_VELOCITY || newFunction == DF_PAN_LOGARITHMIC)
        panMode = newFunction == DF_PAN_LOGARITHMIC;
    // Values drawn for one function mean nothing on another's scale.
    painted.clear();
    UpdateRow();
}

bool NoteAutomationEditor::IsLaneFunction() const noexcept
{
    return function == DF_VELOCITY || function == DF_PAN_LOGARITHMIC;
}

void NoteAutomationEditor::UpdateRow()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Without a drum sampler no sound is selected: the lane has no row.
    const auto sel = CallServerDirect (DT_DRUM_SOUND, DF_SELECT);
    // The row's pitch is the base pitch plus the sound's index, held to 127, the highest MIDI
    // note. -1 stands for no row, and the methods that read notes test for it.
    const int pitch = sel.IsEmpty() || sel.GetInt() < 0 ? -1 : juce::jmin (127, basePitch + sel.GetInt());
    // A painted value belongs to a note of the old row.
    if (pitch != rowPitch)
        painted.clear();
    rowPitch = pitch;
    repaint();
}

void NoteAutomationEditor::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int t = n.target, f = n.function;
    if (IsLanePatternKind (t) && (f == DF_SHOW_PATTERN_EDITOR || f == DF_START_REGION || f == DF_VIEWPORT_MOVE
                              || f == DF_STEP_SEQUENCER_VIEWPORT_START || f == DF_SELECT))
    {
        if (f == DF_SELECT)
            painted.clear();   // another pattern: the painted places name other notes
        UpdateRow();
    }
    else if (t == DT_NOTE && (f == DF_REMOVE || f == DF_ADD || f == DF_PASTE || f == DF_CUT))
    {
        // The row's notes moved under a stroke: its places no longer name the same notes.
        painted.clear();
        UpdateRow();
    }
    else if (t == DT_DRUM_SOUND && f == DF_SELECT)
        UpdateRow();
    else if (t == DT_NOTE || (t == DT_GLOBAL && f == DF_UNDO))
        repaint();
}

// Velocity runs from 1 at the top to 0 at the bottom; pan runs from -1 at the top to 1 at the
// bottom. At y 25 of 100 that is 0.75 and -0.5. A drag beyond the edge gives values outside the
// range, which CommitPaintedValues limits.
double NoteAutomationEditor::ValueAtY (int y) const noexcept
{
    const double h = juce::jmax (1, getHeight());
    if (function == DF_VELOCITY)
        return 1.0 - y / h;
    if (function == DF_PAN_LOGARITHMIC)
        return y / h * 2.0 - 1.0;
    return panMode ? 0.5 : 0.0;
}

// Picks the viewport of whichever grid is showing. A false result means an empty range or no
// width, and callers must then not divide by either.
bool NoteAutomationEditor::GetBeatRange (const PatternData& pattern, double& start, double& end) const
{
    if (pattern.GetShowStepSequencer())
    {
        start = pattern.GetStepSequencerViewportStart();
        end = pattern.GetStepSequencerViewportEnd();
    }
    else
    {
        start = pattern.GetViewportStart();
        end = pattern.GetViewportEnd();
    }
    return end > start && getWidth() > 0;
}

double NoteAutomationEditor::BeatAtX (const PatternData& pattern, int x) const
{
    double start = 0.0, end = 0.0;
    if (! GetBeatRange (pattern, start, end))
        return start;
    // With 200 pixels for beats 4 to 8 there are 50 pixels to a beat, so x 50 is beat 5.
    return x / (getWidth() / (end - start)) + start;
}

int NoteAutomationEditor::NoteIndexAtX (int x) const
{
    PatternData::Ptr pattern (GetPattern (-1));
    if (pattern == nullptr || rowPitch < 0 || pattern->GetNoteCountAtPitch (rowPitch) <= 0)
        return -1;
    double start = 0.0, end = 0.0;
    if (! GetBeatRange (*pattern, start, end))
        return -1;
    const double beat = BeatAtX (*pattern, x);
    for (int i = 0; i < pattern->GetNoteCountAtPitch (rowPitch); ++i)
        if (auto* note = pattern->GetNoteAtPitch (rowPitch, i))
        {
            // The step grid shows each note in its sixteenth, so that is where it is hit.
            double from = note->GetStart(), to = note->GetEnd();
            if (pattern->GetShowStepSequencer())
            {
                // With a step of 0.25, a note at 1.3 is hit between 1.25 and 1.5, the column paint
                // draws for it.
                from = std::trunc (from / stepLength) * stepLength;
                to = from + stepLength;
            }
            // The end is excluded, so where one note ends and the next begins only the later one
            // is hit.
            if (from <= beat && beat < to)
                return i;
        }
    return -1;
}

double NoteAutomationEditor::NoteValue (const PatternData& pattern, int index) const
{
    if (! IsLaneFunction())
        return 0.0;   // neutral: no velocity, or the middle of a pan lane
    // Values of the running stroke win, so the bars follow the mouse before the server knows of
    // them.
    if (const auto it = painted.find (index); it != painted.end())
        return it->second;
    auto* note = pattern.GetNoteAtPitch (rowPitch, index);
    if (note == nullptr)
        return 0.0;
    return panMode ? PanToPosition (note->GetPan()) : note->GetVelocityNormalised();
}

void NoteAutomationEditor::paint (juce::Graphics& g)
{
    const auto& roles = GetDrawingPalette().GetRoles();
    const auto background = roles.background;
    g.fillAll (background);
    PatternData::Ptr pattern (GetPattern (-1));
    if (pattern == nullptr || rowPitch < 0)
        return;
    double start = 0.0, end = 0.0;
    if (! GetBeatRange (*pattern, start, end))
        return;

    const int w = getWidth(), h = getHeight();
    const int B = GetDrawingMetrics().borderUnit, G = 2 * B;
    const double ppb = w / (end - start);
    const bool steps = pattern->GetShowStepSequencer();
    for (int i = 0; i < pattern->GetNoteCountAtPitch (rowPitch); ++i)
    {
        auto* note = pattern->GetNoteAtPitch (rowPitch, i);
        if (note == nullptr)
            continue;
        double t = note->GetStart(), length = note->GetLength();
        if (note->GetEnd() < start)
            continue;
        // Stopping here instead of skipping relies on the row's notes coming in order of their
        // start.
        if (t >= end)
            break;
        if (steps)
        {
            t = std::trunc (t / stepLength) * stepLength;
            length = stepLength;
        }
        const int x = (int) std::lround ((t - start) * ppb), wcol = (int) std::lround (length * ppb);
        g.setColour (background.contrasting (columnContrast));
        // One extra pixel covers the gap that rounding start and length separately can leave
        // before the next column.
        g.fillRect (x, 0, wcol + 1, h);

        const double value = NoteValue (*pattern, i);
        g.setColour (roles.accent);
        if (! panMode)
        {
            // With a usable height of 100, a value of 0.75 starts the bar at 25 and makes it 75
            // high, standing on the lower edge.
            const int top = (int) std::trunc ((1.0 - value) * (h - G));
            g.fillRect (x + B, top, wcol - 2 * B, (h - G) - top);
        }
        else
        {
            // Pan bars grow from the middle, down for positive and up for negative, to agree with
            // ValueAtY. At height 100 a value of -0.5 fills from 25 to 50.
            const int F = (int) std::lround (std::abs (value) * 0.5 * h), middle = (int) std::trunc (h * 0.5);
            // A centred pan would have no height, so it gets a line one pixel thick.
            if (std::abs (value) <= 1e-16)
                g.fillRect (x + B, middle, wcol - 2 * B, 1);
            else if (value > 0.0)
                g.fillRect (x + B, middle, wcol - 2 * B, F);
            else
                g.fillRect (x + B, middle - F, wcol - 2 * B, F);
        }
    }
}

void NoteAutomationEditor::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsRightClick (e))
    {
        ShowContextMenu();
        return;
    }
    if (! IsLeftClick (e))
        return;
    // Stored before the hit test, so a stroke that starts on an empty place still has a first
    // point.
    lastX = e.x;
    lastY = e.y;
    const int index = NoteIndexAtX (e.x);
    if (index < 0)
        return;
    // The value call names no note and acts on the selection, so the clicked note must first be
    // the only one selected.
    CallServer (DT_NOTE, DF_DESELECT_ALL);
    CallServer (DT_NOTE, DF_SELECT, LaneInt (rowPitch), LaneInt (index));
    if (IsLaneFunction())
        CallServer (DT_NOTE, function, {}, ServerValue::FromDouble (ValueAtY (e.y)));
    repaint();
}

void NoteAutomationEditor::mouseDrag (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! e.mods.isLeftButtonDown() || ! IsLaneFunction())
        return;
    PatternData::Ptr pattern (GetPattern (-1));
    double start = 0.0, end = 0.0;
    if (pattern == nullptr || rowPitch < 0 || ! GetBeatRange (*pattern, start, end))
        return;

    // The stroke is treated as a straight line from the last mouse position to this one, so notes
    // passed over between two events also get a value.
    const double va = ValueAtY (lastY), vb = ValueAtY (e.y);
    const double ba = BeatAtX (*pattern, lastX), bb = BeatAtX (*pattern, e.x);
    const double from = juce::jmin (ba, bb), to = juce::jmax (ba, bb);
    const double ppb = getWidth() / (end - start);
    bool any = false;
    for (int i = 0; i < pattern->GetNoteCountAtPitch (rowPitch); ++i)
    {
        auto* note = pattern->GetNoteAtPitch (rowPitch, i);
        if (note == nullptr || note->GetEnd() < from || note->GetStart() > to)
            continue;
        any = true;
        // The note under the pointer takes the pointer's value. Others take the line's value at
        // their start: from 0.2 at x 100 to 0.8 at x 200, a note at 150 gets 0.5. A note that
        // starts outside the line can get a value beyond both ends. Without horizontal movement
        // there is no line, and dividing by its width is avoided.
        if (note->GetStart() <= bb && bb <= note->GetEnd())
            painted[i] = vb;
        else if (e.x != lastX)
        {
            const int px = (int) std::lround ((note->GetStart() - start) * ppb);
            painted[i] = va + (vb - va) * (px - lastX) / (double) (e.x - lastX);
        }
    }
    if (any)
        repaint();
    // The next segment begins where this one ended, which keeps the stroke continuous.
    lastX = e.x;
    lastY = e.y;
}

void NoteAutomationEditor::mouseUp (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    CommitPaintedValues();
}

void NoteAutomationEditor::CommitPaintedValues()
{
    if (painted.empty() || rowPitch < 0)
        return;
    // The loop below works on a copy, so painted can be emptied now and a second call finds
    // nothing to send.
    const auto values = painted;
    painted.clear();

    // The server sets one note's value at a time: each painted note is selected alone for its
    // value, and the user's selection comes back afterwards. The calls follow each other within
    // undo's merge window, so the stroke undoes as one.
    std::vector<std::pair<int, int>> selected;
    {
        PatternData::Ptr pattern (GetPattern (-1));
        if (pattern == nullptr)
            return;
        // All 128 pitches are searched because deselecting clears the whole selection, not just
        // this row's.
        for (int pitch = 0; pitch < 128; ++pitch)
            for (int i = 0; i < pattern->GetNoteCountAtPitch (pitch); ++i)
                if (auto* note = pattern->GetNoteAtPitch (pitch, i); note != nullptr && note->IsSelected())
                    selected.emplace_back (pitch, i);
    }
    // Row and function are fixed before the first call, so the whole stroke goes to the lane it
    // was drawn on.
    const int row = rowPitch, f = function;
    for (const auto& [index, value] : values)
    {
        CallServer (DT_NOTE, DF_DESELECT_ALL);
        CallServer (DT_NOTE, DF_SELECT, LaneInt (row), LaneInt (index));
        // Limits values from beyond the lane's edge or the line's ends: 1.1 becomes 1, and -0.2
        // becomes 0 for velocity but stays for pan.
        CallServer (DT_NOTE, f, {}, ServerValue::FromDouble (juce::jlimit (panMode ? -1.0 : 0.0, 1.0, value)));
    }
    // The last painted note is still selected here and must be dropped before the user's notes are
    // added back one by one.
    CallServer (DT_NOTE, DF_DESELECT_ALL);
    for (const auto& [pitch, index] : selected)
        CallServer (DT_NOTE, DF_SELECT, LaneInt (pitch), LaneInt (index));
    repaint();
}
