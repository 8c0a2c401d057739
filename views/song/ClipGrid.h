#pragma once

#include "model/ClipPatternData.h"
#include "ui/BaseGuiControl.h"
#include "ui/ClickAndHoldWatcher.h"
#include "views/song/ClipPatternControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The clip launcher's matrix: one row per track from the first row it is told, one column per
    clip scene from the clip-scene viewport's start, and a cell in every slot that holds a clip.
    It selects slots, pastes, moves and copies clips dragged between slots and loads an audio
    file dropped on an audio track's slot, all through the server, and rebuilds its cells from
    the server's notifications. Message thread. */
class ClipGrid : public juce::Component,
                 public BaseGuiControl,
                 public juce::FileDragAndDropTarget,
                 public ClickAndHoldWatcher::Listener
{
public:
    enum MenuItems { pasteItem = 1781 };

    ClipGrid();
    ~ClipGrid() override;

    void SetFirstRow (int row);
    void SetRowHeight (int height);
    void SetColumnWidth (double width);
    int GetFirstRow() const noexcept { return firstRow; }
    int GetRowHeight() const noexcept { return rowHeight; }
    double GetColumnWidth() const noexcept { return columnWidth; }
    int GetFirstScene() const noexcept { return firstScene; }

    void RebuildCells();
    void UpdateSelectionCell();
    /** (scene, track) of a point in the grid. */
    std::pair<int, int> CellAt (juce::Point<int> point) const;

    void DragClip (const juce::MouseEvent& event, ClipPatternControl& cell);
    void EndClipDrag (const juce::MouseEvent& event, ClipPatternControl& cell);
    bool IsDraggingClip() const noexcept { return draggedClip != nullptr; }
    const juce::Image& GetDragImage() const noexcept { return dragImage; }

    const std::vector<std::unique_ptr<ClipPatternControl>>& GetCells() const noexcept { return cells; }
    ClipPatternControl* FindCell (int track, int scene) const;
    ClipPatternControl& GetSelectionCell() noexcept { return selectionCell; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void ServerValueChanged (const ServerNotification& notification) override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    void ClickAndHold() override;

private:
    void BeginClipDrag (const juce::MouseEvent& event, ClipPatternControl& cell);
    int ColumnEdge (int column) const;
    int SceneCount() const;
    int ViewportFirstScene() const;

    int firstRow = 0, firstScene = -1, sceneCount = 0;
    double columnWidth;
    int rowHeight;
    ClipPatternControl selectionCell { nullptr, -1, -1 };
    std::vector<std::unique_ptr<ClipPatternControl>> cells;
    ClickAndHoldWatcher holdWatcher { this, this };
    juce::Image dragImage;
    juce::ReferenceCountedObjectPtr<ClipPatternData> draggedClip;
    ClipPatternControl* draggedCell = nullptr;
    int dropTrack = -1, dropScene = -1;
};
