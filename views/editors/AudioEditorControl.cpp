/*
 * Draws one audio pattern and turns mouse input into server commands. paint looks the pattern up
 * and reads its state, the mouse handlers send the paste marker and the lasso, and
 * ServerValueChanged picks the notifications that call for a repaint. The automation editor, the
 * beat detect editor and the play marker are children that cover the same area; the two editors
 * are handed the notifications that arrive while the control is showing. The grid size is fitted
 * to the zoom on a resize or when UpdateAdaptiveGrid is called.
 */
#include "views/editors/AudioEditorControl.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/PatternDrawing.h"
#include "app/SchemePalette.h"
#include "app/ServerGridHelpers.h"
#include "engine/BaseAudioPlayer.h"
#include "model/PatternData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/PopupWindow.h"
#include "views/editors/BeatDetectEditor.h"
#include "views/song/AutomationCurveEditor.h"
#include "views/song/PlayMarkerControl.h"

#include <cmath>

namespace
{
constexpr float loopHighlightAmount = 0.15f;
constexpr float lassoAlpha = 0.4f;
constexpr float pasteMarkerAlpha = 0.5f;
constexpr float weakGridAlpha = 0.25f;

const SchemePalette::Roles& Roles() { return GetDrawingPalette().GetRoles(); }

/** How much wider the pattern's audio plays than its file: 1 without stretching. */
double StretchFactor (const PatternData& pattern)
{
    // A file recorded at 120 in a pattern at tempo 60 gives 120 / 60 = 2, twice as wide. Both
    // tempos must be positive, which also rules out a division by zero.
    auto* player = pattern.GetAudioPlayer();
    if (player != nullptr && player->IsTimeStretching() && pattern.GetTempo() > 0.0 && player->GetOriginalTempo() > 0.0)
        return player->GetOriginalTempo() / pattern.GetTempo();
    return 1.0;
}

bool Stretches (const PatternData& pattern)
{
    auto* player = pattern.GetAudioPlayer();
    return player != nullptr && player->IsTimeStretching();
}

// Only the kind of target is tested, not the pattern's index, so a change to another pattern may
// cost a needless repaint.
bool IsPatternTarget (int target)
{
    return target == DT_PATTERN || target == DT_AUDIO_FILE_SOUND || target == DT_CLIP_PATTERN;
}

bool RedrawsPattern (int function)
{
    // A function missing from this list causes no repaint through the pattern branch of
    // ServerValueChanged, so a newly drawn property that changes on the server needs its function
    // added here.
    switch (function)
    {
        case DF_SELECT: case DF_POST_GAIN: case DF_VIEWPORT_START: case DF_VIEWPORT_END: case DF_START_REGION:
        case DF_END_REGION: case DF_LOOP: case DF_ZOOM_SELECTED_NOTES_VIEWPORT: case DF_VIEWPORT_ZOOM:
        case DF_VIEWPORT_MOVE: case DF_GRID_SIZE: case DF_START_POSITION: case DF_END_POSITION:
        case DF_PRESERVE_PITCH: case DF_PEAK_DATA_UPDATE:
            return true;
        default:
            return false;
    }
}

bool RedrawsCurves (int function)
{
    switch (function)
    {
        case DF_ADD: case DF_REMOVE: case DF_SELECT: case DF_VIEWPORT_START: case DF_VIEWPORT_ZOOM: case DF_VIEWPORT_MOVE:
            return true;
        default:
            return false;
    }
}
} // namespace

AudioEditorControl::AudioEditorControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    automationEditor = std::make_unique<AutomationCurveEditor> (DT_PATTERN_AUTOMATION_CURVE);
    // Both editors are added hidden, and this class never makes them visible itself; only the play
    // marker is shown from the start. It is added last and so lies in front of them.
    addChildComponent (*automationEditor);
    beatEditor = std::make_unique<BeatDetectEditor>();
    addChildComponent (*beatEditor);
    playMarker = std::make_unique<PlayMarkerControl>();
    playMarker->SetMode (DT_PATTERN);
    addAndMakeVisible (*playMarker);

    SetTarget (DT_AUDIO_EDITOR, DF_PROPERTIES, -1);
    SetOwnerComponent (this);
    setOpaque (true);
}

// Defined here because the header only forward-declares the three child classes, and their
// unique_ptrs need the complete types to delete them.
AudioEditorControl::~AudioEditorControl() { TB_ASSERT_MESSAGE_THREAD; }

void AudioEditorControl::SetPatternIndex (int index)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (index == patternIndex)
        return;
    patternIndex = index;
    repaint();
}

double AudioEditorControl::BeatOfX (int x) const
{
    // Press and drag both convert through this method, so the two ends of the lasso are measured
    // on the same scale.
    return DragBeatValue (DT_PATTERN, patternIndex, x, getWidth(), false, nullptr, false, false, false);
}

void AudioEditorControl::resized()
{
    // The grid depends on beats per pixel, so a new width can call for another grid size even when
    // the viewport is unchanged.
    UpdateAdaptiveGrid();
    for (auto* child : std::initializer_list<juce::Component*> { automationEditor.get(), beatEditor.get(), playMarker.get() })
        child->setBounds (getLocalBounds());
}

void AudioEditorControl::UpdateAdaptiveGrid()
{
    TB_ASSERT_MESSAGE_THREAD;
    const ServerValue index = ServerValue::FromInt (patternIndex);
    const double length = CallServerDirect (DT_PATTERN, DF_VIEWPORT_END, index).GetDouble()
                          - CallServerDirect (DT_PATTERN, DF_VIEWPORT_START, index).GetDouble();
    if (! CallServerDirect (DT_PATTERN, DF_ADAPTIVE_GRID, index).GetBool())
        return;
    // Without pixels or without a visible range there is no zoom to fit a grid to.
    if (getWidth() < 1 || ! (length > 0.0))
        return;
    // A viewport of 16 beats across 800 pixels gives 0.02 beats per pixel.
    const double beatsPerPixel = length / getWidth();
    const bool triplets = CallServerDirect (DT_PATTERN, DF_USE_TRIPLETS).GetBool();
    const double grid = ComputeGridSizeForZoom (beatsPerPixel, 0.0, 2, triplets);
    // Sending only a changed size keeps a resize that leaves the grid alone from issuing a
    // command. DF_GRID_SIZE is also one of the functions that repaint this control.
    if (grid != CallServerDirect (DT_PATTERN, DF_GRID_SIZE, index).GetDouble())
        CallServer (DT_PATTERN, DF_GRID_SIZE, index, ServerValue::FromDouble (grid));
}

void AudioEditorControl::paint (juce::Graphics& g)
{
    // The pattern is looked up anew for each paint. The test for an audio pattern with a player
    // also covers the use of player below, which has no null check of its own.
    PatternData::Ptr pattern (GetPattern (patternIndex));
    if (pattern == nullptr || ! pattern->IsAudioPatternWithPlayer())
    {
        g.fillAll (Roles().deepBackground);
        return;
    }
    const double start = pattern->GetViewportStart(), length = pattern->GetViewportEnd() - start;
    if (! (length > 0.0))
        return;

    const int w = getWidth(), h = getHeight();
    // p is pixels per beat and o the viewport's start in pixels: a viewport from beat 4 to 12 in
    // 800 pixels gives p = 100 and o = 400.
    const double p = w / length;
    const int o = (int) std::lround (start * p);
    const auto background = Roles().background;

    g.fillAll (background);
    if (pattern->GetLoop())
    {
        // With p = 100 and o = 400, a loop from beat 2 to 6 gives -200, raised to 0, and 200, so
        // the band covers the visible part only. A loop wholly to the left gives 0 twice and an
        // empty band.
        const int a = juce::jmax (0, (int) std::lround (pattern->GetLoopStartBeat() * p) - o);
        const int b = juce::jmax (0, (int) std::lround (pattern->GetLoopEndBeat() * p) - o);
        g.setColour (background.brighter (loopHighlightAmount));
        g.fillRect (a, 0, juce::jmin (b, w) - a, h);
    }

    const double stretch = StretchFactor (*pattern);
    const bool stretched = Stretches (*pattern);
    auto* player = pattern->GetAudioPlayer();
    // The waveform alone is drawn at the stretched scale; the curves, loop band and lasso are
    // placed in pattern beats and use p.
    DrawPatternWaveform (g, Roles().wave, *pattern, p * stretch, o, getLocalBounds(), player->GetChannelCount() > 1);
    DrawAutomationCurves (g, pattern->GetAutomationSet(), p, o, getLocalBounds(), false);

    // The lines lie at p pixels per beat, in step with the loop band; the stretch enters only the
    // zoom from which the step is chosen.
    const double gridP = stretched ? p : p * stretch;
    const double step = GetGridSizeForZoom (DT_PATTERN, patternIndex, 1.0 / (stretched ? p * stretch : p),
                                            pattern->GetTimeSignatureNumerator());
    {
        juce::Graphics::ScopedSaveState state (g);
        // With snapping off the whole grid is faded as one layer. Beginning and ending the layer
        // test the same flag, because the two calls must stay paired.
        if (! pattern->GetSnapToGrid())
            g.beginTransparencyLayer (weakGridAlpha);
        DrawTimeGrid (g, { o, 0, w, h }, gridP, step, pattern->GetTimeSignatureNumerator(),
                      pattern->GetTimeSignatureDenominator(), true);
        if (! pattern->GetSnapToGrid())
            g.endTransparencyLayer();
    }

    const auto& lasso = pattern->GetLassoGesture();
    // A plain press that has not moved shows no lasso. Rows count only in this test, as the band
    // fills the full height.
    if (lasso.anchorBeat != lasso.cornerBeat && lasso.anchorRow != lasso.cornerRow)
    {
        // The corner may lie on either side of the anchor: with start 4 and p = 100, anchor 9 and
        // corner 7 give the band from 300 to 500.
        const int x0 = (int) std::lround ((juce::jmin (lasso.anchorBeat, lasso.cornerBeat) - start) * p);
        const int x1 = (int) std::lround ((juce::jmax (lasso.anchorBeat, lasso.cornerBeat) - start) * p);
        g.setColour (Roles().highlight.withMultipliedAlpha (lassoAlpha));
        g.fillRect (x0, 0, x1 - x0, h);
    }

    g.setColour (Roles().accent.withAlpha (pasteMarkerAlpha));
    // Three pixels centred on the beat: a marker at pixel 100 fills 99 to 101.
    g.fillRect ((int) std::lround ((pattern->GetPasteMarker() - start) * p) - 1, 0, 3, h);
}

void AudioEditorControl::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Cleared before the early returns, so that after a right click or a press taken by the touch
    // handler a drag sends no lasso.
    pressed = 0;
    if (IsRightClick (e))
    {
        ShowContextMenu();
        return;
    }
    if (TouchDown (e, GetCurrentPatternKind()))
        return;
    const double beat = BeatOfX (e.x);
    CallServer (DT_PATTERN, DF_PASTE_MARKER, {}, ServerValue::FromDouble (beat));
    pressed = 1;
    CallServer (DT_PATTERN, DF_LASSO_START, ServerValue::FromDouble (beat));
}

void AudioEditorControl::mouseDrag (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (TouchDragged (e, getWidth()))
    {
        repaint();
        return;
    }
    if (pressed == 1)
        CallServer (DT_PATTERN, DF_LASSO_DRAG, ServerValue::FromDouble (BeatOfX (e.x)));
}

void AudioEditorControl::mouseUp (const juce::MouseEvent&)
{
    TB_ASSERT_MESSAGE_THREAD;
    TouchUp();
    repaint();
}

void AudioEditorControl::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::PopupMenu menu;
    // The id must differ from those of the items added below, since modalStateFinished recognises
    // the choice by its number alone.
    if (GetOptions().allow_beat_slicing.load())
        menu.addItem (detectBeatsItem, "Detect Beats");
    AddContextMenuItems (menu);
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, 16);
}

void AudioEditorControl::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The base class gets the result first, whichever item was chosen; the beat detect editor is
    // then requested from the server, not shown directly.
    BaseGuiControl::modalStateFinished (result);
    if (result == detectBeatsItem)
        CallServer (DT_PATTERN, DF_SHOW_BEAT_DETECT_EDITOR, {}, ServerValue::FromBool (true));
}

void AudioEditorControl::RepaintFromNotification()
{
    ++notificationRepaints;
    repaint();
}

void AudioEditorControl::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // While the control is not showing, the notification is dropped for the two child editors as
    // well.
    if (! isShowing())
        return;
    beatEditor->UpdateGui (n);
    automationEditor->UpdateGui (n);
    // This function repaints whatever its target. The branches exclude each other, so one
    // notification asks for at most one counted repaint.
    if (n.function == DF_SHOW_PATTERN_EDITOR)
        RepaintFromNotification();
    else if (IsPatternTarget (n.target) && RedrawsPattern (n.function))
        RepaintFromNotification();
    else if (n.target == DT_PATTERN_AUTOMATION_CURVE && RedrawsCurves (n.function))
        RepaintFromNotification();
}
