#pragma once

#include "server/ServerNotification.h"
#include "ui/AutoScrollTimer.h"
#include "ui/BaseGuiControl.h"
#include "ui/ButtonControl.h"
#include "ui/DraggingControl.h"
#include "ui/RowScrollBar.h"
#include "ui/ZoomButton.h"
#include "views/song/OpaqueComponent.h"
#include "views/song/TrackHeaderControl.h"
#include "views/song/AddTrackWindow.h"
#include "views/song/ClipGrid.h"
#include "views/song/ClipSceneControl.h"
#include "views/song/MiniTimelineView.h"
#include "views/song/TimelineControl.h"
#include "ui/ScrollBarControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The track rows of the song view: a header per visible row beside the timeline or the clip
    grid with its scene buttons, the "+ Track" button, the zoom buttons and the row scroll bar.
    Only the rows that fit have headers; the list scrolls by a fractional first row kept in the
    song, and tracks and scenes are reordered by dragging, each drop one request on release.
    Message thread. */
class TrackListView : public juce::Component,
                      public juce::Button::Listener,
                      public RowScrollBar::Listener,
                      public LessonStepCallback
{
public:
    TrackListView();
    ~TrackListView() override;

    void UpdateGui (const ServerNotification& notification);
    void ShowTimeline();
    void ShowClipGrid();

    void UpdateRows (bool force);
    void UpdateScenes (bool force);
    /** The width of a clip column for a grid of the width, sent to the server with the last
        visible scene; 0, and nothing sent, for a grid without width. */
    double ComputeClipColumnWidth (int gridWidth);

    void SetFirstVisibleRow (double row);
    void ShowLastRow();
    void RefreshHeaderImages();
    void ShowAddTrackWindow (bool show);

    void DragTrack (const juce::MouseEvent& event, TrackHeaderControl& header);
    void EndTrackDrag (const juce::MouseEvent& event);
    void DragScene (const juce::MouseEvent& event, ClipSceneControl& scene);
    void DropScene (const juce::MouseEvent& event, ClipSceneControl& scene);

    // What tests and the lesson player look at.
    int GetNumHeaders() const noexcept { return headers.size(); }
    TrackHeaderControl* GetHeader (int i) const noexcept { return headers[i]; }
    ClipSceneControl* GetSceneButton (int i) const noexcept { return sceneButtons[i]; }
    int GetDropRow() const noexcept { return dropRow; }
    AutoScrollTimer& GetAutoScroll() noexcept { return autoScroll; }
    juce::Viewport& GetViewport() noexcept { return viewport; }
    TimelineControl& GetTimeline() noexcept { return timeline; }
    ClipGrid& GetClipGrid() noexcept { return clipGrid; }
    ButtonControl& GetAddTrackButton() noexcept { return addTrackButton; }
    ZoomButton& GetZoomInButton() noexcept { return zoomInButton; }
    ZoomButton& GetZoomOutButton() noexcept { return zoomOutButton; }
    RowScrollBar& GetRowScrollBar() noexcept { return rowScrollBar; }

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void ScrollBarMoved (double position, bool forward) override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;

private:
    int CountRows() const;
    int SceneRowHeight() const;
    void Show (bool clip);
    void RemoveTrackDragImage();

    BaseGuiControl control;
    MiniTimelineView miniTimeline;
    juce::OwnedArray<TrackHeaderControl> headers;
    ButtonControl addTrackButton { "+ Track" };
    AddTrackWindow addTrackWindow;
    juce::Viewport viewport;
    OpaqueComponent trackArea;
    TimelineControl timeline;
    SongScrollBar songScrollBar;
    ClipGrid clipGrid;
    juce::OwnedArray<ClipSceneControl> sceneButtons;
    ClipViewScrollBar clipViewScrollBar;
    ZoomButton zoomInButton, zoomOutButton;
    RowScrollBar rowScrollBar;
    std::unique_ptr<DraggingControl> sceneDragImage, trackDragImage;
    AutoScrollTimer autoScroll;

    double firstVisibleRow = 0.0;
    int dragSource = -1, dropRow = -1;
    bool clipView = false;
};
