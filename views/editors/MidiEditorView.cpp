/*
 * Assembles the piano-roll editor and keeps its parts on the current pattern. ShowPattern points
 * them at the pattern's kind and index, and from then on UpdateGui forwards notifications while
 * the view is visible. Pitch scrolling goes round through the server: ScrollBarMoved asks for a
 * new top row, and the viewport notification brings SyncPitchScroll, which sets the scroll bar and
 * the keyboard. Keys played on the keyboard leave as MIDI text.
 */
#include "views/editors/MidiEditorView.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/PatternData.h"
#include "model/ScaleLockSettings.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

MidiEditorView::MidiEditorView()
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("MidiEditorView");
    addAndMakeVisible (inspector);
    loopMarker = std::make_unique<LoopMarkerControl> (DT_PATTERN);
    addAndMakeVisible (*loopMarker);
    grid = std::make_unique<MidiEditorControl>();
    addAndMakeVisible (*grid);
    keyboard = std::make_unique<OnscreenMidiKeyboard> (keyboardState);
    keyboard->SetOrientation (OnscreenMidiKeyboard::verticalLowAtBottom);
    keyboard->DisableScrollButtons();
    keyboard->SetMiddleCLabelOctave();
    keyboard->ClearKeyMappings();
    keyboard->UseTargetPattern();
    addAndMakeVisible (*keyboard);
    timeScroll = std::make_unique<PatternScrollBar>();
    addAndMakeVisible (*timeScroll);
    closeButton = std::make_unique<CloseEditorButton>();
    addAndMakeVisible (*closeButton);
    zoomIn = std::make_unique<ZoomButton>();
    zoomOut = std::make_unique<ZoomButton>();
    zoomIn->SetZoomIn (DT_PATTERN);
    zoomOut->SetZoomOut (DT_PATTERN);
    zoomIn->SetTarget (DT_PATTERN, DF_ZOOM_IN_PIANO_ROLL, -1);
    zoomOut->SetTarget (DT_PATTERN, DF_ZOOM_OUT_PIANO_ROLL, -1);
    addAndMakeVisible (*zoomIn);
    addAndMakeVisible (*zoomOut);
    pitchScroll = std::make_unique<RowScrollBar>();
    addAndMakeVisible (*pitchScroll);

    // The view starts to listen only after all its children exist, since the callbacks use them.
    keyboardState.addListener (this);
    pitchScroll->SetListener (this);
}

MidiEditorView::~MidiEditorView()
{
    TB_ASSERT_MESSAGE_THREAD;
    // While the view still listens, so a key held as it closes ends at the MIDI input.
    keyboard->ReleaseAllHeldNotes();
    keyboardState.removeListener (this);
    pitchScroll->SetListener (nullptr);
}

void MidiEditorView::ShowPattern (int index)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A negative index changes nothing: the view keeps its pattern and its visibility.
    if (index < 0)
        return;
    setVisible (true);
    patternIndex = index;
    const int kind = GetCurrentPatternKind();
    zoomIn->SetTarget (kind, DF_ZOOM_IN_PIANO_ROLL, -1);
    zoomOut->SetTarget (kind, DF_ZOOM_OUT_PIANO_ROLL, -1);
    loopMarker->SetTarget (kind);
    timeScroll->SetDataType (kind);
    timeScroll->SetIndex (index);
    grid->SetPatternIndex (index);
    inspector.GetPatternName().UpdateName();
    resized();
    // Sent after resized(), so the server gets the height the grid has just been given.
    CallServer (95, DF_HEIGHT, {}, ServerValue::FromInt (grid->getHeight()));
}

void MidiEditorView::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // While hidden the view follows nothing; ShowPattern sets the parts up again when it is next
    // shown.
    if (! isVisible())
        return;
    inspector.UpdateGui (n);
    loopMarker->ServerValueChanged (n);
    grid->ServerValueChanged (n);
    timeScroll->ServerValueChanged (n);
    closeButton->ServerValueChanged (n);
    // These functions can change which rows are shown or how many. The target is not checked, so a
    // scale lock change on the song counts as well as one on the pattern.
    switch (n.function)
    {
        case DF_ZOOM_IN_PIANO_ROLL: case DF_ZOOM_OUT_PIANO_ROLL: case DF_SCALE_LOCK_ACTIVE: case DF_SCALE_LOCK_KEY:
        case DF_SCALE_LOCK_MODE: case DF_VIEWPORT_NOTE_LOW: case DF_VIEWPORT_NOTE_HIGH: case DF_RECORD:
            SyncPitchScroll();
            break;
        default:
            break;
    }
}

void MidiEditorView::SyncPitchScroll()
{
    TB_ASSERT_MESSAGE_THREAD;
    PatternData::Ptr pattern (GetPattern (-1));
    if (pattern == nullptr)
        return;
    const int rows = pattern->GetVisibleRowCount();
    // The bar counts from the top while pitch counts from the bottom: a high note of 84 gives
    // position 43.
    const double position = juce::jmax (0, 127 - pattern->GetHighNote());
    const double visible = pattern->OffsetByEnabledRows (pattern->GetLowNote(), rows);
    pitchScroll->SetRange (position, visible, 128, false);

    int lowest = pattern->GetLowNote();
    // With scale lock on, the low note is a place in the scale and must be turned into a real key
    // before the keyboard can use it.
    if (pattern->IsScaleLockActive())
        lowest = pattern->GetScaleLock().MapScaleToKey (lowest);
    keyboard->SetLowestVisibleKey (lowest);
    // One key takes the height of one grid row, so keys and rows line up: 480 pixels over 24 rows
    // gives 20 each. The test prevents a division by zero rows.
    if (rows > 0)
        keyboard->SetKeyWidth ((float) keyboard->getHeight() / rows, true);
    keyboard->RefreshScaleLock();
}

void MidiEditorView::ScrollBarMoved (double position, bool forward)
{
    TB_ASSERT_MESSAGE_THREAD;
    PatternData::Ptr pattern (GetPattern (-1));
    if (pattern == nullptr)
        return;
    const bool drum = pattern->IsDrumPattern();
    // Undoes the reversal in SyncPitchScroll: position 43 gives row 84. In a drum pattern the
    // position is the row itself, so the search direction on the next line is flipped too.
    const int row = drum ? (int) position : (int) std::trunc (127.0 - position);
    const int top = pattern->FindNearestEnabledRow (row, drum ? ! forward : forward);
    // Sends only when the top row really changes, so small movements within a row cause no
    // traffic.
    if (top != pattern->GetHighNote() && pattern->IsRowEnabled (top))
        CallServer (GetCurrentPatternKind(), DF_VIEWPORT_NOTE_MOVE, {}, ServerValue::FromInt (top));
}

// The text is a MIDI note-on for channel 1, whatever channel the keyboard state reports. Velocity
// is scaled from 0..1 to 0..127: note 60 at 0.5 becomes "144 60 64".
void MidiEditorView::handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity)
{
    CallServer (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE,
                ServerValue::FromMidiText ("144 " + juce::String (note) + " " + juce::String ((int) std::lround (velocity * 127.0f))));
}

void MidiEditorView::handleNoteOff (juce::MidiKeyboardState*, int, int note, float)
{
    // In MIDI a note-on with velocity 0 counts as a note-off.
    CallServer (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiText ("144 " + juce::String (note) + " 0"));
}

void MidiEditorView::resized()
{
    const auto& m = GetDrawingMetrics();
    const int U = m.baseUnit, B = m.borderUnit, G = 2 * B, H = m.controlHeight;
    const int w = getWidth(), h = getHeight();

    // The close button goes first because the header's width ends at its left edge.
    closeButton->setTopLeftPosition (w - closeButton->getWidth() - G, B);
    inspector.setBounds (B, 0, closeButton->getX() - B, H + 2 * B);
    const int d = w - 2 * U - B;
    loopMarker->setBounds (B + U + 1, inspector.getBottom(), d, H);
    // In a very low window the remaining height would be negative, so it is held at 0.
    const int y0 = loopMarker->getBottom(), gh = juce::jmax (0, h - G - H - y0);
    keyboard->setBounds (B, y0, U, gh);
    grid->setBounds (B + U, y0, d, gh);
    zoomIn->setTopLeftPosition (grid->getRight(), y0 - B);
    zoomOut->setTopLeftPosition (grid->getRight(), zoomIn->getBottom());
    // Fills what the zoom buttons leave of the right column and ends level with the top of the
    // time scroll bar.
    pitchScroll->setBounds (grid->getRight(), zoomOut->getBottom() + B, U,
                            juce::jmax (0, B + gh - (zoomIn->getHeight() + zoomOut->getHeight())));
    timeScroll->setBounds (B + U, grid->getBottom() + B, d + B, H);
    // Must come last: the key width is computed from the keyboard's new height.
    SyncPitchScroll();
}

void MidiEditorView::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const int x = keyboard->getX();
    DrawPanelInRect (g, { x, 0, getWidth() - x, m.controlHeight + 2 * m.borderUnit }, GetDrawingPalette().GetRoles().menuBackground,
                     juce::Colours::transparentBlack);
}
