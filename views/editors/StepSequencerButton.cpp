/*
 * Shows and edits one step of a drum row while the server keeps the notes. Refresh looks up the
 * step's own note through FindOwnNote and caches its velocity and the later starts inside the
 * step, and paint draws from that cache. A press clears the gesture state and selects the note, a
 * drag settles on one mode, and the release turns the result into server calls. During a repeat
 * drag the button sends only a GUI notification, and the grid sets the preview through SetPreview.
 */
#include "views/editors/StepSequencerButton.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ServerGridHelpers.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/MainWindowContent.h"
#include "ui/PopupWindow.h"
#include "views/editors/MidiEditorControl.h"

#include <cmath>

namespace
{
constexpr double noteEndGap = 1e-6;
constexpr double tiny = 1e-16;

ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }

bool SameStarts (const juce::Array<double>& a, const juce::Array<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::abs (a[i] - b[i]) > tiny)
            return false;
    return true;
}
} // namespace

StepSequencerButton::StepSequencerButton()
{
    TB_ASSERT_MESSAGE_THREAD;
    SetTarget (DT_NOTE, DF_ADD, -1);
    SetOwnerComponent (this);
}

void StepSequencerButton::SetStep (int newPitch, double start, double end)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (newPitch == pitch && start == stepStart && end == stepEnd)
        return;
    pitch = newPitch;
    stepStart = start;
    stepEnd = end;
    repaint();
}

// A negative level means no preview, 0 shows the step unlit, and a higher value overrides the
// note's velocity until the level is set back.
void StepSequencerButton::SetPreview (double level, const juce::Array<double>& noteStarts)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (std::abs (level - previewLevel) <= tiny && SameStarts (noteStarts, innerStarts))
        return;
    previewLevel = level;
    innerStarts = noteStarts;
    repaint();
}

int StepSequencerButton::FindOwnNote (const PatternData& pattern) const
{
    // The note whose span holds the step start, else the row's first note after it; it is the
    // step's own when it starts within the tolerance of the step start.
    const int count = pattern.GetNoteCountAtPitch (pitch);
    int candidate = -1;
    for (int i = 0; i < count; ++i)
        if (auto* n = pattern.GetNoteAtPitch (pitch, i))
        {
            if (n->GetStart() <= stepStart && stepStart < n->GetEnd())
            {
                candidate = i;
                break;
            }
            if (n->GetStart() > stepStart && candidate < 0)
                candidate = i;
        }
    if (candidate < 0)
        return -1;
    const double s = pattern.GetNoteAtPitch (pitch, candidate)->GetStart();
    // The range is half open: starts from 0.875 up to but not including 1.125 belong to a step at
    // 1.0, and a start at exactly 1.125 goes to the step at 1.25 alone.
    return (stepStart - hitTolerance <= s && s < stepStart + hitTolerance) ? candidate : -1;
}

void StepSequencerButton::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    PatternData::Ptr pattern (GetPattern (-1));
    if (pattern == nullptr)
        return;
    // While a preview lights the step, the cached note values are left alone; they are read again
    // once the preview has ended.
    if (previewLevel > 0.0)
    {
        repaint();
        return;
    }
    const int own = FindOwnNote (*pattern);
    if (own >= 0)
    {
        juce::Array<double> starts;
        for (int i = own + 1; i < pattern->GetNoteCountAtPitch (pitch); ++i)
        {
            const double s = pattern->GetNoteAtPitch (pitch, i)->GetStart();
            // The first start outside the step ends the scan, because the row's notes are taken to
            // be in start order.
            if (s < stepStart || s >= stepEnd)
                break;
            starts.add (s);
        }
        const int velocity = pattern->GetNoteAtPitch (pitch, own)->GetVelocity();
        if (velocity != shownVelocity || ! SameStarts (starts, innerStarts))
        {
            shownVelocity = velocity;
            innerStarts = starts;
            repaint();
        }
    }
    else if (shownVelocity != 0)
    {
        shownVelocity = 0;
        innerStarts.clear();
        repaint();
    }
}

void StepSequencerButton::paint (juce::Graphics& g)
{
    PatternData::Ptr pattern (GetPattern (-1));
    if (pattern == nullptr)
        return;
    const auto& palette = GetDrawingPalette();
    const auto& m = GetDrawingMetrics();
    const auto& colours = palette.GetClipColours();
    const int n = (int) colours.size();
    // The remainder is taken twice so that a pitch below 36 also gives a valid index: pitch 35
    // with 8 colours gives -1, then 7.
    const auto rowColour = colours[(size_t) ((((pitch - 36) % n) + n) % n)];

    const double level = previewLevel >= 0.0 ? previewLevel : shownVelocity / 127.0;
    auto fill = juce::Colours::transparentBlack;
    if (level > 0.0)
    {
        // Softer notes move further from the row colour: level 1 leaves it as it is, level 0.5
        // gives 0.75, and a level near 0 approaches 1.5.
        const auto k = (float) ((1.0 - level) * 1.5);
        fill = palette.IsDarkMode() ? rowColour.darker (k) : rowColour.brighter (k);
    }
    auto outline = palette.GetRoles().highlight;
    // Every other group of four steps gets a darker outline: start 0.75 is step 3 in group 0, and
    // start 1.0 is step 4 in group 1. The small addition keeps a quotient such as 3.9999999 from
    // being cut to 3.
    if (((int) (stepStart / stepLength + 1e-4) / 4) % 2 != 0)
        outline = outline.darker (0.75f);

    const int margin = m.border;
    DrawPanel (g, MakePanelStyle (margin, margin, getWidth() - 2 * margin, getHeight() - 2 * margin, fill, outline));

    g.setColour (rowColour.darker (1.0f));
    const double span = stepEnd - stepStart;
    for (auto s : innerStarts)
    {
        const int x = margin + (int) std::lround ((s - stepStart) / span * (getWidth() - 2 * margin));
        g.drawVerticalLine (x, (float) margin, (float) (getHeight() - margin));
    }
}

void StepSequencerButton::SelectRowSound() const
{
    const int pad = juce::jmax (0, pitch - 36);
    if (CallServerDirect (DT_DRUM_SOUND, DF_SELECT).GetInt() != pad)
        CallServer (DT_DRUM_SOUND, DF_SELECT, Int (pad));
}

void StepSequencerButton::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    dragMode = noDrag;
    pressedIndex = -1;
    velocityAtPress = -1;
    previewLevel = -1.0;
    dragLevel = -1.0;
    repeatSpacing = 0.0;
    // Stays set until the press proves to be a plain one, so that the drag and release after a
    // right click or the second click of a double click do nothing.
    ignoreGesture = true;
    if (IsRightClick (e))
    {
        ShowContextMenu();
        return;
    }
    if (IsDoubleClick (e, clickRecord))
        return;
    ignoreGesture = false;

    SelectRowSound();
    PatternData::Ptr pattern (GetPattern (-1));
    if (pattern == nullptr)
        return;
    // The velocity calls of a drag name no note, so the selection is narrowed here to this step's
    // note, or to nothing when the step is empty.
    CallServer (DT_NOTE, DF_DESELECT_ALL);
    snapAtPress = pattern->GetSnapToGrid();
    pattern = GetPattern (-1);   // the calls above may have changed the selection
    if (pattern == nullptr)
        return;
    const int own = FindOwnNote (*pattern);
    if (own >= 0)
    {
        pressedIndex = own;
        velocityAtPress = pattern->GetNoteAtPitch (pitch, own)->GetVelocity();
        CallServer (DT_NOTE, DF_SELECT, Int (pitch), Int (own), ServerValue::FromBool (true));
    }
}

void StepSequencerButton::mouseDrag (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (ignoreGesture)
        return;
    const auto& m = GetDrawingMetrics();
    const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
    if (dragMode == noDrag)
    {
        const int threshold = snapAtPress ? m.dragThreshold : 2 * m.border;
        // The mode is chosen once and kept until the release. The vertical test comes first, so a
        // diagonal drag that passes both limits changes the velocity.
        if (std::abs (dy) > getHeight() / 2)
            dragMode = velocityDrag;
        else if (std::abs (dx) > threshold)
            dragMode = repeatDrag;
    }
    const double span = (double) juce::jmax (1, m.editorValueHeight);
    if (dragMode == velocityDrag)
    {
        // Measured from the velocity at the press, not from the last one sent, so the changes do
        // not add up: velocity 64 dragged up 20 of 100 pixels gives about 0.70.
        const double level = juce::jlimit (0.0, 1.0, velocityAtPress / 127.0 - dy / span);
        CallServer (DT_NOTE, DF_VELOCITY, {}, Real (level));
    }
    else if (dragMode == repeatDrag)
    {
        const int u = dx / juce::jmax (1, m.buttonHeight);
        const double spacing = MidiEditorControl::RepeatSpacingOfUnits (u, GetBarLengthInBeats (GetCurrentPatternKind()));
        // Starts at full level, so only a downward drag lowers it: 25 of 100 pixels down gives
        // 0.75.
        const double level = juce::jlimit (0.0, 1.0, 1.0 - dy / span);
        if (std::abs (spacing - repeatSpacing) > tiny
            || (repeatSpacing > 0.0 && std::abs (level - dragLevel) > tiny))
        {
            // No note is added yet. The values are stored before the notification because the grid
            // needs them for its preview.
            repeatSpacing = spacing;
            dragLevel = level;
            NotifyGui (DT_NOTE, DF_ADD);
        }
    }
}

void StepSequencerButton::mouseUp (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The gesture values are copied and cleared before anything is sent, so a listener that reads
    // the button during the calls below finds no repeat or preview left. An ignored gesture is
    // cleared as well.
    const double spacing = repeatSpacing, level = dragLevel;
    const int mode = dragMode;
    const bool hadPreview = repeatSpacing > 0.0 || previewLevel >= 0.0;
    repeatSpacing = 0.0;
    previewLevel = -1.0;
    dragLevel = -1.0;
    if (ignoreGesture || IsRightClick (e))
        return;
    ignoreGesture = true;

    // No drag means a click: an empty step gets a note and a lit one loses it. A velocity drag
    // needs nothing here, as its calls went out while dragging.
    if (mode == noDrag)
    {
        PatternData::Ptr pattern (GetPattern (-1));
        if (pattern == nullptr)
            return;
        const int own = FindOwnNote (*pattern);
        if (own < 0)
            AddNote();
        else
        {
            // An early note lights the step too, so the removal starts at that note.
            const double from = juce::jmin (stepStart, pattern->GetNoteAtPitch (pitch, own)->GetStart());
            CallServer (DT_NOTE, DF_REMOVE_RANGE, Int (pitch), Real (from), Real (stepEnd));
        }
    }
    else if (mode == repeatDrag && spacing <= 0.0)
    {
        // Dragged back to no spacing, the gesture lays one plain note. The level is still -1 if
        // the drag never reached a spacing, and then no velocity is sent.
        AddNote();
        if (level >= 0.0)
            CallServer (DT_NOTE, DF_VELOCITY, {}, Real (level));
    }
    else if (mode == repeatDrag)
    {
        CallServer (DT_NOTE, DF_ADD_RANGE, Int (pitch), Real (stepStart), Real (spacing));
        CallServer (DT_NOTE, DF_VELOCITY, {}, Real (level));
    }
    if (hadPreview)
        NotifyGui (DT_NOTE, DF_ADD);   // the grid clears the preview
    Refresh();
}

void StepSequencerButton::AddNote()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Deselecting first keeps earlier selected notes out of a velocity call that may follow the
    // add.
    CallServer (DT_NOTE, DF_DESELECT_ALL);
    CallServer (DT_NOTE, DF_ADD, Int (pitch), Real (stepStart), Real (stepEnd - noteEndGap));
    CallServer (DT_NOTE, DF_COMMIT_CHANGE);
    broadcaster.Play (pitch, 127);
}

void StepSequencerButton::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int t = n.target, f = n.function;
    const bool patternView = f == DF_VIEWPORT_NOTE_LOW || f == DF_VIEWPORT_NOTE_HIGH || f == DF_SHOW_PATTERN_EDITOR
                             || f == DF_STEP_SEQUENCER_VIEWPORT_START;
    if ((t == DT_SONG && f == DF_RECORD) || ((t == DT_PATTERN || t == DT_CLIP_PATTERN) && patternView)
        || (t == DT_NOTE && (f == DF_ADD || f == DF_REMOVE || f == DF_VELOCITY))
        || (t == DT_GLOBAL && (f == DF_UNDO || f == DF_REDO)) || (t == DT_DRUM_SOUND && (f == DF_ADD || f == DF_REMOVE)))
        Refresh();
}

void StepSequencerButton::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! GetOptions().lesson_editor_mode.load())
        return;
    juce::PopupMenu menu;
    AddContextMenuItems (menu);
    menu.addItem (lessonRowItem, "Add Lesson Step For Note Row");
    menu.addItem (lessonGridItem, "Add Lesson Step For Entire Step Sequencer");
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, 16);
}

void StepSequencerButton::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (result == addLessonStepItem)
    {
        PatternData::Ptr pattern (GetPattern (-1));
        const bool hasNote = pattern != nullptr && FindOwnNote (*pattern) >= 0;
        // A lit step is recorded with DF_POSITION_XY and an empty one with DF_ADD;
        // HighlightLessonStep accepts both. The second call carries the start and length, 1.0 and
        // 0.25 for a step from 1.0 to 1.25, which that method compares with its own.
        CallServer (DT_LESSON_STEP, DF_ADD, Int (DT_NOTE), Int (hasNote ? DF_POSITION_XY : DF_ADD), Int (pitch));
        CallServer (DT_LESSON_STEP, DF_PROPERTIES, Real (stepStart), Real (stepEnd - stepStart));
    }
    else if (result == lessonRowItem)
        CallServer (DT_LESSON_STEP, DF_ADD, Int (DT_NOTE), Int (DF_PROPERTIES), Int (pitch));
    else if (result == lessonGridItem)
        CallServer (DT_LESSON_STEP, DF_ADD, Int (DT_MIDI_SEQUENCER), Int (DF_PROPERTIES));
    else
        BaseGuiControl::modalStateFinished (result);
}

bool StepSequencerButton::HighlightLessonStep (const LessonStepAddress& step)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! isShowing() || step.dataType != DT_NOTE || (step.function != DF_ADD && step.function != DF_POSITION_XY)
        || step.index != pitch || std::abs (step.data1.GetDouble() - stepStart) > tiny
        || std::abs (step.data2.GetDouble() - (stepEnd - stepStart)) > tiny)
        return false;
    auto* content = GetMainWindowContent();
    if (content == nullptr)
        return false;
    content->ShowLessonHighlight (getScreenBounds(), localPointToGlobal (getLocalBounds().getCentre()));
    return true;
}
