/*
 * Shows the song's clips as a grid of child controls, one for a filled slot, over rows that paint
 * draws; an empty selected slot gets selectionCell instead. Scrolling, resizing and song changes
 * end in RebuildCells, which reuses cells where it can. Presses and drops become server calls, and
 * ServerValueChanged answers notifications with a rebuild or a selection update. A clip drag
 * starts in DragClip and finishes in EndClipDrag, with draggedClip, draggedCell and the drop slot
 * as shared state. Scenes are numbered from the song's start, so positions subtract the first
 * visible one.
 */
#include "views/song/ClipGrid.h"

#include "app/AudioFormats.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "model/ClipSceneListData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"
#include "views/song/ClipLauncherLook.h"
#include "views/song/SlotLookup.h"

using SlotLookup::Int;
using SlotLookup::Yes;

#include <cmath>


ClipGrid::ClipGrid()
    : columnWidth (GetDrawingMetrics().clipGridColumnWidth), rowHeight (GetDrawingMetrics().GetTrackHeight (0))
{
    JUCE_ASSERT_MESSAGE_THREAD
    setOpaque (true);
    addChildComponent (selectionCell);
}

ClipGrid::~ClipGrid()
{
    removeAllChildren();
}

int ClipGrid::SceneCount() const
{
    return CallServerDirect (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt();
}

int ClipGrid::ViewportFirstScene() const
{
    return juce::roundToInt (CallServerDirect (DT_CLIP_SCENE, DF_VIEWPORT_START).GetDouble());
}

int ClipGrid::ColumnEdge (int column) const
{
    return juce::roundToInt (column * columnWidth);
}

void ClipGrid::SetFirstRow (int row)
{
    if (row == firstRow)
        return;
    firstRow = juce::jmax (0, row);
    RebuildCells();
}

void ClipGrid::SetRowHeight (int height)
{
    if (height == rowHeight)
        return;
    rowHeight = height;
    RebuildCells();
}

void ClipGrid::SetColumnWidth (double width)
{
    // A NaN compares unequal on either side, so it always rebuilds.
    if (width == columnWidth)
        return;
    columnWidth = width;
    RebuildCells();
}

// Moves the old cells aside, takes back those whose row and scene are still filled, creates the
// rest, and destroys what is left over. Pointers to cells held across this call may dangle.
void ClipGrid::RebuildCells()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int first = ViewportFirstScene();
    // A slot that keeps its clip keeps its cell: a press on it that the rebuild interrupts (the
    // first of a double click, a drag) stays known to it.
    std::vector<std::unique_ptr<ClipPatternControl>> previous;
    previous.swap (cells);

    sceneCount = SceneCount();
    const int trackCount = CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt();
    for (int r = firstRow; r < trackCount; ++r)
    {
        auto* track = SlotLookup::FindTrack (SlotLookup::TrackIndexForRow (r));
        // A track whose slots end before the first visible scene has nothing to show.
        if (track == nullptr || first < 0 || first >= track->GetClipSlotCount())
            continue;
        for (int s = first; s < sceneCount && s < track->GetClipSlotCount(); ++s)
        {
            if (track->GetClipPattern (s) == nullptr)
                continue;
            std::unique_ptr<ClipPatternControl> cell;
            // A reclaimed cell leaves a null pointer in previous, hence the null checks here and
            // in the clean-up loop.
            for (auto& old : previous)
                if (old != nullptr && old->GetTrack() == r && old->GetScene() == s)
                    cell = std::move (old);
            // Must be noted before a new cell is made, when the pointer stops telling the two
            // cases apart.
            const bool kept = cell != nullptr;
            if (! kept)
                cell = std::make_unique<ClipPatternControl> (this, r, s);
            const int left = ColumnEdge (s - first), right = ColumnEdge (s - first + 1);
            cell->setBounds (left, (r - firstRow) * rowHeight, right - left, rowHeight);
            if (kept)
            {
                // Only a cell dragged away now stays hidden.
                cell->setVisible (cell.get() != draggedCell);
                cell->UpdateVisibility();
                cell->GetPlayButton().UpdateState();
                cell->GetRecordButton().UpdateState();
            }
            // A kept cell is already a child; adding it again would also make a hidden dragged
            // cell visible.
            if (cell->getParentComponent() != this)
                addAndMakeVisible (*cell);
            cells.push_back (std::move (cell));
        }
    }
    for (auto& old : previous)
        if (old != nullptr)
        {
            // The cell is about to be destroyed, and DragClip would otherwise go on using the
            // pointer.
            if (old.get() == draggedCell)
                draggedCell = nullptr;
            removeChildComponent (old.get());
        }
    previous.clear();

    // Records the scene this layout starts from; ServerValueChanged compares against it to see
    // whether scrolling calls for a rebuild.
    firstScene = first;
    if (selectionCell.getParentComponent() != this)
        addChildComponent (selectionCell);
    // UpdateSelectionCell sets these only when the cell is shown, so a hidden one is left at -1.
    selectionCell.SetTrack (-1);
    selectionCell.SetScene (-1);
    UpdateSelectionCell();
    repaint();
}

// Places the marker for a selected slot that holds no clip; a used slot has a ClipPatternControl
// of its own there.
void ClipGrid::UpdateSelectionCell()
{
    const int type = CallServerDirect (DT_TRACK, DF_TYPE).GetInt();
    const int track = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
    const int slot = CallServerDirect (DT_CLIP_PATTERN, DF_SELECT).GetInt();
    const bool used = CallServerDirect (DT_CLIP_PATTERN, DF_IS_SLOT_USED).GetBool();
    const int first = ViewportFirstScene();
    // The type is a set of bits: send and master tracks are ruled out by testing both at once.
    // sceneCount dates from the last rebuild.
    const bool shown = ! used && track >= 0 && slot >= 0 && slot < sceneCount
                    && (type & (TrackData::sendKind | TrackData::masterKind)) == 0;
    selectionCell.setVisible (shown);
    if (shown)
    {
        const int left = ColumnEdge (slot - first), right = ColumnEdge (slot - first + 1);
        selectionCell.setBounds (left, (track - firstRow) * rowHeight, right - left, rowHeight);
        selectionCell.SetTrack (track);
        selectionCell.SetScene (slot);
    }
    repaint();
}

// Returns the scene first and the track second, the reverse of FindCell's parameters.
std::pair<int, int> ClipGrid::CellAt (juce::Point<int> point) const
{
    // With columns 100 wide and firstScene 3, x = 250 gives 2.5 + 3 = 5.5, which is scene 5.
    const int scene = (int) (point.x / columnWidth + firstScene);
    // jmax keeps a row height of zero from dividing by zero.
    const int track = SlotLookup::TrackIndexForRow (point.y / juce::jmax (1, rowHeight) + firstRow);
    return { scene, track };
}

// Null for an empty slot and for one the last rebuild left out.
ClipPatternControl* ClipGrid::FindCell (int track, int scene) const
{
    for (auto& cell : cells)
        if (cell->GetTrack() == track && cell->GetScene() == scene)
            return cell.get();
    return nullptr;
}

void ClipGrid::paint (juce::Graphics& g)
{
    auto* song = GetSong (-1);
    if (song == nullptr)
        return;
    const auto& m = GetDrawingMetrics();
    const auto& look = ClipLauncherLook::Get();
    const int scenes = song->GetClipSceneList() != nullptr ? song->GetClipSceneList()->GetCount() : 0;
    // Rows and columns as the grid was told them, so that they lie under the cells.
    const int firstVisibleScene = ViewportFirstScene();
    // Eight scenes with the first visible one at 2 and columns 100 wide use 600 pixels; what
    // remains to the right is filled at the end.
    const int usedWidth = juce::jmin (getWidth(), (int) ((scenes - firstVisibleScene) * columnWidth));
    const int h = rowHeight;
    const int startRow = firstRow;
    const int lastTrack = song->GetCount() - 1;
    const float r = m.cornerSize;

    g.fillAll (look.gridLine);
    int y = 0;
    for (int row = juce::jmax (0, startRow); row <= lastTrack; ++row)
    {
        auto* track = song->GetTrack (SlotLookup::TrackIndexForRow (row));
        if (track == nullptr)
            continue;
        auto fill = look.gridRow;
        if (row % 2 == 1)
            fill = fill.contrasting (look.oddRowContrast);
        // The outer rows are drawn as panels so that a corner can be rounded; a song with a single
        // track is treated as the first row.
        if (row == 0 || row == lastTrack)
        {
            auto panel = MakePanelStyle (0, y, usedWidth, h, fill, look.gridLine);
            panel.cornerRadii = row == 0 ? MakeCornerRadii (0.0f, r, 0.0f, 0.0f) : MakeCornerRadii (0.0f, 0.0f, 0.0f, r);
            DrawPanel (g, panel);
        }
        else
        {
            g.setColour (fill);
            g.fillRect (0, y, usedWidth, h);
        }
        g.setColour (look.gridLine);
        // The count ignores scrolling, so the surplus lines fall at or past the end of the used
        // width, where the closing fill has the same colour.
        for (int k = 1; k <= scenes; ++k)
            g.drawVerticalLine (ColumnEdge (k), (float) y, (float) (y + h));
        if (track->IsSelected())
        {
            auto frame = MakePanelStyle (0, y, usedWidth, h, juce::Colours::transparentBlack, look.selectedTrack);
            frame.cornerRadii = MakeCornerRadii (0.0f, r, 0.0f, r);
            DrawPanel (g, frame);
        }
        y += h;
    }
    if (usedWidth < getWidth())
    {
        g.setColour (look.gridLine);
        g.fillRect (usedWidth, 0, getWidth() - usedWidth, getHeight());
    }
}

// Draws the drag preview above the cells: the clip's snapshot where the track can hold it, or a
// frame in the refusal colour where it cannot.
void ClipGrid::paintOverChildren (juce::Graphics& g)
{
    if (draggedClip == nullptr || dropScene < 0 || dropScene >= sceneCount)
        return;
    const int x = (int) ((dropScene - firstScene) * columnWidth);
    const int y = (dropTrack - firstRow) * rowHeight;
    if (CanTrackHoldPattern (SlotLookup::FindTrack (dropTrack), draggedClip.get()))
        g.drawImageAt (dragImage, x, y);
    else
        DrawPanelInRect (g, dragImage.getBounds().withPosition (x, y).reduced (2 * GetDrawingMetrics().border),
                         juce::Colours::transparentBlack, ClipLauncherLook::Get().refused);
}

void ClipGrid::resized()
{
    RebuildCells();
}

// A filled slot's cell takes its own presses, so this deals with empty slots and the space around
// them.
void ClipGrid::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (event.eventComponent != this)
        return;
    const int first = ViewportFirstScene();
    const int track = SlotLookup::TrackIndexForRow (event.y / juce::jmax (1, rowHeight) + firstRow);
    // The track is selected first because the slot selection below names only a scene. A frozen
    // track can therefore be selected, but its slots cannot.
    CallServer (DT_TRACK, DF_SELECT, Int (track));
    if (CallServerDirect (DT_TRACK, DF_FREEZE, Int (track)).GetBool())
        return;
    const int scene = (int) (first + event.x / columnWidth);
    if (scene < 0 || scene >= sceneCount)
        return;
    CallServer (DT_CLIP_PATTERN, DF_SELECT, Int (scene), Yes(), Yes());
    if (IsRightClick (event))
    {
        ShowContextMenu();
        return;
    }
    if (IsPasteModeActive())
    {
        if (CallServerDirect (DT_CLIP_PATTERN, DF_CAN_PASTE).GetBool())
            CallServer (DT_CLIP_PATTERN, DF_PASTE, {}, Int (scene));
        // One press ends paste mode, whether or not the paste was possible.
        CallServer (DT_SONG, DF_SELECT_MODE, Yes());
        return;
    }
    UpdateSelectionCell();
    if (CallServerDirect (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool())
        CallServer (DT_SONG, DF_SHOW_TRACKS, {}, Yes());
}

void ClipGrid::mouseMove (const juce::MouseEvent&)
{
    if (IsPasteModeActive() && ! CallServerDirect (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool())
        setMouseCursor (ClipLauncherLook::PasteCursor());
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

// Paste is the menu's sole item, so no menu opens when nothing can be pasted. The choice arrives
// in modalStateFinished.
void ClipGrid::ShowContextMenu()
{
    if (! CallServerDirect (DT_CLIP_PATTERN, DF_CAN_PASTE).GetBool())
        return;
    juce::PopupMenu menu;
    juce::PopupMenu::Item item ("Paste");
    item.itemID = pasteItem;
    item.image = std::make_unique<juce::DrawableImage> (GetSchemeImage ("paste_icon.svg"));
    menu.addItem (std::move (item));
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, PopupWindow::placeAtMouse);
}

// Pastes into the scene selected when the menu closes; any other result does nothing.
void ClipGrid::modalStateFinished (int result)
{
    if (result == pasteItem)
        CallServer (DT_CLIP_PATTERN, DF_PASTE, {}, CallServerDirect (DT_CLIP_SCENE, DF_SELECT));
}

void ClipGrid::ClickAndHold()
{
    ShowContextMenu();
}

// Uses the place of the press, not the present pointer position, to decide which clip is dragged.
// If the clip is missing, recording, playing, queued or frozen, draggedClip stays null and the
// next movement tries again.
void ClipGrid::BeginClipDrag (const juce::MouseEvent& event, ClipPatternControl& cell)
{
    const auto [scene, track] = CellAt (event.getMouseDownPosition() + cell.getPosition());
    const auto state = SlotLookup::ReadClip (track, scene);
    if (! state.exists || state.recording || state.IsPlayingOrQueued() || state.frozen)
        return;
    dropScene = scene;
    dropTrack = track;
    draggedClip = SlotLookup::FindClip (track, scene);
    draggedCell = &cell;
    // The snapshot is taken while the cell is still visible; DragClip hides it later.
    dragImage = cell.createComponentSnapshot (cell.getLocalBounds(), true, 1.0f);
    repaint();
}

// The movement that passes the threshold only starts the drag; later ones move the drop slot.
void ClipGrid::DragClip (const juce::MouseEvent& event, ClipPatternControl& cell)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (draggedClip == nullptr)
    {
        if (event.getDistanceFromDragStart() > GetDrawingMetrics().dragThreshold)
            BeginClipDrag (event, cell);
        return;
    }
    const auto [scene, track] = CellAt (event.getEventRelativeTo (this).getPosition());
    // Nothing changes within the same slot, so the cell stays visible until the pointer first
    // leaves its own slot. After that it stays hidden for the rest of the drag, even back over
    // that slot.
    if (scene == dropScene && track == dropTrack)
        return;
    dropScene = scene;
    dropTrack = track;
    repaint();
    if (draggedCell != nullptr)
        draggedCell->setVisible (false);
}

void ClipGrid::EndClipDrag (const juce::MouseEvent& event, ClipPatternControl& cell)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (draggedClip == nullptr)
        return;
    dragImage = {};
    // The local copy keeps the clip for the checks below. The members are cleared before the
    // server calls because a rebuild during them would otherwise keep draggedCell hidden.
    const auto clip = draggedClip;
    draggedClip = nullptr;
    draggedCell = nullptr;

    const bool holds = dropScene >= 0 && dropScene < sceneCount && SlotLookup::FindTrack (dropTrack) != nullptr
                    && CanTrackHoldPattern (SlotLookup::FindTrack (dropTrack), clip.get());
    // Letting go over the clip's own slot counts as no move and falls through to showing the cell
    // again.
    if (holds && ! (dropTrack == cell.GetTrack() && dropScene == cell.GetScene()))
    {
        if (IsShiftCtrlClick (event))
        {
            // The copy names no slot, so it has to come before the selection moves to the target.
            CallServer (DT_CLIP_PATTERN, DF_COPY);
            CallServer (DT_TRACK, DF_SELECT, Int (dropTrack));
            CallServer (DT_CLIP_PATTERN, DF_SELECT, Int (dropScene), Yes());
            CallServer (DT_CLIP_PATTERN, DF_PASTE, Int (dropTrack), Int (dropScene));
        }
        else
            CallServer (DT_CLIP_PATTERN, DF_POSITION_XY, Int (dropScene), Int (dropTrack));
        // The cell is not touched after a move or copy, as a rebuild may have destroyed it; a cell
        // that the rebuild keeps is made visible there.
        return;
    }
    cell.setVisible (true);
    repaint();
}

// The first file's extension decides for the whole drag, and a file without one is refused.
bool ClipGrid::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty())
        return false;
    const auto extension = juce::File (files[0]).getFileExtension();
    return extension.isNotEmpty() && GetAudioFormatManager().findFormatForFileExtension (extension) != nullptr;
}

void ClipGrid::filesDropped (const juce::StringArray& files, int x, int y)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (files.isEmpty() || juce::File (files[0]).isDirectory())
        return;
    const int trackIndex = SlotLookup::TrackIndexForRow (y / juce::jmax (1, rowHeight) + firstRow);
    auto* track = SlotLookup::FindTrack (trackIndex);
    // Files are taken only by an audio track of the normal kind that is not frozen.
    if (track == nullptr || ! track->IsAudioTrack() || ! track->IsNormalTrack() || track->IsFrozen())
        return;
    const int first = ViewportFirstScene();
    const int scene = (int) (x / columnWidth + first);
    // A drop beside the last column names a scene that does not exist.
    if (scene < 0 || scene >= SceneCount())
        return;
    // The load call carries just the path, so the track and then the slot must be selected first.
    CallServer (DT_TRACK, DF_SELECT, Int (trackIndex));
    CallServer (DT_CLIP_PATTERN, DF_SELECT, Int (scene), Yes(), Yes());
    CallServer (DT_AUDIO_FILE_SOUND, DF_LOAD, ServerValue::FromString (juce::File (files[0]).getFullPathName()));
}

void ClipGrid::ServerValueChanged (const ServerNotification& n)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A rebuild below replaces the cells, so they hear it from a copy of the list.
    std::vector<ClipPatternControl*> current;
    for (auto& cell : cells)
        current.push_back (cell.get());
    for (auto* cell : current)
        cell->ServerValueChanged (n);

    const int f = n.function;
    if (f == DF_SHOW_TRACKS || f == DF_HIDE_PLUGIN_EDITOR)
    {
        // The cells are rebuilt before the grid appears, so it does not show an outdated layout.
        const bool shown = CallServerDirect (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool();
        if (shown)
            RebuildCells();
        setVisible (shown);
    }
    if (f == DF_UNDO || f == DF_REDO)
        RebuildCells();

    if (n.target == DT_SONG || n.target == DT_TRACK)
    {
        if (f == DF_SELECT)
            UpdateSelectionCell();
        else if (f == DF_LOAD || f == DF_ADD || f == DF_REMOVE || f == DF_CUT || f == DF_PASTE || f == DF_LIST_INDEX
                 || f == DF_SHOW_TRACKS)
            RebuildCells();
        // Song and track notifications end here; the cases below belong to clips, scenes, patterns
        // and audio files.
        return;
    }
    if (n.target == DT_CLIP_SCENE && f == DF_GRID_SIZE)
    {
        SetColumnWidth (n.a1.GetDouble());
        return;
    }
    if (n.target == DT_PATTERN || n.target == DT_AUDIO_FILE_SOUND || n.target == DT_CLIP_PATTERN || n.target == DT_CLIP_SCENE)
    {
        switch (f)
        {
            case DF_SELECT:
                UpdateSelectionCell();
                break;
            case DF_VIEWPORT_START:
                // The start is rounded to a whole scene: a move from 2.1 to 2.4 stays at 2 and
                // needs no rebuild.
                if (ViewportFirstScene() != firstScene)
                    RebuildCells();
                break;
            case DF_ADD: case DF_REMOVE: case DF_CUT: case DF_PASTE: case DF_LIST_INDEX: case DF_POSITION_XY:
            case DF_SHOW_PATTERN_EDITOR: case DF_VIEWPORT_END:
                RebuildCells();
                break;
            default:
                break;
        }
    }
}
