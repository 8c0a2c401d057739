/*
 * Lets the user draw and play with an arpeggio phrase: a lane view edits cells with the mouse, and
 * the surrounding editor sets length, grid, chord size and switches. Both hold a reference to the
 * same effect, which keeps the pattern, so they communicate only through it and by repainting. A
 * mouse gesture runs from press to release: the press picks or adds a cell and remembers it, drags
 * write changed copies of that memory, and the release finishes or removes the cell. Control
 * changes go to the effect first and are then read back, while a timer picks up changes made
 * elsewhere.
 */
#include "plugins/midi/editors/PhraseArpEditor.h"

#include "plugins/midi/editors/EditorSkin.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>


//==================================================================================================

ArpeggiatorNoteEditor::ArpeggiatorNoteEditor (PhraseArpPlugin& plugin) : effect (plugin) {}

int ArpeggiatorNoteEditor::GetLabelWidth() const { return MidiEffectSkin::Metrics().unitSize; }

// Maps a height to a lane, counting from the bottom, so the row from the top is subtracted from
// rows - 1. With 3 rows in 90 pixels, y = 0 gives rank 2, y = 30 rank 1 and y = 89 rank 0.
int ArpeggiatorNoteEditor::RankAt (int y) const
{
    const int rows = effect.GetChordNoteCount();
    if (y < 0 || y >= getHeight() || rows <= 0)
        return -1;
    return juce::jlimit (0, rows - 1, rows - 1 - y * rows / juce::jmax (1, getHeight()));
}

// Converts x to beats, with the label column taken off first: a 20 pixel label, a width of 420 and
// a phrase of 4 beats put x = 120 at beat 1. The result is not clamped; left of the lanes it is
// negative, and past the right edge it exceeds the phrase length.
double ArpeggiatorNoteEditor::PositionAt (int x) const
{
    const int label = GetLabelWidth();
    return (double) (x - label) / (double) juce::jmax (1, getWidth() - label) * effect.GetPhraseLength();
}

void ArpeggiatorNoteEditor::paint (juce::Graphics& g)
{
    const auto& roles = MidiEffectSkin::Colours();
    const int label = GetLabelWidth(), w = getWidth() - label - 1, h = getHeight();
    const int rows = effect.GetChordNoteCount();
    const double length = effect.GetPhraseLength();
    const float rowHeight = (float) h / (float) rows;
    g.fillAll (roles.fieldBackground);

    for (int r = 0; r < rows; ++r)
    {
        // Mirrors RankAt, so rank 0 is drawn in the bottom row and a click lands in the lane that
        // is seen.
        const float top = (float) (rows - 1 - r) * rowHeight;
        if (effect.HasHeldNote (r))
        {
            g.setColour (roles.highlight.withAlpha (0.1f));
            g.fillRect (juce::Rectangle<float> ((float) label, top, (float) w, rowHeight));
        }
        g.setColour (roles.text);
        g.setFont (juce::jmin (13.0f, rowHeight * 0.6f));
        g.drawText (effect.GetRowLabel (r), juce::Rectangle<float> (0.0f, top, (float) label, rowHeight), juce::Justification::centred);
        g.setColour (roles.outline.withAlpha (0.5f));
        g.drawHorizontalLine ((int) top, (float) label, (float) getWidth());
    }

    const int cells = effect.GetGridCells();
    // The grid stays faintly visible with snap off, as its cell size still sets the length of
    // newly added cells.
    g.setColour (roles.outline.withAlpha (effect.GetSnap() ? 0.5f : 0.1f));
    for (int c = 1; c < cells; ++c)
        g.drawVerticalLine (label + (int) std::lround ((double) c / cells * w), 0.0f, (float) h);

    // 4/4 stands in for any part of the time signature the server does not answer with a positive
    // number.
    int numerator = 4, denominator = 4;
    if (auto n = CallServerDirect (DT_SONG, DF_TIME_SIGNATURE_NUMERATOR); n.GetInt() > 0)
        numerator = n.GetInt();
    if (auto d = CallServerDirect (DT_SONG, DF_TIME_SIGNATURE_DENOMINATOR); d.GetInt() > 0)
        denominator = d.GetInt();
    // Bar length in quarter-note beats: 6/8 gives 6 * 4 / 8 = 3, so a phrase of 8 beats gets bar
    // lines at 3 and 6. The loop starts one bar in and stops before the end, leaving both borders
    // free.
    const double measure = numerator * 4.0 / denominator;
    g.setColour (roles.outline);
    for (double beat = measure; beat < length; beat += measure)
        g.fillRect ((float) label + (float) (beat / length * w) - 1.0f, 0.0f, 3.0f, (float) h);

    // The bend line through its points, 64 at mid-height.
    juce::Path bend;
    // The line starts and ends at mid-height, so a phrase without bend points shows a flat line.
    bend.startNewSubPath ((float) label, (float) h / 2.0f);
    for (int i = 0; i < effect.GetBendPointCount(); ++i)
    {
        const auto p = effect.GetBendPoint (i);
        bend.lineTo ((float) label + (float) (p.position / length * w), (float) h * (1.0f - (float) p.pitch / 128.0f));
    }
    bend.lineTo ((float) getWidth(), (float) h / 2.0f);
    g.setColour (roles.accent.withAlpha (0.6f));
    g.strokePath (bend, juce::PathStrokeType (1.0f));

    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < effect.GetCellCount (r); ++i)
        {
            const auto cell = effect.GetCell (r, i);
            // The extra pixel keeps the grid line at the cell's start visible. A very short cell
            // can then round to no width at all, which is why the box is at least one pixel wide.
            const int x0 = label + (int) std::lround (cell.start / length * w) + 1;
            const int x1 = label + (int) std::lround (cell.end / length * w);
            const float top = (float) (rows - 1 - r) * rowHeight;
            // Velocity sets the brightness: 127 shows the plain accent colour, 0 the darkest
            // shade.
            auto colour = roles.accent.darker (1.0f - (float) cell.velocity / 127.0f);
            if (cell.played)
                colour = colour.brighter (0.5f);
            const juce::Rectangle<float> box ((float) x0, top + 1.0f, (float) juce::jmax (1, x1 - x0), rowHeight - 2.0f);
            g.setColour (colour);
            g.fillRect (box);
            if (cell.degreeOffset != 0)
            {
                g.setColour (roles.text);
                g.drawText (juce::String (cell.degreeOffset), box, juce::Justification::centred);
            }
        }

    g.setColour (roles.outline);
    g.drawRect (getLocalBounds());
}

// Starts a gesture by choosing its cell. A press outside the rows or on the labels leaves rank at
// -1, which makes the drag and release handlers do nothing to the pattern.
void ArpeggiatorNoteEditor::mouseDown (const juce::MouseEvent& event)
{
    drag = Drag::none;
    edgeChosen = false;
    rank = RankAt (event.y);
    if (rank < 0 || event.x < GetLabelWidth())
    {
        rank = -1;
        return;
    }

    const double p = PositionAt (event.x);
    index = effect.FindCellAt (rank, p);
    created = index < 0;
    if (created)
    {
        const double step = effect.GetPhraseLength() / effect.GetGridCells();
        // Snapping rounds down to the start of the grid cell under the mouse: with 4 beats in 16
        // cells the step is 0.25, so a press at 1.3 adds a cell from 1.25 to 1.5.
        const double start = effect.GetSnap() ? std::floor (p / step) * step : p;
        index = effect.AddCell (rank, start, start + step);
        // A new cell has its edge decided in advance, so dragging on in the same gesture always
        // moves its end.
        endEdge = true;
        edgeChosen = true;
    }
    // Drags calculate from this copy and the total distance moved, so rounding and clamping do not
    // build up from one event to the next.
    remembered = effect.GetCell (rank, index);
    repaint();
}

void ArpeggiatorNoteEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (rank < 0 || index < 0)
        return;
    const int dx = event.getDistanceFromDragStartX(), dy = event.getDistanceFromDragStartY();
    // The gesture's kind is fixed by the first movement of more than dragStart pixels and kept
    // until release. Horizontal is tested first, so moving 25 pixels both ways counts as an edge
    // drag.
    if (drag == Drag::none)
    {
        if (std::abs (dx) > dragStart)
            drag = Drag::edge;
        else if (std::abs (dy) > dragStart)
            drag = Drag::value;
        else
            return;
    }

    const double length = effect.GetPhraseLength();
    const int w = getWidth() - GetLabelWidth() - 1;
    auto cell = remembered;
    if (drag == Drag::edge)
    {
        if (! edgeChosen)
        {
            // The half of the cell that was pressed decides the edge. The original press position
            // is used, not the current one, and the choice holds for the whole drag.
            endEdge = PositionAt (event.getMouseDownX()) >= (remembered.start + remembered.end) / 2.0;
            edgeChosen = true;
        }
        const double moved = (endEdge ? remembered.end : remembered.start) + dx * length / juce::jmax (1, w);
        const double step = length / effect.GetGridCells();
        if (effect.GetSnap())
        {
            // The moved edge is rounded to the nearest grid line. With 4 beats over 400 pixels and
            // a step of 0.25, dragging an end at 1.5 by 40 pixels gives 1.9, which snaps to 2.0.
            // The limits keep the cell at least one step long and inside the phrase.
            const double snapped = std::round (moved / step) * step;
            if (endEdge)
                cell.end = juce::jlimit (remembered.start + step, length, snapped);
            else
                cell.start = juce::jlimit (0.0, remembered.end - step, snapped);
        }
        else
        {
            // Without snap the cell still keeps a minimum length of 1/32 beat, so its edges cannot
            // meet or cross.
            const double gap = 1.0 / 32.0;
            if (endEdge)
                cell.end = juce::jlimit (remembered.start + gap, length, moved);
            else
                cell.start = juce::jlimit (0.0, remembered.end - gap, moved);
        }
    }
    else if (event.mods.isCtrlDown())
    {
        // Moving up raises the offset, one degree per sixth of the height: at 300 pixels, 120 up
        // adds 2. Ctrl is read on each event, and since the cell starts from the remembered copy,
        // pressing it mid-drag puts the velocity back and changes the offset instead.
        cell.degreeOffset = juce::jlimit (-24, 24, remembered.degreeOffset + (int) (-dy / juce::jmax (1.0, getHeight() / 6.0)));
    }
    else
    {
        // One velocity step per 1/64 of the height, but at least one pixel: at 320 pixels, moving
        // up 50 adds 10.
        cell.velocity = juce::jlimit (0, 127, remembered.velocity + (int) (-dy / juce::jmax (1.0, getHeight() / 64.0)));
    }
    effect.SetCell (rank, index, cell);
    repaint();
}

// Overlaps are resolved only here, once the edge has come to rest. A release without a drag
// removes the cell, unless this same press created it, because otherwise a plain click could never
// add one. Value drags need nothing more, as each step was already written.
void ArpeggiatorNoteEditor::mouseUp (const juce::MouseEvent&)
{
    if (rank >= 0 && index >= 0)
    {
        if (drag == Drag::edge)
            effect.ResolveOverlaps (rank, index);
        else if (drag == Drag::none && ! created)
            effect.RemoveCell (rank, index);
    }
    rank = index = -1;
    drag = Drag::none;
    repaint();
}

//==================================================================================================

PhraseArpEditor::PhraseArpEditor (PhraseArpPlugin& plugin)
    : juce::AudioProcessorEditor (plugin), effect (plugin), noteEditor (plugin)
{
    addAndMakeVisible (noteEditor);
    // Lengths are stored as doubles and grid sizes as ints, matching the types Refresh uses to
    // select them.
    for (int beats = 1; beats <= 16; ++beats)
        length.AddItemWithValue (juce::String (beats) + " Beat", ServerValue::FromDouble (beats));
    for (int cells = 1; cells <= 16; ++cells)
        grid.AddItemWithValue (juce::String (cells) + " Cells", ServerValue::FromInt (cells));
    for (const char* text : { "1 Note", "2 Notes", "3 Notes", "4 Notes", "5 Notes" })
        chordSize.AddItem (text);
    for (auto* box : { &length, &grid, &chordSize })
    {
        box->AddListener (this);
        addAndMakeVisible (*box);
    }
    for (auto* label : { &speedLabel, &gridSizeLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, MidiEffectSkin::Colours().text);
        addAndMakeVisible (*label);
    }
    // Makes a click flip the button before buttonClicked runs, so the handler reads the new state.
    snap.setClickingTogglesState (true);
    keyLock.setClickingTogglesState (true);
    for (auto* button : { &speedHalf, &speedDouble, &gridHalf, &gridDouble, &snap, &clear, &keyLock })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    Refresh();
    // Set once here because the first timer tick comes only after half a second.
    keyLock.setEnabled (effect.IsSongScaleLockActive());
    const auto m = MidiEffectSkin::Metrics();
    setSize (3 * m.dropDownWidth + 5 * m.standardControlWidth + 4 * m.margin,
             5 * m.commonControlHeight + m.labelHeight + m.commonControlHeight + 3 * m.margin);
    startTimer (500);
}

PhraseArpEditor::~PhraseArpEditor()
{
    stopTimer();
    for (auto* box : { &length, &grid, &chordSize })
        box->RemoveListener (this);
}

// Copies the effect into the controls. The toggles are set without notification, so this does not
// come back through buttonClicked.
void PhraseArpEditor::Refresh()
{
    length.SelectValue (ServerValue::FromDouble (effect.GetPhraseLength()));
    grid.SelectValue (ServerValue::FromInt (effect.GetGridCells()));
    chordSize.SetSelectedIndex (effect.GetChordNoteCount() - 1, false);
    snap.setToggleState (effect.GetSnap(), juce::dontSendNotification);
    keyLock.setToggleState (effect.GetUseScaleLock(), juce::dontSendNotification);
    noteEditor.repaint();
}

// Rows of the chord size list count from 0 and the effect's notes from 1, hence the + 1 here and
// the - 1 in Refresh.
void PhraseArpEditor::DropDownSelectionChanged (DropDownListBox* box)
{
    if (box == &length)
        effect.SetPhraseLength (length.GetSelectedValue().GetDouble());
    else if (box == &grid)
        effect.SetGridCells (grid.GetSelectedValue().GetInt());
    else if (box == &chordSize)
        effect.SetChordNoteCount (chordSize.GetSelectedIndex() + 1);
    noteEditor.repaint();
}

void PhraseArpEditor::buttonClicked (juce::Button* button)
{
    const double beats = effect.GetPhraseLength();
    const int cells = effect.GetGridCells();
    // The limits are tested before the change: doubling works below 32 beats and halving down from
    // 1 to 0.5 beats. The grid halves as an integer, so 5 cells become 2, and doubles only from 16
    // or fewer, reaching 32 at most. A press beyond a limit matches no branch and changes nothing.
    if (button == &speedDouble && beats < 32.0)
        effect.SetPhraseLength (beats * 2.0);
    else if (button == &speedHalf && beats >= 1.0)
        effect.SetPhraseLength (beats / 2.0);
    else if (button == &gridHalf && cells >= 2)
        effect.SetGridCells (cells / 2);
    else if (button == &gridDouble && cells <= 16)
        effect.SetGridCells (cells * 2);
    else if (button == &snap)
        effect.SetSnap (snap.getToggleState());
    else if (button == &clear)
        effect.ClearPattern();
    else if (button == &keyLock)
        effect.SetUseScaleLock (keyLock.getToggleState());
    // Needed after each click because halving and doubling change values that the drop-downs show,
    // and clearing changes the lanes.
    Refresh();
}

void PhraseArpEditor::timerCallback()
{
    keyLock.setEnabled (effect.IsSongScaleLockActive());
    // Refreshes only when the effect reports a change, so idle ticks do not repaint the lanes.
    if (effect.TakeChanged())
        Refresh();
}

void PhraseArpEditor::paint (juce::Graphics& g) { g.fillAll (MidiEffectSkin::Colours().background); }

void PhraseArpEditor::resized()
{
    const auto m = MidiEffectSkin::Metrics();
    const int w = m.standardControlWidth, rowH = m.commonControlHeight, half = w / 2, box = m.dropDownWidth;
    noteEditor.setBounds (m.margin, m.margin, getWidth() - 2 * m.margin, 5 * rowH);
    const int y = noteEditor.getBottom() + m.margin;
    int x = m.margin;
    // A drop-down (its label sits above it) and its halving and doubling buttons under a label.
    auto placeGroup = [&] (DropDownListBox& list, juce::Label& label, ButtonControl& halve, ButtonControl& twice)
    {
        // The lambda moves the shared x past what it has placed, so the order of the calls is the
        // order on screen, left to right. With a control width of 40 the two buttons start 20
        // pixels apart and are 18 wide.
        list.setBounds (x, y + m.labelHeight, box, rowH);
        x += box;
        label.setBounds (x, y, 2 * half, m.labelHeight);
        halve.setBounds (x, y + m.labelHeight, half - 2, rowH);
        twice.setBounds (x + half, y + m.labelHeight, half - 2, rowH);
        x += 2 * half + m.margin;
    };
    placeGroup (length, speedLabel, speedHalf, speedDouble);
    placeGroup (grid, gridSizeLabel, gridHalf, gridDouble);
    snap.setBounds (x, y + m.labelHeight, w - 2, rowH);
    x += w;
    chordSize.setBounds (x, y + m.labelHeight, box, rowH); // its label sits above it
    x += box;
    clear.setBounds (x, y + m.labelHeight, w - 2, rowH);
    keyLock.setBounds (x + w, y + m.labelHeight, w - 2, rowH);
}
