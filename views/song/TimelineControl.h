#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ClickTests.h"
#include "ui/MultiTouchHandler.h"
#include "views/song/TimelineStyle.h"
#include "views/song/PlayMarkerCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class AutoScrollTimer;
class AutomationCurveEditor;
class PatternData;
class PatternMenuButton;
class SongData;
class TrackData;

/** The arrangement surface of the song view: one row per track with its timeline patterns as
    boxes along the beat axis, the grid, the song loop, the play marker, the lasso, the selected
    track's frame, frozen and muted rows and the racks' automation curves. It keeps no model
    data: paint reads the song through the server's getters, a drag is held as pending deltas
    that are drawn, and the model changes through CallServer on release (fades while dragging).
    Message thread throughout; no lock is held while the server is called. */
class TimelineControl : public juce::Component,
                        public BaseGuiControl,
                        public PlayMarkerCallback,
                        public juce::KeyListener,
                        public juce::FileDragAndDropTarget,
                        public MultiTouchHandler,
                        public juce::MultiTimer
{
public:
    /** Hit zones of the hit test. */
    enum Zone { noZone = 0, leftEdgeZone = 1, rightEdgeZone = 2, fadeInZone = 3, fadeOutZone = 4, bodyZone = 5 };
    enum { recordingRepaintTimer = 10 };

    TimelineControl();
    ~TimelineControl() override;

    void SetFirstVisibleRow (int row);
    void SetRowHeight (int height);
    int GetFirstVisibleRow() const noexcept { return firstVisibleRow; }
    int GetRowHeight() const noexcept { return rowHeight; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void ServerValueChanged (const ServerNotification& notification) override;
    void PlayMarkerChanged (double beats) override;
    void timerCallback (int timerId) override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** A scroll click or two fingers dragged up or down scroll the track rows. */
    void ScrollDragged (const juce::MouseEvent& e) override;

    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The box of a pattern of track row r (its index in the song), with the pending deltas when
        it is selected; empty when it is outside the control. */
    juce::Rectangle<int> GetPatternBounds (PatternData& pattern, int trackRow);

    /** The pattern under a point: its index in its track and zone, -1 / noZone for none. */
    struct Hit { int index = -1, zone = noZone; juce::Rectangle<int> bounds; };
    Hit FindPatternAt (int x, int y);

    int GetHitZone() const noexcept { return hitZone; }
    int GetPlayMarkerX() const noexcept { return playMarkerX; }
    juce::Rectangle<int> GetLassoRectangle() const noexcept { return lasso; }
    PatternMenuButton& GetPatternMenuButton() const noexcept { return *menuButton; }
    AutomationCurveEditor& GetCurveEditor() const noexcept { return *curveEditor; }
    AutoScrollTimer& GetAutoScroll() const noexcept { return *autoScroll; }

    /** The track shown in a row of the track list (send tracks hidden, master shown: a send
        track's row shows the master track). */
    static int GetTimelineRow (int row);

    /** The cursors of the hit zones and tools, made once per scale, so that they compare. */
    const juce::MouseCursor& GetZoneCursor (int zone);
    enum class ToolCursor { split, paste, multiSelect, scroll };
    const juce::MouseCursor& GetToolCursor (ToolCursor tool);

private:
    /** The song's visible range and the figures derived from it, read once per paint or gesture. */
    struct View
    {
        double start = 0.0, end = 0.0, length = 0.0, pixelsPerBeat = 0.0, grid = 1.0;
        int width = 0, height = 0, numerator = 4, denominator = 4, trackCount = 0;
        double firstVisibleTrack = 0.0;

        bool IsEmpty() const noexcept { return length <= 0.0 || width <= 0; }
        int X (double beat) const { return juce::roundToInt ((beat - start) * pixelsPerBeat); }
    };
    View ReadView() const;

    void PaintRows (juce::Graphics& g, const View& v, SongData& song);
    void PaintPatterns (juce::Graphics& g, const View& v, SongData& song);
    void PaintPattern (juce::Graphics& g, const View& v, PatternData& pattern, juce::Rectangle<int> box);
    void PaintSelectedPatternHandles (juce::Graphics& g, const View& v, SongData& song);
    void PaintPatternTarget (juce::Graphics& g, const View& v, SongData& song, PatternData& pattern, int row);
    juce::Rectangle<int> ComputePatternBounds (const View& v, PatternData& pattern, int trackRow, double* startDeltaOut) const;
    void DrawFadeHandle (juce::Graphics& g, juce::Rectangle<int> r) const;
    void DrawEdgeHandleBars (juce::Graphics& g, juce::Rectangle<int> box) const;

    void UpdateGridSize();
    void PlaceCurveEditor();
    void UpdateSelectedTrackRow();
    void KeepSelectedTrackVisible();
    void UpdateCursor (const juce::MouseEvent& e);

    Hit HitTestPattern (const View& v, PatternData& pattern, int rowTop, int x, int y) const;
    double BeatAt (int x, bool relative, bool snap, bool nearest) const;
    int PixelOfBeat (double beat) const;
    int TrackAtY (int y) const;
    void AddPatternAtDoubleClick (int x, int y);
    void DragPatterns (const juce::MouseEvent& e);
    double ClampSelectionShift (double shift) const;
    void UpdateLasso (const juce::MouseEvent& e);
    void RepaintColumn (int x);
    int GetTrackDelta() const;

    struct Cursors
    {
        double scale = 1.0;
        std::array<juce::MouseCursor, 6> zones;
        std::array<juce::MouseCursor, 4> tools;
    };
    void BuildCursors();

    TimelineStyle style;
    std::unique_ptr<Cursors> cursors;
    int selectedTrackRow = -1, firstVisibleRow = 0;
    juce::Rectangle<int> lasso;
    int playMarkerX = -1, playMarkerHeight = 0, splitLineX = 0;
    bool clickedWasSelected = false;
    double doubleClickBeat = 0.0;
    bool lassoActive = false;
    int hitZone = noZone, hitIndex = -1;
    double moveDelta = 0.0, startDelta = 0.0, endDelta = 0.0;
    int dragRows = 0;
    bool editorShown = false;
    juce::Rectangle<int> hitRectangle;
    bool copyDrag = false;
    double fadeInAtDown = 0.0, fadeOutAtDown = 0.0;
    LastClickRecord lastClick;
    int pasteLineX = 0;
    std::unique_ptr<AutomationCurveEditor> curveEditor;
    int rowHeight = 0;
    double pasteBeat = 0.0, downBeat = 0.0, lassoEndBeat = 0.0;
    int downTrack = 0, lassoEndTrack = 0;
    bool pressIsLeft = false, pressIsMulti = false, pressIsRight = false, pressEnded = false;
    double touchStartRow = 0.0;
    std::unique_ptr<AutoScrollTimer> autoScroll;
    std::unique_ptr<PatternMenuButton> menuButton;
    juce::Point<int> lastPointer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineControl)
};
