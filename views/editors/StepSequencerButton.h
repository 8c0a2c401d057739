#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ClickTests.h"
#include "views/editors/NoteBroadcaster.h"

#include <juce_gui_basics/juce_gui_basics.h>

class NoteData;
class PatternData;

/** One step of one drum row: lit at the velocity of the note that starts at the step. A click
    toggles that note, a vertical drag sets its velocity and a sideways drag lays a note repeat,
    which is previewed by the grid and sent once on release. Message thread. */
class StepSequencerButton : public juce::Component,
                            public BaseGuiControl
{
public:
    static constexpr double stepLength = 0.25;
    static constexpr double hitTolerance = 0.125;

    enum DragMode { noDrag = 0, velocityDrag = 1, repeatDrag = 2 };
    enum MenuItems { lessonRowItem = 1899, lessonGridItem = 1900 };

    StepSequencerButton();

    void SetStep (int pitch, double stepStart, double stepEnd);
    void SetPreview (double level, const juce::Array<double>& noteStarts);
    void Refresh();
    void AddNote();

    int GetPitch() const noexcept { return pitch; }
    double GetStepStart() const noexcept { return stepStart; }
    double GetStepEnd() const noexcept { return stepEnd; }
    double GetRepeatSpacing() const noexcept { return repeatSpacing; }
    double GetPreviewLevel() const noexcept { return previewLevel; }
    /** The level the current sideways drag chose, -1 when none. */
    double GetDragLevel() const noexcept { return dragLevel; }
    int GetShownVelocity() const noexcept { return shownVelocity; }
    const juce::Array<double>& GetInnerNoteStarts() const noexcept { return innerStarts; }
    NoteBroadcaster& GetNoteBroadcaster() noexcept { return broadcaster; }

    void ServerValueChanged (const ServerNotification& notification) override;
    /** Lesson editing only: the common items and lesson steps for the row and the whole grid. */
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    /** The index in the row of the note that belongs to the step, -1 when none. */
    int FindOwnNote (const PatternData& pattern) const;
    void SelectRowSound() const;

    int pitch = 36;
    double stepStart = 0.0, stepEnd = stepLength;
    int shownVelocity = 0;
    juce::Array<double> innerStarts;
    // The shown preview is the grid's to set; the drag keeps its own level, which the release sends.
    double previewLevel = -1.0, dragLevel = -1.0, repeatSpacing = 0.0;
    int dragMode = noDrag, pressedIndex = -1, velocityAtPress = -1;
    bool snapAtPress = false, ignoreGesture = false;
    LastClickRecord clickRecord;
    NoteBroadcaster broadcaster;
};
