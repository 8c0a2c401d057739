#pragma once

#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The thin bar above a time grid that shows and edits a loop region of the song or of a
    pattern: dragging a marker moves the loop start or end, dragging the region moves the loop,
    a click places the play start and a right press opens the loop menu. A gesture is previewed
    locally and sent once, on release, so that it is one undo step. Message thread. */
class LoopMarkerControl : public juce::Component,
                          public BaseGuiControl
{
public:
    enum DragPart { noPart = 0, startPart = 1, endPart = 2, regionPart = 3 };

    enum MenuItemIds
    {
        loopItem = 1824,
        setStartItem = 1825,
        setEndItem = 1826,
        stretchItem = 1831,
        snapItem = 1839,
        startLessonItem = 1899,
        endLessonItem = 1900
    };

    /** The data type addressed: DT_SONG or DT_PATTERN. */
    explicit LoopMarkerControl (int dataType);
    ~LoopMarkerControl() override;

    void SetTarget (int dataType);
    void ServerValueChanged (const ServerNotification& notification) override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;

    DragPart HitTest (int x) const;

    /** The region as drawn: the drag values while a button is held, else the server's. */
    double GetStart() const noexcept { return start; }
    double GetEnd() const noexcept { return end; }
    bool IsDragging() const noexcept { return dragging; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    int BeatToX (double beat) const;
    double Read (int function) const;
    void LoadRegion();
    void DrawMarker (juce::Graphics& g, int x, juce::Colour colour, bool pointsRight) const;

    double pressBeat = 0.0, start = 0.0, end = 0.0;
    bool dragging = false;
    DragPart dragPart = noPart;
};
