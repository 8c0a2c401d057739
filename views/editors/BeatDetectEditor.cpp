/*
 * Keeps a sorted list of beat markers over the pattern view and turns it into a swing preset.
 * Showing the editor refills the list from the model's detected beats, a preset picked in the menu
 * can replace it, and mouse actions edit single markers. Positions are stored in beats, and the
 * server's viewport is read afresh whenever pixels must be converted. Applying and exporting take
 * three steps: the menu choice is remembered, a dialog asks for a name, and its answer leads to
 * MakeSwingPreset. Code that clears the list also resets the selection, which is an index into it.
 */
#include "views/editors/BeatDetectEditor.h"

#include "app/DrawingHelpers.h"
#include "app/NumericHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ServerGridHelpers.h"
#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/SwingPreset.h"
#include "model/SwingPresetList.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float markerHeightShare = 0.75f;

const SchemePalette::Roles& Roles() { return GetDrawingPalette().GetRoles(); }
// At least one pixel, because marker bars take this as their width and HitTest builds its range
// from it.
int Inset() { return juce::jmax (1, GetDrawingMetrics().borderUnit); }
} // namespace

BeatDetectEditor::BeatDetectEditor()
{
    TB_ASSERT_MESSAGE_THREAD;
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
}

BeatDetectEditor::~BeatDetectEditor()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The dialog may still be open when the editor goes, so it must stop reporting to it.
    if (auto* dialog = nameDialog.getComponent())
        dialog->SetDialogListener (nullptr);
}

// Works out the scale between pixels and beats. A viewport from beat 4 to 12 in a view 400 pixels
// wide gives 50 pixels per beat. With an empty viewport or no width, valid stays false; callers
// check it before BeatAt, which divides by pixelsPerBeat.
BeatDetectEditor::Geometry BeatDetectEditor::GetGeometry() const
{
    Geometry g;
    g.start = CallServerDirect (DT_PATTERN, DF_VIEWPORT_START).GetDouble();
    const double length = CallServerDirect (DT_PATTERN, DF_VIEWPORT_END).GetDouble() - g.start;
    g.valid = length > 0.0 && getWidth() > 0;
    g.pixelsPerBeat = g.valid ? getWidth() / length : 0.0;
    return g;
}

void BeatDetectEditor::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    if ((n.target != DT_PATTERN && n.target != DT_CLIP_PATTERN) || n.function != DF_SHOW_BEAT_DETECT_EDITOR)
        return;
    // A notification without a value asks the server for the state it was sent about.
    const bool show = n.a1.IsEmpty() ? CallServerDirect (n.target, DF_SHOW_BEAT_DETECT_EDITOR).GetBool() : n.a1.GetBool();
    // Each request to show detects anew, which discards markers edited before.
    if (show)
        DetectBeats();
    setVisible (show);
}

void BeatDetectEditor::DetectBeats()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The request comes first because the loop below reads the analysed beats from the pattern.
    CallServer (DT_PATTERN, DF_DETECT_BEATS, {}, ServerValue::FromBool (true));
    markers.clear();
    selected = -1;
    dragStartBeat = dragBeat = -1.0;
    PatternData::Ptr pattern (GetPattern (-1));
    if (pattern != nullptr)
        for (int i = 0; i < pattern->GetBeatCount(); ++i)
            AddDetectedBeat (pattern->GetBeatPosition (i), pattern->GetBeatStrength (i));
    repaint();
}

void BeatDetectEditor::AddDetectedBeat (double beat, double strength)
{
    if (beat < 0.0)
    {
        beat = 0.0;
        // Raised to the threshold so that the check below keeps this beat however weak it was:
        // -0.02 with strength 0.3 becomes beat 0 with 1.05.
        strength = strengthThreshold;
    }
    if (strength >= strengthThreshold)
        AddMarker ({ beat, strength });
}

// Inserts in ascending beat order, which the binary search here and markers.back() in
// MakeSwingPreset depend on. A marker at exactly the same beat is overwritten. Inserting shifts
// the later indices, so a selection held across this call may point at another marker.
void BeatDetectEditor::AddMarker (Marker marker)
{
    const auto at = std::lower_bound (markers.begin(), markers.end(), marker.beat,
                                      [] (const Marker& m, double beat) { return m.beat < beat; });
    if (at != markers.end() && at->beat == marker.beat)
        *at = marker;
    else
        markers.insert (at, marker);
}

int BeatDetectEditor::HitTest (int x) const
{
    const auto g = GetGeometry();
    if (! g.valid)
        return -1;
    const int d = 2 * Inset();
    // The reach is fixed in pixels, so it spans fewer beats when zoomed in. With an inset of 1, 50
    // pixels per beat and a viewport starting at 0, x = 100 covers beats 1.96 up to but not
    // including 2.04. Of several markers inside, the earliest wins, not the nearest.
    const double from = BeatAt (g, x - d), to = BeatAt (g, x + d);
    for (size_t i = 0; i < markers.size(); ++i)
        if (markers[i].beat >= from && markers[i].beat < to)
            return (int) i;
    return -1;
}

void BeatDetectEditor::AddMarkerAt (int x)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto g = GetGeometry();
    // A strength of 1.0 is below strengthThreshold, yet the marker stays, because the threshold is
    // tested in AddDetectedBeat alone.
    if (g.valid)
        AddMarker ({ BeatAt (g, x), 1.0 });
}

void BeatDetectEditor::SetPasteMarkerAt (int x)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto g = GetGeometry();
    if (g.valid)
        CallServer (DT_PATTERN, DF_PASTE_MARKER, {}, ServerValue::FromDouble (BeatAt (g, x)));
}

void BeatDetectEditor::paint (juce::Graphics& g)
{
    g.fillAll (Roles().overlay);
    const auto geo = GetGeometry();
    if (! geo.valid)
        return;
    PatternData::Ptr pattern (GetPattern (-1));
    if (pattern == nullptr)
        return;

    const int w = getWidth(), h = getHeight();
    const double p = geo.pixelsPerBeat;
    const int numerator = pattern->GetTimeSignatureNumerator();
    // 1.0 / p is the beats per pixel, 0.02 at 50 pixels per beat, so the grid step follows the
    // zoom.
    const double step = GetGridSizeForZoom (DT_PATTERN, -1, 1.0 / p, numerator);
    DrawTimeGrid (g, { (int) std::lround (p * geo.start), 0, w, h }, p, step, numerator,
                  pattern->GetTimeSignatureDenominator(), true);

    const int barWidth = Inset();
    // The bar is centred: a view 200 pixels high gets a bar of 150 pixels starting at 25.
    const int barHeight = juce::roundToInt (h * markerHeightShare);
    const int top = (h - barHeight) / 2;
    const double end = geo.start + w / p;
    const auto xOf = [&] (double beat) { return (int) std::lround ((beat - geo.start) * p); };
    for (size_t i = 0; i < markers.size(); ++i)
    {
        const double beat = markers[i].beat;
        // The list covers more than the visible range, so markers outside it are skipped; one
        // exactly at the right edge counts as outside.
        if (beat < geo.start || beat >= end)
            continue;
        g.setColour ((int) i == selected ? Roles().highlight : Roles().orange);
        g.fillRect (xOf (beat), top, barWidth, barHeight);
    }
    // During a drag the list still holds the old position, so the selected bar stays where it was
    // and a second bar shows the new place. A dragBeat of -1 means that no drag is running.
    if (selected >= 0 && dragBeat >= 0.0)
    {
        g.setColour (Roles().highlight);
        g.fillRect (xOf (dragBeat), top, barWidth, barHeight);
    }
}

void BeatDetectEditor::resized()
{
    const int d = 2 * Inset();
    closeButton.setTopRightPosition (getWidth() - d, d);
}

void BeatDetectEditor::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Touch handling comes first; a press it takes leaves the selection and the drag values as
    // they were.
    if (TouchDown (e, DT_PATTERN))
        return;
    selected = HitTest (e.x);
    dragStartBeat = dragBeat = -1.0;
    if (IsLeftClick (e))
    {
        if (IsDoubleClick (e, lastClick))
        {
            // AddMarkerAt does not select the new marker, so the same press cannot start dragging
            // it.
            if (selected < 0)
                AddMarkerAt (e.x);
            else
            {
                markers.erase (markers.begin() + selected);
                // Without this reset the check below would start a drag on the following marker,
                // or read past the end after the last one was erased.
                selected = -1;
            }
        }
        else
            SetPasteMarkerAt (e.x);
        if (selected >= 0)
            dragStartBeat = dragBeat = markers[(size_t) selected].beat;
        repaint();
    }
    else if (IsRightClick (e))
        ShowMenu();
}

void BeatDetectEditor::mouseDrag (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (TouchDragged (e, getWidth()))
    {
        if (auto* parent = getParentComponent())
            parent->repaint();
        return;
    }
    if (! e.mods.isLeftButtonDown() || selected < 0 || dragStartBeat < 0.0)
        return;
    const auto g = GetGeometry();
    if (! g.valid)
        return;
    // Measured from the press and not from the marker, so grabbing a bar slightly off its position
    // does not make it jump. At 50 pixels per beat, 25 pixels move a marker from beat 2 to 2.5.
    const double beat = e.getDistanceFromDragStartX() / g.pixelsPerBeat + dragStartBeat;
    if (beat != dragBeat)
    {
        dragBeat = beat;
        repaint();
    }
}

void BeatDetectEditor::mouseUp (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (TouchUp())
    {
        NotifyGui (DT_PATTERN, DF_SELECT);
        return;
    }
    if (! e.mods.isLeftButtonDown())
        return;
    const auto g = GetGeometry();
    if (selected >= 0 && dragStartBeat >= 0.0 && g.valid)
    {
        // A moved marker is one the user placed: it gets full strength.
        const double beat = e.getDistanceFromDragStartX() / g.pixelsPerBeat + dragStartBeat;
        // Erased and inserted again instead of changed in place, since the move can carry it past
        // its neighbours and the list must stay sorted. A plain click on a marker comes through
        // here too, with distance 0, and so also ends its selection.
        markers.erase (markers.begin() + selected);
        AddMarker ({ beat, 1.0 });
        selected = -1;
        dragStartBeat = dragBeat = -1.0;
        repaint();
    }
    SetPasteMarkerAt (e.x);
}

void BeatDetectEditor::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The view is not hidden here; UpdateGui does that when the notification arrives.
    if (button == &closeButton)
        CallServer (DT_PATTERN, DF_SHOW_BEAT_DETECT_EDITOR, {}, ServerValue::FromBool (false));
}

void BeatDetectEditor::ShowMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The names are read again for each menu, and DialogFinished later uses them for its duplicate
    // check.
    presetNames.clear();
    const int count = CallServerDirect (DT_SWING_PRESET, DF_LIST_SIZE).GetInt();
    for (int i = 0; i < count; ++i)
        presetNames.add (CallServerDirect (DT_SWING_PRESET, DF_NAME, ServerValue::FromInt (i)).GetString());

    juce::PopupMenu edit, remove;
    for (int i = 0; i < presetNames.size(); ++i)
    {
        // The id carries the list index: preset 3 is 65003 here and 66003 in the remove menu, and
        // modalStateFinished subtracts the base again.
        edit.addItem (editPresetBase + i, presetNames[i]);
        remove.addItem (removePresetBase + i, presetNames[i]);
    }
    juce::PopupMenu menu;
    menu.addItem (applySwingItem, "Apply Swing To Current Song");
    menu.addItem (exportPresetItem, "Export Swing Preset");
    menu.addSeparator();
    menu.addItem (clearMarkersItem, "Clear All Swing Offsets");
    menu.addSeparator();
    menu.addSubMenu ("Edit Swing Preset", edit);
    menu.addSubMenu ("Remove Swing Preset", remove);
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, 16);
}

void BeatDetectEditor::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Kept because the name dialog answers later, when MakeSwingPreset must know whether to apply
    // or to export.
    lastMenuItem = result;
    if (result >= editPresetBase && result <= editPresetBase + 998)
        LoadPresetMarkers (result - editPresetBase);
    else if (result >= removePresetBase && result <= removePresetBase + 998)
        CallServer (DT_SWING_PRESET, DF_REMOVE, ServerValue::FromInt (result - removePresetBase));
    else if (result == exportPresetItem || result == applySwingItem)
    {
        if (nameDialog != nullptr)
            return;
        auto* dialog = new RenameDialog ("Swing", "Name Swing Preset", 0, 0, -1);
        dialog->SetDialogListener (this);
        nameDialog = dialog;
        ShowDialog (dialog);
    }
    else if (result == clearMarkersItem)
    {
        markers.clear();
        selected = -1;
        dragStartBeat = dragBeat = -1.0;
        repaint();
    }
}

void BeatDetectEditor::DialogFinished (CommonDialog* dialog, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (dialog == nullptr || dialog != nameDialog.getComponent())
        return;
    // Cleared before the early returns below, so a cancelled or empty entry does not block the
    // next name dialog.
    nameDialog = nullptr;
    auto* named = dynamic_cast<NameEntryDialog*> (dialog);
    if (result <= 0 || named == nullptr)
        return;
    const auto name = named->GetNewName();
    if (name.isEmpty())
        return;
    // Case is ignored, so "Shuffle" clashes with "shuffle". The check also holds for a preset that
    // is only applied to the song.
    for (const auto& existing : presetNames)
        if (existing.equalsIgnoreCase (name))
        {
            ShowDialog (new OkDialog ("Swing Preset name already in use. Not Saving", "Warning"));
            return;
        }
    MakeSwingPreset (name);
}

void BeatDetectEditor::MakeSwingPreset (const juce::String& name)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* song = GetSong (-1);
    if (song == nullptr)
        return;

    SwingPreset::Ptr preset (new SwingPreset());
    preset->SetName (name);
    preset->SetGridSize (gridSize);
    for (const auto& m : markers)
    {
        // The nearest sixteenth, halves to the even one.
        const double q = std::nearbyint (m.beat / gridSize) * gridSize;
        // A marker at 0.27 becomes point 0.25 with offset 0.02. One at 0.375 lies halfway, at 1.5
        // steps, and goes to step 2: point 0.5 with offset -0.125.
        preset->AddPoint (q, m.beat - q);
    }
    const double barLength = GetBarLengthInBeats (DT_SONG);
    const double last = markers.empty() ? 0.0 : markers.back().beat;
    // Whole bars reaching past the last marker: with bars of 4 beats, a last marker at 5.3 gives
    // 8, and so does one at exactly 4. No markers give one bar.
    preset->SetLength (barLength > 0.0 ? (std::trunc (last / barLength) + 1.0) * barLength : 0.0);

    if (lastMenuItem == applySwingItem)
    {
        {
            // The block step reads the song's swing and every note's offset under this lock.
            const ScopedServerLock lock;
            song->ApplySwingPreset (preset.get());
        }
        CallServer (DT_SONG, DF_SWING_ACTIVE, {}, ServerValue::FromBool (true));
    }
    else if (lastMenuItem == exportPresetItem)
    {
        if (! preset->SaveToFolder())
        {
            ShowDialog (new OkDialog ("The Swing Preset \"" + name + "\" could not be saved.", "Warning"));
            return;
        }
        CallServer (DT_SWING_PRESET, DF_LOAD);
    }
}

void BeatDetectEditor::LoadPresetMarkers (int index)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* set = GetCurrentSet();
    auto* preset = set != nullptr && index >= 0 ? set->GetSwingPresetList().GetPreset (index) : nullptr;
    // Nothing is cleared until the preset is found, so a failed lookup keeps the current markers.
    if (preset == nullptr)
        return;
    markers.clear();
    selected = -1;
    dragStartBeat = dragBeat = -1.0;
    const double grid = preset->GetGridSize();
    for (int i = 0; i < preset->GetNumPoints(); ++i)
    {
        const auto* point = preset->GetPoint (i);
        // Undoes the split made in MakeSwingPreset: position 0.25 and offset 0.02 give beat 0.27
        // again.
        const double beat = point->position + point->offset;
        // Points that fall on the grid carry no swing.
        if (grid > 0.0 && std::abs (PositiveModulo (beat, grid)) <= 1e-16)
            continue;
        AddMarker ({ beat, 1.0 });
    }
    repaint();
}
